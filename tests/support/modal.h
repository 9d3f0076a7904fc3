#pragma once

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <functional>

// Runs `look` on the next modal dialog once it is shown, then closes it as its OK button does,
// whatever `look` found.
inline void whenShown(std::function<void(QDialog &)> look)
{
    auto *timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, look] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        look(*dialog);
        dialog->accept();
    });
    timer->start();
}
