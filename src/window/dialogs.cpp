#include "window/dialogs.h"

#include "game/addedtexts.h"
#include "window/design.h"

#include <QApplication>
#include <QIcon>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QStyleOption>

#include <algorithm>

namespace window {

namespace {

// The game's texts break lines with CR LF; a dialog wants plain line feeds.
QString forDisplay(QString text)
{
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}
Span forDisplay(const QString &text, Span span)
{
    return {forDisplay(text.left(span.from)).size(),
            forDisplay(text.mid(span.from, span.length)).size()};
}

// Room left for the window manager's frame around a dialog.
constexpr int frameRoom = 32;

// Draws `label`, the dialog's text, as the game's paragraphs, at most as wide as the design
// allows and as the screen beside `parent` leaves room for once the dialog's own margins, icon
// and frame are counted; then fixes the label to the size its text is drawn at.
void drawRightToLeft(QDialog &dialog, QLabel &label, Span name, QWidget *parent)
{
    const QScreen *screen =
        parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen();
    constexpr int probe = 200;
    label.setFixedSize(probe, 1);
    const int around = dialog.minimumSizeHint().width() - probe;
    int widest = design::messageLineWidest / design::twipsPerPixel;
    if (screen)
        widest = std::min(widest, screen->availableGeometry().width() - around - frameRoom);
    label.setTextInteractionFlags(Qt::NoTextInteraction);
    auto *text = new RightToLeftText(label, std::max(widest, 1), false);
    text->setName(name);
    label.setFixedSize(text->sizeHint());
}

// A message box that keeps room for its text as drawn: Qt sizes a message box by its own rules
// for the label's text, which can leave it narrower than the label now is.
class MessageBox : public QMessageBox
{
public:
    MessageBox(Icon icon, const QString &title, const QString &text, QWidget *parent)
        : QMessageBox(icon, title, text, QMessageBox::Ok, parent)
    {
        setLayoutDirection(Qt::RightToLeft);
        setTextFormat(Qt::PlainText);
        button(QMessageBox::Ok)->setText(game::added::okButton());
    }

    void drawText(Span name, QWidget *parent)
    {
        if (auto *label = findChild<QLabel *>(QStringLiteral("qt_msgbox_label")))
            drawRightToLeft(*this, *label, name, parent);
    }

protected:
    void showEvent(QShowEvent *event) override
    {
        QMessageBox::showEvent(event);
        setFixedSize(size().expandedTo(minimumSizeHint()));
    }
};

// Whether the application's style is, or wraps, a T.
template <class T>
bool styleHas()
{
    for (QStyle *style = QApplication::style(); style;) {
        if (dynamic_cast<T *>(style))
            return true;
        auto *proxy = qobject_cast<QProxyStyle *>(style);
        style = proxy ? proxy->baseStyle() : nullptr;
    }
    return false;
}

} // namespace

// ==== Workaround: the button icons' theme bypass =================================================
// Why: wherever an icon theme is named, Qt's common style asks the theme for the dialog buttons'
// icons (dialog-ok, dialog-cancel) before it falls back to its own pictures, even when the theme
// is the fallback one (hicolor), which holds applications' icons and never these: reading its
// index and probing the image formats for it cost some 5 ms before the first prompt on Qt 6.4
// (scripts/bench.sh, docs/performance.md). Serves: Qt 6.4 (Debian 12), where it was measured.
// Qt's bug: none found; a cost, not a fault. Guard: none, kept on Qt 6.8 too: the
// pictures are the ones Qt would fall back to, and a desktop's own theme is searched as before.
// Test: DialogIconsTest::theFallbackThemeIsNotSearched (tst_dialogicons.cpp).
// Until when: while a Qt the game builds with searches the fallback theme for these icons.
// ================================================================================================

namespace {

// The application's style, with the two button icons taken from Qt's own pictures.
class BuiltInButtonIcons : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;

    QIcon standardIcon(StandardPixmap which, const QStyleOption *option,
                       const QWidget *widget) const override
    {
        if (which == SP_DialogOkButton)
            return builtIn(ok_, "ok");
        if (which == SP_DialogCancelButton)
            return builtIn(cancel_, "cancel");
        return QProxyStyle::standardIcon(which, option, widget);
    }

private:
    // The sizes and pictures Qt's common style uses for its own.
    static const QIcon &builtIn(QIcon &icon, const char *name)
    {
        if (icon.isNull()) {
            for (int size : {16, 32, 128})
                icon.addFile(QStringLiteral(":/qt-project.org/styles/commonstyle/images/"
                                            "standardbutton-%1-%2.png")
                                 .arg(QLatin1String(name))
                                 .arg(size),
                             QSize(size, size));
        }
        return icon;
    }
    mutable QIcon ok_;
    mutable QIcon cancel_;
};

} // namespace

void useBuiltInButtonIcons()
{
    QStyle *style = QApplication::style();
    if (!style || styleHas<BuiltInButtonIcons>() ||
        QIcon::themeName() != QIcon::fallbackThemeName() || QIcon::themeName().isEmpty())
        return;
    // The proxy takes the style over; the application lets go of it without deleting it.
    QApplication::setStyle(new BuiltInButtonIcons(style));
}

// ==== End of the workaround =====================================================================

// ==== Workaround: RightToLeftButtonLabels ========================================================
// Why: the label of a push button with an icon, right to left, has its text box computed in
// screen terms (from the button's left border to the icon) and its text aligned right without
// Qt::AlignAbsolute. The painter takes its direction from the application, right to left here,
// and mirrors that alignment, so the text is drawn against the left border, away from its icon.
// Made absolute, the alignment means what the box means.
// Serves: Qt before 6.8: seen on 6.4 (Debian 12), gone by 6.8 (Debian 13). Qt's bug: none found
// in Qt's tracker. Guard: QT_VERSION < 6.8.
// Test: dialogbuttons_test (tst_dialogbuttons.cpp) measures the gaps beside icon and label.
// Until when: until the oldest Qt the game builds with is 6.8.
// ================================================================================================
namespace {

#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
class RightToLeftButtonLabels : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;

    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override
    {
        const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option);
        const bool fixed = element == CE_PushButtonLabel && button &&
                           button->direction == Qt::RightToLeft && !button->icon.isNull();
        inLabel_ += fixed;
        QProxyStyle::drawControl(element, option, painter, widget);
        inLabel_ -= fixed;
    }

    void drawItemText(QPainter *painter, const QRect &rect, int flags, const QPalette &palette,
                      bool enabled, const QString &text,
                      QPalette::ColorRole role = QPalette::NoRole) const override
    {
        if (inLabel_ > 0 && (flags & Qt::AlignRight))
            flags |= Qt::AlignAbsolute;
        QProxyStyle::drawItemText(painter, rect, flags, palette, enabled, text, role);
    }

private:
    mutable int inLabel_ = 0;
};
#endif

// Wraps the application's style in RightToLeftButtonLabels where Qt needs it; once is enough.
void useRightToLeftButtonLabels()
{
#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
    if (QApplication::style() && !styleHas<RightToLeftButtonLabels>())
        QApplication::setStyle(new RightToLeftButtonLabels(QApplication::style()));
#endif
}

} // namespace

// ==== End of the workaround =====================================================================

QtDialogs::QtDialogs()
{
    useBuiltInButtonIcons();
    useRightToLeftButtonLabels();
}

QString QtDialogs::inputBox(QWidget *parent, const QString &prompt, const QString &title,
                            const QString &defaultText)
{
    QInputDialog dialog(parent);
    dialog.setLayoutDirection(Qt::RightToLeft);
    dialog.setWindowTitle(title);
    dialog.setLabelText(prompt);
    dialog.setTextValue(defaultText);
    dialog.setOkButtonText(game::added::okButton());
    dialog.setCancelButtonText(game::added::cancelButton());
    if (auto *label = dialog.findChild<QLabel *>())
        drawRightToLeft(dialog, *label, {}, parent);
    open_ = &dialog;
    const bool ok = dialog.exec() == QDialog::Accepted;
    open_ = nullptr;
    return ok ? dialog.textValue() : QString();
}

void QtDialogs::messageBox(QWidget *parent, const QString &text, Span name, game::Icon icon,
                           const QString &title)
{
    MessageBox box(icon == game::Icon::Information ? QMessageBox::Information
                                                   : QMessageBox::Warning,
                   title, forDisplay(text), parent);
    box.drawText(forDisplay(text, name), parent);
    open_ = &box;
    box.exec();
    open_ = nullptr;
}

void QtDialogs::errorBox(QWidget *parent, const QString &text, const QString &title)
{
    MessageBox box(QMessageBox::Critical, title, forDisplay(text), parent);
    box.drawText({}, parent);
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
