/*
 * Plays whole guesses through a fake screen and checks what a turn leaves in each place that shows
 * it: the cells printed, the history on disk, the game's board and variables, and the message of a
 * win. A test sets the fixture's code and locale before start(), then types into the boxes or
 * calls guessTurn() directly. The code decides which cells are blue and when the game is won, so
 * the guesses are chosen to match it in known places only. The printed cells pile up over turns,
 * since each turn draws its rows again.
 */
#include "support/gamefixture.h"
#include "support/recordbytes.h"

#include "game/texts.h"

#include <QTest>


using namespace game;

namespace {

// The row a cell was printed on, counted from 1: rows are 420 apart and the first is at 3060, so
// (3060 - 2640) / 420 = 1 and the eighth, at 6000, gives 8.
int rowOf(const FakeScreen::Printed &p)
{
    return int((p.y - 2640) / 420);
}

} // namespace

class GuessTurnTest : public QObject
{
    Q_OBJECT

private slots:
    void firstGuessIsCountedStoredAndDrawn();
    void theTenthCharacterSubmitsAndBoxesChainTheFocus();
    void everyTurnRedrawsTheWholeHistory();
    void boardRestartsAtTheNinthGuess_data();
    void boardRestartsAtTheNinthGuess();
    void fieldsReadAsNumbers_data();
    void fieldsReadAsNumbers();
    void emptyGuessWinsOnlyAgainstZeros();
    void winStopsTheTimerShowsTheMessageAndUnloads();
    void winningRecordIsNotDrawn();
    void score_data();
    void score();
    void timeUsedCountsCountdownSteps();
};

void GuessTurnTest::firstGuessIsCountedStoredAndDrawn()
{
    GameFixture f;
    f.code = QStringLiteral("0123456780");
    f.start();
    f.screen.typeGuess(QStringLiteral("0123999999"));

    QCOMPARE(f.screen.captions[1], QStringLiteral("تعداد دفعات:  1"));
    QCOMPARE(f.scoreBytes(),
             QByteArray("\"0\",\"1\",\"2\",\"3\",\"9\",\"9\",\"9\",\"9\",\"9\",\"9\"\r\n"));
    const auto board = f.screen.board();
    QCOMPARE(board.size(), 10u);
    const double xs[] = {1671, 2271, 2871, 3471, 4071, 4671, 5271, 5871, 6471, 7071};
    // Cells are compared place by place. The guess shares 0123 with the code, and the code holds
    // no 9, so the first four are blue and the other six red.
    for (int i = 0; i < 10; ++i) {
        QCOMPARE(board[i].x, xs[i]);
        QCOMPARE(board[i].y, 3060.0);
        QCOMPARE(board[i].text, QString(QStringLiteral("0123999999")[i]));
        QCOMPARE(board[i].colour, i < 4 ? blue : red);
    }
    // The game's board says what was drawn, and the window hears of the row once the turn is
    // over.
    QCOMPARE(f.game->board().rows.size(), 1u);
    for (int i = 0; i < 10; ++i) {
        QCOMPARE(f.game->board().rows[0][i].text, QString(QStringLiteral("0123999999")[i]));
        QCOMPARE(f.game->board().rows[0][i].right, i < 4);
    }
    QCOMPARE(f.screen.turns.size(), 1u);
    QCOMPARE(f.screen.turns[0].change, TurnResult::Change::rowAdded);
    // A number that is not negative keeps a space where its minus sign would stand, which is why
    // the caption above has two spaces before the 1.
    QCOMPARE(f.screen.turns[0].guesses, QStringLiteral(" 1"));
    for (const QString &box : f.screen.boxes)
        QVERIFY(box.isEmpty());
    QCOMPARE(f.screen.focused, 0);
    QVERIFY(f.screen.messages.empty());
    QVERIFY(f.screen.timerEnabled);
}

void GuessTurnTest::theTenthCharacterSubmitsAndBoxesChainTheFocus()
{
    GameFixture f;
    f.start();
    // Nine boxes filled are not yet a guess: the count stays empty until the tenth box gets its
    // character.
    for (int i = 0; i < 9; ++i) {
        f.screen.type(i, QStringLiteral("5"));
        QCOMPARE(f.screen.focused, i + 1);
        QVERIFY(f.game->variables().tdd.isEmpty());
    }
    // Out of order: a box filled moves the focus to the one after it.
    f.screen.type(2, QStringLiteral("7"));
    QCOMPARE(f.screen.focused, 3);
    f.screen.type(9, QStringLiteral("5"));
    QCOMPARE(f.game->variables().tdd, values::Value::integer(1));
    // The turn reads the boxes as they stand when it runs, so the third cell is the 7 typed over
    // the 5.
    QCOMPARE(f.screen.board()[2].text, QStringLiteral("7"));

    // Clearing a box or a text of another length does nothing.
    f.screen.focused = 4;
    f.screen.type(4, QString());
    f.screen.type(4, QStringLiteral("12"));
    QCOMPARE(f.screen.focused, 4);
    // A character beyond the Basic Multilingual Plane is one character.
    f.screen.type(4, QString::fromUtf8("😀"));
    // The emoji is two UTF-16 code units, as long as "12" by QString's own count, yet it moves the
    // focus where "12" did not.
    QCOMPARE(f.screen.focused, 5);
}

void GuessTurnTest::everyTurnRedrawsTheWholeHistory()
{
    GameFixture f;
    f.start();
    for (int turn = 1; turn <= 8; ++turn) {
        // Emptied before each guess, so that what is counted below is this turn's drawing alone:
        // the third turn must print 30 cells, not 10.
        f.screen.printed.clear();
        f.screen.typeGuess(QString(10, QChar(u'0' + turn)));
        QCOMPARE(f.screen.printed.size(), std::size_t(10 * turn));
        for (std::size_t p = 0; p < f.screen.printed.size(); ++p) {
            // Guess n is ten times the digit n, so a cell's text also tells its row. In the third
            // turn, cell 25 belongs to row 25 / 10 + 1 = 3 and must read "3".
            const int row = int(p / 10) + 1;
            QCOMPARE(rowOf(f.screen.printed[p]), row);
            QCOMPARE(f.screen.printed[p].text, QString(QChar(u'0' + row)));
        }
    }
    // The eighth row, the last a board takes: 2640 + 8 * 420 = 6000.
    QCOMPARE(f.screen.printed.back().y, 6000.0);
    QCOMPARE(f.screen.clsCount, 0);
    QCOMPARE(f.scoreBytes().count("\r\n"), 8);
}

void GuessTurnTest::boardRestartsAtTheNinthGuess_data()
{
    QTest::addColumn<int>("turns");
    QTest::addColumn<int>("clears");
    QTest::addColumn<int>("rowsLeft");
    // Every turn since the last erase drew all its rows again: 10 prints a row.
    QTest::addColumn<int>("printsSinceCls");

    // A board takes eight rows, so clears is (turns - 1) / 8 and rowsLeft is (turns - 1) % 8 + 1.
    // For 16 turns that is 1 and 8: the ninth guess erased the board, and turns 9 to 16 then drew
    // 1 to 8 rows, 360 cells.
    QTest::newRow("8 guesses") << 8 << 0 << 8 << 10 * (1 + 2 + 3 + 4 + 5 + 6 + 7 + 8);
    QTest::newRow("9th restarts") << 9 << 1 << 1 << 10;
    QTest::newRow("10th") << 10 << 1 << 2 << 10 * (1 + 2);
    QTest::newRow("16th") << 16 << 1 << 8 << 10 * (1 + 2 + 3 + 4 + 5 + 6 + 7 + 8);
    QTest::newRow("17th restarts again") << 17 << 2 << 1 << 10;
    QTest::newRow("25th") << 25 << 3 << 1 << 10;
}

void GuessTurnTest::boardRestartsAtTheNinthGuess()
{
    QFETCH(int, turns);
    QFETCH(int, clears);
    QFETCH(int, rowsLeft);
    QFETCH(int, printsSinceCls);

    // Digits run from 1 to 8 and are never 0, so against this code no cell is right and no guess
    // wins, however many turns are played. Any eight guesses in a row differ: turn 7 types eights,
    // turn 8 ones, turn 9 twos.
    const auto guessOf = [](int turn) { return QString::number(turn % 8 + 1).repeated(10); };
    GameFixture f;
    f.code = QStringLiteral("0000000000");
    f.start();
    for (int turn = 1; turn <= turns; ++turn)
        f.screen.typeGuess(guessOf(turn));

    QCOMPARE(f.screen.clsCount, clears);
    QCOMPARE(f.game->variables().tdd, values::Value::integer(std::int16_t(turns)));
    QCOMPARE(f.screen.captions[1], texts::guessCount() + QStringLiteral(" %1").arg(turns));
    // The history holds the last rowsLeft guesses, the first of them written when the board
    // restarted from the boxes.
    QByteArray history;
    // After 10 turns with 2 rows left these are guesses 9 and 10; the eight before them must be
    // gone from the file.
    for (int turn = turns - rowsLeft + 1; turn <= turns; ++turn)
        history += recordBytes(recordOf(guessOf(turn)));
    QCOMPARE(f.scoreBytes(), history);
    const std::vector<FakeScreen::Printed> board = f.screen.board();
    QCOMPARE(int(board.size()), printsSinceCls);
    // The last turn drew rows 1 to rowsLeft once each, its own guess last.
    const std::vector<FakeScreen::Printed> last(board.end() - 10 * rowsLeft, board.end());
    QCOMPARE(rowOf(last.front()), 1);
    QCOMPARE(rowOf(last.back()), rowsLeft);
    QCOMPARE(last.back().text, guessOf(turns).left(1));

    // The game's board holds the rows drawn, and each turn said what it did to them.
    const BoardModel &model = f.game->board();
    QCOMPARE(int(model.rows.size()), rowsLeft);
    QCOMPARE(model.rows.back()[9].text, guessOf(turns).left(1));
    QCOMPARE(model.rows.back()[9].right, false);
    QCOMPARE(int(f.screen.turns.size()), turns);
    int restarts = 0;
    for (int turn = 1; turn <= turns; ++turn) {
        const TurnResult &t = f.screen.turns[std::size_t(turn - 1)];
        // Turns 9, 17 and 25 restart the board. The first turn has the same remainder but finds an
        // empty board, so it only adds a row.
        const bool restarted = turn % 8 == 1 && turn > 1;
        QCOMPARE(t.change,
                 restarted ? TurnResult::Change::restarted : TurnResult::Change::rowAdded);
        QCOMPARE(t.guesses, QStringLiteral(" %1").arg(turn));
        restarts += restarted;
    }
    QCOMPARE(restarts, clears);
}

void GuessTurnTest::fieldsReadAsNumbers_data()
{
    QTest::addColumn<QString>("character");
    QTest::addColumn<bool>("blueAgainstZero");
    QTest::addColumn<bool>("blueAgainstDigit");

    // The character is typed into the first two boxes, where the code has 0 and 8. What does not
    // read as a number counts as 0, so it is blue in the first and red in the second; only an
    // ASCII 8 does the reverse, and 9 fits neither.
    QTest::newRow("the digit") << "8" << false << true;
    QTest::newRow("nine, never blue") << "9" << false << false;
    QTest::newRow("a letter reads 0") << "x" << true << false;
    QTest::newRow("a space reads 0") << " " << true << false;
    QTest::newRow("a comma reads 0") << "," << true << false;
    QTest::newRow("a quote reads 0") << "\"" << true << false;
    QTest::newRow("a persian digit reads 0") << QString::fromUtf8("۸") << true << false;
    QTest::newRow("an arabic-indic digit reads 0") << QString::fromUtf8("٨") << true << false;
    QTest::newRow("a right-to-left mark reads 0") << QString(QChar(0x200F)) << true << false;
    QTest::newRow("a combining mark reads 0") << QString(QChar(0x064B)) << true << false;
    QTest::newRow("an emoji reads 0") << QString::fromUtf8("😀") << true << false;
}

void GuessTurnTest::fieldsReadAsNumbers()
{
    QFETCH(QString, character);
    QFETCH(bool, blueAgainstZero);
    QFETCH(bool, blueAgainstDigit);

    GameFixture f;
    f.code = QStringLiteral("0888888888");
    f.start();
    // The ones stand against eights, so the guess cannot win and its row is drawn.
    f.screen.typeGuess(character + character + QStringLiteral("11111111"));
    QVERIFY(f.screen.failure.isEmpty());
    const auto board = f.screen.board();
    QCOMPARE(board.size(), 10u);
    QCOMPARE(board[0].text, character);
    QCOMPARE(board[0].colour, blueAgainstZero ? blue : red);
    QCOMPARE(board[1].colour, blueAgainstDigit ? blue : red);
    // Reading the record back shows that the field is kept as typed and not as the number it was
    // read as, even for the comma and the quote, which the record uses as its own marks.
    history::HistoryFile file(f.scoreFile());
    file.openForReading();
    QCOMPARE(file.readRecord()[0], character);
}

void GuessTurnTest::emptyGuessWinsOnlyAgainstZeros()
{
    GameFixture f;
    // An empty box reads as 0, so nine places match this code and only the last one keeps the
    // guess from winning.
    f.code = QStringLiteral("0000000001");
    f.start();
    f.game->guessTurn(); // Enter with every box empty
    QVERIFY(f.screen.messages.empty());
    const auto board = f.screen.board();
    QCOMPARE(board.size(), 10u);
    for (int i = 0; i < 10; ++i) {
        QVERIFY(board[i].text.isEmpty());
        QCOMPARE(board[i].colour, i < 9 ? blue : red);
    }

    GameFixture zeros;
    zeros.code = QStringLiteral("0000000000");
    zeros.start();
    zeros.game->guessTurn();
    QCOMPARE(zeros.screen.messages.size(), 1u);
    QVERIFY(zeros.screen.unloaded);
}

void GuessTurnTest::winStopsTheTimerShowsTheMessageAndUnloads()
{
    GameFixture f;
    f.code = QStringLiteral("1234567801");
    f.start(QStringLiteral("Ali"), QStringLiteral("60"));
    f.screen.typeGuess(QStringLiteral("1111111111"));
    // These steps show in the message as the 3 seconds taken.
    for (int i = 0; i < 3; ++i)
        f.game->countdownStep();
    f.screen.typeGuess(f.code);

    QCOMPARE(f.screen.messages.size(), 1u);
    const FakeScreen::Message &m = f.screen.messages[0];
    QCOMPARE(m.title, QStringLiteral("پايان"));
    QCOMPARE(m.icon, Icon::Information);
    QVERIFY2(!m.timerEnabled, "the timer stops before the message");
    const QString expected =
        QStringLiteral("Ali عزيز.\r\n"
                       "شما توانستيد با  2 دفعه تمرين و در مدت  3 ثانيه رمز بازي را پيدا نماييد\r\n"
                       "به شما تبريک مي گوييم\r\n\r\n"
                       "امتياز شما:  404");
    QCOMPARE(m.text, expected);
    // The message also says which part of its text is the player's name: here the three characters
    // of "Ali" at its start.
    QCOMPARE(m.name.from, 0);
    QCOMPARE(m.name.length, 3);
    // The winning turn drew no row: the board holds the first guess alone.
    QCOMPARE(f.screen.turns.size(), 1u);
    QCOMPARE(f.game->board().rows.size(), 1u);
    // 500 - 3 * 2 guesses - 1.5 * 60 seconds of limit = 404. The three seconds used do not change
    // it.
    QCOMPARE(f.game->variables().scr, values::Value::real(404));
    QVERIFY(f.screen.unloaded);
    QVERIFY(f.game->ended());
    // The turn ends with the unload: boxes keep the guess, the history stays open and on disk.
    QCOMPARE(f.screen.boxes[9], QStringLiteral("1"));
    QVERIFY(QFile::exists(f.scoreFile()));

    // Nothing runs for a finished game.
    const QString label3 = f.screen.captions[2];
    // Both calls must leave a finished game as it is: no new time in the caption, no second
    // message, and the count still at 2.
    f.game->countdownStep();
    f.game->guessTurn();
    QCOMPARE(f.screen.captions[2], label3);
    QCOMPARE(f.screen.messages.size(), 1u);
    QCOMPARE(f.game->variables().tdd, values::Value::integer(2));

    // The next start-up clears what the win left behind.
    GameFixture next;
    // A second game is set up in the first one's folder, where the history file still lies. load()
    // is called directly with the name and limit queued as answers, so the file is looked for
    // right after start-up and before any guess.
    next.createIn(f.folder());
    next.screen.answers = {QStringLiteral("Ali"), QStringLiteral("60")};
    next.game->load();
    QVERIFY(!QFile::exists(f.scoreFile()));
}

void GuessTurnTest::winningRecordIsNotDrawn()
{
    GameFixture f;
    f.code = QStringLiteral("1234567801");
    f.start();
    f.screen.typeGuess(QStringLiteral("2222222222"));
    f.screen.printed.clear();
    f.screen.typeGuess(f.code);
    // The winning turn still redraws the earlier row, so ten cells are printed, all twos. A row
    // for the winning guess would make it twenty.
    QCOMPARE(f.screen.printed.size(), 10u);
    for (const auto &p : f.screen.printed)
        QCOMPARE(p.text, QStringLiteral("2"));
}

void GuessTurnTest::score_data()
{
    QTest::addColumn<QString>("limit");
    QTest::addColumn<int>("guesses");
    QTest::addColumn<bool>("comma");
    QTest::addColumn<QString>("score");

    // Each score with a period is 500 - 3 * guesses - 1.5 * limit, so the fifth guess at 60
    // seconds gives 500 - 15 - 90 = 395. It may go below zero: 500 - 60 - 450 = -10.
    QTest::newRow("60 s, fifth guess") << "60" << 5 << false << " 395";
    QTest::newRow("300 s, twentieth guess") << "300" << 20 << false << "-10";
    QTest::newRow("45 s, fourth guess, period") << "45" << 4 << false << " 420.5";
    // The same game scores differently by locale. With a period it is 500 - 12 - 67.5 = 420.5;
    // with a comma it is 421, the number that comes out when 67.5 loses its fraction.
    QTest::newRow("45 s, fourth guess, comma") << "45" << 4 << true << " 421";
    QTest::newRow("10 s, first guess") << "10" << 1 << false << " 482";
}

void GuessTurnTest::score()
{
    QFETCH(QString, limit);
    QFETCH(int, guesses);
    QFETCH(bool, comma);
    QFETCH(QString, score);

    GameFixture f;
    f.code = QStringLiteral("1234567801");
    f.locale = comma ? values::Locale::comma() : values::Locale::period();
    f.start(QStringLiteral("Ali"), limit);
    // One guess fewer than asked for, since the winning one counts too. The code has no 9, so none
    // of these can win. Twenty guesses also pass two board restarts, which must not reset the
    // count.
    for (int i = 1; i < guesses; ++i)
        f.screen.typeGuess(QStringLiteral("9999999999"));
    f.screen.typeGuess(f.code);
    QCOMPARE(f.screen.messages.size(), 1u);
    QVERIFY(f.screen.messages[0].text.endsWith(QStringLiteral("امتياز شما: ") + score));
    QVERIFY(f.screen.messages[0].text.contains(
        QStringLiteral("شما توانستيد با  %1 دفعه").arg(guesses)));
}

void GuessTurnTest::timeUsedCountsCountdownSteps()
{
    GameFixture f;
    f.code = QStringLiteral("1234567801");
    f.start(QStringLiteral("Ali"), QStringLiteral("&H3C"));
    f.screen.typeGuess(f.code);
    // Time is counted in countdown steps, so a win before the first of them took 0 seconds,
    // however long the test ran, and a limit written in hexadecimal must give that too.
    QVERIFY(f.screen.messages[0].text.contains(QStringLiteral("در مدت  0 ثانيه")));
}

// The screen is a fake, so a QCoreApplication is enough and the tests run without a display.
QTEST_GUILESS_MAIN(GuessTurnTest)
#include "tst_guessturn.moc"
