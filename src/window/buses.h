#pragma once

namespace window {

// ==== Workaround: the buses given up when they do not answer ==================================
// Why: Qt 6.4 and 6.8 wait on the D-Bus buses without a bound that a game can live with: a session
// bus that takes connections but never answers (its daemon stopped or hung) holds the main
// thread in QDBusConnection::sessionBus() for minutes, from the first widget Qt describes for a
// screen reader (QSpiAccessibleBridge) and, by its source, in Qt 6.8's GNOME theme inside
// QApplication; an accessibility bus that does the same holds it in QDBusConnection::connectToBus
// once the first prompt is drawn; a stopped at-spi-bus-launcher holds it in Qt's 25 s calls for its
// status. Serves: Qt 6.4 (Debian 12) and 6.8 (Debian 13). Qt's bug: none found in Qt's tracker.
// Guard: none: Qt offers no way to bound these waits, and Qt 6.8 waits the same.
// Test: tests/a11y/silent_buses.py (ctest silent_buses): the game played with either bus
// stopped, never answering or gone.
// Until when: until the oldest Qt the game builds with bounds its own waits on the buses.
// ================================================================================================
//
// Two steps. Before QApplication is made: asks the session bus (DBUS_SESSION_BUS_ADDRESS, or
// $XDG_RUNTIME_DIR/bus where that is unset) to take a connection and say hello, and sends it
// what Qt will ask its accessibility launcher. Once QApplication is made and before the first
// widget: where Qt would go on to it, asks the launcher for the accessibility bus's address and
// that bus (or the one AT_SPI_BUS_ADDRESS names) to say hello too. Each question has a bound of
// its own (answerBoundMs). A bus that has not answered by then is taken from Qt in the game's
// own environment (its address becomes one libdbus refuses at once), so that Qt goes on
// without it; a bus that answers, or one that refuses the connection at once (Qt then fails as
// fast), is left to Qt as it was. A healthy desktop costs a few round trips on local sockets.
void giveUpSilentSessionBus();
void giveUpSilentAccessibilityBus();

// How long one question to a bus may go unanswered before that bus is given up: well above
// what the slowest of them takes, the launcher's first start of the accessibility bus (about
// 20 ms on an idle machine; see docs/reliability.md).
constexpr int answerBoundMs = 1500;

} // namespace window
