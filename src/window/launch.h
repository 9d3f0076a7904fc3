#pragma once

#include <QString>
#include <QStringList>

namespace window {

// What the command line asks for, read before Qt is started so that --help, --version and a
// wrong argument need no display.
struct CommandLine
{
    enum class Action { Play, Help, Version, Wrong };
    Action action = Action::Play;
    // For Wrong: the one line to print.
    QString complaint;
    // The values of Qt's -platform and -display, empty when not given.
    QString platform;
    QString display;
};

// Reads the arguments after the program name. The game's own options are -h/--help and
// -v/--version; Qt's (-platform NAME, -style=NAME, --reverse, ...) are let through, with their
// values, for QApplication to take. The first of help, version or a wrong argument decides;
// anything else is Wrong: an unknown option, a word that is no option, or an option without
// its value.
CommandLine readCommandLine(const QStringList &arguments);

// Prints the usage, the version or the complaint and returns the exit status: 0, 0 or 2.
int answer(const CommandLine &commandLine);

// True when the command line names a platform or a display, so that the environment need not.
bool namesDisplay(const CommandLine &commandLine);

// True when a Qt platform plugin for Wayland is installed.
bool waylandSupportInstalled();

// With no platform asked for, on a Wayland session without Qt's Wayland support but with
// XWayland, asks Qt for X11 at once rather than have it warn while it falls back to it.
void preferInstalledPlatform(const CommandLine &commandLine);

// Called once QApplication is made and before its first window: on Qt 6.4's Wayland plugin, with
// no client buffer integration asked for by the player, has Qt load the game's own (varnok-shm,
// shared memory only, wayland/shmbuffers.cpp) instead of EGL's, which brings up Mesa and LLVM for
// windows that are all drawn in shared memory. Does nothing where the plugin was not built (Qt
// versions that load no integration for such windows), on another platform, or when the
// QtWaylandClient loaded is not the version the plugin was built for.
void preferSharedMemoryBuffers();

// While one lives, Qt's failure to open its display ends the program with the game's own line
// and status 1 instead of Qt's abort; Qt's other messages are held and passed on when it goes.
// Made just before QApplication and dropped right after it.
class DisplayOpening
{
public:
    explicit DisplayOpening(const CommandLine &commandLine);
    ~DisplayOpening();
    DisplayOpening(const DisplayOpening &) = delete;
    DisplayOpening &operator=(const DisplayOpening &) = delete;
};

} // namespace window
