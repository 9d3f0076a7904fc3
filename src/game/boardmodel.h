#pragma once

#include <QString>

#include <array>
#include <vector>

namespace game {

constexpr int boxCount = 10;
// Rows 1 to 8 hold guesses; the ninth guess starts the board again.
constexpr int boardRows = 8;

// Where the board's rows and cells stand, in twips from the window's top-left corner: the
// one home of the board's geometry, taken from the window's Line1, Line2 and boxes.
struct BoardGeometry
{
    // A print stands this far right of its box's left edge.
    static constexpr int printOffset = 111;

    double top = 0;    // Line1's Y1, the top of row 0, which is never drawn
    double bottom = 0; // Line2's Y1, the board's bottom
    // A tenth of Line1 to Line2, held in single precision: a rounding kept, since it decides
    // the pixel each row lands on.
    float rowStep = 0;
    std::array<int, boxCount> boxLefts{};

    // The top edge of a row's prints (row 1 is the first drawn).
    double rowTop(int row) const { return top + row * static_cast<double>(rowStep); }
    double printLeft(int box) const { return boxLefts[std::size_t(box)] + printOffset; }
    // One cell is a box pitch wide: from one box's left edge to the next one's.
    int pitch() const { return boxLefts[1] - boxLefts[0]; }
};

// The board as the game knows it: the rows now drawn, top first, each cell the character
// guessed over one box and whether it is right. The pixels show exactly this: a right cell in
// blue, a wrong one in red.
struct BoardCell
{
    QString text;
    bool right = false;
};
using BoardRow = std::array<BoardCell, boxCount>;

struct BoardModel
{
    BoardGeometry geometry;
    std::vector<BoardRow> rows; // rows[0] is board row 1
};

// What a turn that drew the board did to it, told to the window once the turn is over.
struct TurnResult
{
    enum class Change {
        rowAdded,  // the guess is the board's new last row
        restarted, // the board was full: it was cleared and the guess is its one row
    };
    Change change = Change::rowAdded;
    QString guesses; // the guess count, as Label2 shows it
};

} // namespace game
