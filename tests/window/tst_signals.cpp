#include "support/formfixture.h"
#include "support/hangguard.h"

#include "game/scratchfolder.h"
#include "window/application.h"

#include <QProcess>

#include <csignal>
#include <ctime>

#include <sys/syscall.h>
#include <unistd.h>

namespace {

long long monotonicNs()
{
    timespec now = {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1'000'000'000LL + now.tv_nsec;
}

// The time left on this process's timer that raises `signal` (the game's watchdog), as the
// system holds it: its kernel id from /proc/self/timers, then timer_gettime on that id. 0 when
// disarmed, -1 when there is no such timer.
long long timerLeftNs(int signal)
{
    QFile timers(QStringLiteral("/proc/self/timers"));
    if (!timers.open(QIODevice::ReadOnly))
        return -1;
    int id = -1;
    for (const QByteArray &line : timers.readAll().split('\n')) {
        if (line.startsWith("ID: ")) {
            id = line.mid(4).toInt();
        } else if (line.startsWith("signal: ") && id >= 0 &&
                   line.mid(8, line.indexOf('/') - 8).toInt() == signal) {
            itimerspec left = {};
            if (::syscall(SYS_timer_gettime, id, &left) != 0)
                return -1;
            return left.it_value.tv_sec * 1'000'000'000LL + left.it_value.tv_nsec;
        }
    }
    return -1;
}

} // namespace

class SignalsTest : public QObject
{
    Q_OBJECT

private slots:
    void termClosesTheWindowThroughShutdown();
    void termEndsARunningGameWithStatusZero_data();
    void termEndsARunningGameWithStatusZero();
    void aHeldGameEndsOnASignalAndFreesItsFolder_data();
    void aHeldGameEndsOnASignalAndFreesItsFolder();
    void aTeardownThatNeverReturnsStillEndsTheGame();
    void withoutADisplayTheGameSaysSoInOneLine();
};

void SignalsTest::termClosesTheWindowThroughShutdown()
{
    FormFixture f;
    window::closeOnSignals(*f.form, [&f] { f.form->requestClose(); });
    QVERIFY(f.start());
    f.type("1111111111");
    QVERIFY(QFile::exists(f.scoreFile()));
    // The handler runs before raise returns: the watchdog is armed then, with the program's
    // 1.5 s (this process is built as the program is), whatever the machine's load.
    const int watchdog = SIGRTMIN + 6;
    const long long before = monotonicNs();
    ::raise(SIGTERM);
    const long long left = timerLeftNs(watchdog);
    const long long since = monotonicNs() - before;
    QVERIFY2(left > 0, "the watchdog is armed");
    constexpr long long bound = 1'500'000'000;
    QVERIFY2(left <= bound && left + since >= bound, qPrintable(QString::number(left)));
    QTRY_VERIFY_WITH_TIMEOUT(!f.form->isVisible(), hangGuardMs);
    QVERIFY(f.form->game().ended());
    QVERIFY(!QFile::exists(f.scoreFile()));
    // The loop answered, so the watchdog is off: it will never end this process.
    QCOMPARE(timerLeftNs(watchdog), 0LL);
}

void SignalsTest::termEndsARunningGameWithStatusZero_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

void SignalsTest::termEndsARunningGameWithStatusZero()
{
    QFETCH(int, signal);
    QTemporaryDir cache;
    const QString folder = cache.filePath("varnok");
    const QString rava = folder + "/rava.exe";
    QVERIFY(QDir().mkpath(folder));
    auto touch = [](const QString &path) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly);
    };
    QVERIFY(touch(rava));

    QProcess game;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_CACHE_HOME", cache.path());
    game.setProcessEnvironment(env);
    game.start(QStringLiteral(VARNOK_BINARY), {});
    QVERIFY(game.waitForStarted());
    // Start-up has run once its delete has: the game now waits at the name prompt.
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(rava), hangGuardMs);
    QVERIFY(touch(rava));
    // Sent while its loop waits, the signal is the loop's to answer: status 0, not the watchdog's.
    QVERIFY(waitUntilIdle(game.processId()));
    ::kill(pid_t(game.processId()), signal);
    QVERIFY(game.waitForFinished(hangGuardMs));
    QCOMPARE(game.exitStatus(), QProcess::NormalExit);
    QCOMPARE(game.exitCode(), 0);
    QVERIFY2(!QFile::exists(rava), "shutdown deleted the scratch file");
}

void SignalsTest::aHeldGameEndsOnASignalAndFreesItsFolder_data()
{
    QTest::addColumn<QString>("hold");
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("twice");
    QTest::addColumn<bool>("extraFolder"); // another game holds the base
    QTest::newRow("SIGTERM, the loop held") << "loop" << int(SIGTERM) << false << false;
    QTest::newRow("SIGINT, the loop held") << "loop" << int(SIGINT) << false << false;
    QTest::newRow("SIGHUP, the loop held, in an extra folder")
        << "loop" << int(SIGHUP) << false << true;
    QTest::newRow("SIGTERM twice, the loop held") << "loop" << int(SIGTERM) << true << true;
    QTest::newRow("SIGTERM, the folder claim held") << "claim" << int(SIGTERM) << false << false;
    QTest::newRow("SIGINT twice, the folder claim held") << "claim" << int(SIGINT) << true << false;
}

void SignalsTest::aHeldGameEndsOnASignalAndFreesItsFolder()
{
    QFETCH(QString, hold);
    QFETCH(int, signal);
    QFETCH(bool, twice);
    QFETCH(bool, extraFolder);
    QTemporaryDir cache;
    const QString base = cache.filePath("varnok");
    std::unique_ptr<game::ScratchFolder> other;
    if (extraFolder) {
        other = std::make_unique<game::ScratchFolder>(base, QStringList{"score.dat"});
        QVERIFY(other->claim());
    }
    const QString folder = extraFolder ? base + "-2" : base;

    QProcess game;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_CACHE_HOME", cache.path());
    env.insert("VARNOK_TEST_HOLD", hold);
    game.setProcessEnvironment(env);
    game.start(QStringLiteral(VARNOK_HELD_BINARY), {});
    QVERIFY(game.waitForStarted());
    // Held, and the signals handled from now on: its event loop never runs.
    QVERIFY(game.waitForReadyRead(hangGuardMs));
    QCOMPARE(game.readLine(), QByteArray("held\n"));
    auto touch = [](const QString &path) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write("x") == 1;
    };
    if (hold == "loop") {
        QVERIFY(QFile::exists(folder + "/owner.lock"));
        QVERIFY(touch(folder + "/score.dat"));
        QVERIFY(touch(folder + "/rava.exe"));
    }

    ::kill(pid_t(game.processId()), signal);
    if (twice)
        ::kill(pid_t(game.processId()), signal);
    // A hang guard, not a measure: the game ends on its own once its watchdog has run out.
    QVERIFY(game.waitForFinished(hangGuardMs));
    QCOMPARE(game.exitStatus(), QProcess::NormalExit);
    QCOMPARE(game.exitCode(), 128 + signal);
    if (hold == "loop") {
        QVERIFY(!QFileInfo::exists(folder + "/score.dat"));
        QVERIFY(!QFileInfo::exists(folder + "/rava.exe"));
        QVERIFY(!QFileInfo::exists(folder + "/owner.lock"));
        QCOMPARE(QFileInfo::exists(folder), !extraFolder);
    } else {
        QVERIFY(!QFileInfo::exists(base + "/owner.lock"));
    }
    // Free for the next game.
    other.reset();
    game::ScratchFolder next(base, {QStringLiteral("score.dat")});
    QVERIFY(next.claim());
    QCOMPARE(next.path(), base);
}

void SignalsTest::aTeardownThatNeverReturnsStillEndsTheGame()
{
    // As Qt's Wayland plugin may when the application goes: the game has shut down, its
    // scratch file is gone, and then its main thread never returns.
    QTemporaryDir cache;
    const QString folder = cache.filePath("varnok");
    const QString rava = folder + "/rava.exe";
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QFile(rava).open(QIODevice::WriteOnly));
    QProcess game;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_CACHE_HOME", cache.path());
    env.insert("VARNOK_TEST_HOLD", "end");
    game.setProcessEnvironment(env);
    game.start(QStringLiteral(VARNOK_HELD_BINARY), {});
    QVERIFY(game.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(rava), hangGuardMs);
    QVERIFY(QFile(rava).open(QIODevice::WriteOnly));
    QVERIFY(waitUntilIdle(game.processId()));
    ::kill(pid_t(game.processId()), SIGTERM);
    QVERIFY(game.waitForFinished(hangGuardMs));
    QCOMPARE(game.exitStatus(), QProcess::NormalExit);
    QCOMPARE(game.exitCode(), 0);
    QVERIFY2(!QFile::exists(rava), "shutdown ran before the teardown was held");
}

void SignalsTest::withoutADisplayTheGameSaysSoInOneLine()
{
    QProcess game;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        env.remove(name);
    game.setProcessEnvironment(env);
    game.start(QStringLiteral(VARNOK_BINARY), {});
    QVERIFY(game.waitForFinished(hangGuardMs));
    QCOMPARE(game.exitStatus(), QProcess::NormalExit);
    QCOMPARE(game.exitCode(), 1);
    const QByteArray err = game.readAllStandardError();
    QCOMPARE(err.count('\n'), 1);
    QVERIFY(err.contains("no display"));
}

QTEST_MAIN(SignalsTest)
#include "tst_signals.moc"
