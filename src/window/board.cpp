#include "window/board.h"

#include "window/design.h"

#include <QPainter>
#include <QPalette>
#include <QTransform>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <utility>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace window {

namespace {

// A rectangle of the surface, in its device pixels, rounded out to whole ones.
QRect pixelsOf(const QRect &r, qreal ratio)
{
    return QRectF(QPointF(r.topLeft()) * ratio, QSizeF(r.size()) * ratio).toAlignedRect();
}

} // namespace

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
    auto known = std::find_if(shapes_.begin(), shapes_.end(),
                              [&](const Shape &s) { return s.text == p.text; });
    if (known == shapes_.end()) {
        // Measured once for each text: the game prints the same few again and again.
        const QRectF line(QPointF(0, 0), QSizeF(m.horizontalAdvance(p.text), m.height()));
        const QRectF roomy = line.adjusted(-m.height(), -2, m.height(), 2);
        // The glyphs' own outlines, which may reach past the advance, and around them room
        // for antialiasing and for where a fractional position rounds to. Where the font gives
        // no outline (a mark alone, a space) or one out of place, the whole line and a line's
        // height to each side.
        const QRectF ink = m.tightBoundingRect(p.text).translated(0, m.ascent());
        const bool outlined = !ink.isEmpty() && roomy.contains(ink);
        known = shapes_.insert(shapes_.end(), {p.text, outlined ? ink : roomy, outlined});
    }
    const QRect area = known->bounds.translated(topLeft).toAlignedRect();
    return known->outlined ? area.adjusted(-3, -3, 3, 3) : area;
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
    keep(area);
    entries_.push_back({std::move(p), area});
    // Drawn over the picture at the next paint.
    surface_.update(area);
}

void Board::cls()
{
    if (!entries_.empty()) {
        // Only where something was printed needs the bare picture again: those areas, not
        // the box around them, which holds more than the board keeps decoded.
        QRect dirty;
        for (const Entry &e : entries_)
            dirty |= e.area;
        // Each print's area is kept.
        surface_.update(kept_ & dirty & surface_.rect());
    }
    entries_.clear();
}

std::vector<Board::Print> Board::prints() const
{
    std::vector<Print> all;
    all.reserve(entries_.size());
    for (const Entry &e : entries_)
        all.push_back(e.print);
    return all;
}

QImage Board::wholePicture(qreal ratio) const
{
    QImage picture = backgroundPicture(ratio);
    // Between and above the renderings, scaled once by area rather than filtered per paint.
    if (!qFuzzyCompare(picture.devicePixelRatio(), ratio)) {
        picture = picture.scaled((picture.deviceIndependentSize() * ratio).toSize(),
                                 Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        picture.setDevicePixelRatio(ratio);
    }
    // The picture covers the window; pixel (x, y) of it is the window's at this scale.
    if (picture.format() != QImage::Format_RGB32)
        picture.convertTo(QImage::Format_RGB32);
    return picture;
}

void Board::keep(const QRegion &area)
{
    // Most often inside one of the parts held already.
    if (area.rectCount() == 1 &&
        std::any_of(kept_.begin(), kept_.end(),
                    [&](const QRect &k) { return k.contains(area.boundingRect()); }))
        return;
    const QRegion more = area & surface_.rect();
    if (more.subtracted(kept_).isEmpty())
        return;
    kept_ |= more;
    parts_.clear();
    partsRatio_ = 0;
}

void Board::makeParts(const QImage &picture)
{
    parts_.clear();
    const qreal ratio = picture.devicePixelRatio();
    // A pixel or two more around each part: a paint puts the picture pixel for pixel, and a
    // rectangle of the part rounds out to whole pixels within this.
    const int margin = int(std::ceil(ratio));
    for (const QRect &area : kept_) {
        const QRect pixels =
            pixelsOf(area, ratio).adjusted(-margin, -margin, margin, margin) & picture.rect();
        parts_.push_back({area, pixels.topLeft(), picture.copy(pixels)});
    }
    partsRatio_ = ratio;
}

void Board::prepare()
{
    const qreal ratio = surface_.devicePixelRatioF();
    if (whole_.isNull() || whole_.devicePixelRatio() != ratio) {
        whole_ = wholePicture(ratio);
        ++decodes_;
    }
}

void Board::warmUp()
{
    const QFontMetricsF &m = metrics();
    // The glyph cache is kept per scale and per position within a pixel: each digit drawn at
    // the surface's scale and at eighths of a pixel, the first turn finds it full wherever its
    // prints stand (about 0.15 ms less for the first turn on X, at scale 1 and 2).
    const qreal ratio = surface_.devicePixelRatioF();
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

#ifdef __GLIBC__
    // The first paint decoded the picture: what the decoder and the first layouts freed is
    // scattered in the heap, where the allocator would keep it resident.
    malloc_trim(0);
#endif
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
    const qreal ratio = surface_.devicePixelRatioF();
    QImage image = wholePicture(ratio).copy(
        QRect(QPoint(0, 0), QSize(design::windowWidth, design::windowHeight) * ratio));
    image.setDevicePixelRatio(ratio);
    QPainter painter(&image);
    paintEntries(painter, surface_.rect());
    return image;
}

void Board::paint(QPainter &painter, const QRegion &area)
{
    const qreal ratio = surface_.devicePixelRatioF();
    // The picture put pixel for pixel on the surface's: at a fractional scale a rectangle's
    // edges fall inside pixels, and a scaled draw may round them either way.
    painter.save();
    painter.setWorldTransform(QTransform::fromScale(1 / ratio, 1 / ratio), true);
    if (partsRatio_ == ratio && area.subtracted(kept_).isEmpty()) {
        const QRect bounds = area.boundingRect();
        for (const Part &part : parts_) {
            if (!part.area.intersects(bounds))
                continue;
            for (const QRect &r : area & part.area) {
                const QRect pixels = pixelsOf(r, ratio);
                painter.drawImage(QRectF(pixels), part.pixels,
                                  QRectF(pixels.translated(-part.origin)));
            }
        }
        painter.restore();
    } else {
        prepare();
        for (const QRect &r : area) {
            const QRect pixels = pixelsOf(r, ratio);
            painter.drawImage(QRectF(pixels), whole_, QRectF(pixels));
        }
        painter.restore();
        makeParts(whole_);
        // Held no longer than this paint: the backing store keeps what it drew.
        whole_ = QImage();
    }
    paintEntries(painter, area.boundingRect());
}

} // namespace window
