#pragma once

#include <QString>

class QApplication;

namespace window {

class Form1;

// False when no platform is chosen and neither an X11 nor a Wayland display is at hand.
bool displayAvailable();

// Names the application, makes it right to left, maps the game's fonts onto installed
// stand-ins where the originals are missing, and loads Qt's Persian translation when it is
// installed, for Qt's own words (a text box's menu, a system error's reason). The dialogs name
// their buttons themselves, so they need no translation.
void prepareApplication(QApplication &app);

// Where the first running game keeps its scratch files: varnok under the XDG cache home
// ($XDG_CACHE_HOME when it is a full path, else ~/.cache). Empty when there is no usable home.
// Nothing is made here; the game makes and holds its folder at start-up.
QString scratchFolder();

// SIGTERM, SIGINT and SIGHUP close the window as a close request does. The handler only writes
// to a socket; the event loop does the rest.
void closeOnSignals(Form1 &form);

} // namespace window
