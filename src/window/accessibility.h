#pragma once

namespace window {

class Form1;

// What a screen reader sees of the window, beyond what Qt gives each control:
// - the window is a window named by its title, and the lines, which are decoration, are not
//   on the bus;
// - the board is a table (see BoardTable) after the controls;
// - after a guess turn, a notification says the guess count and which boxes are right, once
//   the turn is over; with ten seconds left, it says so once. A screen reader speaks it
//   wherever the focus is; no focus moves for it.
// Costs next to nothing while no assistive technology listens.

// Before the first window is made, so that no control is described the plain way first.
void installAccessibility();
// Once the window's controls stand.
void announceTurns(Form1 &form);

} // namespace window
