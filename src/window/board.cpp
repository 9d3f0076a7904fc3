#include "window/board.h"

#include "window/design.h"

#include <QPainter>
#include <QPalette>
#include <QWidget>

#include <algorithm>

namespace window {

QColor colourOf(game::Colour colour, const QPalette &palette)
{
    if (colour == game::highlight)
        return palette.color(QPalette::Highlight);
    if (colour == game::activeTitle)
        return palette.color(QPalette::Active, QPalette::Highlight).darker(110);
    return QColor(int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF));
}

QFont fontOf(const design::Font &design)
{
    QFont font(QString::fromLatin1(design.family));
    font.setPixelSize(design.pixels);
    font.setBold(design.bold);
    return font;
}

QImage backgroundPicture(qreal ratio)
{
    QImage picture(ratio > 1 ? QStringLiteral(":/varnok/background@2x.jpg")
                             : QStringLiteral(":/varnok/background.jpg"));
    picture.setDevicePixelRatio(ratio > 1 ? 2 : 1);
    return picture;
}

Board::Board(QWidget &surface)
    : QObject(&surface), surface_(surface), font_(fontOf(design::printFont))
{
}

const QFontMetricsF &Board::metrics()
{
    // Made at the first print, so that the font is not looked up before the window is needed.
    if (!metrics_)
        metrics_.emplace(font_);
    return *metrics_;
}

QRect Board::areaOf(const Print &p)
{
    const QFontMetricsF &m = metrics();
    const QPointF topLeft = p.at / design::twipsPerPixel;
    // Generous, for glyphs that reach past their advance.
    return QRectF(topLeft, QSizeF(m.horizontalAdvance(p.text), m.height()))
        .toAlignedRect()
        .adjusted(-int(m.height()), -2, int(m.height()), 2);
}

void Board::paintEntry(QPainter &painter, const Entry &e)
{
    painter.setPen(colourOf(e.print.colour, surface_.palette()));
    const QPointF topLeft = e.print.at / design::twipsPerPixel;
    // Print takes the top-left corner; drawText the baseline.
    painter.drawText(topLeft + QPointF(0, metrics().ascent()), e.print.text);
}

void Board::print(const QString &text)
{
    Print p{{currentX_, currentY_}, foreColour_, text};
    if (std::any_of(entries_.begin(), entries_.end(), [&](const Entry &e) { return e.print == p; }))
        return;
    const QRect area = areaOf(p);
    entries_.push_back({std::move(p), area});
    // Painted into the image with the rest of the turn's prints, before the next paint.
    surface_.update(area);
}

void Board::cls()
{
    if (!image_.isNull() && !entries_.empty()) {
        // Put back the bare picture where something was printed, rather than all of it.
        QRect dirty;
        for (const Entry &e : entries_)
            dirty |= e.area;
        dirty &= surface_.rect();
        QPainter painter(&image_);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        const qreal ratio = image_.devicePixelRatio();
        painter.drawImage(QRectF(dirty), bare_,
                          QRectF(QPointF(dirty.topLeft()) * ratio, QSizeF(dirty.size()) * ratio));
        surface_.update(dirty);
    }
    entries_.clear();
    painted_ = 0;
}

std::vector<Board::Print> Board::prints() const
{
    std::vector<Print> all;
    all.reserve(entries_.size());
    for (const Entry &e : entries_)
        all.push_back(e.print);
    return all;
}

void Board::paintPending()
{
    if (image_.isNull() ||
        !qFuzzyCompare(image_.devicePixelRatio(), surface_.devicePixelRatioF())) {
        rebuild();
        return;
    }
    if (painted_ == entries_.size())
        return;
    QPainter painter(&image_);
    painter.setFont(font_);
    for (; painted_ < entries_.size(); ++painted_)
        paintEntry(painter, entries_[painted_]);
}

void Board::rebuild()
{
    const qreal ratio = surface_.devicePixelRatioF();
    if (bare_.isNull() || !qFuzzyCompare(bare_.devicePixelRatio(), ratio)) {
        QImage picture = backgroundPicture(ratio);
        const QSizeF points = picture.deviceIndependentSize();
        // Between and above the renderings, scaled once by area rather than filtered per paint.
        if (!qFuzzyCompare(picture.devicePixelRatio(), ratio)) {
            picture = picture.scaled((points * ratio).toSize(), Qt::IgnoreAspectRatio,
                                     Qt::SmoothTransformation);
            picture.setDevicePixelRatio(ratio);
        }
        bare_ =
            QImage(QSize(design::windowWidth, design::windowHeight) * ratio, QImage::Format_RGB32);
        bare_.setDevicePixelRatio(ratio);
        bare_.fill(surface_.palette().color(QPalette::Window));
        QPainter painter(&bare_);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(QPointF(0, 0), points), picture);
    }
    image_ = bare_.copy();
    QPainter painter(&image_);
    painter.setFont(font_);
    for (const Entry &e : entries_)
        paintEntry(painter, e);
    painted_ = entries_.size();
}

const QImage &Board::image()
{
    paintPending();
    return image_;
}

void Board::paint(QPainter &painter, const QRect &area)
{
    paintPending();
    const qreal ratio = image_.devicePixelRatio();
    painter.drawImage(area, image_,
                      QRectF(QPointF(area.topLeft()) * ratio, QSizeF(area.size()) * ratio));
}

} // namespace window
