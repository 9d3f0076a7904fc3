#include "game/addedtexts.h"
#include "window/application.h"
#include "window/dialogs.h"
#include "window/form1.h"
#include "window/launch.h"

#include <QApplication>
#include <QStringList>

#include <cstdio>
#include <memory>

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

    window::QtDialogs dialogs;
    window::Form1 form(dialogs, game::Surroundings::system(), window::scratchFolder(),
                       values::Locale::system());
    window::closeOnSignals(form, [&form] { form.requestClose(); });
    if (!form.start())
        return 0;
    const int status = QApplication::exec();
    return form.failed() ? 1 : status;
}
