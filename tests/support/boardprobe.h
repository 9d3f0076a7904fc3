#pragma once

#include "game/screen.h"
#include "window/design.h"

#include <QColor>
#include <QImage>
#include <QRect>

// What a guess turn left in one cell of the board.
struct CellPixels
{
    int changed = 0; // pixels that differ from the board before the turn
    // Of those, the ones in the game's blue or red, as far as anti-aliasing allows.
    int blue = 0;
    int red = 0;
};

// The cell of board row `row` (1 to 8) over box `box`, in window pixels: one box pitch wide
// from the box's left edge, so that a mark hanging before its print position is still inside,
// and one board row high.
inline QRect boardCell(const game::Screen &screen, int row, int box)
{
    using window::design::pixels;
    const game::BoardGeometry g = game::boardGeometry(screen);
    return QRect(pixels(g.boxLefts[std::size_t(box)]), pixels(g.rowTop(row)), pixels(g.pitch()),
                 pixels(g.rowStep));
}

// The pixels of `board` under `logical` (in window pixels), counting only those that differ
// from `before` when it is given.
inline CellPixels cellPixels(const QImage &board, const QImage *before, const QRect &logical)
{
    const qreal r = board.devicePixelRatio();
    const QRect area(logical.topLeft() * r, logical.size() * r);
    CellPixels n;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = board.pixelColor(x, y);
            if (before && c == before->pixelColor(x, y))
                continue;
            ++n.changed;
            n.blue += c.blue() > 150 && c.red() < 90 && c.green() < 90;
            n.red += c.red() > 150 && c.blue() < 90 && c.green() < 90;
        }
    }
    return n;
}
inline CellPixels cellPixels(const QImage &board, const QImage &before, const QRect &logical)
{
    return cellPixels(board, &before, logical);
}
