// What reaches the screen of a turn, in a real window on a real X display: nothing of it before
// its one repaint (no frame shows the new row with the guess still in the boxes), then the new
// row, the emptied boxes and the count together, the same frame a paint of the whole window
// gives.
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

} // namespace

class TurnPixelsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void aTurnGoesOutInOnePaint_data();
    void aTurnGoesOutInOnePaint();
};

void TurnPixelsTest::initTestCase()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs a real X display (run under tests/window/onx.sh)");
    // As the game has it: right to left, and its fonts.
    window::prepareApplication(*qApp);
}

void TurnPixelsTest::aTurnGoesOutInOnePaint_data()
{
    QTest::addColumn<int>("before"); // turns played before the timed one
    QTest::addColumn<int>("row");    // where the turn's row lands
    QTest::addColumn<int>("cleared"); // the last row the turn takes off the board
    QTest::newRow("first turn") << 0 << 1 << 0;
    QTest::newRow("eighth row") << 7 << 8 << 0;
    QTest::newRow("ninth turn starts the board again") << 8 << 1 << 8;
}

void TurnPixelsTest::aTurnGoesOutInOnePaint()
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
    // The turn has returned, its repaint asked for and not run: the screen still shows the
    // guess typed, the row not out ahead of the rest.
    QCOMPARE(onScreen(form), typed);

    settle();
    const QImage shown = onScreen(form);
    for (int i = 0; i < game::boxCount; ++i) {
        const CellPixels n = cellPixels(shown, nullptr, boardCell(form, row, i));
        const bool right = i == 0 || i == 8;
        const QByteArray where = "box " + QByteArray::number(i + 1);
        QVERIFY2((right ? n.blue : n.red) > 10, where.constData());
        QVERIFY2((right ? n.red : n.blue) == 0, where.constData());
    }
    // The rows the turn took off show the bare picture.
    for (int r = 2; r <= cleared; ++r) {
        for (int i = 0; i < game::boxCount; ++i) {
            const CellPixels n = cellPixels(shown, nullptr, boardCell(form, r, i));
            QVERIFY2(n.blue == 0 && n.red == 0, QByteArray::number(r).constData());
        }
    }
    // In the same frame the nine typed boxes are emptied and the count is the new one.
    for (int i = 0; i + 1 < game::boxCount; ++i) {
        QVERIFY2(cellPixels(shown, typed, form.box(i)->geometry()).changed > 0,
                 QByteArray::number(i + 1).constData());
    }
    QVERIFY(cellPixels(shown, typed, form.label(game::Label::Label2)->geometry()).changed > 0);
    // What the turn repainted is what a paint of the whole window shows.
    form.repaint();
    QCOMPARE(onScreen(form), shown);
}

QTEST_MAIN(TurnPixelsTest)
#include "tst_turnpixels.moc"
