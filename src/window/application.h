#pragma once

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
// ($XDG_CACHE_HOME when it is a full path, else ~/.cache). Empty when there is no usable home.
// Nothing is made here; the game makes and holds its folder at start-up.
QString scratchFolder();

// SIGTERM, SIGINT and SIGHUP run `close` (the window's close request) in the event loop of
// `window`, which owns what watches for them. The handler only writes to a socket.
void closeOnSignals(QObject &window, std::function<void()> close);

} // namespace window
