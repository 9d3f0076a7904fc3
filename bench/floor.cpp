// bench_floor: the floor window (floorwindow.h), asked its question, shown until killed.
#include "floorwindow.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    FloorWindow floor;
    FloorWindow::ask();
    floor.show();
    return app.exec();
}
