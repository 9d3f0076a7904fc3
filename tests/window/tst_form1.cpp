/*
 * Plays the game through its real window, with scripted prompts, keys and mouse events, and checks
 * what the player would see and what is left on disk. Each test builds its own FormFixture and
 * starts the game before it touches the controls, so no state passes from one test to the next. A
 * turn is played by filling the tenth box, by Enter or by the button; it writes the record, prints
 * a row on the board, raises the count and empties the boxes. Printed rows are checked by counting
 * blue and red pixels in each cell.
 */
#include "support/boardprobe.h"
#include "support/formfixture.h"
#include "support/hangguard.h"

#include "game/texts.h"
#include "window/righttoleft.h"

#include <QAccessible>
#include <QClipboard>
#include <QFontInfo>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

using window::Form1;

namespace {

// Counts without a reference picture, so it suits only cells whose bare background has no blue or
// red of its own.
int countColour(const QImage &image, const QRect &logical, bool wantBlue)
{
    const CellPixels n = cellPixels(image, nullptr, logical);
    return wantBlue ? n.blue : n.red;
}

// Every drawn cell in the colour of the game's verdict, and nothing drawn below the rows the
// game holds.
void boardShowsTheModel(Form1 &form, const QImage &bare, const char *when)
{
    const QImage board = form.board().image();
    const std::vector<game::BoardRow> &rows = form.game().board().rows;
    // Board rows count from 1 and the model's from 0: row 1 on the board is rows[0]. The loop runs
    // over all the rows the board has room for, so leftovers of cleared rows are found too.
    for (int row = 1; row <= game::boardRows; ++row) {
        for (int i = 0; i < game::boxCount; ++i) {
            const CellPixels n = cellPixels(board, bare, boardCell(form, row, i));
            const QByteArray where = QByteArray(when) + ": row " + QByteArray::number(row) +
                                     ", box " + QByteArray::number(i + 1);
            // The size is tested first, which keeps the index in range for rows the game does not
            // hold. An empty text is a box left blank in the guess; its cell must equal the bare
            // board.
            if (row > int(rows.size()) ||
                rows[std::size_t(row - 1)][std::size_t(i)].text.isEmpty()) {
                QVERIFY2(n.changed == 0, where.constData());
                continue;
            }
            const bool right = rows[std::size_t(row - 1)][std::size_t(i)].right;
            // A printed character must leave more than 10 pixels of its own colour and none of the
            // other, so a cell printed twice in different colours fails as well.
            QVERIFY2((right ? n.blue : n.red) > 10, where.constData());
            QVERIFY2((right ? n.red : n.blue) == 0, where.constData());
        }
    }
}

} // namespace

class Form1Test : public QObject
{
    Q_OBJECT

private slots:
    void controlsStandAtTheirPlaces_data();
    void controlsStandAtTheirPlaces();
    void windowIsFramelessFixedAndNamed();
    void controlsLookAndWalkAsDesigned();
    void promptsComeBeforeTheWindowAndFillTheLabels();
    void focusWalksAndTheTenthCharacterSubmits();
    void enterSubmitsFromABoxAndFromTheButton();
    void aBoxOutOfOrderMovesOnFromItself();
    void aBoxTakesOneCharacter_data();
    void aBoxTakesOneCharacter();
    void drag_data();
    void drag();
    void pressOnALabelGrabsNothing();
    void doubleClickClosesAndDeletesTheScratchFiles();
    void boardShowsBlueAndRedWhereTheGameSays();
    void boardSurvivesRepaintsAndStaysCrispAtDoubleScale();
    void ninthGuessClearsTheBoard();
    void theBoardShowsWhatTheGameHolds();
    void winFromTheTenthCharacterClosesSafely();
    void timerCountsDownOnItsOwn();
    void accessibleNamesSpeakPersian();
};

void Form1Test::controlsStandAtTheirPlaces_data()
{
    // Where each control stands, in twips, as the game's design gives it: 15 to a pixel.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("twips");
    // In pixels Text1 stands at 1560 / 15 = 104 across and 2520 / 15 = 168 down, 25 wide and 23
    // high. Each next box is 600 / 15 = 40 further right, which puts Text10 at 464.
    for (int i = 0; i < 10; ++i)
        QTest::addRow("Text%d", i + 1)
            << QStringLiteral("Text%1").arg(i + 1) << QRect(1560 + 600 * i, 2520, 375, 345);
    QTest::newRow("Command1") << "Command1" << QRect(7560, 2520, 1335, 345);
    // The line from (5400, 480) to (5400, 1680), one pixel wide, both ends drawn.
    QTest::newRow("Line3") << "Line3" << QRect(5400, 480, 15, 1215);
}

void Form1Test::controlsStandAtTheirPlaces()
{
    // What the control puts on screen: the pixels of the shown window that change when it is
    // hidden, at this scale's device pixels.
    QFETCH(QString, name);
    QFETCH(QRect, twips);
    FormFixture f;
    QVERIFY(f.start());
    // The two pictures may differ only by the hidden control; a tick between them would change the
    // remaining time as well.
    f.form->timer()->stop();
    // No focus: hiding a box would move it, and a focused box draws itself otherwise.
    if (QWidget *focused = QApplication::focusWidget())
        focused->clearFocus();
    auto *w = f.form->findChild<QWidget *>(name);
    QVERIFY(w);
    QVERIFY(w->isVisible());
    const QImage shown = f.form->grab().toImage();
    w->hide();
    const QImage without = f.form->grab().toImage();
    QCOMPARE(shown.size(), without.size());
    // Starts as a null rectangle, which a union ignores, and grows to the bounding box of the
    // changed pixels. A control that paints nothing leaves it null and fails the comparison.
    QRect painted;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            if (shown.pixel(x, y) != without.pixel(x, y))
                painted |= QRect(x, y, 1, 1);
        }
    }
    // The grabbed picture is measured in device pixels, so the expected place is scaled up: at a
    // ratio of 2, Text1 is expected at (208, 336), 50 by 46.
    const qreal ratio = shown.devicePixelRatio();
    const QRect expected(QPoint(twips.left() / 15, twips.top() / 15) * ratio,
                         QSize(twips.width() / 15, twips.height() / 15) * ratio);
    QCOMPARE(painted, expected);
}

void Form1Test::windowIsFramelessFixedAndNamed()
{
    FormFixture f;
    QVERIFY(f.start());
    Form1 &form = *f.form;
    QCOMPARE(form.objectName(), QStringLiteral("Form1"));
    QCOMPARE(form.windowTitle(), QStringLiteral("Varnok"));
    QCOMPARE(form.size(), QSize(665, 487));
    // Equal minimum and maximum sizes are what keep the window from being resized.
    QCOMPARE(form.minimumSize(), form.maximumSize());
    QVERIFY(form.windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(form.cursor().shape(), Qt::ArrowCursor);
    QVERIFY(!form.windowIcon().isNull());
    // Centred on the screen.
    const QRect screen = form.screen()->availableGeometry();
    // One pixel of tolerance, because the centre of a rectangle with an even side is rounded to a
    // whole pixel.
    QVERIFY(qAbs(form.geometry().center().x() - screen.center().x()) <= 1);
    QVERIFY(qAbs(form.geometry().center().y() - screen.center().y()) <= 1);
    // The labels grow leftwards from a fixed right edge, above the panel.
    const int rights[3] = {339, 340, 340};
    const int tops[3] = {32, 64, 96};
    for (int i = 0; i < 3; ++i) {
        QLabel *l = form.label(game::Label(i));
        QCOMPARE(l->objectName(), QStringLiteral("Label%1").arg(i + 1));
        // QRect::right() is the last column inside the rectangle, left + width - 1, so 1 is added
        // to get the edge: the first label's last column is 338 and its edge 339.
        QCOMPARE(l->geometry().right() + 1, rights[i]);
        QCOMPARE(l->y(), tops[i]);
    }
    const int before = form.label(game::Label::Label1)->width();
    form.setCaption(game::Label::Label1,
                    game::texts::playerName() + QStringLiteral("نامي بسيار بلند براي آزمودن"), {});
    // Laid out once the event loop runs, before the next paint.
    QCoreApplication::sendPostedEvents(&form, QEvent::MetaCall);
    QVERIFY(form.label(game::Label::Label1)->width() > before);
    QCOMPARE(form.label(game::Label::Label1)->geometry().right() + 1, 339);
    QVERIFY(!form.findChild<QWidget *>("Line1")->isVisible());
    QVERIFY(!form.findChild<QWidget *>("Line2")->isVisible());
    QVERIFY(form.findChild<QWidget *>("Line3")->isVisible());
    // Line1 and Line2 are never seen, but the form still answers for their positions.
    QCOMPARE(form.lineY1(game::Line::Line1), 2640);
    QCOMPARE(form.lineY1(game::Line::Line2), 6840);
}

void Form1Test::controlsLookAndWalkAsDesigned()
{
    FormFixture f;
    QVERIFY(f.start());
    Form1 &form = *f.form;
    QCOMPARE(f.focused(), form.box(0));
    // Tab walks Text1 to Text10, then the button.
    for (int i = 0; i < 10; ++i) {
        form.box(i)->setFocus();
        QTest::keyClick(form.box(i), Qt::Key_Tab);
        // The cast gives both arms of the conditional a common type. The tenth box, i = 9, has no
        // box after it and hands the focus to the button.
        QCOMPARE(f.focused(), i < 9 ? static_cast<QWidget *>(form.box(i + 1)) : form.button());
    }
    QCOMPARE(form.button()->text(), QStringLiteral("حدس بزن"));

    // A box is the selection colour, and a typed character stands black in its middle.
    const QColor highlight = form.palette().color(QPalette::Highlight);
    form.box(3)->setText(QStringLiteral("8"));
    const QImage box = form.box(3)->grab().toImage();
    const qreal r = box.devicePixelRatio();
    // Sampled 4 logical pixels in from the left at half height: past the frame, and left of the
    // centred character.
    QCOMPARE(box.pixelColor(int(4 * r), box.height() / 2), highlight);
    int ink = 0;
    qint64 across = 0;
    for (int y = 0; y < box.height(); ++y) {
        // Three logical pixels on either side are skipped so that the frame is not counted as ink.
        // across sums the columns of the dark pixels, so across / ink is their mean column. At
        // scale 1 a box is 25 wide with its middle at 12.5, and a mean from 10.5 to 14.5 passes.
        for (int x = int(3 * r); x < box.width() - int(3 * r); ++x) {
            if (qGray(box.pixel(x, y)) < 60) {
                ++ink;
                across += x;
            }
        }
    }
    // Checked before the division below, which would have nothing to divide by if no dark pixel
    // was found.
    QVERIFY(ink > 10);
    QVERIFY(qAbs(double(across) / ink - box.width() / 2.0) <= 2 * r);

    // Drawn in the design's sizes: 9.75 pt in the boxes and the button, 14.25 pt in the labels.
    QCOMPARE(QFontInfo(form.box(0)->font()).pixelSize(), 13);
    // At 96 dots to the inch 9.75 pt is 9.75 * 96 / 72 = 13 pixels, and the labels' 14.25 pt is
    // 19.
    QCOMPARE(QFontInfo(form.button()->font()).pixelSize(), 13);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(QFontInfo(form.label(game::Label(i))->font()).pixelSize(), 19);
        QVERIFY(!QFontInfo(form.label(game::Label(i))->font()).bold());
    }

    // Once the game starts, the accent line is red.
    const QImage line = form.findChild<QWidget *>("Line3")->grab().toImage();
    QCOMPARE(line.pixelColor(0, line.height() / 2), QColor(255, 0, 0));
    QVERIFY(form.timer()->isActive());
}

void Form1Test::promptsComeBeforeTheWindowAndFillTheLabels()
{
    FormFixture f;
    // Four answers for two questions: the empty name and the 9 seconds are each refused and asked
    // for again, so Ali and 60 are what the labels must show.
    f.dialogs.answers = {QString(), QStringLiteral("Ali"), QStringLiteral("9"),
                         QStringLiteral("60")};
    // The countdown must not run while the prompts are still to be answered.
    QVERIFY(!f.form->timer()->isActive());
    QVERIFY(f.form->start());
    QCOMPARE(f.dialogs.prompts.size(), 4u);
    for (const auto &p : f.dialogs.prompts) {
        QVERIFY2(!p.hadParent, "prompts come before the window is shown");
        QCOMPARE(p.title, QStringLiteral("وارنوک"));
    }
    QCOMPARE(f.form->label(game::Label::Label1)->text(), QStringLiteral("نام بازيکن: Ali"));
    QCOMPARE(f.form->label(game::Label::Label2)->text(), QStringLiteral("تعداد دفعات: 0"));
    QCOMPARE(f.form->label(game::Label::Label3)->text(),
             QStringLiteral("مدت زمان باقي مانده:  60"));
}

void Form1Test::focusWalksAndTheTenthCharacterSubmits()
{
    FormFixture f;
    QVERIFY(f.start());
    // Types 0 to 8 into the first nine boxes, each character moving the focus one box on. The turn
    // count is still empty after them; the tenth character alone plays the turn.
    for (int i = 0; i < 9; ++i) {
        f.type(QString::number(i % 9));
        QCOMPARE(f.focused(), f.form->box(i + 1));
    }
    QVERIFY(f.form->game().variables().tdd.isEmpty());
    f.type("5");
    QCOMPARE(f.form->game().variables().tdd, values::Value::integer(1));
    QCOMPARE(f.scoreBytes(),
             QByteArray("\"0\",\"1\",\"2\",\"3\",\"4\",\"5\",\"6\",\"7\",\"8\",\"5\"\r\n"));
    for (int i = 0; i < 10; ++i)
        QVERIFY(f.form->box(i)->text().isEmpty());
    QCOMPARE(f.focused(), f.form->box(0));
    // The count is laid out within the turn, right-aligned as before.
    QLabel *count = f.form->label(game::Label::Label2);
    QCOMPARE(count->text(), QStringLiteral("تعداد دفعات:  1"));
    QCOMPARE(count->width(), window::RightToLeftText::of(*count)->sizeHint().width());
    QCOMPARE(count->geometry().right() + 1, 340);
}

void Form1Test::enterSubmitsFromABoxAndFromTheButton()
{
    FormFixture f;
    QVERIFY(f.start());
    // Fills two boxes and leaves the focus in the third, so Return comes from an empty box. The
    // eight boxes left blank are written as empty quoted fields, which keeps the record at ten.
    f.type("12");
    QTest::keyClick(f.focused(), Qt::Key_Return);
    QCOMPARE(f.form->game().variables().tdd, values::Value::integer(1));
    QCOMPARE(f.scoreBytes(), QByteArray("\"1\",\"2\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"\r\n"));
    f.form->button()->setFocus();
    // The turn before emptied the boxes, so this one and the click after it are blank guesses;
    // they count as turns all the same.
    QTest::keyClick(f.form->button(), Qt::Key_Enter);
    QCOMPARE(f.form->game().variables().tdd, values::Value::integer(2));
    QTest::mouseClick(f.form->button(), Qt::LeftButton);
    QCOMPARE(f.form->game().variables().tdd, values::Value::integer(3));
}

void Form1Test::aBoxOutOfOrderMovesOnFromItself()
{
    FormFixture f;
    QVERIFY(f.start());
    QTest::mouseClick(f.form->box(4), Qt::LeftButton);
    QCOMPARE(f.focused(), f.form->box(4));
    // The focus goes to the neighbour of the box typed in, not back to the first empty box.
    f.type("3");
    QCOMPARE(f.focused(), f.form->box(5));
    QCOMPARE(f.form->box(4)->text(), QStringLiteral("3"));
    QVERIFY(f.form->box(0)->text().isEmpty());
}

void Form1Test::aBoxTakesOneCharacter_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<bool>("selectAll");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("paste");
    QTest::addColumn<QString>("after");

    // The columns are the text already in the box, whether it is selected, what comes in, whether
    // it comes by paste, and the text expected afterwards.
    QTest::newRow("typing into a full box changes nothing") << "5" << false << "6" << false << "5";
    QTest::newRow("typing over a selection replaces it") << "5" << true << "6" << false << "6";
    // The emoji is two UTF-16 units, so a limit of one QChar would cut it in half.
    QTest::newRow("an emoji is one character")
        << "" << false << QString::fromUtf8("😀") << false << QString::fromUtf8("😀");
    QTest::newRow("a persian digit is the latin one")
        << "" << false << QStringLiteral("۵") << false << "5";
    QTest::newRow("a persian digit into a full box changes nothing")
        << "5" << false << QStringLiteral("۶") << false << "5";
    QTest::newRow("an arabic-indic digit over a selection")
        << "5" << true << QStringLiteral("٦") << false << "6";
    QTest::newRow("a pasted persian digit") << "" << false << QStringLiteral("۸") << true << "8";
    QTest::newRow("a long paste keeps its first character")
        << "" << false << QString(10000, u'7') << true << "7";
    QTest::newRow("a paste over a selection") << "5" << true << "89" << true << "8";
}

void Form1Test::aBoxTakesOneCharacter()
{
    QFETCH(QString, before);
    QFETCH(bool, selectAll);
    QFETCH(QString, typed);
    QFETCH(bool, paste);
    QFETCH(QString, after);

    FormFixture f;
    QVERIFY(f.start());
    QLineEdit *box = f.form->box(4);
    box->setText(before);
    box->setFocus();
    // Puts the cursor behind the text with nothing selected, so that new input replaces the old
    // only in the rows that ask for selectAll.
    box->end(false);
    if (selectAll)
        box->selectAll();
    if (paste) {
        QGuiApplication::clipboard()->setText(typed);
        box->paste();
    } else {
        f.type(typed);
    }
    QCOMPARE(box->text(), after);
    // A box that now holds its one new character hands the focus on.
    QCOMPARE(f.focused(), after != before ? f.form->box(5) : box);
    // Written and read back intact.
    f.form->box(9)->setText(QStringLiteral("1"));
    // Filling the tenth box has just played the turn, so the record is already on disk. Its fields
    // count from 0 as the boxes do: field 4 is box(4).
    history::HistoryFile file(f.scoreFile());
    file.openForReading();
    QCOMPARE(file.readRecord()[4], after);
}

void Form1Test::drag_data()
{
    QTest::addColumn<int>("buttons");
    QTest::addColumn<bool>("moves");
    QTest::newRow("left alone moves") << int(Qt::LeftButton) << true;
    QTest::newRow("right does not") << int(Qt::RightButton) << false;
    QTest::newRow("left and right together do not")
        << int(Qt::LeftButton | Qt::RightButton) << false;
    QTest::newRow("no button does not") << int(Qt::NoButton) << false;
}

void Form1Test::drag()
{
    QFETCH(int, buttons);
    QFETCH(bool, moves);
    FormFixture f;
    QVERIFY(f.start());
    Form1 &form = *f.form;
    // The offscreen platform serves no system move (startSystemMove says no), as an X server
    // with no window manager: the window follows the pointer itself.
    const QPoint start = form.pos();
    const auto held = Qt::MouseButtons(buttons);
    // A mouse event names the one button that caused it beside the set of those held. With both
    // held the press is sent as the left one's, so the row for both differs from the plain left
    // drag only in the held set.
    const Qt::MouseButton pressed = held & Qt::LeftButton    ? Qt::LeftButton
                                    : held & Qt::RightButton ? Qt::RightButton
                                                             : Qt::NoButton;
    sendMouse(&form, QEvent::MouseButtonPress, QPoint(30, 460), pressed, held);
    // The point is kept in twips, 15 to a pixel: (30, 460) becomes (450, 6900). It is recorded for
    // every row of the table, also those whose drag must not move the window.
    QCOMPARE(form.grabbedPoint(), QPointF(30 * 15, 460 * 15));
    // Positions are relative to the window, so going from (30, 460) to (50, 450) means 20 to the
    // right and 10 up.
    sendMouse(&form, QEvent::MouseMove, QPoint(50, 450), Qt::NoButton, held);
    QCOMPARE(form.pos(), moves ? start + QPoint(20, -10) : start);
    // The grabbed point stays under the pointer: a move back to it moves no further.
    sendMouse(&form, QEvent::MouseMove, QPoint(30, 460), Qt::NoButton, held);
    QCOMPARE(form.pos(), moves ? start + QPoint(20, -10) : start);
}

void Form1Test::pressOnALabelGrabsNothing()
{
    FormFixture f;
    QVERIFY(f.start());
    // Leaves a known point behind, 10 * 15 = 150 each way. Had the press on the label reached the
    // form, it would have replaced this value.
    sendMouse(f.form.get(), QEvent::MouseButtonPress, QPoint(10, 10), Qt::LeftButton,
              Qt::LeftButton);
    QLabel *label = f.form->label(game::Label::Label2);
    sendMouse(label, QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton, Qt::LeftButton);
    QCOMPARE(f.form->grabbedPoint(), QPointF(150, 150));
    // A double click closes the game when it lands on the form itself; on a label it must not.
    QTest::mouseDClick(label, Qt::LeftButton);
    QVERIFY(f.form->isVisible());
}

void Form1Test::doubleClickClosesAndDeletesTheScratchFiles()
{
    FormFixture f;
    QVERIFY(f.start());
    // A full guess, so that there is a score file for the close to delete.
    f.type("1111111111");
    QVERIFY(QFile::exists(f.scoreFile()));
    QFile rava(f.ravaFile());
    // The test makes this file itself, empty, so that its absence at the end shows a deletion.
    QVERIFY(rava.open(QIODevice::WriteOnly));
    rava.close();
    QTest::mouseDClick(f.form.get(), Qt::LeftButton, Qt::NoModifier, QPoint(30, 460));
    QVERIFY(!f.form->isVisible());
    QVERIFY(f.form->game().ended());
    QVERIFY(!QFile::exists(f.scoreFile()));
    QVERIFY(!QFile::exists(f.ravaFile()));
    QVERIFY(f.dialogs.messages.empty());
}

void Form1Test::boardShowsBlueAndRedWhereTheGameSays()
{
    FormFixture f(QStringLiteral("1234567801"));
    QVERIFY(f.start());
    // copy() gives the bare board pixels of its own, apart from the picture the guesses are
    // printed on.
    const QImage bare = f.form->board().image().copy();
    // Shows that the unprinted cells hold no blue or red, which the counts below rely on as they
    // use no reference picture.
    for (int i = 0; i < 10; ++i)
        QCOMPARE(countColour(bare, boardCell(*f.form, 1, i), true) +
                     countColour(bare, boardCell(*f.form, 1, i), false),
                 0);
    f.type("1200000000"); // 1, 2 and the 0 under the ninth hidden 0 are right
    f.type("8888888888"); // only the eighth is right
    const QImage board = f.form->board().image();
    // Indexed from 0: 1200000000 agrees with the code 1234567801 at 0, 1 and 8.
    const bool right1[10] = {true, true, false, false, false, false, false, false, true, false};
    for (int i = 0; i < 10; ++i) {
        const QRect r1 = boardCell(*f.form, 1, i);
        QVERIFY2(countColour(board, r1, right1[i]) > 10,
                 qPrintable(QString("row 1, char %1").arg(i + 1)));
        QCOMPARE(countColour(board, r1, !right1[i]), 0);
        const QRect r2 = boardCell(*f.form, 2, i);
        QVERIFY(countColour(board, r2, i == 7) > 10);
        QCOMPARE(countColour(board, r2, i != 7), 0);
        QCOMPARE(countColour(board, boardCell(*f.form, 3, i), true) +
                     countColour(board, boardCell(*f.form, 3, i), false),
                 0);
    }
}

void Form1Test::boardSurvivesRepaintsAndStaysCrispAtDoubleScale()
{
    FormFixture f;
    QVERIFY(f.start());
    f.type("1200000000");
    // Hiding and showing makes the window paint itself afresh, so the printed row has to come from
    // what the board keeps. The picture checked is the window's, not the board's.
    f.form->hide();
    f.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.form.get()));
    f.form->repaint();
    const QImage shown = f.form->grab().toImage();
    QVERIFY(countColour(shown, boardCell(*f.form, 1, 0), true) > 10);
    QVERIFY(countColour(shown, boardCell(*f.form, 1, 2), false) > 10);
    // At twice the pixels the board is drawn at its own resolution, not scaled up.
    if (qEnvironmentVariableIntValue("QT_SCALE_FACTOR") == 2)
        QCOMPARE(f.form->devicePixelRatioF(), 2.0);
    QCOMPARE(f.form->board().image().devicePixelRatio(), f.form->devicePixelRatioF());
    QCOMPARE(f.form->board().image().size(), QSize(665, 487) * f.form->devicePixelRatioF());
}

void Form1Test::ninthGuessClearsTheBoard()
{
    FormFixture f(QStringLiteral("0000000000"));
    QVERIFY(f.start());
    // The remainder is taken before the additions, so turns 1 to 7 type 2 to 8, turn 8 types 1 and
    // turn 9 types 2. No guess contains a 0, so against a code of zeros every cell is red and the
    // game cannot be won before the ninth turn.
    for (int turn = 1; turn <= 9; ++turn)
        f.type(QString(10, QChar(u'0' + turn % 8 + 1)));
    const QImage board = f.form->board().image();
    QVERIFY(countColour(board, boardCell(*f.form, 1, 0), false) > 10);
    // Eight rows were printed before the clearing; the ninth guess stands in row 1, and rows 2 to
    // 8 must have lost their red.
    for (int row = 2; row <= 8; ++row)
        QCOMPARE(countColour(board, boardCell(*f.form, row, 0), false), 0);
    // Below row 1 the board is the bare picture again, to the pixel.
    FormFixture fresh;
    QVERIFY(fresh.start());
    const qreal r = board.devicePixelRatio();
    // Built from two corners, both inside the rectangle: at scale 1 it covers columns 0 to 664 and
    // rows 230 to 486, down to the last pixel of the 665 by 487 board.
    const QRect below(QPoint(0, 230) * r, QPoint(664, 486) * r);
    QCOMPARE(board.copy(below), fresh.form->board().image().copy(below));
}

void Form1Test::theBoardShowsWhatTheGameHolds()
{
    FormFixture f(QStringLiteral("1234567801"));
    QVERIFY(f.start());
    const QImage bare = f.form->board().image().copy();
    boardShowsTheModel(*f.form, bare, "before the first guess");
    // None of the nine equals the code, since a win would end the game early; 1234567800 comes
    // closest, wrong only in its last digit. Between them they give rows that are all red, mixed
    // and nearly all blue.
    const QStringList guesses = {"1200000000", "8888888888", "1234567800",
                                 "0000000001", "9876543210", "1111111111",
                                 "2222222222", "3333333333", "4444444441"};
    for (const QString &guess : guesses) {
        f.type(guess);
        boardShowsTheModel(*f.form, bare, qPrintable(guess));
    }
    // The ninth cleared the board down to its own row.
    QCOMPARE(f.form->game().board().rows.size(), 1u);
    // A guess with empty boxes, sent with the button: they draw nothing.
    f.type("5");
    // One character does not play a turn by itself, so the button sends the guess with nine boxes
    // blank. It goes into row 2, below the ninth guess.
    QTest::mouseClick(f.form->button(), Qt::LeftButton);
    QCOMPARE(f.form->game().board().rows.size(), 2u);
    boardShowsTheModel(*f.form, bare, "5 and nine empty boxes");
}

void Form1Test::winFromTheTenthCharacterClosesSafely()
{
    FormFixture f;
    QVERIFY(f.start());
    QFile rava(f.ravaFile());
    QVERIFY(rava.open(QIODevice::WriteOnly));
    rava.close();
    bool timerStopped = false;
    // Read while the message is up: once the window has closed, a stopped timer would no longer
    // show that it stopped before the message.
    f.dialogs.duringMessage = [&] { timerStopped = !f.form->timer()->isActive(); };
    // The fixture's own code, so the first guess wins, and the win starts inside the handling of
    // the tenth character.
    f.type(f.code);
    QCOMPARE(f.dialogs.messages.size(), 1u);
    QVERIFY(timerStopped);
    QCOMPARE(f.dialogs.messages[0].title, QStringLiteral("پايان"));
    QVERIFY(f.dialogs.messages[0].text.endsWith(QStringLiteral("امتياز شما:  407")));
    QVERIFY(!f.form->isVisible());
    QVERIFY(!QFile::exists(f.ravaFile()));
    // Unlike a double click on the form, a win leaves the score file in place; only the other
    // scratch file is gone.
    QVERIFY2(QFile::exists(f.scoreFile()), "the history was open at shutdown");
    // Events after the end reach nothing.
    QTest::mouseClick(f.form->button(), Qt::LeftButton);
    // The click on the button after the win was not counted: the turns stay at 1.
    QCOMPARE(f.form->game().variables().tdd, values::Value::integer(1));
}

void Form1Test::timerCountsDownOnItsOwn()
{
    FormFixture f;
    QVERIFY(f.start(QStringLiteral("Ali"), QStringLiteral("10")));
    // Nothing here sends a tick. The macro keeps the event loop running and looks at the label
    // again and again, so the form's own timer has to bring 10 down to 9; the limit matters only
    // if it never does.
    QTRY_COMPARE_WITH_TIMEOUT(f.form->label(game::Label::Label3)->text(),
                              QStringLiteral("مدت زمان باقي مانده:  9"), hangGuardMs);
}

void Form1Test::accessibleNamesSpeakPersian()
{
    FormFixture f;
    QVERIFY(f.start());
    const char *names[10] = {"خانه اول", "خانه دوم",  "خانه سوم",  "خانه چهارم", "خانه پنجم",
                             "خانه ششم", "خانه هفتم", "خانه هشتم", "خانه نهم",   "خانه دهم"};
    for (int i = 0; i < 10; ++i) {
        // The interface belongs to Qt's accessibility cache and must not be deleted here.
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(f.form->box(i));
        QVERIFY(a);
        QCOMPARE(a->text(QAccessible::Name), QString::fromUtf8(names[i]));
        QVERIFY(!a->text(QAccessible::Description).isEmpty());
    }
    QAccessibleInterface *button = QAccessible::queryAccessibleInterface(f.form->button());
    QCOMPARE(button->text(QAccessible::Name), QStringLiteral("حدس بزن"));
    f.type("1111111111");
    // Asked for after a turn, so the name has to follow the label's current text and not the one
    // it had at the start.
    QAccessibleInterface *count =
        QAccessible::queryAccessibleInterface(f.form->label(game::Label::Label2));
    QCOMPARE(count->text(QAccessible::Name), QStringLiteral("تعداد دفعات:  1"));
}

QTEST_MAIN(Form1Test)
#include "tst_form1.moc"
