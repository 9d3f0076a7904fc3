/*
 * Drives a game step by step against a fake screen, with calls to countdownStep() in place of a
 * running clock, and reads the outcome from the screen's captions, messages and timer flag. Each
 * test makes its own GameFixture and starts it before the first step.
 */
#include "support/gamefixture.h"

#include "game/texts.h"

#include <QTest>

using namespace game;

class CountdownTest : public QObject
{
    Q_OBJECT

private slots:
    void countsDownThenTimesOut_data();
    void countsDownThenTimesOut();
    void timeOutLeavesTheBoardAndDeletesTheHistoryAtShutdown();
    void noCountdownAfterAWin();
};

void CountdownTest::countsDownThenTimesOut_data()
{
    QTest::addColumn<QString>("limit");
    QTest::addColumn<int>("seconds");
    QTest::newRow("60") << "60" << 60;
    QTest::newRow("10") << "10" << 10;
    // These limits are read as numbers: &H3C is 3 * 16 + 12 = 60, 100abc counts up to its first
    // letter, and 1E2 is 100.
    QTest::newRow("&H3C") << "&H3C" << 60;
    QTest::newRow("100abc") << "100abc" << 100;
    QTest::newRow("1E2") << "1E2" << 100;
}

void CountdownTest::countsDownThenTimesOut()
{
    QFETCH(QString, limit);
    QFETCH(int, seconds);

    GameFixture f;
    f.start(QStringLiteral("Ali"), limit);
    for (int step = 1; step <= seconds; ++step) {
        f.game->countdownStep();
        QCOMPARE(f.screen.captions[2], texts::timeLeft() + QStringLiteral(" %1").arg(seconds - step));
        QCOMPARE(f.game->variables().zaman, values::Value::real(seconds - step));
        QVERIFY(f.screen.messages.empty());
    }
    // Reaching 0 does not end the game: the step after it does, so a limit of 10 takes eleven
    // calls.
    QVERIFY(f.screen.timerEnabled);
    f.game->countdownStep();
    QCOMPARE(f.screen.messages.size(), 1u);
    QCOMPARE(f.screen.messages[0].text,
             QStringLiteral("وقت شما به اتمام رسيد . لطفا مجدد سعي نماييد"));
    QCOMPARE(f.screen.messages[0].title, QStringLiteral("وارنوک"));
    QCOMPARE(f.screen.messages[0].icon, Icon::Exclamation);
    QVERIFY(!f.screen.messages[0].timerEnabled);
    QVERIFY(f.screen.unloaded);
    QCOMPARE(f.screen.captions[2], texts::timeLeft() + QStringLiteral(" 0"));
}

void CountdownTest::timeOutLeavesTheBoardAndDeletesTheHistoryAtShutdown()
{
    GameFixture f;
    f.start(QStringLiteral("Ali"), QStringLiteral("10"));
    f.screen.typeGuess(QStringLiteral("1111111111"));
    f.screen.type(0, QStringLiteral("5"));
    const auto printed = f.screen.printed.size();
    // Eleven steps, 0 to 10: ten bring the time to 0 and the last one times out. None of them may
    // print, erase or empty the half-filled boxes.
    for (int step = 0; step <= 10; ++step)
        f.game->countdownStep();
    QCOMPARE(f.screen.messages.size(), 1u);
    QCOMPARE(f.screen.printed.size(), printed);
    QCOMPARE(f.screen.clsCount, 0);
    QCOMPARE(f.screen.boxes[0], QStringLiteral("5"));
    // The history is closed between turns, so shutdown deletes it.
    QVERIFY(f.screen.unloaded);
    QVERIFY(!QFile::exists(f.scoreFile()));
}

void CountdownTest::noCountdownAfterAWin()
{
    GameFixture f;
    f.code = QStringLiteral("1234567801");
    f.start();
    f.game->countdownStep();
    f.screen.typeGuess(f.code);
    QCOMPARE(f.screen.messages.size(), 1u);
    QVERIFY(!f.screen.timerEnabled);
    // One step had left 59, so 60 more would time out if the win had not stopped the countdown;
    // 100 goes well past that.
    for (int i = 0; i < 100; ++i)
        f.game->countdownStep();
    QCOMPARE(f.screen.messages.size(), 1u);
    QCOMPARE(f.screen.captions[2], texts::timeLeft() + QStringLiteral(" 59"));
}

QTEST_GUILESS_MAIN(CountdownTest)
#include "tst_countdown.moc"
