#pragma once

#include "window/dialogs.h"

#include <QStringList>
#include <QWidget>

#include <functional>
#include <vector>

// Dialogs that answer from a script and record what was shown.
class ScriptedDialogs : public window::Dialogs
{
public:
    struct Shown
    {
        QString text;
        QString title;
        bool hadParent;
        window::Span name; // where the text says the player's name stands
    };

    QStringList answers;
    std::vector<Shown> prompts;
    std::vector<Shown> messages;
    std::vector<Shown> errors;
    // Runs while a message is shown, as a player's other actions would.
    std::function<void()> duringMessage;
    int dismissed = 0;
    // Called when the script has no answer left, so that a prompt loop cannot spin.
    std::function<void()> outOfAnswers;

    QString inputBox(QWidget *parent, const QString &prompt, const QString &title,
                     const QString &) override
    {
        prompts.push_back({prompt, title, parent != nullptr, {}});
        if (answers.isEmpty()) {
            if (outOfAnswers)
                outOfAnswers();
            return QString();
        }
        return answers.takeFirst();
    }
    void messageBox(QWidget *parent, const QString &text, window::Span name, game::Icon,
                    const QString &title) override
    {
        messages.push_back({text, title, parent != nullptr, name});
        if (duringMessage)
            duringMessage();
    }
    void errorBox(QWidget *parent, const QString &text, const QString &title) override
    {
        errors.push_back({text, title, parent != nullptr, {}});
    }
    void dismiss() override { ++dismissed; }
};
