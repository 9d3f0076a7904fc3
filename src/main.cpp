#include "game/addedtexts.h"
#include "window/application.h"
#include "window/dialogs.h"
#include "window/form1.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    if (!window::displayAvailable()) {
        std::fputs(game::added::noDisplay, stderr);
        return 1;
    }
    QApplication app(argc, argv);
    window::prepareApplication(app);

    window::QtDialogs dialogs;
    window::Form1 form(dialogs, game::Surroundings::system(), window::scratchFolder(),
                       values::Locale::system());
    window::closeOnSignals(form);
    if (!form.start())
        return 0;
    const int status = QApplication::exec();
    return form.failed() ? 1 : status;
}
