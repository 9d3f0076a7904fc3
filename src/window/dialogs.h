#pragma once

#include "game/screen.h"
#include "window/righttoleft.h"

#include <QString>

class QWidget;

namespace window {

// The modal dialogs the game shows; tests answer them with their own.
class Dialogs
{
public:
    virtual ~Dialogs() = default;
    // The edited text, or the empty text when cancelled.
    virtual QString inputBox(QWidget *parent, const QString &prompt, const QString &title,
                             const QString &defaultText) = 0;
    // `name` is where the player's name stands in `text`, if it does: the part shortened when
    // the message would not fit on its screen.
    virtual void messageBox(QWidget *parent, const QString &text, Span name, game::Icon icon,
                            const QString &title) = 0;
    virtual void errorBox(QWidget *parent, const QString &text, const QString &title) = 0;
    // Closes whichever of these dialogs is open, as a cancel would.
    virtual void dismiss() = 0;
};

// Qt's dialogs, right to left: every paragraph laid out right to left (Paragraphs), a message
// no wider than its screen, and buttons that speak Persian with or without Qt's translation.
class QtDialogs : public Dialogs
{
public:
    // Where no icon theme of the desktop's is chosen, gives the application's style the OK and
    // Cancel icons straight from the style's own pictures (see useBuiltInButtonIcons), and on Qt
    // before 6.8 wraps that style so that a right-to-left button's label stands beside its icon;
    // best made before the first widget, as the game does.
    QtDialogs();
    QString inputBox(QWidget *parent, const QString &prompt, const QString &title,
                     const QString &defaultText) override;
    void messageBox(QWidget *parent, const QString &text, Span name, game::Icon icon,
                    const QString &title) override;
    void errorBox(QWidget *parent, const QString &text, const QString &title) override;
    void dismiss() override;

private:
    QWidget *open_ = nullptr;
};

// The buttons' OK and Cancel icons from Qt's own pictures, the ones its style falls back to when
// the icon theme has none, without first searching the theme. Only where the icon theme is the
// fallback one (hicolor, which holds applications' icons, not these): there the search finds
// nothing, but reading the theme's index and probing the image formats for it costs some 5 ms
// before the first prompt. A desktop's own theme is searched as before. Sets the application's
// style to a proxy of the one it has; once is enough.
void useBuiltInButtonIcons();

} // namespace window
