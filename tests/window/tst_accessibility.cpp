/*
 * Drives a real Form1 with keys, timer ticks and mouse events and checks what its accessibility
 * tree tells a screen reader. Most tests start a FormFixture, play turns by typing, then read the
 * window's interface: the board is a table among its children, the spoken sentence a notification
 * in last place. Events are caught by record in the shared list recorded, which init empties
 * before each run; they are checked only where eventsArrive says so. The later tests cover text
 * questions to a line edit, against fixed answers and against an edit described by Qt alone, which
 * must be queried before installAccessibility.
 */
#include "support/boardprobe.h"
#include "support/formfixture.h"
#include "support/hangguard.h"

#include "game/texts.h"
#include "window/accessibility.h"
#include "window/atspitext.h"
#include "window/boardaccessible.h"

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

#include <memory>
#include <vector>

using window::Form1;

namespace {

// The Persian words for right, wrong and empty are spelled out here, so a change of wording in the
// window fails these tests until it is made here too. The second word ends in the letters of the
// first, which matters wherever a name's ending is tested.
const QString right = QStringLiteral("درست");
const QString wrong = QStringLiteral("نادرست");
const QString empty = QStringLiteral("خالی");

// What the game says of one typed character against the code's digit, worked out here apart
// from the game: only a digit 0 to 8 reads as itself, anything else, the empty box too, as 0.
QString expectedName(const QString &typed, QChar digit)
{
    // A typed 9 stays 9 here. In box 9 of the code 1234567801, which holds 0, a 9 is therefore
    // wrong, while an "x" turns into 0 and is right.
    const bool isDigit = typed.size() == 1 && typed[0] >= u'0' && typed[0] <= u'9';
    const QChar reads = isDigit ? typed[0] : QChar(u'0');
    return (typed.isEmpty() ? empty : typed) + u' ' + (reads == digit ? right : wrong);
}

// The events the accessibility layer would hand to the platform, kept while a test runs.
struct Recorded
{
    // Role and name are copied while the event is handled, so a test can read them after the
    // object itself has gone.
    QAccessible::Event type;
    QAccessible::Role role;
    QString name;
};
// The update handler is a plain function with no room for a context pointer, so the list has to
// live at file scope.
std::vector<Recorded> recorded;

// Keeps each event in order of arrival. Those that are not ObjectShow are stored with NoRole and
// an empty name, so only their type can be tested.
void record(QAccessibleEvent *event)
{
    // Only a shown object is asked what it is: others may be half made or half gone.
    QAccessibleInterface *i =
        event->type() == QAccessible::ObjectShow ? event->accessibleInterface() : nullptr;
    recorded.push_back(
        {event->type(), i ? i->role() : QAccessible::NoRole, i ? i->text(QAccessible::Name) : ""});
}

// An announcement is a notification being shown, with the sentence as its name. The list covers
// the whole test so far, since only init clears recorded.
std::vector<QString> announcements()
{
    std::vector<QString> said;
    for (const Recorded &r : recorded) {
        if (r.type == QAccessible::ObjectShow && r.role == QAccessible::Notification)
            said.push_back(r.name);
    }
    return said;
}

// Counts how often a table was reported as changed; the turn test expects one such event for each
// guess played.
int resets()
{
    int n = 0;
    for (const Recorded &r : recorded)
        n += r.type == QAccessible::TableModelChanged;
    return n;
}

// What the window's notification says now.
QString said(Form1 &form)
{
    QAccessibleInterface *window = QAccessible::queryAccessibleInterface(&form);
    // Relies on the notification being the window's last child. If something else stands there,
    // the text returned matches no expected sentence, and the comparison shows what went wrong.
    QAccessibleInterface *last = window->child(window->childCount() - 1);
    return last->role() == QAccessible::Notification ? last->text(QAccessible::Name)
                                                     : QStringLiteral("<no notification>");
}

// Whether the platform hands events on; offscreen it drops them before any handler, so the
// events are checked where the test runs on the accessibility bus.
bool eventsArrive()
{
    return QAccessible::isActive();
}

// Qt caches the interface of an object, so repeated calls return the same pointer. Tests depend on
// that when they compare the board with a child of the window or with a cell's table.
QAccessibleInterface *tableOf(Form1 &form)
{
    return QAccessible::queryAccessibleInterface(&form.board());
}

// The window's children as a screen reader lists them.
std::vector<QAccessibleInterface *> childrenOf(QAccessibleInterface *parent)
{
    std::vector<QAccessibleInterface *> all;
    for (int i = 0; i < parent->childCount(); ++i)
        all.push_back(parent->child(i));
    return all;
}

// Starts the game and waits until its window has the keyboard: on a real display without a
// window manager that takes a round trip to the X server.
bool started(FormFixture &f, const QString &name = QStringLiteral("Ali"),
             const QString &limit = QStringLiteral("60"))
{
    // The fixture's start waits only until the window is exposed. Keys go to the application's
    // focus widget, which is null while no window is active, so typing must wait for activation
    // too.
    return f.start(name, limit) && QTest::qWaitForWindowActive(f.form.get());
}

} // namespace

class AccessibilityTest : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls initTestCase once, and init and cleanup around each test, and around each row
    // of a test with data.
    void initTestCase();
    void init();
    void cleanup();

    void windowIsANamedWindowWithoutItsLines();
    void boardIsATableOfWhatItShows_data();
    void boardIsATableOfWhatItShows();
    void emptyFieldsReadAsEmpty();
    void aWinLeavesTheRowsDrawnBeforeIt();
    void cellsLieOverTheirPrints();
    void theBoardTakesNeitherFocusNorMouse();
    void eachTurnIsAnnouncedOnce();
    void theCountdownSpeaksOnlyAtTenSeconds();
    void withNoListenerNothingIsAnnounced();
    void cellsSayTheirCharacterAndVerdict();
    void aLineEditAnswersEveryTextQuestion_data();
    void aLineEditAnswersEveryTextQuestion();
    void aLineEditIsOtherwiseAsQtDescribesIt_data();
    void aLineEditIsOtherwiseAsQtDescribesIt();
    void busPiecesAreAGtkEntrys_data();
    void busPiecesAreAGtkEntrys();

private:
    // A line edit Qt described before the game's factory was installed, what Qt alone says,
    // beside a label that may name it.
    std::unique_ptr<QWidget> plainParent_;
    // Both belong to plainParent_, which deletes them. They outlive a single row, so the test that
    // uses them must set text, read-only state, echo mode, label and buddy afresh each time.
    QLineEdit *plain_ = nullptr;
    QLabel *plainCaption_ = nullptr;
};

// The query before installAccessibility is what makes plain_ useful: Qt builds and caches its own
// interface for the edit then. Asked later, the edit could be described by the game's factory, and
// the comparison would hold the game's answers against themselves.
void AccessibilityTest::initTestCase()
{
    plainParent_ = std::make_unique<QWidget>();
    plainCaption_ = new QLabel(plainParent_.get());
    plain_ = new QLineEdit(plainParent_.get());
    QVERIFY(QAccessible::queryAccessibleInterface(plain_)->textInterface());
    window::installAccessibility();
    // On a real display the bridge to the bus comes up once the event loop has run a little.
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        QTRY_VERIFY_WITH_TIMEOUT(QAccessible::isActive(), hangGuardMs);
}

// The list is emptied and the handler installed before accessibility is switched on, so events
// raised by the switch or by the test after it are recorded from the first one.
void AccessibilityTest::init()
{
    recorded.clear();
    QAccessible::installUpdateHandler(record);
    QAccessible::setActive(true);
}

// Undoes init in reverse order. It runs after a failed test as well, so one failure does not leave
// the handler behind for the next.
void AccessibilityTest::cleanup()
{
    QAccessible::setActive(false);
    QAccessible::installUpdateHandler(nullptr);
}

// Fixes the order of the children, which other tests build on: said takes the last one as the
// notification.
void AccessibilityTest::windowIsANamedWindowWithoutItsLines()
{
    FormFixture f;
    QVERIFY(started(f));
    QAccessibleInterface *window = QAccessible::queryAccessibleInterface(f.form.get());
    QCOMPARE(window->role(), QAccessible::Window);
    // Named as the game's dialogs are; the desktop's title stays.
    QCOMPARE(window->text(QAccessible::Name), QStringLiteral("وارنوک"));
    QCOMPARE(f.form->windowTitle(), QStringLiteral("Varnok"));

    // Ten boxes, the button, three labels, the board and the announcement; no line.
    const std::vector<QAccessibleInterface *> children = childrenOf(window);
    QCOMPARE(children.size(), std::size_t(16));
    for (int i = 0; i < 10; ++i)
        QCOMPARE(children[std::size_t(i)]->object(), f.form->box(i));
    QCOMPARE(children[10]->object(), f.form->button());
    // Places 0 to 9 are the boxes and 10 the button, so the three labels fill 11 to 13 and the
    // board follows at 14.
    QCOMPARE(children[14], tableOf(*f.form));
    QCOMPARE(children[15]->role(), QAccessible::Notification);
    for (std::size_t i = 0; i < children.size(); ++i) {
        QAccessibleInterface *c = children[i];
        // Client is the role Qt gives a widget with no more specific description, so a stray
        // helper widget would show up here.
        QVERIFY(c->role() != QAccessible::Client);
        // The tree must agree in both directions, since a screen reader walks down by child and
        // back up by parent and index.
        QCOMPARE(window->indexOfChild(c), int(i));
        QCOMPARE(c->parent(), window);
        // An interface need not have a QObject behind it; the name can be checked only where there
        // is one.
        if (c->object())
            QVERIFY(!c->object()->objectName().startsWith(QLatin1String("Line")));
    }
}

// None of the nine guesses equals the code 1234567801, so no row ends the game early. The board
// holds eight rows; a ninth guess clears it first and then stands alone, hence nine guesses and
// one row.
void AccessibilityTest::boardIsATableOfWhatItShows_data()
{
    QTest::addColumn<QStringList>("guesses");
    QTest::addColumn<int>("rows");
    const QStringList nine = {"1200000000", "8888888888", "1234567809", "0123456789", "3333333333",
                              "4444444444", "5555555555", "6666666666", "7777777777"};
    QTest::newRow("no guess, no row") << QStringList() << 0;
    QTest::newRow("one guess") << nine.mid(0, 1) << 1;
    QTest::newRow("two guesses") << nine.mid(0, 2) << 2;
    QTest::newRow("eight fill the board") << nine.mid(0, 8) << 8;
    QTest::newRow("the ninth leaves one row") << nine << 1;
    // Box 9 of the code is 0, and the ninth character here is "x", which reads as 0. That cell is
    // right and the other nine are wrong.
    QTest::newRow("letters and signs read as 0") << QStringList{"a-.b*c+,x\u0628"} << 1;
}

void AccessibilityTest::boardIsATableOfWhatItShows()
{
    QFETCH(QStringList, guesses);
    QFETCH(int, rows);
    const QString code = QStringLiteral("1234567801");
    FormFixture f(code);
    QVERIFY(started(f));
    // The tenth character submits and the focus returns to the first box, so whole guesses can be
    // typed one after another without a click.
    for (const QString &g : guesses)
        f.type(g);

    QAccessibleInterface *board = tableOf(*f.form);
    QVERIFY(board);
    QCOMPARE(board->role(), QAccessible::Table);
    QCOMPARE(board->text(QAccessible::Name), QStringLiteral("صفحه حدس\u200cها"));
    QAccessibleTableInterface *table = board->tableInterface();
    QVERIFY(table);
    QCOMPARE(table->rowCount(), rows);
    QCOMPARE(table->columnCount(), 10);
    QCOMPARE(board->childCount(), rows * 10);

    const QImage image = f.form->board().image();
    // The rows shown are the last ones typed. After nine guesses with one row left, mid(8) keeps
    // just the ninth.
    const QStringList shown = guesses.mid(guesses.size() - rows);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < 10; ++c) {
            QAccessibleInterface *cell = table->cellAt(r, c);
            QVERIFY(cell);
            QCOMPARE(cell->role(), QAccessible::Cell);
            const QString typed = shown[r].mid(c, 1);
            QCOMPARE(cell->text(QAccessible::Name), expectedName(typed, code[c]));
            QAccessibleTableCellInterface *at = cell->tableCellInterface();
            QCOMPARE(at->rowIndex(), r);
            QCOMPARE(at->columnIndex(), c);
            QCOMPARE(at->table(), board);
            // Children run row by row, ten to a row: row 1, box 3 is child 13, and indexOfChild
            // must lead back to the same number.
            QCOMPARE(board->child(r * 10 + c), cell);
            QCOMPARE(board->indexOfChild(cell), r * 10 + c);
            // The name says what the pixels show.
            const CellPixels px = cellPixels(image, nullptr, boardCell(*f.form, r + 1, c));
            // The blank before the word is needed: the word for wrong ends in the word for right,
            // so without it each wrong cell would pass as right.
            const bool saysRight = cell->text(QAccessible::Name).endsWith(u' ' + right);
            // A right character is drawn in blue, a wrong one in red. More than ten pixels of the
            // proper colour and none of the other tie the spoken verdict to the visible one.
            QVERIFY2((saysRight ? px.blue : px.red) > 10,
                     qPrintable(QStringLiteral("row %1, box %2").arg(r + 1).arg(c + 1)));
            QCOMPARE(saysRight ? px.red : px.blue, 0);
        }
    }
    // One step past the last row or column yields null, not a cell of some neighbouring place.
    QVERIFY(!table->cellAt(rows, 0));
    QVERIFY(!table->cellAt(0, 10));
}

// Return in the first box submits ten empty fields. Each counts as 0, so only the box at index 8,
// where the code has its 0, is right, yet the cell still says empty instead of naming a digit.
void AccessibilityTest::emptyFieldsReadAsEmpty()
{
    FormFixture f(QStringLiteral("1234567801"));
    QVERIFY(started(f));
    QTest::keyClick(f.form->box(0), Qt::Key_Return);
    QAccessibleTableInterface *table = tableOf(*f.form)->tableInterface();
    QCOMPARE(table->rowCount(), 1);
    for (int c = 0; c < 10; ++c)
        QCOMPARE(table->cellAt(0, c)->text(QAccessible::Name),
                 c == 8 ? empty + u' ' + right : empty + u' ' + wrong);
}

// The winning guess adds no row: two misses leave two rows, both while the message is open and
// after it.
void AccessibilityTest::aWinLeavesTheRowsDrawnBeforeIt()
{
    FormFixture f(QStringLiteral("1234567801"));
    QVERIFY(started(f));
    // Starts at -1, which no row count can be, so a message that was not shown cannot be taken for
    // an empty board.
    int rowsDuringMessage = -1;
    f.dialogs.duringMessage = [&] {
        rowsDuringMessage = tableOf(*f.form)->tableInterface()->rowCount();
    };
    f.type("8888888888");
    f.type("1111111111");
    f.type("1234567801");
    QCOMPARE(f.dialogs.messages.size(), std::size_t(1));
    QCOMPARE(rowsDuringMessage, 2);
    QAccessibleTableInterface *table = tableOf(*f.form)->tableInterface();
    QCOMPARE(table->rowCount(), 2);
    // The last row is still the second guess, whose first 1 matches the code's first digit.
    QCOMPARE(table->cellAt(1, 0)->text(QAccessible::Name), "1 " + right);
}

// Compares the rectangles a screen reader highlights with the places where the characters were
// printed.
void AccessibilityTest::cellsLieOverTheirPrints()
{
    FormFixture f;
    QVERIFY(started(f));
    f.type("1200000000");
    f.type("8888888888");
    QAccessibleInterface *board = tableOf(*f.form);
    QAccessibleTableInterface *table = board->tableInterface();
    const std::vector<window::Board::Print> prints = f.form->board().prints();
    QCOMPARE(prints.size(), std::size_t(20));
    for (std::size_t i = 0; i < prints.size(); ++i) {
        // Two guesses make twenty prints in typing order, so print 13 belongs to row 1, column 3.
        QAccessibleInterface *cell = table->cellAt(int(i / 10), int(i % 10));
        // Print positions count 15 units to a pixel. The two extra pixels move the point off the
        // corner and into the character, so it cannot fall on a cell's edge.
        const QPoint at = f.form->mapToGlobal((prints[i].at / 15).toPoint() + QPoint(2, 2));
        QVERIFY2(cell->rect().contains(at), qPrintable(QString::number(i)));
        QVERIFY(board->rect().contains(cell->rect()));
        QVERIFY(f.form->frameGeometry().contains(cell->rect()));
        QCOMPARE(board->childAt(at.x(), at.y()), cell);
    }
    // The window finds the board under a point of it, and a box under the box.
    QAccessibleInterface *window = QAccessible::queryAccessibleInterface(f.form.get());
    const QPoint onBoard = table->cellAt(1, 4)->rect().center();
    // The window answers with its direct child, the board; only asking the board in turn leads to
    // the cell.
    QCOMPARE(window->childAt(onBoard.x(), onBoard.y()), board);
    const QPoint onBox = f.form->box(3)->mapToGlobal(QPoint(5, 5));
    QCOMPARE(window->childAt(onBox.x(), onBox.y())->object(), f.form->box(3));
}

// The board is a QObject but not a widget, so it can be read as a table without taking part in
// focus or mouse handling.
void AccessibilityTest::theBoardTakesNeitherFocusNorMouse()
{
    FormFixture f;
    QVERIFY(started(f));
    f.type("1200000000");
    QAccessibleInterface *board = tableOf(*f.form);
    QVERIFY(!board->state().focusable);
    QVERIFY(!board->state().focused);
    QVERIFY(!board->tableInterface()->cellAt(0, 0)->state().focusable);
    QCOMPARE(board->object(), &f.form->board());
    QVERIFY(!qobject_cast<QWidget *>(board->object()));
    QCOMPARE(f.focused(), f.form->box(0));

    // Over a printed cell the window is still what the mouse drags and double-clicks.
    Form1 &form = *f.form;
    // Cell rectangles are in screen coordinates, while the mouse events below need a point within
    // the form.
    const QPoint cell = form.mapFromGlobal(board->tableInterface()->cellAt(0, 3)->rect().center());
    QCOMPARE(form.childAt(cell), nullptr);
    const QPoint start = form.pos();
    sendMouse(&form, QEvent::MouseButtonPress, cell, Qt::LeftButton, Qt::LeftButton);
    // A move reports no button of its own, only the left one as held. The window must follow by
    // the same 20 and -10 pixels.
    sendMouse(&form, QEvent::MouseMove, cell + QPoint(20, -10), Qt::NoButton, Qt::LeftButton);
    QCOMPARE(form.pos(), start + QPoint(20, -10));
    // Stays last, because the double-click ends the game and hides the window.
    QTest::mouseDClick(&form, Qt::LeftButton, Qt::NoModifier, cell);
    QVERIFY(!form.isVisible());
    QVERIFY(form.game().ended());
}

// Plays ten turns and checks the sentence after each stretch. The lists of events grow through the
// test, so their expected sizes are totals, not counts per turn.
void AccessibilityTest::eachTurnIsAnnouncedOnce()
{
    FormFixture f(QStringLiteral("1234567801"));
    QVERIFY(started(f));
    f.type("1200000000");
    // Said once the turn is over, when the focus is already back in Text1.
    QCOMPARE(said(*f.form), QString());
    QVERIFY(announcements().empty());
    QCOMPARE(f.focused(), f.form->box(0));
    // The sentence is put off until the event loop runs. Without this call the notification would
    // still be empty, as the checks before it show.
    QCoreApplication::processEvents();
    // 1200000000 against 1234567801 agrees in boxes 1 and 2 and in box 9, where both have 0. That
    // makes 3 right and 7 wrong, with boxes counted from 1.
    const QString first = QStringLiteral("حدس 1. 3 درست، 7 نادرست. خانه\u200cهای درست 1، 2، 9.");
    QCOMPARE(said(*f.form), first);
    if (eventsArrive()) {
        QCOMPARE(announcements(), std::vector<QString>{first});
        QCOMPARE(resets(), 1);
    }

    f.type("8888888888");
    QCoreApplication::processEvents();
    const QString second = QStringLiteral("حدس 2. 1 درست، 9 نادرست. خانه\u200cهای درست 8.");
    QCOMPARE(said(*f.form), second);
    if (eventsArrive()) {
        QCOMPARE(announcements(), (std::vector<QString>{first, second}));
        QCOMPARE(resets(), 2);
    }

    // The 0 in box 9 is right, the 9 in box 10 meets a 1 and is wrong.
    f.type("0000000009");
    QCoreApplication::processEvents();
    QCOMPARE(said(*f.form), QStringLiteral("حدس 3. 1 درست، 9 نادرست. خانه\u200cهای درست 9."));
    // Nothing right: no list of boxes.
    f.type("9999999999");
    QCoreApplication::processEvents();
    QCOMPARE(said(*f.form), QStringLiteral("حدس 4. 0 درست، 10 نادرست."));
    if (eventsArrive())
        QCOMPARE(announcements().size(), std::size_t(4));

    // The ninth guess starts the board afresh, and says so; the tenth does not.
    for (const char *guess : {"0000000000", "1111111111", "2222222222", "3333333333"}) {
        // These are turns 5 to 8 and fill the board. The last of them, all 3s, is right only in
        // box 3.
        f.type(guess);
        QCoreApplication::processEvents();
    }
    QCOMPARE(said(*f.form), QStringLiteral("حدس 8. 1 درست، 9 نادرست. خانه\u200cهای درست 3."));
    f.type("4444444444");
    QCoreApplication::processEvents();
    QCOMPARE(said(*f.form), QStringLiteral("حدس 9. 1 درست، 9 نادرست. خانه\u200cهای درست 4. "
                                           "صفحه پر بود و از نو آغاز شد."));
    // The clearing and the sentence go together: the board now has the ninth guess alone.
    QCOMPARE(tableOf(*f.form)->tableInterface()->rowCount(), 1);
    f.type("5555555555");
    QCoreApplication::processEvents();
    QCOMPARE(said(*f.form), QStringLiteral("حدس 10. 1 درست، 9 نادرست. خانه\u200cهای درست 5."));
    if (eventsArrive())
        QCOMPARE(announcements().size(), std::size_t(10));
    // No colon in anything the window says of its own.
    for (const QString &text : announcements())
        QVERIFY2(!text.contains(u':'), qPrintable(text));

    QAccessibleInterface *window = QAccessible::queryAccessibleInterface(f.form.get());
    QAccessibleInterface *notification = window->child(window->childCount() - 1);
    // It has to count as visible for a reader to speak it, yet must not become a stop for the Tab
    // key.
    QVERIFY(!notification->state().invisible);
    QVERIFY(!notification->state().focusable);
    QCOMPARE(notification->parent(), window);
}

// From a limit of 13, six ticks leave 12, 11, 10, 9, 8 and 7 seconds. The sentence appears at the
// third tick and then merely stays as the notification's name, so just one announcement is
// expected.
void AccessibilityTest::theCountdownSpeaksOnlyAtTenSeconds()
{
    FormFixture f;
    QVERIFY(started(f, QStringLiteral("Ali"), QStringLiteral("13")));
    // The real timer is stopped so that no tick of its own slips in between the six given by hand.
    f.form->timer()->stop();
    QStringList captions;
    QStringList saying;
    for (int step = 0; step < 6; ++step) {
        // A tick as the timer gives it, to the game and to whoever else listens.
        QVERIFY(QMetaObject::invokeMethod(f.form->timer(), "timeout", Qt::DirectConnection));
        // The direct call has run the timer's slots by now, so caption and sentence can be read at
        // once, with no processEvents as after a turn.
        captions << f.form->label(game::Label::Label3)->text();
        saying << said(*f.form);
    }
    QCOMPARE(captions.first(), game::texts::timeLeft() + QStringLiteral(" 12"));
    QCOMPARE(captions.last(), game::texts::timeLeft() + QStringLiteral(" 7"));
    const QString ten = QStringLiteral("10 ثانیه مانده است.");
    QCOMPARE(saying, (QStringList{"", "", ten, ten, ten, ten}));
    if (eventsArrive())
        QCOMPARE(announcements(), std::vector<QString>{ten});
}

// Both sources of speech are tried with accessibility off: a finished turn, and one tick from 11
// to 10 seconds, where the countdown would otherwise speak.
void AccessibilityTest::withNoListenerNothingIsAnnounced()
{
    if (eventsArrive())
        QSKIP("an assistive technology listens on this platform's bus");
    // Takes back what init switched on, before the window is made.
    QAccessible::setActive(false);
    FormFixture f;
    QVERIFY(started(f, QStringLiteral("Ali"), QStringLiteral("11")));
    f.type("1200000000");
    QCoreApplication::processEvents();
    QVERIFY(QMetaObject::invokeMethod(f.form->timer(), "timeout", Qt::DirectConnection));
    QCOMPARE(said(*f.form), QString());
    // The table still reads the board when asked.
    QCOMPARE(tableOf(*f.form)->tableInterface()->rowCount(), 1);
}

// The flag alone picks the verdict, and the word for empty stands in only when there is no
// character.
void AccessibilityTest::cellsSayTheirCharacterAndVerdict()
{
    QCOMPARE(window::cellName({"7", true}), "7 " + right);
    QCOMPARE(window::cellName({"x", false}), "x " + wrong);
    QCOMPARE(window::cellName({"", true}), empty + " " + right);
    QCOMPARE(window::cellName({"", false}), empty + " " + wrong);
}

// How a boundary cuts the text, as a text interface is asked: at, before or after an offset.
enum class Ask { at, before, after, attributes };

// Offsets count UTF-16 units; -1 means the end of the text and -2 the caret. A piece that does not
// exist is answered with an empty text and -1 for both ends.
void AccessibilityTest::aLineEditAnswersEveryTextQuestion_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<Ask>("ask");
    QTest::addColumn<QAccessible::TextBoundaryType>("boundary");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");

    using B = QAccessible::TextBoundaryType;
    const B ch = QAccessible::CharBoundary;
    const B word = QAccessible::WordBoundary;
    const B sentence = QAccessible::SentenceBoundary;
    const B line = QAccessible::LineBoundary;
    const B paragraph = QAccessible::ParagraphBoundary;
    const B none = QAccessible::NoBoundary;
    // A box holding one digit: the question that hung Qt 6.4 first.
    QTest::newRow("5: the word at the end") << "5" << Ask::at << word << 1 << "5" << 0 << 1;
    QTest::newRow("5: the sentence at the end") << "5" << Ask::at << sentence << 1 << "5" << 0 << 1;
    QTest::newRow("5: the line at the end") << "5" << Ask::at << line << 1 << "5" << 0 << 1;
    QTest::newRow("5: the paragraph at the end")
        << "5" << Ask::at << paragraph << 1 << "5" << 0 << 1;
    QTest::newRow("5: the word at -1, the end") << "5" << Ask::at << word << -1 << "5" << 0 << 1;
    QTest::newRow("5: the word at -2, the caret") << "5" << Ask::at << word << -2 << "5" << 0 << 1;
    QTest::newRow("5: the word at 0") << "5" << Ask::at << word << 0 << "5" << 0 << 1;
    QTest::newRow("5: past the end") << "5" << Ask::at << word << 2 << "" << -1 << -1;
    QTest::newRow("5: before the start") << "5" << Ask::at << word << -3 << "" << -1 << -1;
    QTest::newRow("5: the character at 0") << "5" << Ask::at << ch << 0 << "5" << 0 << 1;
    // The end belongs to the last word, sentence or line, as the rows above show, but no character
    // starts there, so a character question finds nothing.
    QTest::newRow("5: no character at the end") << "5" << Ask::at << ch << 1 << "" << -1 << -1;
    QTest::newRow("5: the character before the end")
        << "5" << Ask::before << ch << 1 << "5" << 0 << 1;
    QTest::newRow("5: no character before 0") << "5" << Ask::before << ch << 0 << "" << -1 << -1;
    QTest::newRow("5: no character after 0") << "5" << Ask::after << ch << 0 << "" << -1 << -1;
    QTest::newRow("5: no word before the end") << "5" << Ask::before << word << 1 << "" << -1 << -1;
    QTest::newRow("5: no word after the end") << "5" << Ask::after << word << 1 << "" << -1 << -1;
    QTest::newRow("5: no line after 0") << "5" << Ask::after << line << 0 << "" << -1 << -1;
    QTest::newRow("5: the whole text") << "5" << Ask::at << none << 1 << "5" << 0 << 1;
    // Attributes cover the whole text as one run, from 0 to its length, and the end still counts
    // as inside. The boundary in these rows is a filler, since attributes takes none.
    QTest::newRow("5: attributes at 0") << "5" << Ask::attributes << ch << 0 << "" << 0 << 1;
    QTest::newRow("5: attributes at the end") << "5" << Ask::attributes << ch << 1 << "" << 0 << 1;
    QTest::newRow("5: attributes past the end")
        << "5" << Ask::attributes << ch << 2 << "" << -1 << -1;
    // An empty box.
    QTest::newRow("empty: the word") << "" << Ask::at << word << 0 << "" << -1 << -1;
    QTest::newRow("empty: the line at -1") << "" << Ask::at << line << -1 << "" << -1 << -1;
    QTest::newRow("empty: the character before") << "" << Ask::before << ch << 0 << "" << -1 << -1;
    QTest::newRow("empty: the sentence after")
        << "" << Ask::after << sentence << 0 << "" << -1 << -1;
    QTest::newRow("empty: past the end") << "" << Ask::at << line << 1 << "" << -1 << -1;
    QTest::newRow("empty: attributes") << "" << Ask::attributes << ch << 0 << "" << 0 << 0;
    // A box holding a character beyond the Basic Multilingual Plane: one character, two units.
    const QString smile = QStringLiteral("\U0001F600");
    QTest::newRow("emoji: the character at 0") << smile << Ask::at << ch << 0 << smile << 0 << 2;
    // Offset 1 falls between the two halves of the surrogate pair; the answer must widen to the
    // whole character, 0 to 2, and not cut it.
    QTest::newRow("emoji: the character at 1") << smile << Ask::at << ch << 1 << smile << 0 << 2;
    QTest::newRow("emoji: the character before the end")
        << smile << Ask::before << ch << 2 << smile << 0 << 2;
    QTest::newRow("emoji: the word at the end") << smile << Ask::at << word << 2 << smile << 0 << 2;
    // A prompt's answer of several words and two sentences.
    const QString name = QStringLiteral("Ali Reza. Go on");
    QTest::newRow("name: the first word") << name << Ask::at << word << 0 << "Ali" << 0 << 3;
    QTest::newRow("name: the blank after it") << name << Ask::at << word << 3 << " " << 3 << 4;
    // What lies between two words is a piece of its own: offset 9 is the blank after the period at
    // 8, and both come back together.
    QTest::newRow("name: a period and a blank") << name << Ask::at << word << 9 << ". " << 8 << 10;
    QTest::newRow("name: the last word at the end")
        << name << Ask::at << word << 15 << "on" << 13 << 15;
    QTest::newRow("name: the word before the end")
        << name << Ask::before << word << 15 << " " << 12 << 13;
    // Offset 6 is inside "Reza", which starts at 4. The piece before is counted from that start,
    // so it is the blank at 3 and not the letters before the offset.
    QTest::newRow("name: the word before one inside a word")
        << name << Ask::before << word << 6 << " " << 3 << 4;
    QTest::newRow("name: the word after one") << name << Ask::after << word << 4 << ". " << 8 << 10;
    QTest::newRow("name: no word before the first")
        << name << Ask::before << word << 2 << "" << -1 << -1;
    // The blank after the period belongs to the sentence it closes, so the next one starts at 10,
    // right on its first letter.
    QTest::newRow("name: the first sentence, with its blank")
        << name << Ask::at << sentence << 9 << "Ali Reza. " << 0 << 10;
    QTest::newRow("name: the last sentence at the end")
        << name << Ask::at << sentence << 15 << "Go on" << 10 << 15;
    QTest::newRow("name: the sentence before the end")
        << name << Ask::before << sentence << -1 << "Ali Reza. " << 0 << 10;
    QTest::newRow("name: the sentence after the first")
        << name << Ask::after << sentence << 0 << "Go on" << 10 << 15;
    QTest::newRow("name: the one line") << name << Ask::at << line << 7 << name << 0 << 15;
    QTest::newRow("name: the line at the end") << name << Ask::at << line << 15 << name << 0 << 15;
    QTest::newRow("name: no line before") << name << Ask::before << line << 15 << "" << -1 << -1;
    QTest::newRow("name: no paragraph after")
        << name << Ask::after << paragraph << 0 << "" << -1 << -1;
    QTest::newRow("name: the last character") << name << Ask::before << ch << 15 << "n" << 14 << 15;
    QTest::newRow("name: the character after one")
        << name << Ask::after << ch << 13 << "n" << 14 << 15;
    QTest::newRow("name: past the end") << name << Ask::after << word << 16 << "" << -1 << -1;
    QTest::newRow("name: attributes inside") << name << Ask::attributes << ch << 7 << "" << 0 << 15;
    // A Persian name: the zero-width non-joiner and the question mark belong where they do.
    const QString persian = QStringLiteral("حدس\u200cها؟ خوب");
    // Three letters, the joiner at 3 and two more letters make one word, 0 to 6. A break at the
    // joiner would have ended it at 3.
    QTest::newRow("persian: a word with a joiner")
        << persian << Ask::at << word << 2 << QStringLiteral("حدس\u200cها") << 0 << 6;
    QTest::newRow("persian: the first sentence")
        << persian << Ask::at << sentence << 0 << QStringLiteral("حدس\u200cها؟ ") << 0 << 8;
    QTest::newRow("persian: the last word at the end")
        << persian << Ask::at << word << -1 << QStringLiteral("خوب") << 8 << 11;
}

void AccessibilityTest::aLineEditAnswersEveryTextQuestion()
{
    QFETCH(QString, text);
    QFETCH(Ask, ask);
    QFETCH(QAccessible::TextBoundaryType, boundary);
    QFETCH(int, offset);
    QFETCH(QString, answer);
    QFETCH(int, start);
    QFETCH(int, end);

    QLineEdit edit;
    edit.setText(text);
    QAccessibleTextInterface *t = QAccessible::queryAccessibleInterface(&edit)->textInterface();
    QVERIFY(t);
    // setText leaves the caret at the end, and the rows asking at -2 count on it.
    QCOMPARE(t->cursorPosition(), int(text.size()));
    // -9 is neither a valid position nor the -1 for no answer, so a call that leaves its outputs
    // untouched fails the comparison.
    int s = -9;
    int e = -9;
    QString got;
    switch (ask) {
    case Ask::at:
        got = t->textAtOffset(offset, boundary, &s, &e);
        break;
    case Ask::before:
        got = t->textBeforeOffset(offset, boundary, &s, &e);
        break;
    case Ask::after:
        got = t->textAfterOffset(offset, boundary, &s, &e);
        break;
    case Ask::attributes:
        got = t->attributes(offset, &s, &e);
        break;
    }
    QCOMPARE(got, answer);
    QCOMPARE(s, start);
    QCOMPARE(e, end);
}

// The label does two jobs: it names the edit, and the value "password" also switches the test to
// hidden characters.
void AccessibilityTest::aLineEditIsOtherwiseAsQtDescribesIt_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("selectAll");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<QString>("label");
    QTest::newRow("an empty box") << "" << false << false << "";
    QTest::newRow("a box with a digit") << "5" << false << false << "";
    QTest::newRow("a selected answer") << "Ali Reza" << true << false << "";
    QTest::newRow("read only") << "60" << false << true << "";
    QTest::newRow("a password, which the game never asks for")
        << "secret" << true << false << "password";
    QTest::newRow("named by its label, as a prompt's is") << "60" << true << false << "a prompt";
}

// Puts two edits into the same state, one described by the game and one by Qt alone, and expects
// the same answers apart from the character rectangles.
void AccessibilityTest::aLineEditIsOtherwiseAsQtDescribesIt()
{
    QFETCH(QString, text);
    QFETCH(bool, selectAll);
    QFETCH(bool, readOnly);
    QFETCH(QString, label);

    QWidget parent;
    // Declared after its parent, so it is destroyed first and takes itself out of the parent,
    // which would otherwise try to delete an object on the stack.
    QLabel caption(label, &parent);
    auto *ours = new QLineEdit(&parent);
    caption.setBuddy(label.isEmpty() ? nullptr : ours);
    plainCaption_->setText(label);
    // plain_ is used again for the next row, so a row without a label has to clear the buddy, or
    // the edit would keep the name from before.
    plainCaption_->setBuddy(label.isEmpty() ? nullptr : plain_);
    for (QLineEdit *edit : {ours, plain_}) {
        edit->setText(text);
        edit->setReadOnly(readOnly);
        edit->setEchoMode(label == QLatin1String("password") ? QLineEdit::Password
                                                             : QLineEdit::Normal);
        if (selectAll)
            edit->selectAll();
    }
    QAccessibleInterface *mine = QAccessible::queryAccessibleInterface(ours);
    QAccessibleInterface *qts = QAccessible::queryAccessibleInterface(plain_);
    // Two separate interfaces are needed, or each comparison below would be of one object with
    // itself.
    QVERIFY(mine != qts);
    QCOMPARE(mine->role(), qts->role());
    for (QAccessible::Text kind :
         {QAccessible::Name, QAccessible::Value, QAccessible::Description}) {
        QCOMPARE(mine->text(kind), qts->text(kind));
    }
    // Both sides could agree on an empty name, so the label is checked by itself as well.
    if (!label.isEmpty())
        QCOMPARE(mine->text(QAccessible::Name), label);
    const QAccessible::State a = mine->state();
    const QAccessible::State b = qts->state();
    QCOMPARE(a.editable, b.editable);
    QCOMPARE(a.readOnly, b.readOnly);
    QCOMPARE(a.focusable, b.focusable);
    QCOMPARE(a.selectableText, b.selectableText);
    QCOMPARE(a.passwordEdit, b.passwordEdit);
    QCOMPARE(a.multiLine, b.multiLine);

    QAccessibleTextInterface *t = mine->textInterface();
    QAccessibleTextInterface *q = qts->textInterface();
    QCOMPARE(t->characterCount(), q->characterCount());
    QCOMPARE(t->text(0, t->characterCount()), q->text(0, q->characterCount()));
    QCOMPARE(t->cursorPosition(), q->cursorPosition());
    QCOMPARE(t->selectionCount(), q->selectionCount());
    // Each character's box is where it is drawn, inside the edit's frame (Qt's own leaves the
    // frame and the margins out), one after the other, and none past the end; a password's
    // characters have none, as with Qt.
    parent.show();
    // Character rectangles are in screen coordinates, so the edit's own rectangle is moved there
    // before the two are compared.
    const QRect inside = QRect(ours->mapToGlobal(QPoint()), ours->size());
    const bool hidden = ours->echoMode() != QLineEdit::Normal;
    if (hidden && !text.isEmpty())
        QCOMPARE(t->characterRect(0), q->characterRect(0));
    for (int i = 0, left = inside.left(); i < t->characterCount() && !hidden; ++i) {
        const QRect r = t->characterRect(i);
        QVERIFY2(inside.contains(r), qPrintable(QString::number(i)));
        // QRect::right is the last pixel inside, so characters that touch pass this check while
        // overlapping by more than that one pixel does not.
        QVERIFY(r.left() >= left);
        QVERIFY(r.left() > inside.left());
        left = r.right();
    }
    QCOMPARE(t->characterRect(t->characterCount()), QRect());
    int s1 = -9, e1 = -9, s2 = -9, e2 = -9;
    t->selection(0, &s1, &e1);
    q->selection(0, &s2, &e2);
    QCOMPARE(std::pair(s1, e1), std::pair(s2, e2));
    // Checked for presence on both sides first, so that the names are read from both or from
    // neither.
    QCOMPARE(mine->actionInterface() != nullptr, qts->actionInterface() != nullptr);
    if (mine->actionInterface())
        QCOMPARE(mine->actionInterface()->actionNames(), qts->actionInterface()->actionNames());

    // The caret, the selection and the text change as Qt's would change them.
    for (QAccessibleInterface *i : {mine, qts}) {
        // The same steps in the same order go to both interfaces, and the results are then read
        // from the edits themselves, not from what the interfaces report.
        i->textInterface()->setCursorPosition(0);
        i->textInterface()->setSelection(0, 0, int(text.size()));
        if (!readOnly)
            i->editableTextInterface()->insertText(0, QStringLiteral("x"));
    }
    QCOMPARE(ours->text(), plain_->text());
    QCOMPARE(ours->selectedText(), plain_->selectedText());
    QCOMPARE(ours->cursorPosition(), plain_->cursorPosition());
    QCOMPARE(mine->editableTextInterface() != nullptr, qts->editableTextInterface() != nullptr);
}

// What the bus is answered, as a GTK 3 entry answers (tests/a11y/words_on_bus.py holds every
// answer to a real one's): a few of its answers, and the two places where the game differs.
void AccessibilityTest::busPiecesAreAGtkEntrys_data()
{
    // The step picks the piece: -1 before the one at the offset, 0 that one, 1 after it. Where no
    // piece is left, the answer is an empty range at the edge, 0 to 0 or length to length; -1 to
    // -1 is kept for an offset outside the text.
    QTest::addColumn<QString>("text");
    QTest::addColumn<window::AtSpiBoundary>("boundary");
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");

    using B = window::AtSpiBoundary;
    const QString ali = QStringLiteral("Ali Reza");
    const QString go = QStringLiteral("Ali Reza. Go");
    const QString joined = QStringLiteral("مهدی\u200cنیا");
    // Pieces cut at word starts take the blank that follows: "Ali " runs from 0 to 4, where "Reza"
    // begins.
    QTest::newRow("the word start at Home") << ali << B::wordStart << 0 << 0 << "Ali " << 0 << 4;
    QTest::newRow("the word start inside the space")
        << ali << B::wordStart << 0 << 3 << "Ali " << 0 << 4;
    QTest::newRow("the word start at the end") << ali << B::wordStart << 0 << 8 << "Reza" << 4 << 8;
    QTest::newRow("the word start before") << ali << B::wordStart << -1 << 5 << "Ali " << 0 << 4;
    QTest::newRow("the word start after") << ali << B::wordStart << 1 << 0 << "Reza" << 4 << 8;
    QTest::newRow("no word start after the last") << ali << B::wordStart << 1 << 4 << "" << 8 << 8;
    // Cut at word ends, the blank goes to the next word: after "Ali", 0 to 3, comes " Reza", 3 to
    // 8. At offset 8 no further end follows, so the piece is empty, while the word start at 8
    // still gives "Reza".
    QTest::newRow("the word end at Home") << ali << B::wordEnd << 0 << 0 << "Ali" << 0 << 3;
    QTest::newRow("the word end at the space") << ali << B::wordEnd << 0 << 3 << " Reza" << 3 << 8;
    QTest::newRow("the word end at the end") << ali << B::wordEnd << 0 << 8 << "" << 8 << 8;
    QTest::newRow("the word end before") << ali << B::wordEnd << -1 << 5 << "Ali" << 0 << 3;
    QTest::newRow("the word end after") << ali << B::wordEnd << 1 << 0 << " Reza" << 3 << 8;
    QTest::newRow("the sentence start")
        << go << B::sentenceStart << 0 << 0 << "Ali Reza. " << 0 << 10;
    QTest::newRow("the sentence start before")
        << go << B::sentenceStart << -1 << 10 << "Ali Reza. " << 0 << 10;
    // Sentence ends cut right after the period, at 9, so the blank opens the next piece, " Go".
    QTest::newRow("the sentence end") << go << B::sentenceEnd << 0 << 0 << "Ali Reza." << 0 << 9;
    QTest::newRow("the sentence end after") << go << B::sentenceEnd << 1 << 0 << " Go" << 9 << 12;
    QTest::newRow("the character at the end") << ali << B::character << 0 << 8 << "" << 8 << 8;
    QTest::newRow("the character before Home") << ali << B::character << -1 << 0 << "" << 0 << 0;
    QTest::newRow("the character after the last") << ali << B::character << 1 << 7 << "" << 8 << 8;
    QTest::newRow("the line") << ali << B::lineStart << 0 << 3 << ali << 0 << 8;
    QTest::newRow("the line before") << ali << B::lineEnd << -1 << 3 << "" << 0 << 0;
    QTest::newRow("the line after") << ali << B::lineStart << 1 << 3 << "" << 8 << 8;
    // The joiner at 4 has no place of its own; asked for the letter at 3, the answer covers both,
    // 3 to 5.
    QTest::newRow("a joiner goes with its letter")
        << joined << B::character << 0 << 3 << "ی\u200c" << 3 << 5;
    QTest::newRow("a joined word is one") << joined << B::wordStart << 0 << 5 << joined << 0 << 8;
    // No blank follows the question mark, and the sentence still ends right after it, at 4.
    QTest::newRow("a Persian question mark ends a sentence")
        << QStringLiteral("علی؟رضا") << B::sentenceStart << 0 << 0 << "علی؟" << 0 << 4;
    QTest::newRow("an empty field") << "" << B::wordStart << 0 << 0 << "" << 0 << 0;
    QTest::newRow("-1 is the end") << "Ali" << B::wordStart << 0 << -1 << "Ali" << 0 << 3;
    QTest::newRow("past the end") << "Ali" << B::wordStart << 0 << 4 << "" << -1 << -1;
    QTest::newRow("before the start") << "Ali" << B::character << 0 << -3 << "" << -1 << -1;
    // Where GTK is wrong: "a.b 12.5 x" is one sentence, and "5" ends one at 1, as "60" at 2.
    QTest::newRow("a dot inside a sentence")
        << "a.b 12.5 x" << B::sentenceStart << 0 << 5 << "a.b 12.5 x" << 0 << 10;
    QTest::newRow("one character's sentence end")
        << "5" << B::sentenceEnd << 0 << 1 << "" << 1 << 1;
}

void AccessibilityTest::busPiecesAreAGtkEntrys()
{
    QFETCH(QString, text);
    QFETCH(window::AtSpiBoundary, boundary);
    QFETCH(int, step);
    QFETCH(int, offset);
    QFETCH(QString, answer);
    QFETCH(int, start);
    QFETCH(int, end);
    // The function works on plain text, so no widget or bus is involved. Its arguments put the
    // offset ahead of the step, the reverse of the columns above.
    const window::TextPiece piece = window::atSpiPiece(text, offset, boundary, step);
    QCOMPARE(piece.text, answer);
    QCOMPARE(piece.start, start);
    QCOMPARE(piece.end, end);
}

// Widgets need a full QApplication, unlike the tests of plain values.
QTEST_MAIN(AccessibilityTest)
#include "tst_accessibility.moc"
