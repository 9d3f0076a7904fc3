// The floor the game is measured against: a bare frameless window of the game's size with ten
// line edits, which asks one question before it shows.
#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window(nullptr, Qt::Window | Qt::FramelessWindowHint);
    window.setWindowTitle(QStringLiteral("Floor"));
    window.setFixedSize(665, 487);
    QLineEdit *first = nullptr;
    for (int i = 0; i < 10; ++i) {
        auto *box = new QLineEdit(&window);
        box->setGeometry(104 + i * 40, 168, 25, 23);
        box->setMaxLength(1);
        if (!first)
            first = box;
    }
    bool ok = false;
    QInputDialog::getText(nullptr, QStringLiteral("Floor prompt"), QStringLiteral("Name:"),
                          QLineEdit::Normal, QString(), &ok);
    window.show();
    window.activateWindow();
    first->setFocus(Qt::OtherFocusReason);
    return app.exec();
}
