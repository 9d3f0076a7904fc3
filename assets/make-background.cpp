// Paints the game's background picture. Run with QT_QPA_PLATFORM=offscreen.
// Usage: make-background OUTPUT.jpg [SCALE]
// SCALE (a whole number, 1 by default) renders the same picture with that many pixels to each of
// its 666 x 500 points, for screens of that device pixel ratio. Everything is drawn in points;
// only the paper's grain is per pixel, so that it stays as fine as the screen.

#include <QColor>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QTextStream>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// The picture's size in points. Images are allocated at this size times the scale and given that
// device pixel ratio, so painters keep working in points: at scale 2 the picture has 1332 x 1000
// pixels, yet the drawing code below still sees 666 x 500.
constexpr int ImageW = 666;
constexpr int ImageH = 500;
// The window shows only this much of the picture.
constexpr int ViewW = 665;
constexpr int ViewH = 487;

const QColor Cream(239, 228, 204);
const QColor Paper(251, 246, 233);
const QColor Lapis(30, 70, 104);
const QColor LapisDark(20, 48, 74);
const QColor Gold(184, 146, 74);
const QColor GoldLight(216, 184, 116);
const QColor Outline(75, 66, 59);

// Own generator instead of <random> distributions, whose output is not portable.
class Rng
{
public:
    explicit Rng(std::uint64_t seed) : state(seed) {}
    // This is the SplitMix64 step: the state advances by a fixed odd constant and a copy of it is
    // mixed for the result. The arithmetic relies on unsigned 64-bit wraparound, and the mixing
    // leaves the state itself untouched.
    std::uint64_t next()
    {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Keeps the top 53 bits, as many as a double holds exactly, and divides by 2^53. The result
    // can be 0 but never reaches 1.
    double uniform() { return double(next() >> 11) * (1.0 / 9007199254740992.0); }
    double range(double lo, double hi) { return lo + (hi - lo) * uniform(); }

private:
    std::uint64_t state;
};

// Stateless, unlike Rng: a value depends only on the coordinates and the seed, so pixels can be
// computed in any order. Negative coordinates are fine, since their conversion to unsigned wraps
// in a defined way.
std::uint32_t hash2(int x, int y, std::uint32_t seed)
{
    std::uint32_t h = seed ^ (std::uint32_t(x) * 0x27D4EB2Du) ^ (std::uint32_t(y) * 0x165667B1u);
    h ^= h >> 15;
    h *= 0x85EBCA77u;
    h ^= h >> 13;
    h *= 0xC2B2AE3Du;
    h ^= h >> 16;
    return h;
}

double hashUnit(int x, int y, std::uint32_t seed)
{
    // Maps the low 24 bits onto -1 to 1, both ends included: 0 gives -1 and 0xFFFFFF gives 1.
    return double(hash2(x, y, seed) & 0xFFFFFF) / double(0xFFFFFF) * 2.0 - 1.0;
}

// Smooth noise from -1 to 1: hashes the four lattice corners around (x, y) and blends them, first
// along x on both rows, then along y between the rows.
double valueNoise(double x, double y, std::uint32_t seed)
{
    // Floor, not a plain cast, because coordinates can be slightly negative: at scale 2, pixel 0
    // stands for -0.25. A cast would give cell 0 and a negative fraction; floor gives cell -1 and
    // a fraction between 0 and 1.
    const int ix = int(std::floor(x));
    const int iy = int(std::floor(y));
    const double fx = x - ix;
    const double fy = y - iy;
    // Easing curve with zero slope at 0 and 1, so that no creases show along the lattice lines. A
    // fraction of 0.25 becomes 0.0625 * 2.5 = 0.15625.
    const double sx = fx * fx * (3 - 2 * fx);
    const double sy = fy * fy * (3 - 2 * fy);
    const double a = hashUnit(ix, iy, seed);
    const double b = hashUnit(ix + 1, iy, seed);
    const double c = hashUnit(ix, iy + 1, seed);
    const double d = hashUnit(ix + 1, iy + 1, seed);
    return (a + (b - a) * sx) + ((c + (d - c) * sx) - (a + (b - a) * sx)) * sy;
}

// Soft mottling at point (x, y) plus fine grain at pixel (gx, gy), the look of handmade paper.
double paperNoise(double x, double y, int gx, int gy, std::uint32_t seed, double mottle,
                  double grain)
{
    // The three weights add up to 1, so the result stays within mottle + grain either way, 11.6
    // for the page's 7.0 and 4.6. Each layer takes its own seed, seed to seed + 3, so a caller's
    // seed should lie at least 4 away from another's to keep the patterns unrelated.
    double n = 0;
    n += valueNoise(x / 90.0, y / 90.0, seed) * 0.55;
    n += valueNoise(x / 31.0, y / 31.0, seed + 1) * 0.30;
    n += valueNoise(x / 9.0, y / 7.0, seed + 2) * 0.15;
    return n * mottle + hashUnit(gx, gy, seed + 3) * grain;
}

// The point that pixel `i` of a picture at `scale` stands for, measured as the 1x picture's
// pixel index: the centres line up, and at scale 1 it is `i` itself.
double pointOf(int i, int scale)
{
    // At scale 2, pixels 0 and 1 give -0.25 and 0.25, which lie evenly around point 0. That keeps
    // the mottling in the same place at every scale.
    return (i + 0.5) / scale - 0.5;
}

int scaleOf(const QImage &img)
{
    return int(std::lround(img.devicePixelRatio()));
}

// qRgb keeps only the low 8 bits of each channel, so an overflow would wrap to a dark value.
// Paper's red of 251 plus noise of 6.6 rounds to 258, which would become 2; here it stops at 255.
int clamp255(double v) { return std::clamp(int(std::lround(v)), 0, 255); }

QColor withAlpha(QColor c, int alpha)
{
    c.setAlpha(alpha);
    return c;
}

// Gives 2 * points vertices that alternate between the two radii, starting with an outer tip at
// angle `rotation`. Angles are in radians and, as y grows downward, turn clockwise on screen.
QPolygonF star(QPointF c, double rOuter, double rInner, int points, double rotation)
{
    QPolygonF poly;
    for (int i = 0; i < points * 2; ++i) {
        const double r = (i % 2 == 0) ? rOuter : rInner;
        const double a = rotation + M_PI * i / points;
        poly << QPointF(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
    }
    return poly;
}

// `along` and `across` are half-lengths, measured from the centre to a tip. `horizontal` lays
// `along` on the x axis, otherwise on the y axis.
QPolygonF diamond(QPointF c, double along, double across, bool horizontal)
{
    const double dx = horizontal ? along : across;
    const double dy = horizontal ? across : along;
    return QPolygonF({QPointF(c.x() - dx, c.y()), QPointF(c.x(), c.y() - dy),
                      QPointF(c.x() + dx, c.y()), QPointF(c.x(), c.y() + dy)});
}

// Writes the page's pixels directly and overwrites whatever was there, so it has to run before
// anything is painted. The image must have a 32-bit format, because each scan line is treated as
// an array of QRgb.
void fillField(QImage &img)
{
    const int scale = scaleOf(img);
    const double cx = ViewW / 2.0;
    const double cy = ViewH / 2.0;
    for (int y = 0; y < img.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        const double py = pointOf(y, scale);
        for (int x = 0; x < img.width(); ++x) {
            const double px = pointOf(x, scale);
            // Offsets are scaled to the visible area, so dx and dy reach about 1 at its edges. The
            // darkening is then 0 in the middle, (1 - 0.35) * 0.6 = 0.39 at the middle of a side
            // and 0.99 in a corner. Blue loses the most, up to about 18, which is what makes the
            // rim warmer.
            const double dx = (px - cx) / cx;
            const double dy = (py - cy) / cy;
            // Warmer, slightly darker toward the frame.
            const double edge = std::clamp((dx * dx + dy * dy - 0.35) * 0.6, 0.0, 1.0);
            const double n = paperNoise(px, py, x, y, 101, 7.0, 4.6);
            line[x] = qRgb(clamp255(Cream.red() + n - edge * 8), clamp255(Cream.green() + n - edge * 12),
                           clamp255(Cream.blue() + n - edge * 18));
        }
    }
}

// Places `count` motifs evenly between two corner medallions along one side.
template <typename F> void alongSide(QPointF from, QPointF to, double spacing, F draw)
{
    const double len = std::hypot(to.x() - from.x(), to.y() - from.y());
    // The spacing is only a wish: it is adjusted so that a whole number of motifs fits. The top
    // side is 624 long, giving 48 motifs exactly 13 apart; the left side is 446 long, giving 34
    // motifs about 13.1 apart. At least one is drawn, even on a side shorter than the spacing.
    const int count = std::max(1, int(std::round(len / spacing)));
    for (int i = 0; i < count; ++i) {
        // The half step puts the first and last motif half an interval inside the ends.
        const double t = (i + 0.5) / count;
        draw(QPointF(from.x() + (to.x() - from.x()) * t, from.y() + (to.y() - from.y()) * t), i);
    }
}

void drawCornerMedallion(QPainter &p, QPointF c)
{
    p.setPen(QPen(LapisDark, 1.0));
    p.setBrush(Gold);
    p.drawRect(QRectF(c.x() - 9.5, c.y() - 9.5, 19, 19));
    p.setPen(Qt::NoPen);
    p.setBrush(Lapis);
    p.drawPolygon(star(c, 8.2, 4.4, 8, M_PI / 8));
    p.setBrush(GoldLight);
    p.drawPolygon(star(c, 4.2, 2.0, 4, M_PI / 4));
    p.setBrush(Paper);
    p.drawEllipse(c, 1.2, 1.2);
}

void drawFrame(QPainter &p)
{
    p.setRenderHint(QPainter::Antialiasing, true);

    // Band fills the picture's hidden margin too, so nothing odd peeks out.
    QPainterPath band;
    // With the odd-even rule, the area inside the second rectangle is enclosed twice and stays
    // unfilled, which leaves a ring. The outer rectangle uses the image size and the inner one the
    // view size, so the band is 28 points thick at the bottom and 15 at the top.
    band.addRect(QRectF(0, 0, ImageW, ImageH));
    band.addRect(QRectF(15, 15, ViewW - 30, ViewH - 30));
    band.setFillRule(Qt::OddEvenFill);
    p.setPen(Qt::NoPen);
    p.setBrush(Lapis);
    p.drawPath(band);

    // The half-point offsets let a 1-point pen cover whole points: a line at 2.5 fills 2 to 3
    // instead of smearing over two rows.
    const QRectF outerRule(2.5, 2.5, ViewW - 5, ViewH - 5);
    const QRectF innerRule(14.5, 14.5, ViewW - 29, ViewH - 29);
    const QRectF fineRule(18.0, 18.0, ViewW - 36, ViewH - 36);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Gold, 1.0));
    p.drawRect(outerRule);
    p.setPen(QPen(GoldLight, 1.3));
    p.drawRect(innerRule);
    p.setPen(QPen(withAlpha(Lapis, 200), 0.8));
    p.drawRect(fineRule);

    // Pattern along the band: lozenges with tiny dots between them.
    const double m = 8.5;
    const QPointF tl(m, m), tr(ViewW - m, m), bl(m, ViewH - m), br(ViewW - m, ViewH - m);
    auto motif = [&p](bool horizontal) {
        // `horizontal` is captured by value because the returned lambda outlives the outer call's
        // parameter; the painter is held by reference.
        return [&p, horizontal](QPointF c, int) {
            p.setPen(Qt::NoPen);
            p.setBrush(GoldLight);
            p.drawPolygon(diamond(c, 4.2, 3.6, horizontal));
            p.setBrush(Lapis);
            p.drawPolygon(diamond(c, 1.8, 1.4, horizontal));
        };
    };
    auto dots = [&p](QPointF c, int) {
        p.setPen(Qt::NoPen);
        p.setBrush(Gold);
        p.drawEllipse(c, 1.0, 1.0);
    };
    const double spacing = 13.0;
    // Keeps the pattern clear of the corner medallions, which reach 9.5 points from their centres.
    const QPointF dx(12, 0), dy(0, 12);
    alongSide(tl + dx, tr - dx, spacing, motif(true));
    alongSide(bl + dx, br - dx, spacing, motif(true));
    alongSide(tl + dy, bl - dy, spacing, motif(false));
    alongSide(tr + dy, br - dy, spacing, motif(false));
    // Dots sit halfway between lozenges, so they use the same count shifted by half a step.
    auto between = [&](QPointF a, QPointF b) {
        const double len = std::hypot(b.x() - a.x(), b.y() - a.y());
        const int count = std::max(1, int(std::round(len / spacing)));
        for (int i = 1; i < count; ++i) {
            const double t = double(i) / count;
            dots(QPointF(a.x() + (b.x() - a.x()) * t, a.y() + (b.y() - a.y()) * t), i);
        }
    };
    between(tl + dx, tr - dx);
    between(bl + dx, br - dx);
    between(tl + dy, bl - dy);
    between(tr + dy, br - dy);

    for (QPointF c : {tl, tr, bl, br})
        drawCornerMedallion(p, c);

    // Small bracket in each corner of the field, echoing the medallions.
    auto bracket = [&p](QPointF corner, double sx, double sy) {
        p.save();
        p.translate(corner);
        p.scale(sx, sy);
        p.setPen(QPen(withAlpha(Gold, 210), 0.9));
        p.drawLine(QPointF(9, 2.5), QPointF(30, 2.5));
        p.drawLine(QPointF(2.5, 9), QPointF(2.5, 30));
        p.setPen(QPen(withAlpha(Gold, 130), 0.7));
        p.drawLine(QPointF(9, 6), QPointF(20, 6));
        p.drawLine(QPointF(6, 9), QPointF(6, 20));
        p.setPen(Qt::NoPen);
        p.setBrush(Gold);
        p.drawPolygon(star(QPointF(4.5, 4.5), 4.6, 1.8, 4, M_PI / 4));
        p.drawPolygon(diamond(QPointF(33, 2.5), 2.6, 1.8, true));
        p.drawPolygon(diamond(QPointF(2.5, 33), 2.6, 1.8, false));
        p.drawEllipse(QPointF(23, 6), 1.0, 1.0);
        p.drawEllipse(QPointF(6, 23), 1.0, 1.0);
        p.restore();
    };
    const double f = 20.0;
    bracket(QPointF(f, f), 1, 1);
    bracket(QPointF(ViewW - f, f), -1, 1);
    bracket(QPointF(f, ViewH - f), 1, -1);
    bracket(QPointF(ViewW - f, ViewH - f), -1, -1);
}

// Eight-fold girih rosette: two interlaced squares inside a double ring.
void drawRosette(QPainter &p, QPointF c, double r, int alpha)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    auto at = [c](double radius, double angle) {
        return QPointF(c.x() + radius * std::cos(angle), c.y() + radius * std::sin(angle));
    };
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(withAlpha(Gold, alpha), 1.1));
    p.drawEllipse(c, r, r);
    p.setPen(QPen(withAlpha(Gold, alpha * 2 / 3), 0.7));
    p.drawEllipse(c, r - 3.5, r - 3.5);

    const double rs = r - 6;
    QPolygonF sq1, sq2, octagram;
    // The first square stands on a corner and the second is turned by 45 degrees. Both are filled
    // translucently, so the wash is stronger where they overlap.
    for (int i = 0; i < 4; ++i) {
        sq1 << at(rs, -M_PI / 2 + i * M_PI / 2);
        sq2 << at(rs, -M_PI / 4 + i * M_PI / 2);
    }
    // Each step turns 135 degrees, three eighths of a circle. As 3 and 8 share no factor, the path
    // visits the corners in the order 0, 3, 6, 1, 4, 7, 2, 5 and closes as one eight-pointed star.
    for (int i = 0; i < 8; ++i)
        octagram << at(rs * 0.62, -M_PI / 2 + i * 3 * M_PI / 4);
    p.setBrush(withAlpha(GoldLight, alpha / 4));
    p.setPen(QPen(withAlpha(Gold, alpha), 0.9));
    p.drawPolygon(sq1);
    p.drawPolygon(sq2);
    p.setPen(QPen(withAlpha(Lapis, alpha * 2 / 3), 0.7));
    p.setBrush(Qt::NoBrush);
    p.drawPolygon(octagram);
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(Gold, alpha));
    // The dots lie midway between the two rings, which are 3.5 apart, and the extra eighth of pi
    // places them between the squares' corners.
    for (int i = 0; i < 8; ++i)
        p.drawEllipse(at(r - 1.75, -M_PI / 2 + i * M_PI / 4 + M_PI / 8), 1.1, 1.1);
    p.setBrush(withAlpha(Lapis, alpha * 2 / 3));
    p.drawPolygon(star(c, rs * 0.24, rs * 0.11, 8, -M_PI / 2));
    p.setBrush(withAlpha(Paper, 255));
    p.drawEllipse(c, rs * 0.05, rs * 0.05);
    p.restore();
}

void drawTitle(QPainter &p)
{
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);

    // Pointed cartouche, the classic toranj outline stretched sideways.
    const QPointF c(521, 70);
    const double hw = 108;
    const double hh = 40;
    // Builds the outline clockwise from the left tip in four mirrored curves. The control points
    // beside the crown and foot are level with them, so the curve runs smoothly through there,
    // while the slanted ones at the sides leave a point. An inset of 4 pulls the tips in by 6.4
    // but the crown and foot by only 4.
    auto cartouche = [&](double inset) {
        const double w = hw - inset * 1.6;
        const double h = hh - inset;
        QPainterPath path;
        path.moveTo(c.x() - w, c.y());
        path.cubicTo(c.x() - w + 28, c.y() - h * 0.25, c.x() - w * 0.55, c.y() - h, c.x(), c.y() - h);
        path.cubicTo(c.x() + w * 0.55, c.y() - h, c.x() + w - 28, c.y() - h * 0.25, c.x() + w,
                     c.y());
        path.cubicTo(c.x() + w - 28, c.y() + h * 0.25, c.x() + w * 0.55, c.y() + h, c.x(),
                     c.y() + h);
        path.cubicTo(c.x() - w * 0.55, c.y() + h, c.x() - w + 28, c.y() + h * 0.25, c.x() - w,
                     c.y());
        return path;
    };

    QLinearGradient fill(c.x(), c.y() - hh, c.x(), c.y() + hh);
    fill.setColorAt(0, QColor(252, 248, 238));
    fill.setColorAt(1, QColor(245, 236, 216));
    p.setPen(Qt::NoPen);
    // The shadow goes first, so the filled cartouche covers all but its offset rim.
    p.setBrush(withAlpha(Outline, 28));
    p.drawPath(cartouche(0).translated(1.5, 2.0));
    p.setBrush(fill);
    p.setPen(QPen(Gold, 1.4));
    p.drawPath(cartouche(0));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(withAlpha(Lapis, 150), 0.7));
    p.drawPath(cartouche(4));

    // Finials at both points of the cartouche.
    for (int side : {-1, 1}) {
        const QPointF tip(c.x() + side * hw, c.y());
        p.setPen(Qt::NoPen);
        p.setBrush(Gold);
        // The finial's half-length equals its offset of 4.5, so its inner corner just touches the
        // cartouche's tip.
        p.drawPolygon(diamond(tip + QPointF(side * 4.5, 0), 4.5, 3.2, true));
        p.setBrush(Lapis);
        p.drawEllipse(tip + QPointF(side * 4.5, 0), 1.2, 1.2);
    }
    // Tiny crown and foot ornaments on the cartouche's axis.
    for (int side : {-1, 1}) {
        const QPointF tip(c.x(), c.y() + side * hh);
        p.setPen(QPen(Gold, 0.8));
        p.setBrush(GoldLight);
        // Here the second length is the larger one, so despite `horizontal` the ornament stands
        // taller than it is wide.
        p.drawPolygon(diamond(tip, 3.4, 5.2, true));
        p.setPen(Qt::NoPen);
        p.setBrush(Lapis);
        p.drawEllipse(tip, 1.1, 1.1);
    }

    // Qt substitutes another family if this one is not installed, so the title's look depends on
    // the machine's fonts. The size is set in pixels, which in this painter means points of the
    // picture, so it does not depend on the font DPI.
    QFont font(QStringLiteral("Titr"));
    font.setBold(true);
    font.setPixelSize(46);
    font.setStyleStrategy(QFont::PreferAntialias);
    p.setFont(font);
    p.setLayoutDirection(Qt::RightToLeft);
    const QString name = QString::fromUtf16(u"\u0648\u0627\u0631\u0646\u0648\u06A9");

    // Centre on the ink, not on the font's generous line box.
    QPainterPath glyphs;
    // A first layout at (0, 0) serves only to measure the ink. If its centre came out at (40,
    // -12), the origin would be (521 - 40, 70 + 12 + 1) = (481, 83); the extra 1 lowers the text
    // by a point.
    glyphs.addText(0, 0, font, name);
    const QRectF tight = glyphs.boundingRect();
    const QPointF origin(c.x() - tight.center().x(), c.y() - tight.center().y() + 1);

    // Shaped text via QPainterPath keeps the Persian joins and lets us outline it.
    QPainterPath text;
    text.addText(origin, font, name);
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(Gold, 150));
    p.drawPath(text.translated(1.2, 1.4));
    p.setBrush(LapisDark);
    p.drawPath(text);
}

// Takes its size in points and returns an opaque image with `scale` pixels to each. The noise is
// computed from the tile's own corner, not from the page's.
QImage paperTile(int w, int h, int scale)
{
    QImage img(w * scale, h * scale, QImage::Format_RGB32);
    img.setDevicePixelRatio(scale);
    for (int y = 0; y < img.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const double n = paperNoise(pointOf(x, scale), pointOf(y, scale), x, y, 707, 3.6, 3.0);
            line[x] = qRgb(clamp255(Paper.red() + n), clamp255(Paper.green() + n),
                           clamp255(Paper.blue() + n * 1.2));
        }
    }
    // Sparse fibres, barely there.
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    // The fixed seed repeats the same fibres on each run, and positions are drawn in points, so
    // their layout does not depend on the scale. Every draw advances one shared state: adding or
    // removing one changes all fibres after it.
    Rng rng(4242);
    for (int i = 0; i < 420; ++i) {
        const QPointF a(rng.range(0, w), rng.range(0, h));
        const double ang = rng.range(0, 2 * M_PI);
        const double len = rng.range(5, 18);
        const QPointF b = a + QPointF(std::cos(ang) * len, std::sin(ang) * len);
        // The control point strays up to 3 points per axis from the midpoint. A quadratic curve
        // goes only half that way, so a fibre bows by at most 1.5 per axis.
        const QPointF mid = (a + b) / 2 + QPointF(rng.range(-3, 3), rng.range(-3, 3));
        QPainterPath fibre(a);
        fibre.quadTo(mid, b);
        const bool dark = rng.uniform() < 0.6;
        p.setPen(QPen(dark ? QColor(120, 96, 60, int(rng.range(8, 18)))
                           : QColor(255, 255, 250, int(rng.range(30, 60))),
                      rng.range(0.5, 0.9)));
        p.drawPath(fibre);
    }
    return img;
}

// Separable box blur on the alpha channel, run a few times to approximate a Gaussian.
void blurAlpha(QImage &img, int radius, int passes)
{
    const int w = img.width();
    const int h = img.height();
    std::vector<int> a(size_t(w) * h), tmp(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            a[size_t(y) * w + x] = qAlpha(img.pixel(x, y));
    for (int pass = 0; pass < passes; ++pass) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Only neighbours inside the image are counted, so the borders are not thinned by
                // imaginary empty pixels. The pixel itself always counts, which keeps `n` above
                // zero.
                int s = 0, n = 0;
                for (int k = -radius; k <= radius; ++k) {
                    const int xx = x + k;
                    if (xx >= 0 && xx < w) {
                        s += a[size_t(y) * w + xx];
                        ++n;
                    }
                }
                tmp[size_t(y) * w + x] = s / n;
            }
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                int s = 0, n = 0;
                for (int k = -radius; k <= radius; ++k) {
                    const int yy = y + k;
                    if (yy >= 0 && yy < h) {
                        s += tmp[size_t(yy) * w + x];
                        ++n;
                    }
                }
                a[size_t(y) * w + x] = s / n;
            }
    }
    // Only the alpha survives: the colour is overwritten with black, and the caller has to apply
    // its own tint.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgba(0, 0, 0, a[size_t(y) * w + x]));
}

void drawPanel(QPainter &p, int scale)
{
    const QRectF rect(55.5, 135.5, 583, 310);
    const double radius = 12;
    QPainterPath shape;
    shape.addRoundedRect(rect, radius, radius);

    // Soft shadow so the panel sits on the page rather than being printed on it.
    QImage shadow(ImageW * scale, ImageH * scale, QImage::Format_ARGB32);
    shadow.setDevicePixelRatio(scale);
    shadow.fill(Qt::transparent);
    {
        // The inner scope ends this painter before the blur accesses the pixels directly.
        QPainter sp(&shadow);
        sp.setRenderHint(QPainter::Antialiasing, true);
        sp.setPen(Qt::NoPen);
        sp.setBrush(QColor(0, 0, 0, 70));
        sp.drawPath(shape.translated(1.5, 3.0));
    }
    // The blur counts pixels, so its radius grows with the scale to keep the shadow equally wide
    // in points. Three passes of 3 spread it by up to 9 points.
    blurAlpha(shadow, 3 * scale, 3);
    {
        // The format without premultiplication matters, since the full tint is stored beside a
        // small alpha. In a premultiplied format no colour channel may exceed the alpha.
        QImage tinted(shadow.size(), QImage::Format_ARGB32);
        tinted.setDevicePixelRatio(scale);
        for (int y = 0; y < tinted.height(); ++y)
            for (int x = 0; x < tinted.width(); ++x)
                tinted.setPixel(x, y, qRgba(60, 40, 20, qAlpha(shadow.pixel(x, y))));
        p.drawImage(0, 0, tinted);
    }

    p.setRenderHint(QPainter::Antialiasing, true);
    p.save();
    // The clip rounds off the rectangular tile's corners and stays in force for everything drawn
    // up to the restore.
    p.setClipPath(shape);
    // The tile starts one point outside the panel and is three points larger each way, 586 x 313,
    // so it reaches past every edge and the clip decides where the paper ends.
    p.drawImage(QPointF(rect.left() - 1, rect.top() - 1),
                paperTile(int(rect.width()) + 3, int(rect.height()) + 3, scale));

    // Gentle darkening at the panel's rim, like a sheet slightly curled.
    for (int i = 0; i < 8; ++i) {
        p.setPen(QPen(QColor(150, 120, 80, 9 - i), 1.0));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(rect.adjusted(i + 1, i + 1, -i - 1, -i - 1), radius - 1, radius - 1);
    }

    // Input strip: a faint parchment wash behind the boxes and the button.
    QPainterPath strip;
    strip.addRoundedRect(QRectF(92, 161, 513, 37), 7, 7);
    p.setPen(QPen(withAlpha(Gold, 110), 0.8));
    p.setBrush(QColor(196, 164, 104, 24));
    p.drawPath(strip);

    // Column lanes under the guess characters.
    p.setPen(Qt::NoPen);
    for (int k = 0; k < 10; ++k) {
        // The same left edges and 40-point step as the line edits in bench/floorwindow.h. Those
        // are 25 wide and the lane is 23, leaving one point free on each side: the first runs from
        // 105 to 128.
        const double x = 104 + 40 * k;
        // Gradient coordinates are the painter's, not relative to the lane, so these ends have to
        // follow the rectangle's top and bottom if it moves.
        QLinearGradient lane(0, 202, 0, 432);
        const QColor tint(150, 120, 80);
        lane.setColorAt(0, withAlpha(tint, 0));
        lane.setColorAt(0.1, withAlpha(tint, 8));
        lane.setColorAt(0.9, withAlpha(tint, 8));
        lane.setColorAt(1, withAlpha(tint, 0));
        p.setBrush(lane);
        p.drawRoundedRect(QRectF(x + 1, 203, 23, 229), 3, 3);
    }

    // Hairline below each row, fading at both ends.
    for (int i = 0; i < 8; ++i) {
        // The lines run from 230.5 to 426.5. The 28-point step is shared with the row markers
        // below, which sit 14.5 above their lines, so both must change together.
        const double y = 230.5 + 28 * i;
        QLinearGradient rule(95, 0, 500, 0);
        const QColor ink(140, 118, 84);
        // Full strength is reached 8 percent of the way in, about 32 points from each end.
        rule.setColorAt(0, withAlpha(ink, 0));
        rule.setColorAt(0.08, withAlpha(ink, 60));
        rule.setColorAt(0.92, withAlpha(ink, 60));
        rule.setColorAt(1, withAlpha(ink, 0));
        p.setPen(QPen(QBrush(rule), 0.7));
        p.drawLine(QPointF(95, y), QPointF(500, y));
    }

    // Row markers in the left margin.
    for (int i = 0; i < 8; ++i) {
        const QPointF c(84, 216 + 28 * i);
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(Gold, 150));
        p.drawPolygon(diamond(c, 3.0, 3.0, true));
        p.setBrush(withAlpha(Paper, 255));
        p.drawEllipse(c, 0.9, 0.9);
    }

    // Sits in the space right of the hairlines, which end at x = 500: with a radius of 50 it spans
    // 517 to 617. It is drawn at about half the strength of the one in the page's corner.
    drawRosette(p, QPointF(567, 317), 50, 55);
    // Lifts the clip before the outline is drawn. The 2-point pen is centred on the panel's edge,
    // so the clip would cut off its outer half.
    p.restore();

    // Inner gilt line, then the dark outline.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(withAlpha(Gold, 150), 0.8));
    p.drawRoundedRect(rect.adjusted(5, 5, -5, -5), radius - 4, radius - 4);
    p.setPen(QPen(Outline, 2.0));
    p.drawPath(shape);
}

} // namespace

int main(int argc, char **argv)
{
    // The platform is chosen when QGuiApplication is constructed, so this has to come first. A
    // value already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTextStream err(stderr);
    // Without a SCALE argument the default counts as valid; with one, toInt overwrites this flag,
    // so text such as "2x" is refused.
    bool scaleOk = argc == 2;
    const int scale = argc == 3 ? QString::fromLocal8Bit(argv[2]).toInt(&scaleOk) : 1;
    // The largest scale gives 2664 x 2000 pixels. A usage error exits with 2, a failed write below
    // with 1.
    if (argc < 2 || argc > 3 || !scaleOk || scale < 1 || scale > 4) {
        err << "usage: make-background OUTPUT.jpg [SCALE: 1 to 4]\n";
        return 2;
    }

    QImage img(ImageW * scale, ImageH * scale, QImage::Format_RGB32);
    img.setDevicePixelRatio(scale);
    fillField(img);
    {
        // The painter lives only in this block, so that all drawing is finished before the image
        // is saved.
        QPainter p(&img);
        drawFrame(p);
        drawRosette(p, QPointF(110, 74), 46, 100);
        drawTitle(p);
        drawPanel(p, scale);
    }
    // Past 1x the grain is finer than the eye and JPEG's losses matter less.
    const int quality = scale == 1 ? 94 : 90;
    // The format is named explicitly, so the output is JPEG whatever the file's extension.
    if (!img.save(QString::fromLocal8Bit(argv[1]), "JPG", quality)) {
        err << "could not write " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
