#pragma once

#include "game/screen.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QObject>
#include <QPointF>
#include <QRect>
#include <QRegion>

#include <optional>
#include <vector>

class QPainter;
class QPalette;
class QWidget;

namespace window {

namespace design {
struct Font;
}

// A font of the design, fixed in pixels as the window is.
QFont fontOf(const design::Font &design);

// A game colour as the screen shows it: blue and red as they are, the system colours from the
// palette.
QColor colourOf(game::Colour colour, const QPalette &palette);

// The background picture rendered for a screen of device pixel ratio `ratio`: the 1x rendering up
// to 1, the 2x one above, so that a high-DPI screen never shows the 1x picture stretched. Its
// devicePixelRatio() is the rendering's scale (1 or 2).
QImage backgroundPicture(qreal ratio);

// The drawing surface the guess turns print on: the background picture with the prints since
// the last Cls, over the whole of its window. The prints are drawn over the picture as it is
// painted. The window's backing store keeps its pixels between paints, and only a few areas
// are repainted while the game runs (those it is told to keep, and the prints'): the board
// holds the bare picture decoded there only. A paint that asks for any other area (the first,
// one after a change of scale) decodes the whole picture, makes the kept parts from it and
// lets it go.
//
// - The picture is drawn at the surface's device pixel ratio from the rendering made for it
//   (backgroundPicture), pixel for pixel at 1x and 2x and smoothly scaled between and above.
//
// - A print stays until Cls. It survives repaints, and a change of the window's scale: the
//   picture is then made afresh at the new device pixel ratio and the prints drawn over it,
//   so text stays crisp.
// - A print identical to one already there (same place, colour and text) changes nothing: the
//   game prints every row again each turn, and printing over itself would thicken its edges.
// - Cls puts back the bare picture and empties the list.
// - prints() is what stands on the board, in the order printed; it is what the pixels show.
//   The tests read it; the game's own board (game::BoardModel) is what the window reads.
class Board : public QObject
{
    Q_OBJECT

public:
    struct Print
    {
        QPointF at; // the text's top-left corner, in twips
        game::Colour colour;
        QString text;
        bool operator==(const Print &) const = default;
    };

    // Paints over `surface`, which it asks to repaint where a print lands.
    explicit Board(QWidget &surface);

    // The pen: Print puts a text's top-left corner at the current position in the fore colour.
    void setForeColour(game::Colour colour) { foreColour_ = colour; }
    void setCurrentX(double twips) { currentX_ = twips; }
    void setCurrentY(double twips) { currentY_ = twips; }
    void print(const QString &text);
    void cls();

    std::vector<Print> prints() const;
    // The picture and every print, at the surface's device pixel ratio: what paint() shows.
    QImage image();
    // Draws the board under `area`, in the surface's pixels.
    void paint(QPainter &painter, const QRegion &area);
    // Where the surface will be repainted, in its pixels: the board holds the picture there
    // (with what it holds already and the prints' areas) from the next paint on.
    void keep(const QRegion &area);
    const QRegion &kept() const { return kept_; }
    // What a print may cover, in the surface's pixels: what a paint of it and Cls repaint.
    QRect areaOf(const Print &p);
    // Decodes the whole picture for the surface's scale, for the next paint.
    void prepare();
    // How often the whole picture was decoded for a paint.
    int decodes() const { return decodes_; }
    // Does once what the first turn would otherwise pay for: the font's metrics and its glyphs,
    // drawn where nobody sees them.
    void warmUp();

private:
    struct Entry
    {
        Print print;
        QRect area; // what the text may cover, in the surface's pixels
    };

    struct Shape
    {
        QString text;
        QRectF bounds; // from the print's top-left corner, margins not added
        bool outlined;
    };
    struct Part
    {
        QRect area;    // in the surface's pixels
        QPoint origin; // of `pixels`, in the picture's
        QImage pixels;
    };

    void paintEntries(QPainter &painter, const QRect &area);
    void paintEntry(QPainter &painter, const Entry &e);
    const QFontMetricsF &metrics();
    QImage wholePicture(qreal ratio) const;
    void makeParts(const QImage &picture);

    QWidget &surface_;
    QRegion kept_;
    // The picture under kept_, at partsRatio_; none when kept_ grew since they were made.
    std::vector<Part> parts_;
    qreal partsRatio_ = 0;
    QImage whole_; // the whole picture, only from prepare() to the next paint
    int decodes_ = 0;
    QFont font_;
    std::optional<QFontMetricsF> metrics_;
    std::vector<Entry> entries_;
    std::vector<Shape> shapes_;
    game::Colour foreColour_ = game::highlight;
    double currentX_ = 0;
    double currentY_ = 0;
};

} // namespace window
