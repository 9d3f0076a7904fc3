#include "game/addedtexts.h"
#include "window/application.h"
#include "window/buses.h"
#include "window/dialogs.h"
#include "window/form1.h"
#include "window/launch.h"

#include <QApplication>
#include <QStringList>

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include <unistd.h>

namespace {

// Once the game has shut down, tearing Qt down may still block: Qt 6.4's Wayland plugin can wait
// for its event thread for ever as the application goes. Nothing of the game is left to do, so
// an end that has not come in a few seconds is made, with the game's own status.
void endWithin(int status)
{
    std::thread([status] {
        std::this_thread::sleep_for(std::chrono::seconds(5));
        std::fflush(nullptr);
        ::_exit(status);
    }).detach();
}

} // namespace

#ifdef VARNOK_TEST_HOOKS
namespace {

// Built into the tests' copy of the program only: VARNOK_TEST_HOLD=loop holds the main thread
// once the folder is claimed, =claim holds the claim itself, so that a signal meets a game
// whose event loop never runs; =end holds it after the game has ended, as a teardown that
// never returns would.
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
    window::giveUpSilentSessionBus();

    auto opening = std::make_unique<window::DisplayOpening>(commandLine);
    QApplication app(argc, argv);
    opening.reset();
    window::preferSharedMemoryBuffers();
    window::prepareApplication(app);
    window::giveUpSilentAccessibilityBus();

#ifdef VARNOK_TEST_HOOKS
    const QByteArray hold = qgetenv("VARNOK_TEST_HOLD");
    if (hold == "claim")
        game::ScratchFolder::beforeClaim = holdForever;
#endif
    window::QtDialogs dialogs;
    window::Form1 form(dialogs, game::Surroundings::system(), window::scratchFolder(),
                       values::Locale::system());
    window::closeOnSignals(form, [&form] { form.requestClose(); });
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
    int status = 0;
    if (form.start()) {
        status = QApplication::exec();
        if (form.failed())
            status = 1;
    }
    endWithin(status);
#ifdef VARNOK_TEST_HOOKS
    if (hold == "end")
        holdForever();
#endif
    return status;
}
