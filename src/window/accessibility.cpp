#include "window/accessibility.h"

#include "game/addedtexts.h"
#include "game/texts.h"
#include "window/board.h"
#include "window/boardaccessible.h"
#include "window/controls.h"

#include <QAccessibleWidget>
#include <QPointer>
#include <QStringList>

#include <algorithm>
#include <vector>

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

} // namespace

// Tells the bus about the board's changes once a turn and announces the turn's result; says
// once that ten seconds are left. One for each window, known to the factory by its window and
// its board; a QObject only to be the context of its queued call.
class Announcer : public QObject
{
public:
    Announcer(QWidget &window, Board &board, const game::BoardModel &model)
        : window_(window), board_(board), model_(model),
          announcement_(QAccessible::registerAccessibleInterface(new Announcement(&window)))
    {
        all().push_back(this);
    }
    ~Announcer() override
    {
        std::erase(all(), this);
        QAccessible::deleteAccessibleInterface(announcement_);
    }

    static std::vector<Announcer *> &all()
    {
        static std::vector<Announcer *> live;
        return live;
    }

    QWidget &window() const { return window_; }
    Board &board() const { return board_; }
    const game::BoardModel &model() const { return model_; }
    QAccessibleInterface *announcement() const
    {
        return QAccessible::accessibleInterface(announcement_);
    }

    void turnPlayed(const game::TurnResult &turn);
    void fewSecondsLeft(int seconds);

private:
    void announce(const QString &text);
    void flush();

    QWidget &window_;
    Board &board_;
    const game::BoardModel &model_;
    QAccessible::Id announcement_;
    QString guesses_;
    bool posted_ = false;
};

namespace {

Announcer *announcerOf(const QObject *object)
{
    for (Announcer *a : Announcer::all()) {
        if (&a->window() == object || &a->board() == object)
            return a;
    }
    return nullptr;
}

// The window, its controls less the lines, then the board and the announcement.
class WindowAccessible : public QAccessibleWidget
{
public:
    explicit WindowAccessible(QWidget *window) : QAccessibleWidget(window, QAccessible::Window) {}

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
        // The board and the announcement go before the window while it is taken down.
        if (const Announcer *a = announcerOf(widget())) {
            if (QAccessibleInterface *board = QAccessible::queryAccessibleInterface(&a->board()))
                all.push_back(board);
            if (QAccessibleInterface *said = a->announcement())
                all.push_back(said);
        }
        return all;
    }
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

QAccessibleInterface *accessibleFor(const QString &, QObject *object)
{
    // Asked once for each class the object is, most derived first.
    Announcer *a = announcerOf(object);
    if (!a)
        return nullptr;
    if (object == &a->window())
        return new WindowAccessible(&a->window());
    return new BoardTable(&a->board(), a->model());
}

// The turn's result, from the board's newest row: the guess count, how many are right and
// which.
QString turnResult(const game::BoardRow &row, const QString &count)
{
    int right = 0;
    int wrong = 0;
    QStringList places;
    for (std::size_t i = 0; i < row.size(); ++i) {
        if (row[i].right) {
            ++right;
            places << QString::number(i + 1);
        } else {
            ++wrong;
        }
    }
    QString result = game::added::turnResult.arg(count.simplified(), QString::number(right),
                                                 QString::number(wrong));
    if (!places.isEmpty())
        result += game::added::rightBoxes.arg(places.join(game::added::listSeparator));
    return result;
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

void Announcer::announce(const QString &text)
{
    auto *said = static_cast<Announcement *>(announcement());
    said->setText(text);
    QAccessibleEvent shown(said, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
}

void Announcer::fewSecondsLeft(int seconds)
{
    if (listening().now())
        announce(game::texts::timeLeft + QString::number(seconds));
}

void Announcer::turnPlayed(const game::TurnResult &turn)
{
    if (!listening().now())
        return;
    guesses_ = turn.guesses;
    // Once the handler that ran the turn has returned, so that the focus back in Text1 is
    // heard first.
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

void Announcer::flush()
{
    QAccessibleTableModelChangeEvent reset(&board_, QAccessibleTableModelChangeEvent::ModelReset);
    QAccessible::updateAccessibility(&reset);
    if (!model_.rows.empty())
        announce(turnResult(model_.rows.back(), game::texts::guessCount + guesses_));
}

Accessibility::Accessibility(QWidget &window, Board &board, const game::BoardModel &model)
    : announcer_(new Announcer(window, board, model))
{
}

Accessibility::~Accessibility() = default;

void Accessibility::turnPlayed(const game::TurnResult &turn)
{
    announcer_->turnPlayed(turn);
}

void Accessibility::fewSecondsLeft(int seconds)
{
    announcer_->fewSecondsLeft(seconds);
}

} // namespace window
