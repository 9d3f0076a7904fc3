#include "window/board.h"

#include "window/design.h"

#include <QPainter>
#include <QPalette>
#include <QThreadPool>
#include <QWidget>

#include <algorithm>
#include <latch>
#include <memory>
#include <utility>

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
    // Drawn over the picture at the next paint.
    changed_ |= area;
    surface_.update(area);
}

void Board::cls()
{
    if (!entries_.empty()) {
        // Only where something was printed needs the bare picture again.
        QRect dirty;
        for (const Entry &e : entries_)
            dirty |= e.area;
        changed_ |= dirty & surface_.rect();
        surface_.update(dirty & surface_.rect());
    }
    entries_.clear();
}

QRect Board::takeChanged()
{
    return std::exchange(changed_, QRect());
}

std::vector<Board::Print> Board::prints() const
{
    std::vector<Print> all;
    all.reserve(entries_.size());
    for (const Entry &e : entries_)
        all.push_back(e.print);
    return all;
}

void Board::prepare()
{
    const qreal ratio = surface_.devicePixelRatioF();
    if (!bare_.isNull() && qFuzzyCompare(bare_.devicePixelRatio(), ratio))
        return;
    QImage picture = backgroundPicture(ratio);
    const QSizeF points = picture.deviceIndependentSize();
    // Between and above the renderings, scaled once by area rather than filtered per paint.
    if (!qFuzzyCompare(picture.devicePixelRatio(), ratio)) {
        picture = picture.scaled((points * ratio).toSize(), Qt::IgnoreAspectRatio,
                                 Qt::SmoothTransformation);
        picture.setDevicePixelRatio(ratio);
    }
    bare_ = QImage(QSize(design::windowWidth, design::windowHeight) * ratio, QImage::Format_RGB32);
    bare_.setDevicePixelRatio(ratio);
    bare_.fill(surface_.palette().color(QPalette::Window));
    QPainter painter(&bare_);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(QPointF(0, 0), points), picture);
}

void Board::warmUp()
{
    prepare();
    const QFontMetricsF &m = metrics();
    // The glyph cache is kept per scale and per position within a pixel: each digit drawn at
    // the surface's scale and at eighths of a pixel, the first turn finds it full wherever its
    // prints stand.
    const qreal ratio = bare_.devicePixelRatio();
    constexpr int steps = 8;
    QImage scratch((QSizeF(m.maxWidth() * 2, m.height()) * ratio).toSize(), QImage::Format_RGB32);
    scratch.setDevicePixelRatio(ratio);
    QPainter painter(&scratch);
    painter.setFont(font_);
    for (char16_t digit = u'0'; digit <= u'9'; ++digit) {
        for (int step = 0; step < steps; ++step)
            painter.drawText(QPointF(step / (steps * ratio), m.ascent()), QString(QChar(digit)));
    }
    painter.end();

    // Qt's raster engine splits drawing of 96 lines and more over its thread pool, in segments
    // of 64; the first repaint of more than a rectangle (a turn's) would start those threads.
    // Started here, each with a task of its own, and kept: idle, they only wait.
    QThreadPool *pool = QThreadPool::globalInstance();
    pool->setExpiryTimeout(-1);
    const int segments =
        std::min(int((design::windowHeight * ratio + 32) / 64), pool->maxThreadCount());
    // Each task holds its thread until all have one, so that none is shared.
    auto all = std::make_shared<std::latch>(segments);
    for (int i = 0; i < segments; ++i)
        pool->start([all] { all->arrive_and_wait(); });
}

void Board::paintEntries(QPainter &painter, const QRect &area)
{
    if (entries_.empty())
        return;
    painter.save();
    painter.setFont(font_);
    for (const Entry &e : entries_)
        if (e.area.intersects(area))
            paintEntry(painter, e);
    painter.restore();
}

QImage Board::image()
{
    prepare();
    QImage image = bare_.copy();
    QPainter painter(&image);
    paintEntries(painter, surface_.rect());
    return image;
}

void Board::paint(QPainter &painter, const QRect &area)
{
    prepare();
    const qreal ratio = bare_.devicePixelRatio();
    painter.drawImage(area, bare_,
                      QRectF(QPointF(area.topLeft()) * ratio, QSizeF(area.size()) * ratio));
    paintEntries(painter, area);
}

} // namespace window
