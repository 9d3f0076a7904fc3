// The floor the game is measured against, written once for bench_floor and bench_phases: a
// bare frameless window of the game's size with ten line edits, and the one question it asks
// before it shows.
#pragma once

#include <QInputDialog>
#include <QLineEdit>
#include <QWidget>

struct FloorWindow
{
    QWidget window{nullptr, Qt::Window | Qt::FramelessWindowHint};
    QLineEdit *first = nullptr;

    FloorWindow()
    {
        window.setWindowTitle(QStringLiteral("Floor"));
        window.setFixedSize(665, 487);
        for (int i = 0; i < 10; ++i) {
            auto *box = new QLineEdit(&window);
            box->setGeometry(104 + i * 40, 168, 25, 23);
            box->setMaxLength(1);
            if (!first)
                first = box;
        }
    }

    static QString ask()
    {
        return QInputDialog::getText(nullptr, QStringLiteral("Floor prompt"),
                                     QStringLiteral("Name:"), QLineEdit::Normal, QString());
    }

    void show()
    {
        window.show();
        window.activateWindow();
        first->setFocus(Qt::OtherFocusReason);
    }
};
