#include "window/application.h"

#include "game/scratchfolder.h"

#include <QApplication>
#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QSocketNotifier>
#include <QTranslator>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace window {

namespace {

int signalSockets[2] = {-1, -1};
// The first ending signal, 0 before one came.
std::atomic<int> endingSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "read in a signal handler");

// Without the event loop: the held folders' files go through their descriptors, then the
// process, with the status a shell gives a signal's end.
[[noreturn]] void endAtOnce(int signal)
{
    game::ScratchFolder::releaseAllForExit();
    ::_exit(128 + signal);
}

// How long the event loop has to answer a signal before the game ends without it: time for a
// loaded machine's loop, inside the two seconds a signal may take to end the game.
timer_t watchdog;
bool watchdogMade = false;

// timer_settime and alarm are both safe in a signal handler.
void armWatchdog(bool on)
{
    if (!watchdogMade) {
        ::alarm(on ? 1 : 0);
        return;
    }
    itimerspec when = {};
    if (on)
        when.it_value = {1, 500'000'000};
    ::timer_settime(watchdog, 0, &when, nullptr);
}

// Only what is safe in a signal handler: a byte to the event loop, and the watchdog in case the
// loop never reads it. A second signal does not wait.
void onSignal(int signal)
{
    const int saved = errno;
    int none = 0;
    if (!endingSignal.compare_exchange_strong(none, signal))
        endAtOnce(signal);
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalSockets[0], &byte, 1);
    armWatchdog(true);
    errno = saved;
}

// The event loop did not answer the signal in time.
void onAlarm(int)
{
    if (const int signal = endingSignal.load())
        endAtOnce(signal);
}

// Qt's cleanPath for bytes: no empty or "." parts, ".." takes back the part before it.
QByteArray cleanedPath(const QByteArray &path)
{
    QList<QByteArray> parts;
    for (const QByteArray &part : path.split('/')) {
        if (part.isEmpty() || part == ".")
            continue;
        if (part == ".." && !parts.isEmpty() && parts.last() != "..")
            parts.removeLast();
        else if (part != ".." || !path.startsWith('/'))
            parts << part;
    }
    return (path.startsWith('/') ? "/" : "") + parts.join('/');
}

} // namespace

bool displayAvailable()
{
    return qEnvironmentVariableIsSet("QT_QPA_PLATFORM") ||
           !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

void prepareApplication(QApplication &app)
{
    QApplication::setApplicationName(QStringLiteral("varnok"));
    QApplication::setApplicationVersion(QStringLiteral(VARNOK_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.varnok.Varnok"));
    QApplication::setLayoutDirection(Qt::RightToLeft);
    // A steady caret: while the player thinks, the game wakes only for its countdown.
    QApplication::setCursorFlashTime(0);

    // An installed design font still wins: substitutes are used only for missing families.
    QFont::insertSubstitutions(QStringLiteral("B Titr"), {QStringLiteral("Titr")});
    QFont::insertSubstitutions(QStringLiteral("B Tabassom"),
                               {QStringLiteral("Homa"), QStringLiteral("Nazli")});
    QFont::insertSubstitutions(QStringLiteral("Tahoma"), {QStringLiteral("DejaVu Sans")});

    auto *translator = new QTranslator(&app);
    if (translator->load(QLocale(QLocale::Persian, QLocale::Iran), QStringLiteral("qtbase"),
                         QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(translator);
    else
        delete translator;
}

game::FolderPath scratchFolder()
{
    // As bytes: a home named in bytes that are not UTF-8 is still a home. A relative
    // XDG_CACHE_HOME is to be ignored, not taken from the working folder; without a home the
    // game has nowhere of its own, rather than the root Qt would fall back to.
    const QByteArray cache = qgetenv("XDG_CACHE_HOME");
    if (cache.startsWith('/'))
        return cleanedPath(cache + "/varnok");
    // A home of "/" is what a session without one is given.
    const QByteArray home = cleanedPath(qgetenv("HOME"));
    if (!home.startsWith('/') || home == "/" || !game::isFolder(home))
        return {};
    return home + "/.cache/varnok";
}

void closeOnSignals(QObject &window, std::function<void()> close)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalSockets) != 0)
        return;
    auto *notifier = new QSocketNotifier(signalSockets[1], QSocketNotifier::Read, &window);
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [close = std::move(close)] {
        char byte;
        [[maybe_unused]] const auto got = ::read(signalSockets[1], &byte, 1);
        // The loop answers: the window closes as usual.
        armWatchdog(false);
        close();
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaction(signal, &action, nullptr);
    action.sa_handler = onAlarm;
    sigaction(SIGALRM, &action, nullptr);
    sigevent expiry = {};
    expiry.sigev_notify = SIGEV_SIGNAL;
    expiry.sigev_signo = SIGALRM;
    watchdogMade = ::timer_create(CLOCK_MONOTONIC, &expiry, &watchdog) == 0;
}

} // namespace window
