#include "support/gamefixture.h"
#include "support/faultreports.h"
#include "support/recordbytes.h"

#include "game/texts.h"

#include <QDateTime>
#include <QTest>

#include <sys/stat.h>

using namespace game;

namespace {

int rowOf(const FakeScreen::Printed &p)
{
    return int((p.y - 2640) / 420);
}

unsigned modeOf(const QString &path)
{
    struct stat st
    {
    };
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : ~0u;
}

// A game whose scratch files go in `folder`, started with the usual answers.
std::unique_ptr<Game> startIn(GameFixture &f, const QString &folder)
{
    f.create();
    auto game = std::make_unique<Game>(f.screen, f.surroundings(), folder, f.locale);
    f.screen.game = game.get();
    f.screen.answers = {QStringLiteral("Ali"), QStringLiteral("60")};
    game->load();
    return game;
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
    void fileFailuresAreReportedAndEndTheGame_data();
    void fileFailuresAreReportedAndEndTheGame();
    void vanishedFolderIsMadeAgainAndTheGameGoesOn();
    void gamesSharingAFolderKeepApart();
    void aFolderTakenWhileGoneIsLeftToItsNewGame();
    void aGameEndedBeforeItsStartLetsItsFolderGo();
    void leftoverExtraFoldersAreFreedWhenNobodyHoldsThem();
    void aLongRunningGameKeepsItsFolder();
    void noHomeIsReportedAtTheFirstGuess();
    void garbageAppendedBetweenTurnsIsReported();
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
    for (int i = 0; i < 10; ++i) {
        QCOMPARE(board[i].x, xs[i]);
        QCOMPARE(board[i].y, 3060.0);
        QCOMPARE(board[i].text, QString(QStringLiteral("0123999999")[i]));
        QCOMPARE(board[i].colour, i < 4 ? blue : red);
    }
    for (const QString &box : f.screen.boxes)
        QVERIFY(box.isEmpty());
    QCOMPARE(f.screen.focused, 0);
    // Boxes emptied in order, then the focus goes back to Text1.
    const qsizetype firstClear = f.screen.log.lastIndexOf(QStringLiteral("text 10")) - 9;
    for (int i = 0; i < 10; ++i)
        QCOMPARE(f.screen.log[firstClear + i], QStringLiteral("text %1").arg(i + 1));
    QCOMPARE(f.screen.log.last(), QStringLiteral("focus 1"));
    QVERIFY(f.screen.messages.empty());
    QVERIFY(f.screen.timerEnabled);
}

void GuessTurnTest::theTenthCharacterSubmitsAndBoxesChainTheFocus()
{
    GameFixture f;
    f.start();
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
    QCOMPARE(f.screen.board()[2].text, QStringLiteral("7"));

    // Clearing a box or a text of another length does nothing.
    f.screen.focused = 4;
    f.screen.type(4, QString());
    f.screen.type(4, QStringLiteral("12"));
    QCOMPARE(f.screen.focused, 4);
    // A character beyond the Basic Multilingual Plane is one character.
    f.screen.type(4, QString::fromUtf8("😀"));
    QCOMPARE(f.screen.focused, 5);
}

void GuessTurnTest::everyTurnRedrawsTheWholeHistory()
{
    GameFixture f;
    f.start();
    for (int turn = 1; turn <= 8; ++turn) {
        f.screen.printed.clear();
        f.screen.typeGuess(QString(10, QChar(u'0' + turn)));
        QCOMPARE(f.screen.printed.size(), std::size_t(10 * turn));
        for (std::size_t p = 0; p < f.screen.printed.size(); ++p) {
            const int row = int(p / 10) + 1;
            QCOMPARE(rowOf(f.screen.printed[p]), row);
            QCOMPARE(f.screen.printed[p].text, QString(QChar(u'0' + row)));
        }
    }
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
}

void GuessTurnTest::fieldsReadAsNumbers_data()
{
    QTest::addColumn<QString>("character");
    QTest::addColumn<bool>("blueAgainstZero");
    QTest::addColumn<bool>("blueAgainstDigit");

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
    f.screen.typeGuess(character + character + QStringLiteral("11111111"));
    QVERIFY(f.screen.failure.isEmpty());
    const auto board = f.screen.board();
    QCOMPARE(board.size(), 10u);
    QCOMPARE(board[0].text, character);
    QCOMPARE(board[0].colour, blueAgainstZero ? blue : red);
    QCOMPARE(board[1].colour, blueAgainstDigit ? blue : red);
    history::HistoryFile file(f.scoreFile());
    file.openForReading();
    QCOMPARE(file.readRecord()[0], character);
}

void GuessTurnTest::emptyGuessWinsOnlyAgainstZeros()
{
    GameFixture f;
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
    QCOMPARE(f.game->variables().scr, values::Value::real(404));
    QVERIFY(f.screen.unloaded);
    QVERIFY(f.game->ended());
    // The turn ends with the unload: boxes keep the guess, the history stays open and on disk.
    QCOMPARE(f.screen.boxes[9], QStringLiteral("1"));
    QVERIFY(QFile::exists(f.scoreFile()));

    // Nothing runs for a finished game.
    const QString label3 = f.screen.captions[2];
    f.game->countdownStep();
    f.game->guessTurn();
    QCOMPARE(f.screen.captions[2], label3);
    QCOMPARE(f.screen.messages.size(), 1u);
    QCOMPARE(f.game->variables().tdd, values::Value::integer(2));

    // The next start-up clears what the win left behind.
    GameFixture next;
    next.create();
    auto again = std::make_unique<Game>(next.screen, next.surroundings(), f.folder(),
                                        values::Locale::period());
    next.screen.answers = {QStringLiteral("Ali"), QStringLiteral("60")};
    again->load();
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

    QTest::newRow("60 s, fifth guess") << "60" << 5 << false << " 395";
    QTest::newRow("300 s, twentieth guess") << "300" << 20 << false << "-10";
    QTest::newRow("45 s, fourth guess, period") << "45" << 4 << false << " 420.5";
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
    QVERIFY(f.screen.messages[0].text.contains(QStringLiteral("در مدت  0 ثانيه")));
}

void GuessTurnTest::fileFailuresAreReportedAndEndTheGame_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("report"); // %1 is the folder
    QTest::newRow("a file where the folder was")
        << "file" << folderFault("%1", QStringLiteral("بخشي از اين مسير پوشه نيست."));
    QTest::newRow("a directory where score.dat goes")
        << "directory" << fileFault("%1/score.dat", QStringLiteral("اين يک پوشه است، نه فايل."));
    QTest::newRow("a link where score.dat goes")
        << "link"
        << fileFault("%1/score.dat",
                     QStringLiteral("اينجا يک پيوند نمادين است؛ بازي از راه پيوند نه مي خواند و "
                                    "نه مي نويسد."));
}

void GuessTurnTest::fileFailuresAreReportedAndEndTheGame()
{
    QFETCH(QString, fault);
    QFETCH(QString, report);
    auto parent = std::make_unique<QTemporaryDir>();
    const QString folder = parent->filePath("varnok");
    QVERIFY(QDir().mkpath(folder));
    GameFixture f;
    f.create();
    Game game(f.screen, f.surroundings(), folder, values::Locale::period());
    f.screen.game = &game;
    f.screen.answers = {QStringLiteral("Ali"), QStringLiteral("60")};
    game.load();

    if (fault == "file") {
        QVERIFY(QDir(folder).removeRecursively());
        QFile stand(folder);
        QVERIFY(stand.open(QIODevice::WriteOnly));
    } else if (fault == "directory") {
        QVERIFY(QDir(folder).mkdir("score.dat"));
    } else {
        QVERIFY(QFile::link(parent->filePath("elsewhere"), folder + "/score.dat"));
    }
    f.screen.typeGuess(QStringLiteral("1111111111"));

    QCOMPARE(f.screen.failure, report.arg(folder));
    QVERIFY(game.ended());
    QVERIFY(f.screen.messages.empty());
    QVERIFY2(!QFileInfo::exists(parent->filePath("elsewhere")), "nothing written through a link");
    // A finished game answers nothing more.
    f.screen.log.clear();
    game.guessTurn();
    game.countdownStep();
    QVERIFY(f.screen.log.isEmpty());
}

void GuessTurnTest::vanishedFolderIsMadeAgainAndTheGameGoesOn()
{
    QTemporaryDir parent;
    const QString folder = parent.filePath("cache/varnok");
    GameFixture f;
    auto started = startIn(f, folder);
    Game &game = *started;
    f.screen.typeGuess(QStringLiteral("1111111111"));
    QVERIFY(QFile::exists(folder + "/score.dat"));

    QVERIFY(QDir(parent.filePath("cache")).removeRecursively());
    f.screen.printed.clear();
    f.screen.typeGuess(QStringLiteral("2222222222"));
    QVERIFY2(f.screen.failure.isEmpty(), qPrintable(f.screen.failure));
    QVERIFY(!game.ended());
    QCOMPARE(game.variables().tdd, values::Value::integer(2));
    QCOMPARE(game.folder(), folder);
    QCOMPARE(modeOf(folder), 0700u);
    QFile file(folder + "/score.dat");
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(),
             QByteArray("\"2\",\"2\",\"2\",\"2\",\"2\",\"2\",\"2\",\"2\",\"2\",\"2\"\r\n"));
    // Drawn in row 1, as after any restart of the history.
    QCOMPARE(f.screen.printed.size(), 10u);
    QCOMPARE(rowOf(f.screen.printed[0]), 1);

    // And still held: a game started now keeps out of it.
    GameFixture other;
    auto second = startIn(other, folder);
    QCOMPARE(second->folder(), folder + "-2");
    QVERIFY(QFile::exists(folder + "/score.dat"));
}

void GuessTurnTest::gamesSharingAFolderKeepApart()
{
    QTemporaryDir parent;
    const QString folder = parent.filePath("varnok");
    const QString score = folder + "/score.dat";
    GameFixture first;
    first.code = QStringLiteral("1234567801");
    auto one = startIn(first, folder);
    first.screen.typeGuess(QStringLiteral("1111111111"));

    GameFixture second;
    second.code = QStringLiteral("8765432108");
    auto two = startIn(second, folder);
    QCOMPARE(one->folder(), folder);
    QCOMPARE(two->folder(), folder + "-2");
    QVERIFY2(QFile::exists(score), "the second start-up left the first's history alone");

    // The first plays the second's code, then the second plays on: neither ends.
    first.screen.typeGuess(second.code);
    second.screen.typeGuess(QStringLiteral("2222222222"));
    QVERIFY(first.screen.messages.empty());
    QVERIFY(second.screen.messages.empty());
    QCOMPARE(second.screen.board().size(), 10u);
    for (const FakeScreen::Printed &p : second.screen.board())
        QCOMPARE(p.text, QStringLiteral("2"));
    // Each turn draws the whole history again: one row, then its own two.
    const auto board = first.screen.board();
    QCOMPARE(board.size(), 30u);
    const QString drawn = QStringLiteral("1111111111") + second.code;
    for (int i = 0; i < 20; ++i)
        QCOMPARE(board[10 + i].text, drawn.mid(i, 1));
    QFile history(score);
    QVERIFY(history.open(QIODevice::ReadOnly));
    QCOMPARE(history.readAll().count("\r\n"), 2);

    // The second's end frees and removes its folder, and leaves the first's alone.
    two->shutdown();
    QVERIFY(!QFileInfo::exists(folder + "-2"));
    QVERIFY(QFile::exists(score));
    first.screen.typeGuess(first.code);
    QCOMPARE(first.screen.messages.size(), 1u);
    QVERIFY(first.screen.messages[0].text.endsWith(QStringLiteral("امتياز شما:  401")));
}

void GuessTurnTest::aFolderTakenWhileGoneIsLeftToItsNewGame()
{
    QTemporaryDir parent;
    const QString folder = parent.filePath("varnok");
    GameFixture first;
    auto one = startIn(first, folder);
    first.screen.typeGuess(QStringLiteral("1111111111"));
    QVERIFY(QDir(folder).removeRecursively());

    // Started while the first's folder is gone: it takes that folder.
    GameFixture second;
    auto two = startIn(second, folder);
    QCOMPARE(two->folder(), folder);
    second.screen.typeGuess(QStringLiteral("2222222222"));
    const QByteArray secondsHistory = [&] {
        QFile file(folder + "/score.dat");
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    QCOMPARE(secondsHistory.count("\r\n"), 1);

    // The first goes on in a folder of its own, and its end leaves the second's hold alone.
    first.screen.typeGuess(QStringLiteral("3333333333"));
    QVERIFY2(first.screen.failure.isEmpty(), qPrintable(first.screen.failure));
    QCOMPARE(one->folder(), folder + "-2");
    one->shutdown();
    QVERIFY(!QFileInfo::exists(folder + "-2"));
    QVERIFY(QFile::exists(folder + "/owner.lock"));
    QFile file(folder + "/score.dat");
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), secondsHistory);

    // Still the second's: a third game keeps out.
    GameFixture third;
    auto three = startIn(third, folder);
    QCOMPARE(three->folder(), folder + "-2");
    QVERIFY(!two->ended());
}

void GuessTurnTest::aGameEndedBeforeItsStartLetsItsFolderGo()
{
    // The claim runs while the window is built: an end that comes first still waits for it,
    // or the lock taken after the release would keep the folder from every later game.
    QTemporaryDir parent;
    const QString folder = parent.filePath("varnok");
    for (int round = 0; round < 20; ++round) {
        GameFixture early;
        Game ended(early.screen, early.surroundings(), folder, early.locale);
        ended.shutdown();
        // Claimed (the folder was made), then let go.
        QVERIFY(QFileInfo(folder).isDir());
        QVERIFY(!QFile::exists(folder + "/owner.lock"));
    }
    GameFixture next;
    auto game = startIn(next, folder);
    QCOMPARE(game->folder(), folder);
}

void GuessTurnTest::leftoverExtraFoldersAreFreedWhenNobodyHoldsThem()
{
    QTemporaryDir parent;
    const QString folder = parent.filePath("varnok");
    auto place = [](const QString &path, const QByteArray &bytes) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
    // A game holding varnok-3, and what dead games left in varnok-2 and varnok-4.
    GameFixture a;
    GameFixture b;
    auto holdsBase = startIn(a, folder);
    QVERIFY(QDir().mkpath(folder + "-2"));
    auto holdsSecond = startIn(b, folder);
    QCOMPARE(holdsSecond->folder(), folder + "-2");
    QVERIFY(QDir().mkpath(folder + "-3"));
    GameFixture c;
    auto holdsThird = startIn(c, folder);
    QCOMPARE(holdsThird->folder(), folder + "-3");
    // Ended games free their folders; what a killed one leaves is put back by hand.
    holdsSecond.reset();
    holdsBase.reset();
    QVERIFY(!QFileInfo::exists(folder + "-2"));
    QVERIFY(QDir().mkpath(folder + "-2"));
    QVERIFY(place(folder + "-2/score.dat", "left by a win"));
    QVERIFY(place(folder + "-3/score.dat", "the running game's"));
    QVERIFY(QDir().mkpath(folder + "-4"));
    QVERIFY(place(folder + "-4/rava.exe", "left"));
    QVERIFY(place(folder + "-4/notes.txt", "not the game's"));
    QVERIFY(QDir().mkpath(folder + "-x"));
    QVERIFY(place(folder + "-x/score.dat", "not a folder of the game's"));

    GameFixture d;
    auto next = startIn(d, folder);
    QCOMPARE(next->folder(), folder);
    QVERIFY(!QFileInfo::exists(folder + "-2"));
    QFile running(folder + "-3/score.dat");
    QVERIFY(running.open(QIODevice::ReadOnly));
    QCOMPARE(running.readAll(), QByteArray("the running game's"));
    QCOMPARE(QDir(folder + "-4").entryList(QDir::Files), QStringList{"notes.txt"});
    QVERIFY(QFile::exists(folder + "-x/score.dat"));
}

void GuessTurnTest::aLongRunningGameKeepsItsFolder()
{
    QTemporaryDir parent;
    const QString folder = parent.filePath("varnok");
    GameFixture first;
    auto one = startIn(first, folder);
    first.screen.typeGuess(QStringLiteral("1111111111"));
    // As if it had been playing for a day.
    QFile lock(folder + "/owner.lock");
    QVERIFY(lock.open(QIODevice::ReadWrite));
    QVERIFY(lock.setFileTime(QDateTime::currentDateTime().addDays(-1),
                             QFileDevice::FileModificationTime));
    lock.close();

    GameFixture second;
    auto two = startIn(second, folder);
    QCOMPARE(two->folder(), folder + "-2");
    QVERIFY(QFile::exists(folder + "/score.dat"));
    first.screen.typeGuess(QStringLiteral("2222222222"));
    QVERIFY(first.screen.failure.isEmpty());
    QCOMPARE(one->folder(), folder);
}

void GuessTurnTest::noHomeIsReportedAtTheFirstGuess()
{
    QTemporaryDir work;
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(work.path()));
    GameFixture f;
    auto started = startIn(f, QString());
    Game &game = *started;
    const bool silent = f.screen.failure.isEmpty() && f.screen.timerEnabled;
    f.screen.typeGuess(QStringLiteral("1111111111"));
    QDir::setCurrent(before);
    QVERIFY2(silent, "start-up reports nothing");
    QCOMPARE(f.screen.failure,
             QStringLiteral("پوشه بازي ساخته نشد: پوشه خانه شما پيدا نشد.\n\n"
                            "متغير HOME بايد مسير کامل پوشه خانه شما باشد، "
                            "يا XDG_CACHE_HOME مسير کامل يک پوشه.\n\nبازي بسته مي شود."));
    QVERIFY(game.ended());
    QCOMPARE(game.variables().tdd, values::Value::integer(1));
    QCOMPARE(QDir(work.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList());
}

void GuessTurnTest::garbageAppendedBetweenTurnsIsReported()
{
    GameFixture f;
    f.start();
    f.screen.typeGuess(QStringLiteral("1111111111"));
    {
        QFile file(f.scoreFile());
        QVERIFY(file.open(QIODevice::Append));
        file.write("\"1\",\"2\"");
    }
    f.screen.typeGuess(QStringLiteral("2222222222"));
    QCOMPARE(f.screen.failure,
             fileFault(f.scoreFile(), QStringLiteral("در فايل سطري هست که بازي نمي توانسته آن را "
                                                     "نوشته باشد.")));
    QVERIFY(f.game->ended());
}

QTEST_GUILESS_MAIN(GuessTurnTest)
#include "tst_guessturn.moc"
