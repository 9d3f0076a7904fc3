#pragma once

#include "support/codedraws.h"
#include "support/input.h"
#include "support/scratchfiles.h"
#include "support/scripteddialogs.h"

#include "window/form1.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <memory>

// A real Form1 on the offscreen platform, in a temporary folder, with a chosen code.
struct FormFixture : ScratchFiles
{
    ScriptedDialogs dialogs;
    QString code = QStringLiteral("1234567801");
    std::unique_ptr<window::Form1> form;

    explicit FormFixture(const QString &hidden = QStringLiteral("1234567801")) : code(hidden)
    {
        form = std::make_unique<window::Form1>(dialogs,
                                               drawing(code, QStringLiteral("C:\\Users\\Sara")),
                                               dir.path(), values::Locale::period());
        // The claim thread is done before a test changes the folder, however late it runs.
        form->game().folder();
        dialogs.outOfAnswers = [this] { form->requestClose(); };
    }

    bool start(const QString &name = QStringLiteral("Ali"),
               const QString &limit = QStringLiteral("60"))
    {
        dialogs.answers = {name, limit};
        if (!form->start())
            return false;
        return QTest::qWaitForWindowExposed(form.get());
    }

    QWidget *focused() const { return QApplication::focusWidget(); }
    // Types into whichever widget has the focus, as the keyboard does.
    void type(const QString &keys) { typeKeys(keys); }
};
