#include "game/addedtexts.h"
#include "window/application.h"
#include "window/dialogs.h"
#include "window/form1.h"
#include "window/launch.h"

#include <QApplication>
#include <QStringList>

#include <cstdio>
#include <memory>

#ifdef VARNOK_TEST_HOOKS
#include <unistd.h>

namespace {

// Built into the tests' copy of the program only: VARNOK_TEST_HOLD=loop holds the main thread
// once the folder is claimed, =claim holds the claim itself, so that a signal meets a game
// whose event loop never runs.
[[noreturn]] void holdForever()
{
    for (;;)
        ::pause();
}

} // namespace
#endif

int main(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const window::CommandLine commandLine = window::readCommandLine(arguments);
    if (commandLine.action != window::CommandLine::Action::Play)
        return window::answer(commandLine);
    if (!window::namesDisplay(commandLine) && !window::displayAvailable()) {
        std::fputs(game::added::noDisplay, stderr);
        return 1;
    }
    window::preferInstalledPlatform(commandLine);

    auto opening = std::make_unique<window::DisplayOpening>(commandLine);
    QApplication app(argc, argv);
    opening.reset();
    window::prepareApplication(app);

#ifdef VARNOK_TEST_HOOKS
    const QByteArray hold = qgetenv("VARNOK_TEST_HOLD");
    if (hold == "claim")
        game::ScratchFolder::beforeClaim = holdForever;
#endif
    window::QtDialogs dialogs;
    window::Form1 form(dialogs, game::Surroundings::system(), window::scratchFolder(),
                       values::Locale::system());
    window::closeOnSignals(form);
#ifdef VARNOK_TEST_HOOKS
    // The line tells the test that the signals are handled from here on.
    if (hold == "loop") {
        form.game().folder();
        std::puts("held");
        std::fflush(stdout);
        holdForever();
    }
    if (hold == "claim") {
        std::puts("held");
        std::fflush(stdout);
    }
#endif
    if (!form.start())
        return 0;
    const int status = QApplication::exec();
    return form.failed() ? 1 : status;
}
