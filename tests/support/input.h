#pragma once

#include "window/form1.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>

// Types into whichever widget has the focus, as the keyboard does; a surrogate pair is one key.
inline void typeKeys(const QString &keys)
{
    for (qsizetype i = 0; i < keys.size(); ++i) {
        const qsizetype n = keys[i].isHighSurrogate() && i + 1 < keys.size() ? 2 : 1;
        QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), Qt::Key_unknown,
                            keys.mid(i, n), Qt::NoModifier);
        i += n - 1;
    }
}

// Ten characters from Text1 on, the tenth submitting.
inline void guessFromFirstBox(window::Form1 &form, const QString &keys)
{
    form.box(0)->setFocus();
    typeKeys(keys);
}

// The guess count as the game holds it; none before the first turn.
inline int turnsOf(window::Form1 &form)
{
    const values::Value &tdd = form.game().variables().tdd;
    return tdd.isEmpty() ? 0 : tdd.asInteger();
}

// A mouse event straight to a widget, as the window system delivers it.
inline void sendMouse(QWidget *w, QEvent::Type type, QPoint at, Qt::MouseButton button,
                      Qt::MouseButtons buttons)
{
    const QPointF local(at);
    QMouseEvent event(type, local, w->mapToGlobal(local), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}
