/*
 * Runs a game's start-up and shutdown against a scripted fixture and compares what the screen
 * recorded with the exact prompts, captions and timer events expected. The environment is filled
 * before create() and the answers before load(), because loading asks its questions at once and
 * takes the answers in list order. Tests that don't examine those steps call start() instead.
 * Afterwards they look at the screen's records, the game's variables and the files in the
 * fixture's folder. The fixture is local to a test or a data row, so nothing carries over between
 * them.
 */
#include "support/gamefixture.h"

#include "game/texts.h"

#include <QTest>

#include <cmath>

using namespace game;

// Qt Test runs the private slots as tests. A slot ending in _data fills the table for the slot of
// the same name without the suffix, which then runs once per row, so the two names must change
// together.
class StartUpTest : public QObject
{
    Q_OBJECT

private slots:
    void startUpAsksFillsTheLabelsAndArmsTheTimerLast();
    void namePromptRepeatsUntilAnswered();
    void timeAnswers_data();
    void timeAnswers();
    void defaultName_data();
    void defaultName();
    void environmentIgnoresCase_data();
    void environmentIgnoresCase();
    void codeComesFromTenDrawsInOrder();
    void digitDrawNeverGivesNine_data();
    void digitDrawNeverGivesNine();
    void scratchFilesAreDeletedAtStartAndShutdown();
    void failingStepsAreSkipped();
    void shutdownRunsOnce();
};

void StartUpTest::startUpAsksFillsTheLabelsAndArmsTheTimerLast()
{
    GameFixture f;
    f.environment["userprofile"] = QStringLiteral("C:\\Users\\Sara");
    f.create();
    // The first answer goes to the name prompt and the second to the time prompt. Swapping them
    // would make "60" the player's name and send "Ali" to the range check.
    f.screen.answers = {QStringLiteral("Ali"), QStringLiteral("60")};
    f.game->load();

    QCOMPARE(f.screen.prompts.size(), 2u);
    QCOMPARE(f.screen.prompts[0].prompt, QStringLiteral("لطفا نام خود را وارد نماييد"));
    QCOMPARE(f.screen.prompts[0].title, QStringLiteral("وارنوک"));
    QCOMPARE(f.screen.prompts[0].defaultText, QStringLiteral("Sara"));
    QCOMPARE(f.screen.prompts[1].prompt,
             QStringLiteral("لطفا مدت زمان بازي را از 10 تا 300 ثانيه مشخص نماييد"));
    QCOMPARE(f.screen.prompts[1].title, QStringLiteral("وارنوک"));
    QCOMPARE(f.screen.prompts[1].defaultText, QStringLiteral("60"));

    QCOMPARE(f.screen.captions[0], QStringLiteral("نام بازيکن: Ali"));
    QCOMPARE(f.screen.captions[1], QStringLiteral("تعداد دفعات: 0"));
    // The text "60" goes through the strict conversion: a space of the caption, one of the number.
    QCOMPARE(f.screen.captions[2], QStringLiteral("مدت زمان باقي مانده:  60"));
    QCOMPARE(f.screen.line3Colour, red);
    QVERIFY(f.screen.timerEnabled);
    // Being the last log entry proves that the timer starts after the labels are set, so a tick
    // cannot meet a half-filled screen. The count of 1 rules out an earlier arming as well.
    QCOMPARE(f.screen.log.last(), QStringLiteral("timer on"));
    QCOMPARE(f.screen.log.count(QStringLiteral("timer on")), 1);

    const Variables &v = f.game->variables();
    QCOMPARE(v.player, QStringLiteral("Ali"));
    // Both variables keep the answer as text, not as a number. A comparison with a numeric 60
    // would test something else, since the later conversion works from the typed text.
    QCOMPARE(v.zmn, values::Value::text("60"));
    QCOMPARE(v.zaman, values::Value::text("60"));
    QVERIFY(v.tdd.isEmpty());
    QCOMPARE(f.seeds, 1);
}

void StartUpTest::namePromptRepeatsUntilAnswered()
{
    GameFixture f;
    // Upper case here and lower case in the other tests lead to the same default name, so the
    // fixture's lookup has to ignore case too.
    f.environment["USERPROFILE"] = QStringLiteral("C:\\Users\\Sara");
    f.create();
    // Cancel and an empty answer both read as the empty text.
    f.screen.answers = {QString(), QString(), QStringLiteral("   "), QStringLiteral("60")};
    f.game->load();
    QCOMPARE(f.screen.prompts.size(), 4u);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(f.screen.prompts[i].prompt, texts::namePrompt());
        QCOMPARE(f.screen.prompts[i].defaultText, QStringLiteral("Sara"));
    }
    QCOMPARE(f.game->variables().player, QStringLiteral("   "));
}

void StartUpTest::timeAnswers_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("accepted");
    // The caption and held columns are read only for accepted answers, so rejected rows leave them
    // empty.
    QTest::addColumn<QString>("label3");
    // What zmn and zaman hold once the answer is taken: Persian and Arabic-Indic digits made
    // Latin, anything else as typed.
    QTest::addColumn<QString>("held");

    // The design caption is what stays on the label when the number cannot be converted strictly.
    // It lacks the trailing space of the prefix, so a caption written without its number would not
    // match it.
    const QString design = QStringLiteral("مدت زمان باقي مانده:");
    const QString prefix = QStringLiteral("مدت زمان باقي مانده: ");
    QTest::newRow("10") << "10" << true << prefix + " 10"
                        << "10";
    QTest::newRow("300") << "300" << true << prefix + " 300"
                         << "300";
    QTest::newRow("60") << "60" << true << prefix + " 60"
                        << "60";
    QTest::newRow("9") << "9" << false << QString() << QString();
    QTest::newRow("301") << "301" << false << QString() << QString();
    QTest::newRow("0") << "0" << false << QString() << QString();
    // A fraction is refused even inside the range, while "60.0" further down passes because its
    // value is whole.
    QTest::newRow("60.5") << "60.5" << false << QString() << QString();
    QTest::newRow("abc") << "abc" << false << QString() << QString();
    QTest::newRow("empty") << "" << false << QString() << QString();
    QTest::newRow("-60") << "-60" << false << QString() << QString();
    // The range check reads the leading number, 100, and accepts it. The strict conversion for the
    // caption then fails on the letters, so the answer is taken but the label keeps its design
    // text.
    QTest::newRow("100abc keeps the design caption") << "100abc" << true << design << "100abc";
    // The &H prefix marks a hexadecimal number: 3 * 16 + 12 = 60. The caption shows the converted
    // value while the variables keep the typed form.
    QTest::newRow("&H3C") << "&H3C" << true << prefix + " 60"
                          << "&H3C";
    QTest::newRow("1E2") << "1E2" << true << prefix + " 100"
                         << "1E2";
    // The lenient reading skips the blank between the digits and gets 60, which is in range. The
    // strict conversion refuses the same text.
    QTest::newRow("6 0 keeps the design caption") << "6 0" << true << design << "6 0";
    QTest::newRow("blanks around") << " 60 " << true << prefix + " 60"
                                   << " 60 ";
    QTest::newRow("60.0") << "60.0" << true << prefix + " 60"
                          << "60.0";
    QTest::newRow("persian digits") << QStringLiteral("\u06f6\u06f0") << true << prefix + " 60"
                                    << "60";
    QTest::newRow("\u06f1\u06f2\u06f0")
        << QStringLiteral("\u06f1\u06f2\u06f0") << true << prefix + " 120"
        << "120";
    QTest::newRow("arabic-indic digits") << QStringLiteral("\u0666\u0660") << true << prefix + " 60"
                                         << "60";
    QTest::newRow("persian 9") << QStringLiteral("\u06f9") << false << QString() << QString();
    QTest::newRow("persian 301") << QStringLiteral("\u06f3\u06f0\u06f1") << false << QString()
                                 << QString();
    QTest::newRow("latin and persian") << QStringLiteral("1\u06f20") << true << prefix + " 120"
                                       << "120";
    QTest::newRow("persian and arabic-indic")
        << QStringLiteral("\u06f1\u0662\u06f0") << true << prefix + " 120"
        << "120";
    QTest::newRow("persian digits and letters keep the design caption")
        << QStringLiteral("\u06f6\u06f0\u0628") << true << design << QStringLiteral("60\u0628");
    // The digits become Latin but the separator stays, so the lenient reading stops after 60 and
    // accepts. Were it turned into a period, the answer would be 60.5 and be refused like the row
    // above.
    QTest::newRow("an arabic decimal separator is not a period")
        << QStringLiteral("\u06f6\u06f0\u066b\u06f5") << true << design
        << QStringLiteral("60\u066b5");
    // This exceeds the range of a double, so the row checks that an overflowing number is asked
    // again rather than ending the start-up.
    QTest::newRow("1e309") << "1e309" << false << QString() << QString();
    QTest::newRow("long text") << QString(10000, u'6') << false << QString() << QString();
}

void StartUpTest::timeAnswers()
{
    QFETCH(QString, answer);
    QFETCH(bool, accepted);
    QFETCH(QString, label3);
    QFETCH(QString, held);

    GameFixture f;
    f.create();
    // The third answer is a spare. Accepted rows never reach it, and rejected rows take it at the
    // repeated time prompt, so 45 in zmn shows that the refused text left nothing behind.
    f.screen.answers = {QStringLiteral("Ali"), answer, QStringLiteral("45")};
    f.game->load();
    if (accepted) {
        QCOMPARE(f.screen.prompts.size(), 2u);
        QCOMPARE(f.game->variables().zmn, values::Value::text(held));
        QCOMPARE(f.game->variables().zaman, values::Value::text(held));
        QCOMPARE(f.screen.captions[2], label3);
    } else {
        // Asked again, and only the time: the name is not asked twice.
        QCOMPARE(f.screen.prompts.size(), 3u);
        QCOMPARE(f.screen.prompts[2].prompt, texts::timePrompt());
        QCOMPARE(f.screen.prompts[2].defaultText, QStringLiteral("60"));
        QCOMPARE(f.game->variables().zmn, values::Value::text("45"));
    }
    QVERIFY(f.screen.timerEnabled);
}

void StartUpTest::defaultName_data()
{
    QTest::addColumn<bool>("set");
    QTest::addColumn<QString>("profile");
    QTest::addColumn<QString>("expected");

    QTest::newRow("a profile path") << true << "C:\\Users\\Maryam"
                                    << "Maryam";
    // The default name is whatever follows the first nine characters, the length of "C:\Users\". A
    // path of nine or fewer gives an empty default.
    QTest::newRow("exactly nine characters") << true << "C:\\Users\\"
                                             << "";
    QTest::newRow("fewer than nine") << true << "C:\\Us"
                                     << "";
    QTest::newRow("empty") << true << ""
                           << "";
    QTest::newRow("unset") << false << ""
                           << "";
    // The cut is by position and not by separator: "/home/abcd" has ten characters, so only the
    // tenth, "d", is left.
    QTest::newRow("ten characters") << true << "/home/abcd"
                                    << "d";
}

void StartUpTest::defaultName()
{
    QFETCH(bool, set);
    QFETCH(QString, profile);
    QFETCH(QString, expected);

    GameFixture f;
    // Leaving the entry out is a case apart from setting it to the empty text, though both must
    // give an empty default and let the start-up finish.
    if (set)
        f.environment["userprofile"] = profile;
    f.create();
    f.screen.answers = {QStringLiteral("Ali"), QStringLiteral("60")};
    f.game->load();
    QCOMPARE(f.screen.prompts[0].defaultText, expected);
    QVERIFY(f.screen.timerEnabled);
}

void StartUpTest::environmentIgnoresCase_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("expected");

    QTest::newRow("upper case") << QStringList{"HOME=/root", "USERPROFILE=C:\\Users\\Ali"}
                                << "C:\\Users\\Ali";
    // The entry is split at its first equals sign, so a value may contain more of them.
    QTest::newRow("mixed case") << QStringList{"UserProfile=x=y"} << "x=y";
    // One name is a letter too long and the other a letter too short, so neither a prefix match
    // nor a partial match may count.
    QTest::newRow("absent") << QStringList{"USERPROFILES=no", "USERPROFIL=no"} << "";
    QTest::newRow("first wins") << QStringList{"userprofile=a", "USERPROFILE=b"} << "a";
}

void StartUpTest::environmentIgnoresCase()
{
    QFETCH(QStringList, entries);
    QFETCH(QString, expected);
    QCOMPARE(lookUpIgnoringCase(entries, QStringLiteral("userprofile")), expected);
}

void StartUpTest::codeComesFromTenDrawsInOrder()
{
    GameFixture f;
    // The digits stay within 0 to 8, the range digitDraw can give. Their uneven order shows a
    // swapped or reversed draw, with a[0] expected to be 8 and a[1] to be 0.
    f.code = QStringLiteral("8072615340");
    f.start();
    const auto &a = f.game->variables().a;
    for (int i = 0; i < boxCount; ++i)
        QCOMPARE(a[i], float(f.code[i].digitValue()));
}

void StartUpTest::digitDrawNeverGivesNine_data()
{
    QTest::addColumn<float>("r");
    QTest::addColumn<int>("digit");

    QTest::newRow("0") << 0.0f << 0;
    QTest::newRow("just below a ninth") << std::nextafter(1.0f / 9, 0.0f) << 0;
    // The results fit nine equal steps over 0 to 1: 0.5 * 9 = 4.5, cut down to 4.
    QTest::newRow("a half") << 0.5f << 4;
    QTest::newRow("largest below 1") << std::nextafter(1.0f, 0.0f) << 8;
    // Nine steps would turn exactly 1 into 9, so the result has to be held at 8.
    QTest::newRow("1, which a float draw can round to") << 1.0f << 8;
}

void StartUpTest::digitDrawNeverGivesNine()
{
    QFETCH(float, r);
    QFETCH(int, digit);
    QCOMPARE(Game::digitDraw(r), digit);
}

void StartUpTest::scratchFilesAreDeletedAtStartAndShutdown()
{
    GameFixture f;
    QDir outside(f.folder());
    QVERIFY(outside.mkdir("elsewhere"));
    // Two files carry the same names in a subfolder. They must survive, which shows that the
    // deletes are tied to the game's own folder and not to the names alone.
    const QStringList files{f.scoreFile(), f.ravaFile(), f.dir.filePath("elsewhere/rava.exe"),
                            f.dir.filePath("elsewhere/score.dat")};
    for (const QString &path : files) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    f.start();
    QVERIFY(!QFile::exists(f.scoreFile()));
    QVERIFY(!QFile::exists(f.ravaFile()));
    QVERIFY(QFile::exists(files[2]));
    QVERIFY(QFile::exists(files[3]));

    // The start has already deleted this file, so it is made again to give the shutdown something
    // to delete. The score file comes back by itself through the guess below.
    QFile rava(f.ravaFile());
    QVERIFY(rava.open(QIODevice::WriteOnly));
    rava.close();
    f.screen.typeGuess("1111111111");
    QVERIFY(QFile::exists(f.scoreFile()));
    f.game->shutdown();
    QVERIFY(!QFile::exists(f.scoreFile()));
    QVERIFY(!QFile::exists(f.ravaFile()));
    QVERIFY(QFile::exists(files[2]));
}

void StartUpTest::failingStepsAreSkipped()
{
    GameFixture f;
    // Both deletes fail on directories, the profile is too short, the caption's number fails.
    QVERIFY(QDir(f.folder()).mkdir("score.dat"));
    QVERIFY(QDir(f.folder()).mkdir("rava.exe"));
    f.environment["userprofile"] = QStringLiteral("C:");
    f.start(QStringLiteral("Ali"), QStringLiteral("100abc"));
    QVERIFY(QFileInfo(f.scoreFile()).isDir());
    QVERIFY(QFileInfo(f.ravaFile()).isDir());
    QCOMPARE(f.screen.captions[0], QStringLiteral("نام بازيکن: Ali"));
    QCOMPARE(f.screen.captions[2], texts::timeLeftDesign());
    // The colour and the timer come after the failed caption, so they show that the start-up goes
    // on past a failing step.
    QCOMPARE(f.screen.line3Colour, red);
    QVERIFY(f.screen.timerEnabled);
    f.game->shutdown();
    QVERIFY(QFileInfo(f.ravaFile()).isDir());
}

void StartUpTest::shutdownRunsOnce()
{
    GameFixture f;
    f.start();
    f.game->shutdown();
    // The file is put back between the two calls as a marker: a second shutdown that did its work
    // again would delete it.
    QFile rava(f.ravaFile());
    QVERIFY(rava.open(QIODevice::WriteOnly));
    rava.close();
    f.game->shutdown();
    QVERIFY(QFile::exists(f.ravaFile()));
    QVERIFY(f.game->ended());
}

QTEST_GUILESS_MAIN(StartUpTest)
#include "tst_startup.moc"
