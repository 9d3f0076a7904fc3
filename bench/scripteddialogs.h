/*
 * Answers input prompts from a prepared queue and passes message and error texts alike to one
 * optional callback, without opening a window itself.
 */
#pragma once

#include "window/dialogs.h"

#include <QStringList>

#include <functional>

// Dialogs that answer from a list, so that no prompt waits for a person.
class BenchDialogs : public window::Dialogs
{
public:
    QStringList answers;
    std::function<void(const QString &)> onMessage;
    std::function<void()> outOfAnswers;

    QString inputBox(QWidget *, const QString &, const QString &, const QString &) override
    {
        if (answers.isEmpty()) {
            // Answers added by this callback serve only later prompts; this one still returns a
            // null string.
            if (outOfAnswers)
                outOfAnswers();
            return QString();
        }
        return answers.takeFirst();
    }
    void messageBox(QWidget *, const QString &text, game::Icon, const QString &) override
    {
        // Calling an empty std::function would throw, so an unset callback drops the text.
        if (onMessage)
            onMessage(text);
    }
    void errorBox(QWidget *, const QString &text, const QString &) override
    {
        if (onMessage)
            onMessage(text);
    }
    void dismiss() override {}
};
