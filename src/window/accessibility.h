#pragma once

#include "game/boardmodel.h"

#include <QString>

#include <memory>

class QWidget;

namespace window {

class Announcer;
class Board;

// What a screen reader sees of the window, beyond what Qt gives each control:
// - the window is a window named by its title, and the lines, which are decoration, are not
//   on the bus;
// - the board is a table (see BoardTable) after the controls, read from the game's board;
// - after a guess turn, a notification says the guess count and which boxes are right, once
//   the turn is over; with ten seconds left, it says so once. A screen reader speaks it
//   wherever the focus is; no focus moves for it.
// Costs next to nothing while no assistive technology listens.

// Before the first window is made, so that no control is described the plain way first.
void installAccessibility();

// One window's accessibility, made before its controls are: the window tells it of each turn
// and of the last seconds, as the game tells the window.
class Accessibility
{
public:
    Accessibility(QWidget &window, Board &board, const game::BoardModel &model);
    ~Accessibility();
    Accessibility(const Accessibility &) = delete;
    Accessibility &operator=(const Accessibility &) = delete;

    void turnPlayed(const game::TurnResult &turn);
    void fewSecondsLeft(int seconds);

private:
    std::unique_ptr<Announcer> announcer_;
};

} // namespace window
