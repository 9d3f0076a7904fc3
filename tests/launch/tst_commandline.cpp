#include "game/addedtexts.h"
#include "window/launch.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using window::CommandLine;
using Action = CommandLine::Action;

Q_DECLARE_METATYPE(CommandLine::Action)

namespace {

struct Run
{
    int status = -1;
    QProcess::ExitStatus exit = QProcess::CrashExit;
    QByteArray out;
    QByteArray err;
};

// The real game with only the named display variables set, the others removed.
QProcessEnvironment environment(const QStringList &set)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE"})
        env.remove(QString::fromLatin1(name));
    for (const QString &pair : set)
        env.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
    return env;
}

Run run(const QStringList &arguments, const QStringList &set = {})
{
    QProcess game;
    game.setProcessEnvironment(environment(set));
    game.start(QStringLiteral(VARNOK_BINARY), arguments);
    Run result;
    if (!game.waitForFinished(20000)) {
        game.kill();
        game.waitForFinished();
        return result;
    }
    result.status = game.exitCode();
    result.exit = game.exitStatus();
    result.out = game.readAllStandardOutput();
    result.err = game.readAllStandardError();
    return result;
}

// An X display number no server answers at.
QString deadDisplay()
{
    for (int n = 150;; ++n)
        if (!QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)) &&
            !QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
            return QStringLiteral(":%1").arg(n);
}

} // namespace

class CommandLineTest : public QObject
{
    Q_OBJECT

private slots:
    void reading_data();
    void reading();
    void helpAndVersionNeedNoDisplay_data();
    void helpAndVersionNeedNoDisplay();
    void aWrongArgumentIsOneLineAndStatusTwo_data();
    void aWrongArgumentIsOneLineAndStatusTwo();
    void aDisplayThatCannotBeOpenedIsOneLineAndStatusOne_data();
    void aDisplayThatCannotBeOpenedIsOneLineAndStatusOne();
    void qtOptionsStillReachQt_data();
    void qtOptionsStillReachQt();
};

void CommandLineTest::reading_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<Action>("action");
    QTest::addColumn<QString>("complaint");
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QString>("display");

    using game::added::missingValue;
    using game::added::unexpectedArgument;
    using game::added::unknownOption;
    const QString none;
    QTest::newRow("nothing") << QStringList{} << Action::Play << none << none << none;
    QTest::newRow("--help") << QStringList{"--help"} << Action::Help << none << none << none;
    QTest::newRow("-h") << QStringList{"-h"} << Action::Help << none << none << none;
    QTest::newRow("--version") << QStringList{"--version"} << Action::Version << none << none
                               << none;
    QTest::newRow("-v") << QStringList{"-v"} << Action::Version << none << none << none;
    QTest::newRow("the first decides")
        << QStringList{"--version", "--bogus"} << Action::Version << none << none << none;
    QTest::newRow("a wrong one first decides") << QStringList{"--bogus", "--help"} << Action::Wrong
                                               << unknownOption().arg("--bogus") << none << none;
    QTest::newRow("unknown long") << QStringList{"--bogus"} << Action::Wrong
                                  << unknownOption().arg("--bogus") << none << none;
    QTest::newRow("unknown short")
        << QStringList{"-x"} << Action::Wrong << unknownOption().arg("-x") << none << none;
    QTest::newRow("--help with a value") << QStringList{"--help=all"} << Action::Wrong
                                         << unknownOption().arg("--help=all") << none << none;
    QTest::newRow("a word") << QStringList{"score.dat"} << Action::Wrong
                            << unexpectedArgument().arg("score.dat") << none << none;
    QTest::newRow("a lone dash") << QStringList{"-"} << Action::Wrong << unexpectedArgument().arg("-")
                                 << none << none;
    QTest::newRow("a word after --") << QStringList{"--", "--help"} << Action::Wrong
                                     << unexpectedArgument().arg("--help") << none << none;
    QTest::newRow("a lone --") << QStringList{"--"} << Action::Play << none << none << none;
    QTest::newRow("-platform") << QStringList{"-platform", "offscreen"} << Action::Play << none
                               << "offscreen" << none;
    QTest::newRow("--platform") << QStringList{"--platform", "wayland"} << Action::Play << none
                                << "wayland" << none;
    QTest::newRow("-platform with options")
        << QStringList{"-platform", "xcb:nograb"} << Action::Play << none << "xcb:nograb" << none;
    QTest::newRow("-display") << QStringList{"-display", ":5"} << Action::Play << none << none
                              << ":5";
    QTest::newRow("a value that looks like ours")
        << QStringList{"-qwindowtitle", "--help"} << Action::Play << none << none << none;
    QTest::newRow("Qt's flags") << QStringList{"-reverse", "--widgetcount", "-nograb"}
                                << Action::Play << none << none << none;
    QTest::newRow("-style NAME and -style=NAME")
        << QStringList{"-style", "Fusion", "-style=Fusion", "--stylesheet=a.qss"} << Action::Play
        << none << none << none;
    QTest::newRow("Qt takes no -platform=NAME")
        << QStringList{"-platform=offscreen"} << Action::Wrong
        << unknownOption().arg("-platform=offscreen") << none << none;
    QTest::newRow("-platform without its value") << QStringList{"-platform"} << Action::Wrong
                                                 << missingValue().arg("-platform") << none << none;
    QTest::newRow("-display without its value")
        << QStringList{"-reverse", "-display"} << Action::Wrong << missingValue().arg("-display")
        << none << none;
}

void CommandLineTest::reading()
{
    QFETCH(QStringList, arguments);
    QFETCH(Action, action);
    QFETCH(QString, complaint);
    QFETCH(QString, platform);
    QFETCH(QString, display);
    const CommandLine line = window::readCommandLine(arguments);
    QCOMPARE(line.action, action);
    QCOMPARE(line.complaint, complaint);
    QCOMPARE(line.platform, platform);
    QCOMPARE(line.display, display);
}

void CommandLineTest::helpAndVersionNeedNoDisplay_data()
{
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QByteArray>("expected");
    const QByteArray usage = game::added::usage().toUtf8();
    const QByteArray version = QByteArrayLiteral("varnok " VARNOK_PROJECT_VERSION "\n");
    QTest::newRow("--help") << "--help" << usage;
    QTest::newRow("-h") << "-h" << usage;
    QTest::newRow("--version") << "--version" << version;
    QTest::newRow("-v") << "-v" << version;
}

void CommandLineTest::helpAndVersionNeedNoDisplay()
{
    QFETCH(QString, argument);
    QFETCH(QByteArray, expected);
    const Run result = run({argument});
    QCOMPARE(result.exit, QProcess::NormalExit);
    QCOMPARE(result.status, 0);
    QCOMPARE(result.out, expected);
    QCOMPARE(result.err, QByteArray());
}

void CommandLineTest::aWrongArgumentIsOneLineAndStatusTwo_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("named");
    QTest::newRow("unknown option") << QStringList{"--bogus"} << "\"--bogus\"";
    QTest::newRow("a word") << QStringList{"60"} << "\"60\"";
    QTest::newRow("a Qt option without its value") << QStringList{"-platform"} << "\"-platform\"";
}

void CommandLineTest::aWrongArgumentIsOneLineAndStatusTwo()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, named);
    // Also with a display at hand: the game does not start.
    const Run result = run(arguments, {"QT_QPA_PLATFORM=offscreen"});
    QCOMPARE(result.exit, QProcess::NormalExit);
    QCOMPARE(result.status, 2);
    QCOMPARE(result.out, QByteArray());
    QCOMPARE(result.err.count('\n'), 1);
    QVERIFY2(result.err.startsWith("varnok: ") && result.err.contains(named.toUtf8()),
             result.err.constData());
}

void CommandLineTest::aDisplayThatCannotBeOpenedIsOneLineAndStatusOne_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("variables");
    QTest::addColumn<QString>("named");
    const QString dead = deadDisplay();
    QTest::newRow("DISPLAY names no server")
        << QStringList{} << QStringList{"DISPLAY=" + dead} << "DISPLAY=\"" + dead + "\"";
    QTest::newRow("-display names no server")
        << QStringList{"-display", dead} << QStringList{} << "-display \"" + dead + "\"";
    QTest::newRow("Wayland asked for, no compositor")
        << QStringList{} << QStringList{"QT_QPA_PLATFORM=wayland", "WAYLAND_DISPLAY=varnok-none"}
        << "WAYLAND_DISPLAY=\"varnok-none\"";
    QTest::newRow("a platform Qt does not have")
        << QStringList{"-platform", "varnok-none"} << QStringList{} << "platform \"varnok-none\"";
}

void CommandLineTest::aDisplayThatCannotBeOpenedIsOneLineAndStatusOne()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, variables);
    QFETCH(QString, named);
    QTemporaryDir runtime;
    variables << "XDG_RUNTIME_DIR=" + runtime.path();
    const Run result = run(arguments, variables);
    QCOMPARE(result.exit, QProcess::NormalExit);
    QCOMPARE(result.status, 1);
    QCOMPARE(result.err.count('\n'), 1);
    QVERIFY2(result.err.startsWith("varnok: cannot open the game window (") &&
                 result.err.contains(named.toUtf8()),
             result.err.constData());
    QVERIFY2(!result.err.contains("Reinstalling"), result.err.constData());
}

namespace {

// A scratch folder holding rava.exe, which start-up deletes: once it is gone the game waits at
// the name prompt, its signal handlers in place.
struct Scratch
{
    QTemporaryDir cache;
    QString rava;
    Scratch()
    {
        const QString folder = cache.filePath(QStringLiteral("varnok"));
        QDir().mkpath(folder);
        rava = folder + QStringLiteral("/rava.exe");
        QFile file(rava);
        file.open(QIODevice::WriteOnly);
    }
};

} // namespace

void CommandLineTest::qtOptionsStillReachQt_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("variables");
    QTest::addColumn<QByteArray>("saidOnStderr");
    // Without a display variable only -platform can make the game start.
    QTest::newRow("-platform, -style, --reverse")
        << QStringList{"-platform", "offscreen", "-style", "Fusion", "--reverse"} << QStringList{}
        << QByteArray();
    // The plugin loader talks while QApplication is made: held, then passed on once it is.
    QTest::newRow("plugin messages while opening")
        << QStringList{} << QStringList{"QT_QPA_PLATFORM=offscreen", "QT_DEBUG_PLUGINS=1"}
        << QByteArray("libqoffscreen");
}

void CommandLineTest::qtOptionsStillReachQt()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, variables);
    QFETCH(QByteArray, saidOnStderr);
    Scratch scratch;
    QVERIFY(QFile::exists(scratch.rava));
    QProcess game;
    game.setProcessEnvironment(
        environment(variables + QStringList{"XDG_CACHE_HOME=" + scratch.cache.path()}));
    game.start(QStringLiteral(VARNOK_BINARY), arguments);
    QVERIFY(game.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(scratch.rava), 10000);
    ::kill(pid_t(game.processId()), SIGTERM);
    QVERIFY(game.waitForFinished(10000));
    QCOMPARE(game.exitStatus(), QProcess::NormalExit);
    QCOMPARE(game.exitCode(), 0);
    const QByteArray err = game.readAllStandardError();
    QVERIFY2(err.contains(saidOnStderr), err.constData());
}

QTEST_GUILESS_MAIN(CommandLineTest)
#include "tst_commandline.moc"
