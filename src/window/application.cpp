#include "window/application.h"

#include "game/addedtexts.h"
#include "game/scratchfolder.h"

#include <QApplication>
#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QSocketNotifier>
#include <QTranslator>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace window {

namespace {

int signalSockets[2] = {-1, -1};
// The first closing signal (SIGTERM, SIGINT, SIGHUP), 0 before one came.
std::atomic<int> endingSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "read in a signal handler");
std::atomic<bool> handling{false};

using game::ScratchFolder;

// The watchdog: how long the event loop may take to answer a closing signal before the game
// ends without it. What is counted is the main thread's own time since the signal, the wall
// time less what it spent waiting for a processor (the system's run-queue wait of the thread,
// /proc/self/task/PID/schedstat): a loop that is slow only because the machine is busy still
// answers, however long that takes, while a main thread held elsewhere (asleep, or busy with
// something else) is ended after 1.5 s of it. Time stopped (SIGSTOP) does not count either:
// the watch starts afresh at SIGCONT. Where the wait cannot be read, wall time is counted.
#ifndef VARNOK_WATCHDOG_MS
#define VARNOK_WATCHDOG_MS 1500 // the signal tests' copy of the program has a shorter one
#endif
constexpr long long bound = VARNOK_WATCHDOG_MS * 1'000'000LL; // ns
// Past the bound, an end left to a claim under way is waited for this many more bounds.
constexpr int claimBounds = 2;
int watchdogSignal = 0;
timer_t watchdog;
bool watchdogMade = false;
std::atomic<bool> watching{false};
std::atomic<long long> watchedSince{0};
std::atomic<long long> waitedBefore{-1};
std::atomic<int> boundsPassed{0};
char schedstatPath[64] = {};
static_assert(std::atomic<long long>::is_always_lock_free, "read in a signal handler");

// ==== Workaround: the teardown bound ===========================================================
// Why: Qt 6.4's Wayland plugin can wait for its event thread for ever while QApplication is torn
// down, after the game has shut down and deleted its files: the game would never end. So the end
// after the game's shutdown (endWithin) has a bound: when the teardown has not ended the process
// teardownBound later (5 s), it ends with the game's status (_exit from a POSIX timer's signal,
// or alarm() where no timer can be made; a timer, not a thread, since under a small address
// space limit no thread may be had).
// Serves: Qt 6.4 (Debian 12). Qt's bug: none found in Qt's tracker. Guard: none, kept on every Qt
// and platform: a teardown that returns ends the process first, so the bound costs nothing there.
// Test: SignalsTest::aTeardownThatNeverReturnsStillEndsTheGame (tst_signals.cpp), with the
// teardown held by the test hook VARNOK_TEST_HOLD=end.
// Until when: until the oldest Qt the game builds with returns from its Wayland teardown.
// The parts: this block, its signal in handleSignals and onAlarm, and endWithin.
// ================================================================================================
int teardownSignal = 0;
std::atomic<int> teardownStatus{-1};
#ifndef VARNOK_TEARDOWN_MS
#define VARNOK_TEARDOWN_MS 5000 // the signal tests' copy of the program has a shorter one
#endif
constexpr long long teardownBound = VARNOK_TEARDOWN_MS * 1'000'000LL; // ns

void onTeardown(int)
{
    ::_exit(teardownStatus.load());
}
// ==== End of the workaround =====================================================================

long long monotonicNs()
{
    timespec now = {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1'000'000'000LL + now.tv_nsec;
}

// The main thread's run-queue wait so far, in ns; -1 when it cannot be read. Only open, read
// and close: safe in a signal handler.
long long mainThreadWaited()
{
    if (schedstatPath[0] == '\0')
        return -1;
    const int fd = ::open(schedstatPath, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    char text[96];
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0)
        return -1;
    // "RUN_NS WAIT_NS SLICES"
    ssize_t i = 0;
    while (i < n && text[i] >= '0' && text[i] <= '9')
        ++i;
    if (i == 0 || i >= n || text[i] != ' ')
        return -1;
    ++i;
    long long waited = 0;
    const ssize_t first = i;
    while (i < n && text[i] >= '0' && text[i] <= '9')
        waited = waited * 10 + (text[i++] - '0');
    return i > first ? waited : -1;
}

void armWatchdog(long long ns)
{
    if (!watchdogMade) {
        ::alarm(ns > 0 ? unsigned((ns + 999'999'999) / 1'000'000'000) : 0);
        return;
    }
    itimerspec when = {};
    if (ns > 0)
        when.it_value = {time_t(ns / 1'000'000'000), long(ns % 1'000'000'000)};
    ::timer_settime(watchdog, 0, &when, nullptr);
}

void startWatch()
{
    watchedSince.store(monotonicNs());
    waitedBefore.store(mainThreadWaited());
    watching.store(true);
    armWatchdog(bound);
}

long long ownTimeWatched()
{
    const long long wall = monotonicNs() - watchedSince.load();
    const long long before = waitedBefore.load();
    const long long now = before < 0 ? -1 : mainThreadWaited();
    return now < 0 ? wall : wall - (now - before);
}

// A closing signal: only what is safe in a signal handler. The first is a byte for the event
// loop, and the watchdog in case the loop never reads it; a second does not wait.
void onSignal(int signal)
{
    const int saved = errno;
    int none = 0;
    if (!endingSignal.compare_exchange_strong(none, signal)) {
        ScratchFolder::endForSignal(signal, ScratchFolder::Ending::Status, false);
    } else {
        const char byte = 1;
        [[maybe_unused]] const auto written = ::write(signalSockets[0], &byte, 1);
        startWatch();
    }
    errno = saved;
}

void onWatchdog(int)
{
    const int saved = errno;
    const int signal = endingSignal.load();
    if (signal != 0 && watching.load()) {
        const long long own = ownTimeWatched();
        if (own < bound) {
            armWatchdog(std::max(bound - own, 10'000'000LL));
        } else {
            ScratchFolder::endForSignal(signal, ScratchFolder::Ending::Status,
                                        boundsPassed.fetch_add(1) >= claimBounds);
            // Left to a claim under way: look again.
            armWatchdog(bound);
        }
    }
    errno = saved;
}

void onAlarm(int signal)
{
    if (teardownStatus.load() >= 0)
        onTeardown(signal);
    onWatchdog(signal);
}

void onContinue(int)
{
    if (watching.load())
        startWatch();
}

// Any other signal that would end the process: the held folders go first, and then the signal
// has its way (a core dump, where that is its default).
void onOtherEnd(int signal)
{
    ScratchFolder::endForSignal(signal, ScratchFolder::Ending::BySignal, false);
}

// A fault: the folders go, then whatever handled the fault before (the default, or a
// sanitizer's report) takes it. A fault of the processor comes again as the handler returns;
// one sent by kill or raise is sent again.
struct sigaction faultBefore[NSIG];
void onFault(int signal, siginfo_t *info, void *)
{
    ScratchFolder::releaseForFault();
    ::sigaction(signal, &faultBefore[signal], nullptr);
    if (info->si_code <= 0)
        ::raise(signal);
}

constexpr int closingSignals[] = {SIGTERM, SIGINT, SIGHUP};
constexpr int faultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT, SIGSYS};
constexpr int otherEndingSignals[] = {SIGQUIT,  SIGUSR1, SIGUSR2,  SIGPIPE,  SIGVTALRM,
                                      SIGPROF, SIGXCPU, SIGSTKFLT, SIGPWR, SIGIO};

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

QString limitsTooSmall()
{
    // What a whole game takes, with room to spare: 15 descriptors at the prompt on X with a
    // session bus (GLib's own end of a shortage is a SIGTRAP, Qt's a dead prompt), and an
    // address space of 160 MiB plays on where 100 MiB fails to paint and then aborts in GLib.
    constexpr rlim_t files = 32;
    constexpr rlim_t mib = 1024 * 1024;
    constexpr rlim_t addressSpace = 160 * mib;
    rlimit limit = {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < files) {
        if (limit.rlim_max >= files) {
            limit.rlim_cur = files;
            ::setrlimit(RLIMIT_NOFILE, &limit);
        } else {
            return game::added::tooFewFiles().arg(files).arg(limit.rlim_cur);
        }
    }
    if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur < addressSpace) {
        if (limit.rlim_max >= addressSpace) {
            limit.rlim_cur = addressSpace;
            ::setrlimit(RLIMIT_AS, &limit);
        } else {
            return game::added::tooLittleAddressSpace()
                .arg(addressSpace / mib)
                .arg(limit.rlim_cur / mib);
        }
    }
    return {};
}

void handleSignals()
{
    if (handling.exchange(true))
        return;
    // A write past the file size limit is then EFBIG, a file fault the game reports.
    ::signal(SIGXFSZ, SIG_IGN);
    ::snprintf(schedstatPath, sizeof schedstatPath, "/proc/self/task/%d/schedstat",
               int(::getpid()));
    ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalSockets);
    // Real-time signals, of the numbers above SIGCONT: where both wait while the game is
    // stopped, SIGCONT is taken first and the watchdog then counts from it.
    watchdogSignal = SIGRTMIN + 6;
    teardownSignal = SIGRTMIN + 7;
    sigevent expiry = {};
    expiry.sigev_notify = SIGEV_SIGNAL;
    expiry.sigev_signo = watchdogSignal;
    watchdogMade = ::timer_create(CLOCK_MONOTONIC, &expiry, &watchdog) == 0;

    // No handler runs nested in another: one end at a time.
    sigset_t all;
    sigemptyset(&all);
    for (int signal : closingSignals)
        sigaddset(&all, signal);
    for (int signal : otherEndingSignals)
        sigaddset(&all, signal);
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal)
        sigaddset(&all, signal);
    sigaddset(&all, SIGALRM);
    sigaddset(&all, SIGCONT);
    auto handle = [&all](int signal, void (*handler)(int)) {
        struct sigaction action = {};
        action.sa_handler = handler;
        action.sa_mask = all;
        action.sa_flags = SA_RESTART;
        ::sigaction(signal, &action, nullptr);
    };
    // Another ending signal that the game was started with ignored stays ignored (nohup's
    // SIGHUP is one of the closing three, which the game has always answered).
    auto ignored = [](int signal) {
        struct sigaction before = {};
        return ::sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN;
    };
    for (int signal : closingSignals)
        handle(signal, onSignal);
    for (int signal : otherEndingSignals) {
        if (!ignored(signal))
            handle(signal, onOtherEnd);
    }
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) {
        if (signal != watchdogSignal && signal != teardownSignal && !ignored(signal))
            handle(signal, onOtherEnd);
    }
    handle(watchdogSignal, onWatchdog);
    handle(teardownSignal, onTeardown);
    handle(SIGALRM, onAlarm);
    handle(SIGCONT, onContinue);
    for (int signal : faultSignals) {
        struct sigaction action = {};
        action.sa_sigaction = onFault;
        action.sa_mask = all;
        action.sa_flags = SA_SIGINFO;
        ::sigaction(signal, &action, &faultBefore[signal]);
    }
    // exit() from inside Qt (its X connection broke) passes by the window's shutdown.
    std::atexit([] { ScratchFolder::releaseAtExit(); });
}

void closeOnSignals(QObject &window, std::function<void()> close)
{
    handleSignals();
    if (signalSockets[1] < 0)
        return;
    // A signal that came before the window was made is answered as soon as its loop runs.
    auto *notifier = new QSocketNotifier(signalSockets[1], QSocketNotifier::Read, &window);
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [close = std::move(close)] {
        char byte;
        [[maybe_unused]] const auto got = ::read(signalSockets[1], &byte, 1);
        if (beforeSignalAnswer)
            beforeSignalAnswer();
        // The loop answers: the window closes as usual.
        watching.store(false);
        armWatchdog(0);
        close();
    });
}

// The teardown bound (see its block above).
void endWithin(int status)
{
    teardownStatus.store(status);
    timer_t timer;
    sigevent expiry = {};
    expiry.sigev_notify = SIGEV_SIGNAL;
    expiry.sigev_signo = teardownSignal;
    if (teardownSignal == 0 || ::timer_create(CLOCK_MONOTONIC, &expiry, &timer) != 0) {
        ::alarm(unsigned((teardownBound + 999'999'999) / 1'000'000'000));
        return;
    }
    itimerspec when = {};
    when.it_value = {time_t(teardownBound / 1'000'000'000), long(teardownBound % 1'000'000'000)};
    ::timer_settime(timer, 0, &when, nullptr);
}

} // namespace window
