#include "support/formfixture.h"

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
    void withoutADisplayTheGameSaysSoInOneLine();
};

void SignalsTest::termClosesTheWindowThroughShutdown()
{
    FormFixture f;
    window::closeOnSignals(*f.form, [&f] { f.form->requestClose(); });
    QVERIFY(f.start());
    f.type("1111111111");
    QVERIFY(QFile::exists(f.scoreFile()));
    ::raise(SIGTERM);
    QTRY_VERIFY(!f.form->isVisible());
    QVERIFY(f.form->game().ended());
    QVERIFY(!QFile::exists(f.scoreFile()));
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
