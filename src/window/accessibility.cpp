#include "window/accessibility.h"

#include "game/addedtexts.h"
#include "game/texts.h"
#include "window/atspiguard.h"
#include "window/board.h"
#include "window/boardaccessible.h"
#include "window/controls.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPointer>
#include <QStringList>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace window {

namespace {

// ==== Workaround: the announcement stand-in ====================================================
// Why: Qt before 6.8 has no way to have a screen reader say a text on its own
// (QAccessibleAnnouncementEvent comes with Qt 6.8). The window's turn results and last seconds
// are said by a notification of its own instead: a screen reader speaks one when it shows,
// wherever the focus is. It has no widget: nothing of it is on the screen.
// Serves: Qt 6.4 (Debian 12). Qt's bug: none; a missing interface, not a fault.
// Guard: none, kept on Qt 6.8 too: a notification shown is heard there as well, and what a player
// hears stays the same on both (tests/a11y/board_on_bus.py and bot_on_bus.py read it off the
// bus). Test: AccessibilityTest::eachTurnIsAnnouncedOnce (tst_accessibility.cpp).
// Until when: until the oldest Qt the game builds with has QAccessibleAnnouncementEvent; then
// Announcer::announce sends that and this class goes.
// ================================================================================================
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

// ==== End of the workaround =====================================================================

// ==== Workaround: LineEditAccessible, the line edits' text interface ============================
// Why: Qt 6.4's QAccessibleLineEdit answers a word, sentence or line at or past the end of the
// text (textAtOffset and its kin) by looping for ever in QTextBoundaryFinder, and a screen reader
// asks exactly that when the caret is at the end: the game froze at the first digit typed.
// Serves: Qt 6.4 (Debian 12), where it was seen; not run on another Qt here. Qt's bug: none
// found in Qt's tracker. Guard: none, kept on Qt 6.8 too: its answers are a GTK entry's
// (tests/a11y/text_on_bus.py), it gives the AT-SPI guard its CharacterBoxes and clamps the
// offsets it is given, which every Qt needs of it (atspiguard.cpp).
// Test: AccessibilityTest::aLineEditAnswersEveryTextQuestion (tst_accessibility.cpp), whose rows
// "5: the word at the end" and on never return without it.
// Until when: until the oldest Qt the game builds with answers these itself and the guard no
// longer needs the boxes; then the factory's QLineEdit case and this class go.
// The block holds the pieces of a text (piecesOf), the caret's places (Edges) and the interface.
// ================================================================================================

// A piece of a line edit's text, [start, end) in UTF-16 units as Qt counts its offsets.
struct Piece
{
    int start;
    int end;
};

bool inWord(QChar c)
{
    // Marks and joiners (the zero-width non-joiner inside a Persian word) belong to their word;
    // a character beyond the Basic Multilingual Plane counts as a letter.
    return c.isLetterOrNumber() || c.isMark() || c.category() == QChar::Other_Format ||
           c.isSurrogate();
}

bool endsSentence(QChar c)
{
    return c == u'.' || c == u'!' || c == u'?' || c == u'\u061f' || c == u'\u2026' ||
           c == u'\u06d4';
}

// The text cut into the pieces a boundary makes: characters (a surrogate pair is one); words
// and the runs between them; sentences, each with the blanks after its end; one line, which
// is also the paragraph and the whole text. An empty text has no piece.
std::vector<Piece> piecesOf(const QString &text, QAccessible::TextBoundaryType boundary)
{
    const int n = int(text.size());
    std::vector<Piece> pieces;
    if (n == 0)
        return pieces;
    switch (boundary) {
    case QAccessible::CharBoundary:
        for (int i = 0; i < n;) {
            const int next =
                i +
                (text[i].isHighSurrogate() && i + 1 < n && text[i + 1].isLowSurrogate() ? 2 : 1);
            pieces.push_back({i, next});
            i = next;
        }
        break;
    case QAccessible::WordBoundary:
        for (int i = 0; i < n;) {
            const bool word = inWord(text[i]);
            int next = i + 1;
            while (next < n && inWord(text[next]) == word)
                ++next;
            pieces.push_back({i, next});
            i = next;
        }
        break;
    case QAccessible::SentenceBoundary:
        for (int i = 0; i < n;) {
            int next = i;
            while (next < n && !endsSentence(text[next]))
                ++next;
            while (next < n && endsSentence(text[next]))
                ++next;
            while (next < n && text[next].isSpace())
                ++next;
            pieces.push_back({i, next});
            i = next;
        }
        break;
    case QAccessible::LineBoundary:
    case QAccessible::ParagraphBoundary:
    case QAccessible::NoBoundary:
        pieces.push_back({0, n});
        break;
    }
    return pieces;
}

// Where the edit puts the cursor at each offset of its text: QTextLine::cursorToX of the text laid
// out as the edit lays it out. Qt 6.4's cursorToX costs time in proportion to the items (the
// runs of one script and direction) before the offset on the line, and to the glyphs before it
// in its item, so a long text is cut into pieces laid out on their own, where that cannot move
// or reshape anything: after a space followed by a letter of the paragraph's direction. That
// letter, and the space before it, whatever precedes it, are at the paragraph's level, so no
// reordering crosses the cut, and what comes on either side resolves its direction as it does
// in the whole text; the space stays in the run (and the font) of what precedes it; the cursor
// before the letter is the pieces' common edge in both layouts. A text with explicit direction
// controls, tabs or no such place is one piece: a name of 32,767 characters without one takes
// about half a second.
class Edges
{
public:
    Edges(const QLineEdit *edit, bool cut) : text_(edit->text())
    {
        const Qt::LayoutDirection direction = edit->layoutDirection();
        rightToLeft_ = direction == Qt::RightToLeft;
        const int n = int(text_.size());
        std::vector<int> starts{0};
        if (cut && !hasControls()) {
            int last = 0;
            for (int i = 1; i + 1 < n; ++i) {
                if (i - last >= pieceLength && text_[i] == u' ' && ofParagraph(text_[i + 1])) {
                    starts.push_back(i + 1);
                    last = i + 1;
                }
            }
        }
        starts.push_back(n);
        QTextOption option;
        option.setTextDirection(direction);
        option.setFlags(QTextOption::IncludeTrailingSpaces);
        for (std::size_t p = 0; p + 1 < starts.size(); ++p) {
            auto piece = std::make_unique<Piece>();
            piece->start = starts[p];
            piece->layout.setText(text_.mid(starts[p], starts[p + 1] - starts[p]));
            piece->layout.setFont(edit->font());
            piece->layout.setTextOption(option);
            piece->layout.beginLayout();
            piece->line = piece->layout.createLine();
            piece->layout.endLayout();
            if (!piece->line.isValid())
                return;
            // Where the piece before it ends, it starts: the cursor there is the same place.
            if (!pieces_.empty()) {
                const Piece &before = *pieces_.back();
                piece->offset = before.offset + before.line.cursorToX(piece->start - before.start) -
                                piece->line.cursorToX(0);
            }
            pieces_.push_back(std::move(piece));
        }
        valid_ = !pieces_.empty();
    }

    bool valid() const { return valid_; }
    qreal height() const { return pieces_.front()->line.height(); }

    // The cursor's x at `offset`, of 0 to the text's length.
    qreal x(int offset) const
    {
        auto it = std::upper_bound(pieces_.begin(), pieces_.end(), offset,
                                   [](int o, const auto &p) { return o < p->start; });
        const Piece &piece = **std::prev(it);
        return piece.offset + piece.line.cursorToX(offset - piece.start);
    }

private:
    static constexpr int pieceLength = 64;

    struct Piece
    {
        int start = 0;
        QTextLayout layout;
        QTextLine line;
        qreal offset = 0;
    };

    bool ofParagraph(QChar c) const
    {
        const QChar::Direction d = c.direction();
        return rightToLeft_ ? d == QChar::DirR || d == QChar::DirAL : d == QChar::DirL;
    }
    bool hasControls() const
    {
        for (QChar c : text_) {
            switch (c.direction()) {
            case QChar::DirLRE:
            case QChar::DirLRO:
            case QChar::DirRLE:
            case QChar::DirRLO:
            case QChar::DirPDF:
            case QChar::DirLRI:
            case QChar::DirRLI:
            case QChar::DirFSI:
            case QChar::DirPDI:
            case QChar::DirB:
            case QChar::DirS:
                return true;
            default:
                break;
            }
        }
        return false;
    }

    QString text_;
    bool rightToLeft_ = false;
    bool valid_ = false;
    std::vector<std::unique_ptr<Piece>> pieces_;
};

// The Qt line edit's interface, less the boundary questions (see the block's head). These are answered here
// from piecesOf():
// - at an offset, the piece that holds it; at the end of the text, the last piece, except for
//   a character (there is none at the end);
// - before and after it, the pieces next to that one;
// - -1 is the end of the text and -2 the caret, as in Qt; an empty answer has the offsets
//   -1, -1, as Qt gives them, and so has an offset outside the text.
class LineEditAccessible : public QAccessibleWidget,
                           public QAccessibleTextInterface,
                           public QAccessibleEditableTextInterface,
                           public CharacterBoxes
{
public:
    explicit LineEditAccessible(QLineEdit *edit)
        : QAccessibleWidget(edit, QAccessible::EditableText)
    {
        addControllingSignal(QStringLiteral("textChanged(const QString&)"));
        addControllingSignal(QStringLiteral("returnPressed()"));
    }

    QLineEdit *lineEdit() const { return static_cast<QLineEdit *>(widget()); }

    void *interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        if (t == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface *>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    QString text(QAccessible::Text t) const override
    {
        QString str;
        if (t == QAccessible::Value) {
            if (lineEdit()->echoMode() == QLineEdit::Normal)
                str = lineEdit()->text();
            else if (lineEdit()->echoMode() != QLineEdit::NoEcho)
                str = QString(lineEdit()->text().size(), u'*');
        }
        if (str.isEmpty())
            str = QAccessibleWidget::text(t);
        if (str.isEmpty() && t == QAccessible::Description)
            str = lineEdit()->placeholderText();
        return str;
    }

    void setText(QAccessible::Text t, const QString &text) override
    {
        if (t != QAccessible::Value) {
            QAccessibleWidget::setText(t, text);
            return;
        }
        QString newText = text;
        if (const QValidator *v = lineEdit()->validator()) {
            int pos = 0;
            if (v->validate(newText, pos) != QValidator::Acceptable)
                return;
        }
        lineEdit()->setText(newText);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        // Editable even when read only, as Qt has it.
        s.editable = true;
        if (lineEdit()->isReadOnly())
            s.readOnly = true;
        if (lineEdit()->echoMode() != QLineEdit::Normal)
            s.passwordEdit = true;
        s.selectableText = true;
        return s;
    }

    // QAccessibleTextInterface
    void selection(int selectionIndex, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = 0;
        if (selectionIndex != 0)
            return;
        *startOffset = lineEdit()->selectionStart();
        *endOffset = *startOffset + int(lineEdit()->selectedText().size());
    }
    int selectionCount() const override { return lineEdit()->hasSelectedText() ? 1 : 0; }
    void addSelection(int startOffset, int endOffset) override
    {
        setSelection(0, startOffset, endOffset);
    }
    void removeSelection(int selectionIndex) override
    {
        if (selectionIndex == 0)
            lineEdit()->deselect();
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override
    {
        startOffset = clamped(startOffset);
        if (selectionIndex == 0)
            lineEdit()->setSelection(startOffset, clamped(endOffset) - startOffset);
    }
    int cursorPosition() const override { return lineEdit()->cursorPosition(); }
    void setCursorPosition(int position) override { lineEdit()->setCursorPosition(position); }
    QString text(int startOffset, int endOffset) const override
    {
        if (startOffset > endOffset)
            return QString();
        if (lineEdit()->echoMode() != QLineEdit::Normal)
            return QString();
        startOffset = clamped(startOffset);
        return lineEdit()->text().mid(startOffset, clamped(endOffset) - startOffset);
    }
    int characterCount() const override { return int(lineEdit()->text().size()); }

    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int *startOffset,
                             int *endOffset) const override
    {
        return answer(offset, boundary, -1, startOffset, endOffset);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int *startOffset,
                            int *endOffset) const override
    {
        return answer(offset, boundary, 1, startOffset, endOffset);
    }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int *startOffset,
                         int *endOffset) const override
    {
        return answer(offset, boundary, 0, startOffset, endOffset);
    }

    // A line edit's text has no attributes: one run, the whole text.
    QString attributes(int offset, int *startOffset, int *endOffset) const override
    {
        const int n = characterCount();
        offset = resolved(offset);
        if (offset < 0 || offset > n)
            *startOffset = *endOffset = -1;
        else {
            *startOffset = 0;
            *endOffset = n;
        }
        return QString();
    }

    QRect characterRect(int offset) const override
    {
        if (offset < 0 || offset >= characterCount() || lineEdit()->echoMode() != QLineEdit::Normal)
            return QRect();
        // One character: the whole text in one layout, as the edit lays it out.
        const std::vector<QRect> box = boxesFrom(Edges(lineEdit(), false), offset, offset + 1);
        return box.empty() ? QRect() : box.front();
    }

    // Many characters: the text cut where that changes nothing (see Edges), so that the time
    // does not grow with the square of its length.
    std::vector<QRect> characterBoxes(int from, int to) const override
    {
        from = clamped(from);
        to = std::max(from, clamped(to));
        if (from == to || lineEdit()->echoMode() != QLineEdit::Normal)
            return {};
        return boxesFrom(Edges(lineEdit(), true), from, to);
    }
    int offsetAtPoint(const QPoint &point) const override
    {
        return lineEdit()->cursorPositionAt(lineEdit()->mapFromGlobal(point));
    }
    void scrollToSubstring(int startIndex, int endIndex) override
    {
        lineEdit()->setCursorPosition(endIndex);
        lineEdit()->setCursorPosition(startIndex);
    }

    // QAccessibleEditableTextInterface
    // Offsets clamped to the text: one past its end would pad it with spaces.
    void deleteText(int startOffset, int endOffset) override
    {
        startOffset = clamped(startOffset);
        endOffset = std::max(startOffset, clamped(endOffset));
        lineEdit()->setText(lineEdit()->text().remove(startOffset, endOffset - startOffset));
    }
    void insertText(int offset, const QString &text) override
    {
        lineEdit()->setText(lineEdit()->text().insert(clamped(offset), text));
    }
    void replaceText(int startOffset, int endOffset, const QString &text) override
    {
        startOffset = clamped(startOffset);
        endOffset = std::max(startOffset, clamped(endOffset));
        lineEdit()->setText(lineEdit()->text().replace(startOffset, endOffset - startOffset, text));
    }

private:
    int clamped(int offset) const { return std::clamp(offset, 0, characterCount()); }

    // The boxes of the characters [from, to): each inside the frame, where the caret is drawn,
    // moved by its edges' distance from the caret.
    std::vector<QRect> boxesFrom(const Edges &edges, int from, int to) const
    {
        std::vector<QRect> boxes;
        if (!edges.valid())
            return boxes;
        QLineEdit *edit = lineEdit();
        const QString all = edit->text();
        const int n = int(all.size());
        const QRect caret = edit->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        const qreal at = edges.x(edit->cursorPosition());
        const int height = int(edges.height());
        const QPoint origin = edit->mapToGlobal(QPoint(0, 0));
        boxes.reserve(std::size_t(to - from));
        // Each edge once: a character's far edge is the next one's near edge.
        qreal near = edges.x(from) - at;
        for (int offset = from; offset < to; ++offset) {
            const bool pair = all[offset].isHighSurrogate();
            const qreal far = edges.x(std::min(n, offset + (pair ? 2 : 1))) - at;
            const QRect r(caret.right() + int(std::min(near, far)), caret.top(),
                          std::max(1, int(std::abs(far - near))), height);
            boxes.push_back(r.translated(origin));
            near = pair ? edges.x(offset + 1) - at : far;
        }
        return boxes;
    }

    int resolved(int offset) const
    {
        if (offset == -1)
            return characterCount();
        if (offset == -2)
            return cursorPosition();
        return offset;
    }

    // The piece at `offset`, or the one `step` pieces away from it.
    QString answer(int offset, QAccessible::TextBoundaryType boundary, int step, int *startOffset,
                   int *endOffset) const
    {
        *startOffset = *endOffset = -1;
        if (lineEdit()->echoMode() != QLineEdit::Normal)
            return QString();
        const QString all = lineEdit()->text();
        const int n = int(all.size());
        offset = resolved(offset);
        if (offset < 0 || offset > n)
            return QString();
        const std::vector<Piece> pieces = piecesOf(all, boundary);
        // The piece that holds the offset; at the end, one past the last character's.
        int at = 0;
        while (at < int(pieces.size()) && pieces[std::size_t(at)].end <= offset)
            ++at;
        if (at == int(pieces.size()) && boundary != QAccessible::CharBoundary && at > 0)
            --at;
        const int wanted = at + step;
        if (wanted < 0 || wanted >= int(pieces.size()))
            return QString();
        const Piece p = pieces[std::size_t(wanted)];
        *startOffset = p.start;
        *endOffset = p.end;
        return all.mid(p.start, p.end - p.start);
    }
};

// ==== End of the workaround =====================================================================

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
    bool startedAfresh_ = false;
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

    // Named as the game's dialogs are; the title stays the desktop's.
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name ? game::texts::title() : QAccessibleWidget::text(t);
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

// ==== Workaround for Qt's order of a line edit's events =======================================
// Why: a QLineEdit that Tab or Shift+Tab gives the focus selects its text in its focusInEvent, and
// QInputDialog sets and selects its line edit's text before the dialog shows; Qt sends the caret
// and selection events of that at once, before QWidget::setFocus sends the focus event (and, in
// a dialog, before the window is activated). Orca 43 takes a caret event of a text it does not
// know for the new focus and presents the field's text from it, so that the focus event after it
// is "already known": the first Tab into each box said only "tab", the time prompt said "60
// selected" before its dialog, and Shift+Tab into a full box said "1 selected" before its name.
// Serves: Qt 6.4 (Debian 12), where each was seen over the bus and from Orca's log; not run on
// another Qt here. Qt's bug: none found in Qt's tracker. Guard: none, kept on Qt 6.8 too: a Qt
// that sends the focus first loses nothing, no event of the focused field is held back.
// Test: tests/a11y/focus_on_bus.py (ctest a11y_focus_on_bus).
// What: the caret and selection events of a line edit go out only once its focus event has;
// the others are dropped (the screen reader reads the caret and selection with the focus).
// Every other event goes on to Qt's bridge unchanged.
// Until when: until the oldest Qt the game builds with sends the focus event first; then remove
// this block (tests/a11y/focus_on_bus.py keeps checking the order).
// ================================================================================================

QPointer<QObject> &focusSent()
{
    static QPointer<QObject> focused;
    return focused;
}

void inFocusOrder(QAccessibleEvent *event)
{
    const QAccessible::Event type = event->type();
    if (type == QAccessible::Focus) {
        focusSent() = event->object();
    } else if ((type == QAccessible::TextCaretMoved || type == QAccessible::TextSelectionChanged) &&
               qobject_cast<QLineEdit *>(event->object()) && event->object() != focusSent()) {
        return;
    }
    // On to the platform's bridge, which Qt calls when no handler is installed.
    QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(inFocusOrder);
}

// ==== End of the workaround =====================================================================

// Whether an assistive technology listens: the platform's word, or the last change of it that
// was announced (QAccessible::setActive), as a bridge or a test does.
class Listening : public QAccessible::ActivationObserver
{
public:
    void accessibilityActiveChanged(bool active) override
    {
        active_ = active;
        // A screen reader that comes later knows the focus from the bus.
        if (active)
            focusSent() = QApplication::focusWidget();
        // Qt's bridge puts its adaptor on the bus right after it says it is active.
        if (active)
            QMetaObject::invokeMethod(QCoreApplication::instance(), guardAtSpiBridge,
                                      Qt::QueuedConnection);
    }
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
    // Asked once for each class the object is, most derived first.
    if (Announcer *a = announcerOf(object)) {
        if (object == &a->window())
            return new WindowAccessible(&a->window());
        return new BoardTable(&a->board(), a->model());
    }
    // The boxes and the prompts' line edits.
    if (className == QLatin1String("QLineEdit"))
        return new LineEditAccessible(static_cast<QLineEdit *>(object));
    return nullptr;
}

// The turn's result, from the board's newest row: the guess count, how many are right and
// which, and whether the board started afresh in this turn.
QString turnResult(const game::BoardRow &row, const QString &count, bool startedAfresh)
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
    QString result =
        game::added::turnResult().arg(count, QString::number(right), QString::number(wrong));
    if (!places.isEmpty())
        result += game::added::rightBoxes().arg(places.join(game::added::listSeparator()));
    if (startedAfresh)
        result += game::added::boardStartedAfresh();
    return result;
}

} // namespace

void installAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(accessibleFor);
        QAccessible::installActivationObserver(&listening());
        QAccessible::installUpdateHandler(inFocusOrder);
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
        announce(game::added::secondsLeft().arg(seconds));
}

void Announcer::turnPlayed(const game::TurnResult &turn)
{
    if (!listening().now())
        return;
    // The count as the game gives it, without Label2's caption, which has a colon.
    guesses_ = turn.guesses.trimmed();
    startedAfresh_ = startedAfresh_ || turn.change == game::TurnResult::Change::restarted;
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
        announce(turnResult(model_.rows.back(), guesses_, startedAfresh_));
    startedAfresh_ = false;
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
