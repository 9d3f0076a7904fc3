#include "support/formfixture.h"

#include "game/scratchfolder.h"
#include "window/application.h"

#include <QProcess>

#include <csignal>

class SignalsTest : public QObject
{
    Q_OBJECT

private slots:
    void termClosesTheWindowThroughShutdown();
    void termEndsARunningGameWithStatusZero_data();
    void termEndsARunningGameWithStatusZero();
    void aHeldGameEndsOnASignalAndFreesItsFolder_data();
    void aHeldGameEndsOnASignalAndFreesItsFolder();
    void withoutADisplayTheGameSaysSoInOneLine();
};

void SignalsTest::termClosesTheWindowThroughShutdown()
{
    FormFixture f;
    window::closeOnSignals(*f.form);
    QVERIFY(f.start());
    f.type("1111111111");
    QVERIFY(QFile::exists(f.scoreFile()));
    ::raise(SIGTERM);
    QTRY_VERIFY(!f.form->isVisible());
    QVERIFY(f.form->game().ended());
    QVERIFY(!QFile::exists(f.scoreFile()));
    // The loop answered, so the watchdog is off: past its 1.5 s this process still runs (were
    // it on, it would have ended the test with status 143).
    QTest::qWait(2500);
    QVERIFY(f.form->game().ended());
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
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(rava), 10000);
    QTest::qWait(200);
    QVERIFY(touch(rava));
    ::kill(pid_t(game.processId()), signal);
    QVERIFY(game.waitForFinished(10000));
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
    QVERIFY(game.waitForReadyRead(10000));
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
    // A hang guard, not a measure: the game ends on its own within a second or two.
    QVERIFY(game.waitForFinished(10000));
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

void SignalsTest::withoutADisplayTheGameSaysSoInOneLine()
{
    QProcess game;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        env.remove(name);
    game.setProcessEnvironment(env);
    game.start(QStringLiteral(VARNOK_BINARY), {});
    QVERIFY(game.waitForFinished(10000));
    QCOMPARE(game.exitStatus(), QProcess::NormalExit);
    QCOMPARE(game.exitCode(), 1);
    const QByteArray err = game.readAllStandardError();
    QCOMPARE(err.count('\n'), 1);
    QVERIFY(err.contains("no display"));
}

QTEST_MAIN(SignalsTest)
#include "tst_signals.moc"
