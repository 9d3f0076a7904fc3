#pragma once

#include <QString>
#include <QStringList>

namespace window {

// What the game's own options ask for. QApplication reads the command line first and takes out
// of argc/argv what it and its platform plugin know (-platform NAME, -style=NAME, --reverse, ...,
// whatever the Qt in use has); the game reads only what Qt left, so it never keeps a list of
// Qt's options of its own.
struct CommandLine
{
    enum class Action { Play, Help, Version, Wrong };
    Action action = Action::Play;
    // For Wrong: the one line to print.
    QString complaint;
};

// Reads the arguments Qt left after the program name. The game's own options are -h/--help and
// -v/--version; the first of help, version or a wrong argument decides, and anything else is
// Wrong: an option neither Qt nor the game knows, or a word that is no option.
CommandLine readCommandLine(const QStringList &arguments);

// Where Qt cannot be started (no display, limits too small, a display it cannot open), so that
// no one can say which arguments are Qt's: Help or Version when one of the game's options is
// among the arguments (before a lone "--"), else Play.
CommandLine ownOptionsAmong(const QStringList &arguments);

// Prints the usage, the version or the complaint and returns the exit status: 0, 0 or 2.
int answer(const CommandLine &commandLine);

// The display the command line names, for the check that one is at hand and for the line that
// says it could not be opened: the values of Qt's -platform and -display (one dash or two),
// empty when not given. Only these two are looked for; which arguments are Qt's is Qt's to say.
struct DisplayAsked
{
    QString platform;
    QString display;
};
DisplayAsked displayAskedFor(const QStringList &arguments);

// True when the command line names a platform or a display, so that the environment need not.
bool namesDisplay(const DisplayAsked &asked);

// True when a Qt platform plugin for Wayland is installed.
bool waylandSupportInstalled();

// With no platform asked for, on a Wayland session without Qt's Wayland support but with
// XWayland, asks Qt for X11 at once rather than have it warn while it falls back to it.
void preferInstalledPlatform(const DisplayAsked &asked);

// Called once QApplication is made and before its first window: on Qt 6.4's Wayland plugin, with
// no client buffer integration asked for by the player, has Qt load the game's own (varnok-shm,
// shared memory only, wayland/shmbuffers.cpp) instead of EGL's, which brings up Mesa and LLVM for
// windows that are all drawn in shared memory. Does nothing where the plugin was not built (Qt
// versions that load no integration for such windows), on another platform, or when the
// QtWaylandClient loaded is not the version the plugin was built for.
void preferSharedMemoryBuffers();

// While one lives, Qt's failure to open its display ends the program with the game's own line
// and status 1 instead of Qt's abort, or, when one of the game's own options is among
// `arguments` (all of them, as given), with its answer and status 0; Qt's other messages are held
// and passed on when it goes. Made just before QApplication and dropped right after it.
class DisplayOpening
{
public:
    DisplayOpening(const DisplayAsked &asked, const QStringList &arguments);
    ~DisplayOpening();
    // From now until it goes, what Qt says is dropped, not passed on: the game answers its own
    // option instead of starting and says nothing else, as where Qt is not started at all; kept
    // through QApplication's teardown and the program's end.
    void keepQuiet();
    DisplayOpening(const DisplayOpening &) = delete;
    DisplayOpening &operator=(const DisplayOpening &) = delete;
};

} // namespace window
