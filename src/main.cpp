#include "game/addedtexts.h"
#include "window/application.h"
#include "window/buses.h"
#include "window/dialogs.h"
#include "window/form1.h"
#include "window/launch.h"
#include "window/utf8locale.h"

#include <QApplication>
#include <QStringList>

#include <cstdio>
#include <memory>
#include <utility>

#include <unistd.h>

#ifdef VARNOK_TEST_HOOKS
#include <csignal>
#include <ctime>

namespace {

// Built into the tests' copy of the program only: VARNOK_TEST_HOLD=loop holds the main thread
// once the folder is claimed, =claim holds the claim itself, so that a signal meets a game
// whose event loop never runs; =midclaim holds the claim once it has made a folder, until an
// end is asked for; =end holds the program after the game has ended, as a teardown that never
// returns would. =slow has the loop's answer to a signal take 20 ms of the main thread's
// processor time first, =stop stop the process there (SIGSTOP) until it is continued.
[[noreturn]] void holdForever()
{
    for (;;)
        ::pause();
}

void say(const char *line)
{
    std::puts(line);
    std::fflush(stdout);
}

void holdUntilTheEnd()
{
    static bool once = false;
    if (std::exchange(once, true))
        return;
    say("held");
    const timespec moment = {0, 1'000'000};
    while (!game::ScratchFolder::ending())
        ::nanosleep(&moment, nullptr);
}

void spinTwentyMilliseconds()
{
    auto used = [] {
        timespec t = {};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return t.tv_sec * 1'000'000'000LL + t.tv_nsec;
    };
    const long long until = used() + 20'000'000;
    while (used() < until) {
    }
}

} // namespace
#endif

int main(int argc, char *argv[])
{
    window::handleSignals();
    window::chooseUtf8CharacterType();
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    // Where Qt cannot be started, the game's own options are looked for among all the arguments;
    // otherwise QApplication takes its own first and the game reads what is left.
    if (const QString line = window::limitsTooSmall(); !line.isEmpty()) {
        if (const auto own = window::ownOptionsAmong(arguments);
            own.action != window::CommandLine::Action::Play)
            return window::answer(own);
        std::fputs(line.toLocal8Bit().constData(), stderr);
        return 1;
    }
    const window::DisplayAsked asked = window::displayAskedFor(arguments);
    if (!window::namesDisplay(asked) && !window::displayAvailable()) {
        if (const auto own = window::ownOptionsAmong(arguments);
            own.action != window::CommandLine::Action::Play)
            return window::answer(own);
        std::fputs(game::added::noDisplay, stderr);
        return 1;
    }
    window::preferInstalledPlatform(asked);
    window::giveUpSilentSessionBus();

    auto opening = std::make_unique<window::DisplayOpening>(asked, arguments);
    QApplication app(argc, argv);
    // What Qt left of argv.
    QStringList left;
    for (int i = 1; i < argc; ++i)
        left << QString::fromLocal8Bit(argv[i]);
    if (const window::CommandLine own = window::readCommandLine(left);
        own.action != window::CommandLine::Action::Play) {
        opening->keepQuiet();
        const int status = window::answer(own);
        window::endWithin(status);
        return status;
    }
    opening.reset();
    window::preferSharedMemoryBuffers();
    window::prepareApplication(app);
    window::giveUpSilentAccessibilityBus();

#ifdef VARNOK_TEST_HOOKS
    const QByteArray hold = qgetenv("VARNOK_TEST_HOLD");
    if (hold == "claim")
        game::ScratchFolder::beforeClaim = holdForever;
    if (hold == "midclaim")
        game::ScratchFolder::duringClaim = holdUntilTheEnd;
    if (hold == "slow")
        window::beforeSignalAnswer = spinTwentyMilliseconds;
    if (hold == "stop")
        window::beforeSignalAnswer = [] { ::raise(SIGSTOP); };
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
    window::endWithin(status);
#ifdef VARNOK_TEST_HOOKS
    if (hold == "end")
        holdForever();
#endif
    return status;
}
