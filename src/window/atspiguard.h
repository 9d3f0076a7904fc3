#pragma once

#include <QRect>

#include <vector>

namespace window {

// Qt's AT-SPI bridge answers some questions by trusting their arguments (see atspiguard.cpp);
// these are answered before it. Installed once the bridge is on the bus: call it whenever
// accessibility becomes active; it does nothing off the bus or when it is already installed.
void guardAtSpiBridge();

// A text field of the game that gives the guard its characters' boxes all at once, so that a
// range's extents cost one layout of the text and not one per character.
class CharacterBoxes
{
public:
    virtual ~CharacterBoxes() = default;
    // The screen rectangles of the characters at offsets [from, to), clamped to the text, as
    // characterRect() gives each (the second half of a surrogate pair has one too).
    virtual std::vector<QRect> characterBoxes(int from, int to) const = 0;
};

} // namespace window
