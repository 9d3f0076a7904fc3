#pragma once

// The window's design, in twips from its top-left corner (15 twips to a pixel at 96 dpi). The
// one table of places and sizes: Form1 builds itself from it, and the tests' recording screen
// answers the game from it. No Qt here, so that anything in the window and the tests may read
// it.
#include <cmath>

namespace window::design {

constexpr int twipsPerPixel = 15;

// The one rule from twips to the window's pixels: the nearest pixel.
inline int pixels(double twips)
{
    return int(std::lround(twips / twipsPerPixel));
}

struct Rect
{
    int left, top, width, height;
};
struct Line
{
    int x1, y1, x2, y2;
    bool visible;
};
struct Font
{
    const char *family;
    int pixels; // the point size at 96 dpi, fixed in pixels as the window is
    bool bold;
};

// 9975 x 7305 twips.
constexpr int windowWidth = 665;
constexpr int windowHeight = 487;

// Text1 to Text10, left to right.
constexpr int firstBoxLeft = 1560;
constexpr int boxPitch = 600;
constexpr int boxTop = 2520;
constexpr int boxWidth = 375;
constexpr int boxHeight = 345;
constexpr int boxLeft(int box)
{
    return firstBoxLeft + box * boxPitch;
}

constexpr Rect command1 = {7560, 2520, 1335, 345};

// Label1 to Label3. They are sized to their captions; the right edge stays where it is here.
constexpr Rect labels[3] = {{4200, 480, 885, 435}, {3960, 960, 1140, 435}, {3300, 1440, 1800, 435}};
// No caption runs past this, the left edge of the rosette at the picture's upper left (its
// faint lines may show through a long caption). A name too long for the room is shortened in
// what is drawn.
constexpr int captionsLeftmost = 960;

// The widest a line of a message or prompt is drawn, screen room permitting; a longer name is
// shortened, any other paragraph wraps.
constexpr int messageLineWidest = 9000;

// Line1 and Line2 are hidden and only hold the board's top and bottom; Line3 is the accent.
constexpr Line lines[3] = {{3240, 2640, 5880, 2640, false},
                           {3840, 6840, 5400, 6840, false},
                           {5400, 480, 5400, 1680, true}};

// 14.25 pt bold for the board's prints, 9.75 pt for the boxes and the button, 14.25 pt for
// the labels.
constexpr Font printFont = {"B Titr", 19, true};
constexpr Font boxFont = {"Tahoma", 13, false};
constexpr Font labelFont = {"B Tabassom", 19, false};

constexpr int timerInterval = 1000; // ms

} // namespace window::design
