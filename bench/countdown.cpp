// bench_countdown [LIMIT]: a real Form1 on the offscreen platform, started with a time limit
// of LIMIT seconds (10 unless told); prints when each countdown caption and the time-out
// message came, in milliseconds from the window's show, against where they are due.
#include "support/codedraws.h"
#include "support/scripteddialogs.h"

#include "game/texts.h"
#include "window/application.h"
#include "window/form1.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QShowEvent>
#include <QTemporaryDir>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// Form1 with its countdown caption timed: the game sets it through the Screen interface.
class TimedForm : public window::Form1
{
public:
    using Form1::Form1;

    QElapsedTimer clock;
    std::vector<double> steps; // ms from show of each caption after the first

    void setCaption(game::Label label, const QString &caption) override
    {
        if (label == game::Label::Label3 && clock.isValid())
            steps.push_back(clock.nsecsElapsed() / 1e6);
        Form1::setCaption(label, caption);
    }

protected:
    void showEvent(QShowEvent *event) override
    {
        if (!clock.isValid())
            clock.start();
        Form1::showEvent(event);
    }
};

} // namespace

int main(int argc, char *argv[])
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    window::prepareApplication(app);
    const QString limit = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("10");
    const int seconds = limit.toInt();

    QTemporaryDir dir;
    ScriptedDialogs dialogs;
    TimedForm form(dialogs, drawing(QStringLiteral("0000000000")), dir.path(),
                   values::Locale::period());
    dialogs.answers = {QStringLiteral("Ali"), limit};
    dialogs.outOfAnswers = [&form] { form.requestClose(); };
    double message = -1;
    dialogs.duringMessage = [&] {
        if (dialogs.messages.back().text == game::texts::timeUp() && message < 0)
            message = form.clock.nsecsElapsed() / 1e6;
    };
    if (!form.start()) {
        std::fputs("the game did not start\n", stderr);
        return 1;
    }
    QObject::connect(&form, &QObject::destroyed, &app, &QCoreApplication::quit);
    // The game closes its window once the message is dismissed.
    QTimer::singleShot((seconds + 5) * 1000, &app, [] { QCoreApplication::exit(3); });
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &app, [&] {
        if (message >= 0)
            QCoreApplication::quit();
    });
    watch.start(100);
    const int status = QCoreApplication::exec();
    if (status == 3 || message < 0) {
        std::fputs("no time-out message\n", stderr);
        return 1;
    }

    double worst = 0;
    for (std::size_t k = 0; k < form.steps.size(); ++k) {
        const double due = (k + 1) * 1000.0;
        const double offset = form.steps[k] - due;
        worst = std::max(worst, std::abs(offset));
        std::printf("step %zu %.3f offset %+.3f\n", k + 1, form.steps[k], offset);
    }
    const double due = (seconds + 1) * 1000.0;
    const double drift = form.steps.size() > 1 ? form.steps.back() - (form.steps.size() * 1000.0) -
                                                     (form.steps.front() - 1000.0)
                                               : 0;
    std::printf("message %.3f offset %+.3f\n", message, message - due);
    std::printf("worst_step_offset %.3f\n", worst);
    std::printf("drift %+.3f\n", drift);
    return 0;
}
