/*
 * Checks how the game takes its command line, first by calling window::readCommandLine directly,
 * then by running the built program and reading its exit status, standard output and standard
 * error. Each *_data method fills the rows for the test of the same name. Tests of a game that
 * ends by itself go through run(), whose environment() leaves only the display variables a row
 * names. The last test drives its own QProcess, because there the game must reach its event loop
 * and be ended by a signal.
 */
#include "game/addedtexts.h"
#include "support/hangguard.h"
#include "window/launch.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using window::CommandLine;
using Action = CommandLine::Action;

// QTest keeps data columns as QVariant and QFETCH takes them back by type, so Action has to be a
// known metatype. The macro belongs at global scope, before the first addColumn<Action>.
Q_DECLARE_METATYPE(CommandLine::Action)

namespace {

// The defaults describe a run that did not finish: a test that compares exit with NormalExit fails
// on them at once.
struct Run
{
    // No test expects -1, so it cannot be mistaken for one of the statuses 0, 1 and 2.
    int status = -1;
    QProcess::ExitStatus exit = QProcess::CrashExit;
    QByteArray out;
    QByteArray err;
};

// The real game with only the named display variables set, the others removed.
QProcessEnvironment environment(const QStringList &set)
{
    // Everything else in the tester's environment stays, so the game still finds its libraries and
    // folders. The removal comes before the insertions, or it would throw away the row's own
    // values.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE"})
        env.remove(QString::fromLatin1(name));
    // Splits at the first = only, so a value may hold more of them: "DISPLAY=:150" gives the name
    // DISPLAY and the value ":150".
    for (const QString &pair : set)
        env.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
    return env;
}

// Blocks until the game exits or hangGuardMs has passed. A game that had to be killed gives back
// the defaults of Run, without whatever it had printed.
Run run(const QStringList &arguments, const QStringList &set = {})
{
    QProcess game;
    game.setProcessEnvironment(environment(set));
    game.start(QStringLiteral(VARNOK_BINARY), arguments);
    Run result;
    // Also false when the program could not be started, which then ends in the same unfinished
    // result.
    if (!game.waitForFinished(hangGuardMs)) {
        game.kill();
        // Collects the killed child before the QProcess goes, as destroying one that still runs
        // draws a warning from Qt.
        game.waitForFinished();
        return result;
    }
    result.status = game.exitCode();
    result.exit = game.exitStatus();
    // QProcess takes in both channels while it waits, so long output cannot block the game on a
    // full pipe and is still here after the exit.
    result.out = game.readAllStandardOutput();
    result.err = game.readAllStandardError();
    return result;
}

// An X display number no server answers at.
QString deadDisplay()
{
    // A number counts as free only when both its socket and its lock file are missing. If either
    // X150 or .X150-lock exists, 151 is tried next, and with neither file there the answer is
    // ":151".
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

// What Qt left of the command line, read by the game.
void CommandLineTest::reading_data()
{
    // QFETCH finds a column by this name and type, and each row must stream its values in this
    // order.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<Action>("action");
    QTest::addColumn<QString>("complaint");

    using game::added::unexpectedArgument;
    using game::added::unknownOption;
    const QString none;
    QTest::newRow("nothing") << QStringList{} << Action::Play << none;
    QTest::newRow("--help") << QStringList{"--help"} << Action::Help << none;
    QTest::newRow("-h") << QStringList{"-h"} << Action::Help << none;
    QTest::newRow("--version") << QStringList{"--version"} << Action::Version << none;
    QTest::newRow("-v") << QStringList{"-v"} << Action::Version << none;
    // Reading stops at the first argument that settles the action, so the unknown option behind it
    // draws no complaint. The next row turns the order round and gets the complaint instead.
    QTest::newRow("the first decides")
        << QStringList{"--version", "--bogus"} << Action::Version << none;
    QTest::newRow("a wrong one first decides")
        << QStringList{"--bogus", "--help"} << Action::Wrong << unknownOption().arg("--bogus");
    QTest::newRow("unknown long")
        << QStringList{"--bogus"} << Action::Wrong << unknownOption().arg("--bogus");
    QTest::newRow("unknown short") << QStringList{"-x"} << Action::Wrong << unknownOption().arg("-x");
    // The options take no value. The complaint repeats the whole argument, not just the part
    // before the equals sign.
    QTest::newRow("--help with a value")
        << QStringList{"--help=all"} << Action::Wrong << unknownOption().arg("--help=all");
    QTest::newRow("a word")
        << QStringList{"score.dat"} << Action::Wrong << unexpectedArgument().arg("score.dat");
    // A dash with nothing after it counts as a word, hence unexpectedArgument and not
    // unknownOption.
    QTest::newRow("a lone dash") << QStringList{"-"} << Action::Wrong << unexpectedArgument().arg("-");
    // After -- nothing is an option any more, so even --help is refused as a word.
    QTest::newRow("a word after --")
        << QStringList{"--", "--help"} << Action::Wrong << unexpectedArgument().arg("--help");
    // The separator itself is dropped, and with nothing behind it the game is played.
    QTest::newRow("a lone --") << QStringList{"--"} << Action::Play << none;
}

void CommandLineTest::reading()
{
    QFETCH(QStringList, arguments);
    QFETCH(Action, action);
    QFETCH(QString, complaint);
    // The rows hold no program name: the list starts with the first real argument.
    const CommandLine line = window::readCommandLine(arguments);
    QCOMPARE(line.action, action);
    QCOMPARE(line.complaint, complaint);
}

void CommandLineTest::helpAndVersionNeedNoDisplay_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("variables");
    QTest::addColumn<QByteArray>("expected");
    const QByteArray usage = game::added::usage().toUtf8();
    // Joined by the preprocessor, so VARNOK_PROJECT_VERSION must be defined as a string literal.
    // The output is compared byte for byte, the newline included.
    const QByteArray version = QByteArrayLiteral("varnok " VARNOK_PROJECT_VERSION "\n");
    QTest::newRow("--help") << QStringList{"--help"} << QStringList{} << usage;
    QTest::newRow("-h") << QStringList{"-h"} << QStringList{} << usage;
    QTest::newRow("--version") << QStringList{"--version"} << QStringList{} << version;
    QTest::newRow("-v") << QStringList{"-v"} << QStringList{} << version;
    // Qt cannot say which arguments are its own there: the game's option is found among them.
    QTest::newRow("after an option, no display")
        << QStringList{"--bogus", "--version"} << QStringList{} << version;
    // As root where DISPLAY is set but the X server lets no one in.
    const QString dead = deadDisplay();
    QTest::newRow("a display that cannot be opened")
        << QStringList{"--version"} << QStringList{"DISPLAY=" + dead} << version;
    // The option that names the display and its value come first, yet --help behind them must
    // still be found.
    QTest::newRow("-display that cannot be opened")
        << QStringList{"-display", dead, "--help"} << QStringList{} << usage;
    // The socket name is looked up under XDG_RUNTIME_DIR, which the test points at an empty
    // folder, so nothing can answer to it.
    QTest::newRow("Wayland asked for, no compositor")
        << QStringList{"-h"} << QStringList{"QT_QPA_PLATFORM=wayland", "WAYLAND_DISPLAY=varnok-none"}
        << usage;
    // With a display Qt takes its options first; what it says meanwhile is not passed on.
    QTest::newRow("a display, and Qt talking")
        << QStringList{"-platform", "offscreen", "--version"} << QStringList{"QT_DEBUG_PLUGINS=1"}
        << version;
}

// Holds every row to the same result: status 0, exactly the expected text, and silence on standard
// error even when the plugin loader has been told to talk.
void CommandLineTest::helpAndVersionNeedNoDisplay()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, variables);
    QFETCH(QByteArray, expected);
    // An empty runtime folder hides the Wayland socket of the session the test runs in. It is
    // declared here so that it outlives the run.
    QTemporaryDir runtime;
    variables << "XDG_RUNTIME_DIR=" + runtime.path();
    const Run result = run(arguments, variables);
    // Compared first, since an exit code means something only after a normal exit; a killed game
    // stops the test here.
    QCOMPARE(result.exit, QProcess::NormalExit);
    QCOMPARE(result.status, 0);
    QCOMPARE(result.out, expected);
    QCOMPARE(result.err, QByteArray());
}

void CommandLineTest::aWrongArgumentIsOneLineAndStatusTwo_data()
{
    QTest::addColumn<QStringList>("arguments");
    // The quotation marks are part of the text looked for, so the message has to quote the
    // argument.
    QTest::addColumn<QString>("named");
    QTest::newRow("unknown option") << QStringList{"--bogus"} << "\"--bogus\"";
    QTest::newRow("a word") << QStringList{"60"} << "\"60\"";
    // With a display Qt removes its own options first, so the first argument left decides and
    // --help comes too late. Without one, the row "after an option, no display" above expects the
    // opposite.
    QTest::newRow("a wrong one before ours") << QStringList{"--bogus", "--help"} << "\"--bogus\"";
    // Fusion is the value of -style, and --reverse is Qt's too, which leaves only --bogus for the
    // game to name.
    QTest::newRow("after Qt's own options")
        << QStringList{"-style", "Fusion", "--reverse", "--bogus"} << "\"--bogus\"";
    // Qt takes -platform NAME, not -platform=NAME: what it leaves is the game's to refuse.
    QTest::newRow("a form Qt does not take")
        << QStringList{"-platform=offscreen"} << "\"-platform=offscreen\"";
}

void CommandLineTest::aWrongArgumentIsOneLineAndStatusTwo()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, named);
    // Also with a display at hand: the game does not start.
    const Run result = run(arguments, {"QT_QPA_PLATFORM=offscreen"});
    QCOMPARE(result.exit, QProcess::NormalExit);
    // Kept apart from status 1, which stands for a window that could not be opened.
    QCOMPARE(result.status, 2);
    QCOMPARE(result.out, QByteArray());
    // One newline in all: a usage text or a message from Qt beside the complaint would add a
    // second.
    QCOMPARE(result.err.count('\n'), 1);
    QVERIFY2(result.err.startsWith("varnok: ") && result.err.contains(named.toUtf8()),
             result.err.constData());
}

void CommandLineTest::aDisplayThatCannotBeOpenedIsOneLineAndStatusOne_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("variables");
    // The message must say where the bad name came from. With ":150" as the dead display it is
    // DISPLAY=":150" for the variable and -display ":150" for the option.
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
    // Qt reports a platform failure in several lines of its own; they must not reach the user
    // beside the game's line.
    QCOMPARE(result.err.count('\n'), 1);
    QVERIFY2(result.err.startsWith("varnok: cannot open the game window (") &&
                 result.err.contains(named.toUtf8()),
             result.err.constData());
    // A word from Qt's own advice when no platform plugin can be started. Its presence would mean
    // Qt's text had got into the message.
    QVERIFY2(!result.err.contains("Reinstalling"), result.err.constData());
}

namespace {

// A scratch folder holding rava.exe, which start-up deletes: once it is gone the game waits at
// the name prompt, its signal handlers in place.
struct Scratch
{
    // Handed to the game as XDG_CACHE_HOME, and removed with all it holds when the Scratch goes.
    QTemporaryDir cache;
    QString rava;
    Scratch()
    {
        // The folder has to exist first, since opening a QFile for writing creates the file but
        // not its folders.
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
    // Text that standard error must contain. An empty value is contained in any output, so those
    // rows ask nothing of it.
    QTest::addColumn<QByteArray>("saidOnStderr");
    // Without a display variable only -platform can make the game start.
    QTest::newRow("-platform, -style, --reverse")
        << QStringList{"-platform", "offscreen", "-style", "Fusion", "--reverse"} << QStringList{}
        << QByteArray();
    // A value of Qt's that looks like the game's option is Qt's.
    QTest::newRow("-qwindowtitle --help")
        << QStringList{"-qwindowtitle", "--help", "-style=Fusion"}
        << QStringList{"QT_QPA_PLATFORM=offscreen"} << QByteArray();
    // An option of Qt 6.4's that the game never had to know of.
    QTest::newRow("-testability")
        << QStringList{"-testability"} << QStringList{"QT_QPA_PLATFORM=offscreen"} << QByteArray();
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
    // Not run(), which waits for the game to end by itself, while this one stays at its prompt. If
    // a check below fails and returns early, the destructor of QProcess kills the game.
    QProcess game;
    game.setProcessEnvironment(
        environment(variables + QStringList{"XDG_CACHE_HOME=" + scratch.cache.path()}));
    game.start(QStringLiteral(VARNOK_BINARY), arguments);
    QVERIFY(game.waitForStarted());
    // The marker must be seen to exist before the start, or its absence here would prove nothing.
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(scratch.rava), hangGuardMs);
    // Sent while its loop waits, so the loop answers it (status 0), not the watchdog.
    QVERIFY(waitUntilIdle(game.processId()));
    ::kill(pid_t(game.processId()), SIGTERM);
    QVERIFY(game.waitForFinished(hangGuardMs));
    QCOMPARE(game.exitStatus(), QProcess::NormalExit);
    QCOMPARE(game.exitCode(), 0);
    const QByteArray err = game.readAllStandardError();
    QVERIFY2(err.contains(saidOnStderr), err.constData());
}

// The test itself needs an event loop but no window, so it runs without a display; only the game
// it starts needs a platform.
QTEST_GUILESS_MAIN(CommandLineTest)
#include "tst_commandline.moc"
