// One game process for the tests of games running side by side: the real window on the
// offscreen platform, its folder found from the environment as the game's own start finds it,
// the hidden code given on the command line, and guesses typed from standard input.
//
//   guess DIGITS  types ten characters, the tenth submitting; answers
//                 "turn COUNT ENDED WINS ROWS" (ROWS: eight rows of ten cells, each B, R or .
//                 for blue ink, red ink or none, rows split by /) and, after a win, "won SCORE"
//   quit          closes the window; answers "closed"
//
// A turn that ended in a file fault also answers "failed REPORT", the report on one line.
// Signals are handled as the game's own main handles them (window::handleSignals).
//
// The first line out is "ready FOLDER", once start-up has run and the window is shown.

#include "support/boardprobe.h"
#include "support/codedraws.h"
#include "support/input.h"
#include "support/scripteddialogs.h"

#include "window/application.h"
#include "window/form1.h"

#include <QApplication>
#include <QLineEdit>
#include <QSocketNotifier>
#include <QTest>
#include <QTimer>

#include <cstdio>

#include <unistd.h>

namespace {

void say(const QString &line)
{
    std::fputs(qPrintable(line + u'\n'), stdout);
    std::fflush(stdout);
}

QString rows(window::Form1 &form, const QImage &bare)
{
    QStringList all;
    const QImage board = form.board().image();
    for (int row = 1; row <= 8; ++row) {
        QString cells;
        for (int box = 0; box < game::boxCount; ++box) {
            const CellPixels p = cellPixels(board, bare, boardCell(form, row, box));
            cells += p.blue > 0 && p.red == 0 ? u'B' : p.red > 0 && p.blue == 0 ? u'R' : u'.';
        }
        all << cells;
    }
    return all.join(u'/');
}

} // namespace

int main(int argc, char *argv[])
{
    window::handleSignals();
    QApplication app(argc, argv);
    window::prepareApplication(app);
    QApplication::setQuitOnLastWindowClosed(false);
    const QString code = argc > 1 ? QString::fromLatin1(argv[1]) : QStringLiteral("1234567801");

    ScriptedDialogs dialogs;
    window::Form1 form(dialogs, drawing(code), window::scratchFolder(), values::Locale::period());
    dialogs.outOfAnswers = [&form] { form.requestClose(); };
    dialogs.answers = {QStringLiteral("Ali"), QStringLiteral("300")};
    if (!form.start() || !QTest::qWaitForWindowExposed(&form))
        return 2;
    // The countdown is not under test; stopped so that a slow build cannot run out of time.
    form.timer()->stop();
    const QImage bare = form.board().image().copy();
    say(QStringLiteral("ready ") + form.game().folder());

    QByteArray pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            form.requestClose();
            QCoreApplication::quit();
            return;
        }
        pending.append(buffer, n);
        for (qsizetype end; (end = pending.indexOf('\n')) >= 0;) {
            const QString line = QString::fromUtf8(pending.left(end));
            pending.remove(0, end + 1);
            if (line.startsWith(QLatin1String("guess "))) {
                guessFromFirstBox(form, line.sliced(6));
                const game::Game &g = form.game();
                say(QStringLiteral("turn %1 %2 %3 %4")
                        .arg(g.variables().tdd.asInteger())
                        .arg(int(g.ended()))
                        .arg(dialogs.messages.size())
                        .arg(rows(form, bare)));
                if (!dialogs.errors.empty())
                    say(QStringLiteral("failed ") +
                        dialogs.errors.back().text.split(u'\n', Qt::SkipEmptyParts).join(u'|'));
                if (!dialogs.messages.empty())
                    say(QStringLiteral("won ") + dialogs.messages.back().text.split(u' ').last());
            } else if (line == QLatin1String("quit")) {
                form.requestClose();
                say(QStringLiteral("closed"));
                QCoreApplication::quit();
            }
        }
    });
    QApplication::exec();
    return form.failed() ? 1 : 0;
}
