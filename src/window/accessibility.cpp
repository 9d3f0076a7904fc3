#include "window/accessibility.h"

#include "game/addedtexts.h"
#include "values/conversions.h"
#include "window/boardaccessible.h"
#include "window/controls.h"
#include "window/form1.h"

#include <QAccessibleWidget>
#include <QLabel>
#include <QPointer>
#include <QStringList>
#include <QTimer>

namespace window {

namespace {

// What the window says on its own, as a notification: a screen reader speaks one when it
// shows, wherever the focus is. It has no widget: nothing of it is on the screen.
class Announcement : public QAccessibleInterface
{
public:
    explicit Announcement(QWidget *window) : window_(window) {}

    void setText(const QString &text) { text_ = text; }

    bool isValid() const override { return !window_.isNull(); }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return window_ ? window_->windowHandle() : nullptr; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *parent() const override
    {
        return QAccessible::queryAccessibleInterface(window_.data());
    }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name ? text_ : QString();
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override { return QRect(); }
    QAccessible::Role role() const override { return QAccessible::Notification; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        s.readOnly = true;
        s.invisible = text_.isEmpty() || !window_ || !window_->isVisible();
        return s;
    }

private:
    QPointer<QWidget> window_;
    QString text_;
};

// The window, its controls less the lines, then the board and the announcement.
class WindowAccessible : public QAccessibleWidget
{
public:
    explicit WindowAccessible(Form1 *form)
        : QAccessibleWidget(form, QAccessible::Window), board_(&form->board())
    {
    }

    int childCount() const override { return int(shown().size()); }
    QAccessibleInterface *child(int index) const override
    {
        const QList<QAccessibleInterface *> all = shown();
        return index >= 0 && index < all.size() ? all[index] : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return int(shown().indexOf(const_cast<QAccessibleInterface *>(child)));
    }

private:
    QList<QAccessibleInterface *> shown() const
    {
        QList<QAccessibleInterface *> all;
        for (QObject *o : widget()->children()) {
            auto *w = qobject_cast<QWidget *>(o);
            if (!w || w->isWindow() || dynamic_cast<LineControl *>(w))
                continue;
            if (QAccessibleInterface *i = QAccessible::queryAccessibleInterface(w))
                all.push_back(i);
        }
        // The board goes before the window while it is taken down.
        if (board_) {
            if (QAccessibleInterface *board = QAccessible::queryAccessibleInterface(board_))
                all.push_back(board);
        }
        if (QAccessibleInterface *said = announcementOf(widget()))
            all.push_back(said);
        return all;
    }
    static QAccessibleInterface *announcementOf(const QWidget *form);

    QPointer<Board> board_;
};

// Whether an assistive technology listens: the platform's word, or the last change of it that
// was announced (QAccessible::setActive), as a bridge or a test does.
class Listening : public QAccessible::ActivationObserver
{
public:
    void accessibilityActiveChanged(bool active) override { active_ = active; }
    bool now() const { return active_ || QAccessible::isActive(); }

private:
    bool active_ = false;
};

Listening &listening()
{
    static Listening watch;
    return watch;
}

QAccessibleInterface *accessibleFor(const QString &className, QObject *object)
{
    if (className == QLatin1String(Form1::staticMetaObject.className()))
        return new WindowAccessible(static_cast<Form1 *>(object));
    if (className == QLatin1String(Board::staticMetaObject.className()))
        return new BoardTable(static_cast<Board *>(object));
    return nullptr;
}

// The turn's result, from the board's newest row: the guess count, how many are right and
// which.
QString turnResult(const BoardRow &row, const QString &count)
{
    int right = 0;
    int wrong = 0;
    QStringList places;
    for (std::size_t i = 0; i < row.cells.size(); ++i) {
        if (row.cells[i].verdict == BoardCell::Verdict::right) {
            ++right;
            places << QString::number(i + 1);
        } else if (row.cells[i].verdict == BoardCell::Verdict::wrong) {
            ++wrong;
        }
    }
    QString result = game::added::turnResult().arg(count.simplified(), QString::number(right),
                                                 QString::number(wrong));
    if (!places.isEmpty())
        result += game::added::rightBoxes().arg(places.join(game::added::listSeparator()));
    return result;
}

// Tells the bus about the board's changes once a turn and announces the turn's result; says
// once that ten seconds are left.
class Announcer : public QObject
{
public:
    explicit Announcer(Form1 &form)
        : QObject(&form), form_(form),
          announcement_(QAccessible::registerAccessibleInterface(new Announcement(&form)))
    {
        setObjectName(QStringLiteral("announcer"));
        connect(&form.board(), &Board::changed, this, &Announcer::boardChanged);
        // After the countdown step, which was connected first.
        connect(form.timer(), &QTimer::timeout, this, &Announcer::countdownStepped);
    }
    ~Announcer() override { QAccessible::deleteAccessibleInterface(announcement_); }

    QAccessibleInterface *announcement() const
    {
        return QAccessible::accessibleInterface(announcement_);
    }

private:
    void announce(const QString &text)
    {
        auto *said = static_cast<Announcement *>(announcement());
        said->setText(text);
        QAccessibleEvent shown(said, QAccessible::ObjectShow);
        QAccessible::updateAccessibility(&shown);
    }

    void countdownStepped()
    {
        if (!listening().now())
            return;
        if (values::numberReading(form_.game().variables().zaman, values::Locale::period()) ==
            lastSeconds)
            announce(form_.label(game::Label::Label3)->text().simplified());
    }

    void boardChanged()
    {
        if (!listening().now())
            return;
        // Once, after the turn: a turn prints many times, and its end is where the focus is
        // back in Text1.
        if (!posted_) {
            posted_ = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    posted_ = false;
                    flush();
                },
                Qt::QueuedConnection);
        }
    }

    void flush()
    {
        Board &board = form_.board();
        QAccessibleTableModelChangeEvent reset(&board,
                                               QAccessibleTableModelChangeEvent::ModelReset);
        QAccessible::updateAccessibility(&reset);

        const auto *table =
            dynamic_cast<const BoardTable *>(QAccessible::queryAccessibleInterface(&board));
        if (table && !table->rows().empty())
            announce(turnResult(table->rows().back(), form_.label(game::Label::Label2)->text()));
    }

    static constexpr double lastSeconds = 10;

    Form1 &form_;
    QAccessible::Id announcement_;
    bool posted_ = false;
};

QAccessibleInterface *WindowAccessible::announcementOf(const QWidget *form)
{
    const auto *a = dynamic_cast<const Announcer *>(
        form->findChild<QObject *>(QStringLiteral("announcer"), Qt::FindDirectChildrenOnly));
    return a ? a->announcement() : nullptr;
}

} // namespace

void installAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(accessibleFor);
        QAccessible::installActivationObserver(&listening());
        return true;
    }();
    (void)installed;
}

void announceTurns(Form1 &form)
{
    new Announcer(form);
}

} // namespace window
