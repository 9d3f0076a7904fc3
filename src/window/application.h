#pragma once

#include "game/scratchfolder.h"

#include <QString>

#include <functional>

class QApplication;
class QObject;

namespace window {

// False when no platform is chosen and neither an X11 nor a Wayland display is at hand.
bool displayAvailable();

// Names the application, makes it right to left, maps the game's fonts onto installed
// stand-ins where the design's own are missing, and loads Qt's Persian translation when it is
// installed, for Qt's own words (a text box's menu, a system error's reason). The dialogs name
// their buttons themselves, so they need no translation.
void prepareApplication(QApplication &app);

// Where the first running game keeps its scratch files: varnok under the XDG cache home
// ($XDG_CACHE_HOME when it is a full path, else ~/.cache), in the environment's bytes. Empty
// when there is no usable home. Nothing is made here; the game makes and holds its folder at
// start-up.
game::FolderPath scratchFolder();

// First thing in main, before Qt starts, so that no signal finds the game unprepared: SIGTERM,
// SIGINT and SIGHUP come to close the window (closeOnSignals); a second one, or a main thread
// that does not answer (the watchdog: 1.5 s of its own time, not counting the time it waits
// for a busy processor or is stopped), ends the program at once with status 128 + the
// signal's number. Every other signal that ends a process, and exit() from inside a library,
// first deletes the game's scratch files and extra folder through the held folders'
// descriptors; a signal that comes while a folder is being claimed has its end made as the
// claim finishes, once what it made is held and so released. SIGXFSZ is ignored, so that a
// write past the file size limit is a file fault. Signals the game was started with ignored,
// other than the three, stay ignored.
void handleSignals();

// Empty when the process may open enough files and map enough memory for the game to run;
// else the one line that says which limit is too small (a soft limit on open files below what
// the game needs is raised first, where the hard limit allows).
QString limitsTooSmall();

// SIGTERM, SIGINT and SIGHUP run `close` (the window's close request) in the event loop of
// `window`, which owns what watches for them: the handler writes to a socket and the event loop
// does the rest, also for a signal that came before. Calls handleSignals() when main has not.
void closeOnSignals(QObject &window, std::function<void()> close);

// For tests of a loop that is slow to answer: runs in the loop's answer to a closing signal,
// before the watchdog is disarmed.
inline void (*beforeSignalAnswer)() = nullptr;

// Once the game has shut down: when the rest (Qt's teardown) has not ended the process within
// five seconds, it ends with `status`. A timer's signal, no thread.
void endWithin(int status);

} // namespace window
