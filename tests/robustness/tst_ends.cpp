// However the game ends: signals at any moment from its start, storms of them, a display that
// goes away, a loop that is slow to answer, and limits too small to run under. Each case runs
// the real program and looks at what it left in its scratch folders.

#include "game/scratchfolder.h"
#include "support/hangguard.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <memory>
#include <optional>

#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QStringList namesIn(const QString &folder)
{
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

bool touch(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("x") == 1;
}

// A cache folder whose base folder another game holds, so that the game under test takes the
// extra folder varnok-2, which it must remove when it ends.
struct Cache
{
    QTemporaryDir dir;
    QString base = dir.filePath(QStringLiteral("varnok"));
    QString extra = base + QStringLiteral("-2");
    std::unique_ptr<game::ScratchFolder> other;

    bool holdBase()
    {
        other = std::make_unique<game::ScratchFolder>(base, QStringList{"score.dat"});
        return other->claim();
    }
    // What the game under test left: its extra folder, anything beside the base's own files.
    QStringList left() const
    {
        QStringList names = namesIn(dir.path());
        names.removeAll(QStringLiteral("varnok"));
        const QStringList inBase = namesIn(base);
        for (const QString &name : inBase) {
            if (name != QLatin1String("owner.lock") || !other)
                names << QStringLiteral("varnok/") + name;
        }
        return names;
    }
};

struct Limit
{
    int resource;
    rlim_t value;
    rlim_t hard = 0; // 0: the same as the soft value
};

// The game's process, started with `limits` (and no core file ever) and the given hold.
void startGame(QProcess &game, const Cache &cache, const QString &binary, const QString &hold = {},
               std::vector<Limit> limits = {}, const QProcessEnvironment &more = {})
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_CACHE_HOME", cache.dir.path());
    for (const QString &name : more.keys())
        env.insert(name, more.value(name));
    if (!hold.isEmpty())
        env.insert("VARNOK_TEST_HOLD", hold);
    game.setProcessEnvironment(env);
    limits.push_back({RLIMIT_CORE, 0});
    game.setChildProcessModifier([limits] {
        for (const Limit &l : limits) {
            const rlimit limit = {l.value, l.hard ? l.hard : l.value};
            ::setrlimit(l.resource, &limit);
        }
    });
    game.start(binary, {});
}

// An exit with a status, or the end by one of `bySignals` itself; true for either.
bool endedBy(const QProcess &game, std::initializer_list<int> statuses,
             std::initializer_list<int> bySignals = {})
{
    if (game.exitStatus() == QProcess::NormalExit)
        return std::find(statuses.begin(), statuses.end(), game.exitCode()) != statuses.end();
    return std::find(bySignals.begin(), bySignals.end(), game.exitCode()) != bySignals.end();
}

QString howEnded(const QProcess &game)
{
    return game.exitStatus() == QProcess::NormalExit
               ? QStringLiteral("status %1").arg(game.exitCode())
               : QStringLiteral("signal %1").arg(game.exitCode());
}

// Before the start: the folder the game will take, with a rava.exe for its start-up to delete.
bool prepare(const QString &folder)
{
    return QDir().mkpath(folder) && QFile::setPermissions(folder, QFile::ReadOwner |
                                                                      QFile::WriteOwner |
                                                                      QFile::ExeOwner) &&
           touch(folder + QStringLiteral("/rava.exe"));
}

// The game is at its first prompt, its start-up's deletes in `folder` done (see prepare), and
// its loop waits; a rava.exe is put back for its end to delete.
bool atThePrompt(QProcess &game, const QString &folder)
{
    const QString rava = folder + QStringLiteral("/rava.exe");
    QDeadlineTimer guard(hangGuardMs);
    while (QFileInfo::exists(rava) && !guard.hasExpired())
        QThread::msleep(5);
    return !QFileInfo::exists(rava) && touch(rava) && waitUntilIdle(game.processId());
}

// Processes that keep one processor busy until they are stopped, and end with the test.
class BusyLoops
{
public:
    BusyLoops(int cpu, int count)
    {
        for (int i = 0; i < count; ++i) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                ::prctl(PR_SET_PDEATHSIG, SIGKILL);
                cpu_set_t set;
                CPU_ZERO(&set);
                CPU_SET(cpu, &set);
                ::sched_setaffinity(0, sizeof set, &set);
                ::alarm(unsigned(hangGuardMs / 1000 * 2));
                for (;;) {
                }
            }
            if (pid > 0)
                pids_.push_back(pid);
        }
    }
    ~BusyLoops()
    {
        for (pid_t pid : pids_) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    int count() const { return int(pids_.size()); }

private:
    std::vector<pid_t> pids_;
};

// Every thread of `pid` onto processor `cpu`, at the lowest priority a user may give.
bool starve(qint64 pid, int cpu)
{
    const QStringList tasks = namesIn(QStringLiteral("/proc/%1/task").arg(pid));
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    for (const QString &task : tasks) {
        const pid_t tid = pid_t(task.toInt());
        if (::sched_setaffinity(tid, sizeof set, &set) != 0 ||
            ::setpriority(PRIO_PROCESS, id_t(tid), 19) != 0)
            return false;
    }
    return !tasks.isEmpty();
}

// The signals waiting for the whole process, from /proc.
quint64 pendingSignals(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("ShdPnd:"))
            return line.mid(7).trimmed().toULongLong(nullptr, 16);
    }
    return 0;
}

char processState(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return '?';
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close > 0 && close + 2 < text.size() ? text[close + 2] : '?';
}

constexpr bool sanitized =
#if defined(__SANITIZE_ADDRESS__)
    true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    true;
#else
    false;
#endif
#else
    false;
#endif

} // namespace

class EndsTest : public QObject
{
    Q_OBJECT

private slots:
    void signalsFromTheStartLeaveNothing_data();
    void signalsFromTheStartLeaveNothing();
    void anEndDuringTheClaimWaitsForIt_data();
    void anEndDuringTheClaimWaitsForIt();
    void otherEndingSignalsFreeTheFolder_data();
    void otherEndingSignalsFreeTheFolder();
    void aDisplayThatGoesAwayLeavesNothing();
    void aSlowLoopStillAnswers_data();
    void aSlowLoopStillAnswers();
    void aLimitTooSmallToRunIsSaidInOneLine_data();
    void aLimitTooSmallToRunIsSaidInOneLine();
    void underALimitTheGameStillEndsCleanly_data();
    void underALimitTheGameStillEndsCleanly();
    void aWritePastTheFileSizeLimitIsAFileFault_data();
    void aWritePastTheFileSizeLimitIsAFileFault();
};

void EndsTest::signalsFromTheStartLeaveNothing_data()
{
    QTest::addColumn<int>("run");
    QTest::addColumn<int>("count"); // signals sent
    QTest::addColumn<int>("afterUs"); // the first, after the start
    // A storm from the first moment: SIGINT, SIGHUP and SIGTERM mixed, a thousand of them; and
    // one SIGTERM at moments through the start-up (before main, in Qt's set-up, while the
    // window is made and its folder claimed, at the prompt).
    for (int run = 0; run < 12; ++run)
        QTest::addRow("a storm, run %d", run) << run << 1000 << run * 4000;
    for (int us = 0; us <= 160'000; us += 8000)
        QTest::addRow("one SIGTERM %d ms after the start", us / 1000) << 0 << 1 << us;
}

void EndsTest::signalsFromTheStartLeaveNothing()
{
    QFETCH(int, run);
    QFETCH(int, count);
    QFETCH(int, afterUs);
    Cache cache;
    QVERIFY(cache.holdBase());
    QProcess game;
    startGame(game, cache, QStringLiteral(VARNOK_BINARY));
    QVERIFY(game.waitForStarted());
    const pid_t pid = pid_t(game.processId());
    QThread::usleep(afterUs);
    QRandomGenerator random(quint32(run + 1));
    constexpr int kinds[] = {SIGINT, SIGHUP, SIGTERM};
    for (int i = 0; i < count; ++i) {
        if (::kill(pid, count == 1 ? SIGTERM : kinds[random.bounded(3)]) != 0)
            break; // it has ended
        // Spread over some 50 ms, the storm meets the start-up at many moments.
        if (count > 1)
            QThread::usleep(random.bounded(100));
    }
    QVERIFY(game.waitForFinished(hangGuardMs));
    // Answered by the loop, ended by a second signal or the watchdog, or killed by the default
    // action before main ran (when nothing is made yet).
    QVERIFY2(endedBy(game, {0, 128 + SIGINT, 128 + SIGHUP, 128 + SIGTERM},
                     {SIGINT, SIGHUP, SIGTERM}),
             qPrintable(howEnded(game)));
    QCOMPARE(cache.left(), QStringList());
}

void EndsTest::anEndDuringTheClaimWaitsForIt_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("twice");
    QTest::newRow("SIGTERM") << int(SIGTERM) << false;
    QTest::newRow("SIGHUP twice") << int(SIGHUP) << true;
}

void EndsTest::anEndDuringTheClaimWaitsForIt()
{
    // The claim has made varnok-2 and holds there until an end is asked for: the main thread
    // waits for the claim, so its loop never answers, and the end comes while the folder is
    // made but not yet held. It must wait for the claim, then remove the folder.
    QFETCH(int, signal);
    QFETCH(bool, twice);
    Cache cache;
    QVERIFY(cache.holdBase());
    QProcess game;
    startGame(game, cache, QStringLiteral(VARNOK_HELD_BINARY), QStringLiteral("midclaim"));
    QVERIFY(game.waitForStarted());
    QVERIFY(game.waitForReadyRead(hangGuardMs));
    QCOMPARE(game.readLine(), QByteArray("held\n"));
    QVERIFY(QFileInfo(cache.extra).isDir());
    ::kill(pid_t(game.processId()), signal);
    if (twice)
        ::kill(pid_t(game.processId()), signal);
    QVERIFY(game.waitForFinished(hangGuardMs));
    QVERIFY2(endedBy(game, {128 + signal}), qPrintable(howEnded(game)));
    QCOMPARE(cache.left(), QStringList());
}

void EndsTest::otherEndingSignalsFreeTheFolder_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("hold");
    QTest::newRow("SIGQUIT at the prompt") << int(SIGQUIT) << QString();
    QTest::newRow("SIGUSR1 at the prompt") << int(SIGUSR1) << QString();
    QTest::newRow("SIGPIPE at the prompt") << int(SIGPIPE) << QString();
    QTest::newRow("SIGRTMIN at the prompt") << int(SIGRTMIN) << QString();
    QTest::newRow("SIGSEGV sent at the prompt") << int(SIGSEGV) << QString();
    QTest::newRow("SIGABRT sent at the prompt") << int(SIGABRT) << QString();
    QTest::newRow("SIGQUIT during the claim") << int(SIGQUIT) << QStringLiteral("midclaim");
}

void EndsTest::otherEndingSignalsFreeTheFolder()
{
    // The signal still ends the game as it would any program (killed by it), and what the game
    // holds goes first.
    QFETCH(int, signal);
    QFETCH(QString, hold);
    // A fault is handed on to the sanitizer, whose report ends in abort().
    const bool fault = signal == SIGSEGV || signal == SIGABRT;
    const int endedWith = sanitized && fault ? SIGABRT : signal;
    Cache cache;
    QVERIFY(cache.holdBase());
    // During the claim: the hold comes once the claim has made the folder itself.
    if (hold.isEmpty())
        QVERIFY(prepare(cache.extra));
    QProcess game;
    startGame(game, cache, QStringLiteral(VARNOK_HELD_BINARY), hold);
    QVERIFY(game.waitForStarted());
    if (hold.isEmpty()) {
        QVERIFY(atThePrompt(game, cache.extra));
        QVERIFY(touch(cache.extra + QStringLiteral("/score.dat")));
    } else {
        QVERIFY(game.waitForReadyRead(hangGuardMs));
        QCOMPARE(game.readLine(), QByteArray("held\n"));
    }
    ::kill(pid_t(game.processId()), signal);
    QVERIFY(game.waitForFinished(hangGuardMs));
    QVERIFY2(endedBy(game, {}, {endedWith}), qPrintable(howEnded(game)));
    QCOMPARE(cache.left(), QStringList());
}

void EndsTest::aDisplayThatGoesAwayLeavesNothing()
{
    // The X server killed mid-game: Qt ends the program with exit(1) from inside its event
    // loop, past the window's shutdown.
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty())
        QSKIP("needs Xvfb (bash scripts/setup.sh test)");
    QTemporaryDir run;
    QProcess server;
    server.start(xvfb, {"-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
    QVERIFY(server.waitForStarted());
    QByteArray display;
    QDeadlineTimer guard(hangGuardMs);
    while (!display.endsWith('\n') && !guard.hasExpired() && server.waitForReadyRead(1000))
        display += server.readAllStandardOutput();
    QVERIFY(display.endsWith('\n'));

    Cache cache;
    QVERIFY(cache.holdBase());
    QVERIFY(prepare(cache.extra));
    QProcessEnvironment onX;
    onX.insert("QT_QPA_PLATFORM", "xcb");
    onX.insert("DISPLAY", ":" + QString::fromLatin1(display.trimmed()));
    onX.insert("XDG_RUNTIME_DIR", run.path());
    onX.insert("WAYLAND_DISPLAY", "");
    QProcess game;
    startGame(game, cache, QStringLiteral(VARNOK_BINARY), {}, {}, onX);
    QVERIFY(game.waitForStarted());
    QVERIFY(atThePrompt(game, cache.extra));
    QVERIFY(touch(cache.extra + QStringLiteral("/score.dat")));
    server.kill();
    QVERIFY(server.waitForFinished(hangGuardMs));
    // A killed X server leaves its socket and lock behind; they are the test's to remove.
    const QString number = QString::fromLatin1(display.trimmed());
    QFile::remove(QStringLiteral("/tmp/.X11-unix/X") + number);
    QFile::remove(QStringLiteral("/tmp/.X%1-lock").arg(number));
    QVERIFY(game.waitForFinished(hangGuardMs));
    QVERIFY2(endedBy(game, {1}), qPrintable(howEnded(game)));
    QVERIFY(game.readAllStandardError().contains("X11 connection broke"));
    QCOMPARE(cache.left(), QStringList());
}

void EndsTest::aSlowLoopStillAnswers_data()
{
    QTest::addColumn<QString>("hold");
    QTest::newRow("starved of processor time") << QStringLiteral("slow");
    QTest::newRow("stopped while the watchdog ran out") << QStringLiteral("stop");
}

void EndsTest::aSlowLoopStillAnswers()
{
    // The loop answers, late: the end is the loop's, status 0, however long it was kept from
    // running. (A loop that never answers is ended by the watchdog: the signal tests.)
    QFETCH(QString, hold);
    Cache cache;
    QVERIFY(prepare(cache.base));
    QProcess game;
    startGame(game, cache, QStringLiteral(VARNOK_HELD_BINARY), hold);
    QVERIFY(game.waitForStarted());
    QVERIFY(atThePrompt(game, cache.base));
    const qint64 pid = game.processId();
    std::optional<BusyLoops> busy;
    if (hold == QLatin1String("slow")) {
        // Its 20 ms of work in the answer at the lowest priority, beside busy loops at the
        // ordinary one on its processor: seconds of waiting for the processor.
        cpu_set_t mine;
        QCOMPARE(::sched_getaffinity(0, sizeof mine, &mine), 0);
        int cpu = CPU_SETSIZE - 1;
        while (cpu > 0 && !CPU_ISSET(cpu, &mine))
            --cpu;
        QVERIFY(starve(pid, cpu));
        busy.emplace(cpu, 2);
        QCOMPARE(busy->count(), 2);
        ::kill(pid_t(pid), SIGTERM);
    } else {
        ::kill(pid_t(pid), SIGTERM);
        // Stopped in its answer, before the watchdog is disarmed; continued only once the
        // watchdog's expiry waits for it.
        QDeadlineTimer guard(hangGuardMs);
        while (processState(pid) != 'T' && !guard.hasExpired())
            QThread::msleep(5);
        QCOMPARE(processState(pid), 'T');
        const quint64 watchdog = quint64(1) << (SIGRTMIN + 6 - 1);
        while (!(pendingSignals(pid) & watchdog) && !guard.hasExpired())
            QThread::msleep(5);
        QVERIFY(pendingSignals(pid) & watchdog);
        ::kill(pid_t(pid), SIGCONT);
    }
    QVERIFY(game.waitForFinished(hangGuardMs));
    busy.reset();
    QVERIFY2(endedBy(game, {0}), qPrintable(howEnded(game)));
    QCOMPARE(cache.left(), QStringList());
}

void EndsTest::aLimitTooSmallToRunIsSaidInOneLine_data()
{
    QTest::addColumn<int>("resource");
    QTest::addColumn<qint64>("value");
    QTest::addColumn<QByteArray>("named");
    QTest::newRow("8 open files") << int(RLIMIT_NOFILE) << qint64(8) << QByteArray("ulimit -n");
    QTest::newRow("20 open files") << int(RLIMIT_NOFILE) << qint64(20) << QByteArray("ulimit -n");
    QTest::newRow("100 MiB of address space")
        << int(RLIMIT_AS) << qint64(100) * 1024 * 1024 << QByteArray("ulimit -v");
}

void EndsTest::aLimitTooSmallToRunIsSaidInOneLine()
{
    QFETCH(int, resource);
    QFETCH(qint64, value);
    QFETCH(QByteArray, named);
    if (sanitized && resource == RLIMIT_AS)
        QSKIP("the sanitizer's shadow memory needs far more address space than any such limit");
    Cache cache;
    QProcess game;
    startGame(game, cache, QStringLiteral(VARNOK_BINARY), {}, {{resource, rlim_t(value)}});
    QVERIFY(game.waitForFinished(hangGuardMs));
    QVERIFY2(endedBy(game, {1}), qPrintable(howEnded(game)));
    const QByteArray err = game.readAllStandardError();
    QCOMPARE(err.count('\n'), 1);
    QVERIFY2(err.startsWith("varnok: ") && err.contains(named), err.constData());
    QCOMPARE(namesIn(cache.dir.path()), QStringList());
}

void EndsTest::underALimitTheGameStillEndsCleanly_data()
{
    QTest::addColumn<int>("resource");
    QTest::addColumn<qint64>("value");
    QTest::addColumn<qint64>("hard");
    QTest::newRow("32 open files") << int(RLIMIT_NOFILE) << qint64(32) << qint64(0);
    // The game raises its soft limit to what it needs.
    QTest::newRow("8 open files, 64 allowed") << int(RLIMIT_NOFILE) << qint64(8) << qint64(64);
    // No thread may be had here: the end after the shutdown must not need one.
    QTest::newRow("200 MiB of address space")
        << int(RLIMIT_AS) << qint64(200) * 1024 * 1024 << qint64(0);
    QTest::newRow("300 MiB of address space")
        << int(RLIMIT_AS) << qint64(300) * 1024 * 1024 << qint64(0);
}

void EndsTest::underALimitTheGameStillEndsCleanly()
{
    QFETCH(int, resource);
    QFETCH(qint64, value);
    QFETCH(qint64, hard);
    if (sanitized && resource == RLIMIT_AS)
        QSKIP("the sanitizer's shadow memory needs far more address space than any such limit");
    Cache cache;
    QVERIFY(cache.holdBase());
    QVERIFY(prepare(cache.extra));
    QProcess game;
    startGame(game, cache, QStringLiteral(VARNOK_BINARY), {},
              {{resource, rlim_t(value), rlim_t(hard)}});
    QVERIFY(game.waitForStarted());
    QVERIFY(atThePrompt(game, cache.extra));
    ::kill(pid_t(game.processId()), SIGTERM);
    QVERIFY(game.waitForFinished(hangGuardMs));
    QVERIFY2(endedBy(game, {0}), qPrintable(howEnded(game)));
    QCOMPARE(cache.left(), QStringList());
}

void EndsTest::aWritePastTheFileSizeLimitIsAFileFault_data()
{
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<int>("failingGuess");
    // A record of ten one-digit boxes is 41 bytes.
    QTest::newRow("no byte may be written") << qint64(0) << 1;
    QTest::newRow("the second record only in part") << qint64(60) << 2;
}

void EndsTest::aWritePastTheFileSizeLimitIsAFileFault()
{
    QFETCH(qint64, limit);
    QFETCH(int, failingGuess);
    Cache cache;
    QProcess player;
    player.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    startGame(player, cache, QStringLiteral(PLAYER_BINARY), {}, {{RLIMIT_FSIZE, rlim_t(limit)}});
    QVERIFY(player.waitForStarted());
    auto line = [&player] {
        QDeadlineTimer guard(hangGuardMs);
        while (!player.canReadLine() && !guard.hasExpired())
            player.waitForReadyRead(1000);
        return QString::fromUtf8(player.readLine()).trimmed();
    };
    QVERIFY(line().startsWith(QLatin1String("ready ")));
    for (int guess = 1; guess < failingGuess; ++guess) {
        player.write("guess 1111111111\n");
        QVERIFY(line().startsWith(QStringLiteral("turn %1 0 ").arg(guess)));
    }
    player.write("guess 2222222222\n");
    QVERIFY(line().startsWith(QStringLiteral("turn %1 1 ").arg(failingGuess)));
    const QString failed = line();
    QVERIFY2(failed.startsWith(QLatin1String("failed ")), qPrintable(failed));
    QVERIFY2(failed.contains(QStringLiteral("فایل بیش از اندازه بزرگ است.")), qPrintable(failed));
    QVERIFY2(failed.contains(QStringLiteral("score.dat")), qPrintable(failed));
    player.closeWriteChannel();
    QVERIFY(player.waitForFinished(hangGuardMs));
    // Not killed by SIGXFSZ: the fault's own end, its files gone.
    QVERIFY2(endedBy(player, {1}), qPrintable(howEnded(player)));
    QCOMPARE(namesIn(cache.base), QStringList());
}

QTEST_GUILESS_MAIN(EndsTest)
#include "tst_ends.moc"
