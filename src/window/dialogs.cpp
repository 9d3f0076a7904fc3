#include "window/dialogs.h"

#include <QInputDialog>
#include <QMessageBox>

namespace window {

namespace {

// The game's texts break lines with CR LF; a dialog wants plain line feeds.
QString forDisplay(QString text)
{
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

} // namespace

QString QtDialogs::inputBox(QWidget *parent, const QString &prompt, const QString &title,
                            const QString &defaultText)
{
    QInputDialog dialog(parent);
    dialog.setWindowTitle(title);
    dialog.setLabelText(prompt);
    dialog.setTextValue(defaultText);
    open_ = &dialog;
    const bool ok = dialog.exec() == QDialog::Accepted;
    open_ = nullptr;
    return ok ? dialog.textValue() : QString();
}

void QtDialogs::messageBox(QWidget *parent, const QString &text, game::Icon icon,
                           const QString &title)
{
    QMessageBox box(icon == game::Icon::Information ? QMessageBox::Information
                                                    : QMessageBox::Warning,
                    title, forDisplay(text), QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    open_ = &box;
    box.exec();
    open_ = nullptr;
}

void QtDialogs::errorBox(QWidget *parent, const QString &text, const QString &title)
{
    QMessageBox box(QMessageBox::Critical, title, forDisplay(text), QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    open_ = &box;
    box.exec();
    open_ = nullptr;
}

void QtDialogs::dismiss()
{
    if (auto *dialog = qobject_cast<QDialog *>(open_))
        dialog->reject();
}

} // namespace window
