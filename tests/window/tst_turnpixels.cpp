// What reaches the screen of a turn, in a real window on a real X display: the new row's pixels
// go out within the turn, on their own, and the frame the player is left with is the one a single paint
// of the whole window gives.
#include "support/boardprobe.h"
#include "support/formfixture.h"

#include "window/application.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>

using window::Form1;

namespace {

// The window as the X server holds it: what the player sees.
QImage onScreen(Form1 &form)
{
    QImage shot = form.screen()->grabWindow(form.winId()).toImage();
    return shot.convertToFormat(QImage::Format_RGB32);
}

// Everything the window has asked for is painted and put on the server.
void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// The pixels where `a` and `b` differ, in window pixels.
QRect differences(const QImage &a, const QImage &b)
{
    QRect all;
    const qreal r = a.devicePixelRatio();
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y))
                all |= QRect(QPoint(int(x / r), int(y / r)), QSize(1, 1));
        }
    }
    return all;
}

// Board rows `first` to `last`, the width of the ten cells.
QRect rows(const game::Screen &screen, int first, int last)
{
    return boardCell(screen, first, 0) | boardCell(screen, last, game::boxCount - 1);
}

} // namespace

class TurnPixelsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void theNewRowGoesOutFirst_data();
    void theNewRowGoesOutFirst();
};

void TurnPixelsTest::initTestCase()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs a real X display (run under tests/window/onx.sh)");
    // As the game has it: right to left, and its fonts.
    window::prepareApplication(*qApp);
}

void TurnPixelsTest::theNewRowGoesOutFirst_data()
{
    QTest::addColumn<int>("before"); // turns played before the timed one
    QTest::addColumn<int>("row");    // where the turn's row lands
    QTest::addColumn<int>("cleared"); // the last row the turn takes off the board
    QTest::newRow("first turn") << 0 << 1 << 0;
    QTest::newRow("eighth row") << 7 << 8 << 0;
    QTest::newRow("ninth turn starts the board again") << 8 << 1 << 8;
}

void TurnPixelsTest::theNewRowGoesOutFirst()
{
    QFETCH(int, before);
    QFETCH(int, row);
    QFETCH(int, cleared);
    // 1234567801 hidden; the timed guess has its first and its ninth digit right, and a mark
    // that is mirrored right to left.
    FormFixture f;
    QVERIFY(f.start());
    QVERIFY(QTest::qWaitForWindowActive(f.form.get()));
    Form1 &form = *f.form;
    form.timer()->stop();
    for (int n = 0; n < before; ++n)
        guessFromFirstBox(form, QString(9, QChar(u'2' + n % 7)) + u'9');
    form.box(0)->setFocus();
    typeKeys(QStringLiteral("1(9999990"));
    settle();
    const QImage typed = onScreen(form);

    typeKeys(QStringLiteral("9"));
    QCOMPARE(turnsOf(form), before + 1);
    // The turn has returned, its repaint asked for and not run: the board's own pixels are on
    // screen already.
    const QImage first = onScreen(form);
    const QRect changed = differences(first, typed);
    QVERIFY(!changed.isEmpty());
    // Only the board changed: the boxes still show the guess and the count is the old one.
    QVERIFY2(rows(form, 1, game::boardRows).contains(changed), "something beside the board");
    QVERIFY(!changed.intersects(form.box(0)->geometry() | form.box(9)->geometry()));
    QVERIFY(!changed.intersects(form.label(game::Label::Label2)->geometry()));
    for (int i = 0; i < game::boxCount; ++i) {
        const CellPixels n = cellPixels(first, nullptr, boardCell(form, row, i));
        const bool right = i == 0 || i == 8;
        const QByteArray where = "box " + QByteArray::number(i + 1);
        QVERIFY2((right ? n.blue : n.red) > 10, where.constData());
        QVERIFY2((right ? n.red : n.blue) == 0, where.constData());
    }
    // The rows the turn took off show the bare picture already.
    for (int r = 2; r <= cleared; ++r) {
        for (int i = 0; i < game::boxCount; ++i) {
            const CellPixels n = cellPixels(first, nullptr, boardCell(form, r, i));
            QVERIFY2(n.blue == 0 && n.red == 0, QByteArray::number(r).constData());
        }
    }

    // The rest follows, and the frame left is the one a single paint of the whole window puts
    // on screen.
    settle();
    const QImage last = onScreen(form);
    QVERIFY(last != first);
    // The board went out as it was going to stay.
    const QRect board = rows(form, 1, game::boardRows);
    const qreal r = last.devicePixelRatio();
    const QRect device(board.topLeft() * r, board.size() * r);
    QCOMPARE(first.copy(device), last.copy(device));
    form.repaint();
    QCOMPARE(last, onScreen(form));
}

QTEST_MAIN(TurnPixelsTest)
#include "tst_turnpixels.moc"
