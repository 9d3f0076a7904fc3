#pragma once

#include "game/scratchfolder.h"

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
// ($XDG_CACHE_HOME when it is a full path, else ~/.cache), in the environment's bytes. Empty
// when there is no usable home. Nothing is made here; the game makes and holds its folder at
// start-up.
game::FolderPath scratchFolder();

// SIGTERM, SIGINT and SIGHUP close the window as a close request does: the handler writes to a
// socket and the event loop does the rest. When the loop has not answered within one and a half
// seconds (the main thread is held elsewhere), or at a second signal, the game's scratch files
// and folder go through the held folder's descriptors and the program ends at once, with
// status 128 + the signal's number.
void closeOnSignals(Form1 &form);

} // namespace window
