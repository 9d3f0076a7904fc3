// bench_phases game|floor: the start-up of the game (or of the floor) with the time of each
// phase printed, in ms from the spawn that bench_launch records in BENCH_SPAWN_MS, up to the
// first turn of the first prompt's event loop; bench_launch adds the map and ends the run.
#include "floorwindow.h"
#include "window/application.h"
#include "window/dialogs.h"
#include "window/form1.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <time.h>

namespace {

const char *mode = "game";

void mark(const char *phase)
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    const char *spawn = std::getenv("BENCH_SPAWN_MS");
    const double ms = t.tv_sec * 1e3 + t.tv_nsec / 1e6 - (spawn ? std::atof(spawn) : 0);
    std::printf("phase %s %s %.2f\n", mode, phase, ms);
    std::fflush(stdout);
}

void markPromptLoop()
{
    QTimer::singleShot(0, [] { mark("prompt-loop"); });
}

class TimedDialogs : public window::QtDialogs
{
public:
    QString inputBox(QWidget *parent, const QString &prompt, const QString &title,
                     const QString &defaultText) override
    {
        mark("prompt-asked");
        markPromptLoop();
        return QtDialogs::inputBox(parent, prompt, title, defaultText);
    }
};

} // namespace

int main(int argc, char *argv[])
{
    if (argc > 1)
        mode = std::strcmp(argv[1], "floor") ? "game" : "floor";
    mark("main");
    QApplication app(argc, argv);
    mark("application");
    if (!std::strcmp(mode, "floor")) {
        FloorWindow floor;
        mark("window");
        mark("prompt-asked");
        markPromptLoop();
        FloorWindow::ask();
        return 0;
    }
    window::prepareApplication(app);
    mark("prepared");
    TimedDialogs dialogs;
    window::Form1 form(dialogs, game::Surroundings::system(), window::scratchFolder(),
                       values::Locale::system());
    mark("window");
    form.start();
    return 0;
}
