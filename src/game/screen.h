#pragma once

#include "game/boardmodel.h"

#include <QString>

#include <cstdint>

namespace game {

// Colours as 0x00BBGGRR.
using Colour = std::uint32_t;
constexpr Colour blue = 0xFF0000;
constexpr Colour red = 0x0000FF;
// System colours, named by index with the top bit set.
constexpr Colour highlight = 0x8000000D;   // the selection highlight
constexpr Colour activeTitle = 0x80000002; // the active title bar

enum class Label { Label1, Label2, Label3 };
enum class Line { Line1, Line2, Line3 };
enum class Icon { Information, Exclamation };

// Where the player's name stands in a text the game shows, in UTF-16 units: the one part of it
// that comes from outside, which the window may shorten. Empty in a text without the name.
struct NamePart
{
    qsizetype from = 0;
    qsizetype length = 0;
};

// What the game flow asks of its window. Boxes are numbered 0 (Text1, the leftmost) to 9
// (Text10); positions are in twips from the window's top-left corner.
class Screen
{
public:
    virtual ~Screen() = default;

    virtual void setCaption(Label label, const QString &caption, NamePart name) = 0;

    virtual QString boxText(int box) const = 0;
    // Raises the box's change handler before it returns, as typing does.
    virtual void setBoxText(int box, const QString &text) = 0;
    virtual int boxLeft(int box) const = 0;
    virtual void focusBox(int box) = 0;

    virtual int lineY1(Line line) const = 0;
    virtual void setLineColour(Line line, Colour colour) = 0;

    virtual void setTimerEnabled(bool enabled) = 0;

    // The drawing pen: Print puts a text's top-left corner at the current position in the
    // window's font and fore colour; Cls erases everything printed.
    virtual void setForeColour(Colour colour) = 0;
    virtual void setCurrentX(double x) = 0;
    virtual void setCurrentY(double y) = 0;
    virtual void print(const QString &text) = 0;
    virtual void cls() = 0;

    // Modal; a cancelled box answers the empty text.
    virtual QString inputBox(const QString &prompt, const QString &title,
                             const QString &defaultText) = 0;
    virtual void messageBox(const QString &text, Icon icon, const QString &title,
                            NamePart name) = 0;

    // After a turn that drew the board (not a win, not a fault), once it is over: what changed
    // on the board (Game::board()) and the guess count.
    virtual void turnPlayed(const TurnResult &turn) = 0;
    // Once in a game, when the countdown comes down to the last `seconds` (ten).
    virtual void fewSecondsLeft(int seconds) = 0;

    // Closes the window; its close runs the game's shutdown.
    virtual void unload() = 0;
    // Reports an error the game cannot go on from and ends the program with a failure status.
    virtual void fail(const QString &report) = 0;
};

// Where the board stands on this screen: from its Line1, Line2 and boxes.
BoardGeometry boardGeometry(const Screen &screen);

} // namespace game
