/*
 * Feeds awkward text to the two places where the player types, the guess boxes and the time
 * prompt, and checks that the game carries on correctly. Both tests play the real form through
 * FormFixture with a fixed hidden code. What to expect comes from numberReading, so a box's colour
 * or an accepted time limit must agree with that reading. The box test follows one text from the
 * box to the score file and the board, then plays a second turn that has to cope with the record
 * of the first.
 */
#include "support/boardprobe.h"
#include "support/formfixture.h"
#include "support/recordbytes.h"

#include "game/texts.h"
#include "history/historyfile.h"
#include "values/conversions.h"

#include <QClipboard>
#include <QLabel>
#include <QTimer>

#include <cmath>

using values::numberReading;

namespace {

// The hidden code: box 0 hides a 0 and box 5 a 5, so a character that reads as either shows
// which reading the game gave it. No 9 in it, so the filler never wins.
const QString code = QStringLiteral("0123456780");
// These indexes must match the code: code[0] is 0 and code[5] is 5. A text that reads as 0 is then
// blue in the first of the two boxes and red in the other.
constexpr int zeroBox = 0;
constexpr int fiveBox = 5;

// What a box keeps of a text: its first character, a Persian or Arabic-Indic digit as the
// Latin one (the digits of the rows below, written out).
QString firstCharacter(const QString &text)
{
    // Leaves before text[0] below, which an empty string does not have.
    if (text.isEmpty())
        return text;
    // A character beyond the BMP takes two UTF-16 units: U+1F600 is kept as both, where a plain
    // left(1) would keep half of it.
    const QString first = text.left(text[0].isHighSurrogate() && text.size() > 1 ? 2 : 1);
    // Holds only the digits that the rows use. A row with another Persian or Arabic-Indic digit
    // needs its entry here, or the expected text stays unconverted.
    const std::pair<char32_t, const char *> latin[] = {{0x06F0, "0"}, {0x06F5, "5"}, {0x06F9, "9"},
                                                       {0x0660, "0"}, {0x0665, "5"}, {0x0666, "6"}};
    for (const auto &[digit, as] : latin) {
        if (first == QString::fromUcs4(&digit, 1))
            return QString::fromLatin1(as);
    }
    return first;
}

// Lets the rows name invisible and right-to-left characters by number, which keeps them readable
// in the source. One code point may become two UTF-16 units.
QString fromCodePoints(std::initializer_list<char32_t> points)
{
    QString s;
    for (char32_t c : points)
        s += QString::fromUcs4(&c, 1);
    return s;
}

// 10,000 code points of everything the boxes may meet, led by a Persian digit.
QString mixedPaste()
{
    // The Persian 5 leads because the first character is the one the box keeps, which makes the
    // expected text "5".
    const QString pieces[] = {fromCodePoints({0x06F5}),  QStringLiteral("7"),
                              fromCodePoints({0x1F600}), fromCodePoints({0x200F}),
                              fromCodePoints({0x064B}),  QStringLiteral("\","),
                              fromCodePoints({0x0660}),  QStringLiteral("b ")};
    QString s;
    int points = 0;
    for (int i = 0; points < 10000; ++i) {
        const QString &p = pieces[i % std::size(pieces)];
        s += p;
        points += game::characterCount(p);
    }
    // Cuts off what the last piece added beyond 10,000. The eight pieces hold 10 code points
    // together, so 1,000 rounds end exactly there and nothing is cut. The cut itself counts UTF-16
    // units, which matters if the pieces change.
    return s.left(s.size() - (points - 10000));
}

} // namespace

class BadInputTest : public QObject
{
    Q_OBJECT

private slots:
    void eachBoxReadsWritesAndDraws_data();
    void eachBoxReadsWritesAndDraws();
    void timeAnswers_data();
    void timeAnswers();
};

void BadInputTest::eachBoxReadsWritesAndDraws_data()
{
    QTest::addColumn<QString>("input");
    // True sends the text through the clipboard in one go instead of as key presses.
    QTest::addColumn<bool>("pasted");
    // False for what draws nothing on its own: blanks, direction marks.
    QTest::addColumn<bool>("visible");

    QTest::newRow("ascii 0") << "0" << false << true;
    QTest::newRow("ascii 5") << "5" << false << true;
    QTest::newRow("ascii 8") << "8" << false << true;
    QTest::newRow("persian 0") << fromCodePoints({0x06F0}) << false << true;
    QTest::newRow("persian 5") << fromCodePoints({0x06F5}) << false << true;
    QTest::newRow("persian 9") << fromCodePoints({0x06F9}) << false << true;
    QTest::newRow("arabic-indic 0") << fromCodePoints({0x0660}) << false << true;
    QTest::newRow("arabic-indic 5") << fromCodePoints({0x0665}) << false << true;
    QTest::newRow("latin letter") << "a" << false << true;
    QTest::newRow("exponent letter alone") << "E" << false << true;
    QTest::newRow("persian letter") << fromCodePoints({0x0628}) << false << true;
    QTest::newRow("ampersand") << "&" << false << true;
    QTest::newRow("minus") << "-" << false << true;
    QTest::newRow("space") << " " << false << false;
    QTest::newRow("comma") << "," << false << true;
    QTest::newRow("double quote") << "\"" << false << true;
    QTest::newRow("RLM") << fromCodePoints({0x200F}) << false << false;
    QTest::newRow("LRM") << fromCodePoints({0x200E}) << false << false;
    QTest::newRow("combining fathatan alone") << fromCodePoints({0x064B}) << false << true;
    QTest::newRow("emoji beyond the BMP") << fromCodePoints({0x1F600}) << false << true;
    QTest::newRow("pasted 10,000 digits") << QString(10000, u'5') << true << true;
    QTest::newRow("pasted 10,000 mixed characters") << mixedPaste() << true << true;
    // The box must keep the whole surrogate pair and none of the zeros after it.
    QTest::newRow("pasted emoji then 9,999 digits")
        << fromCodePoints({0x1F600}) + QString(9999, u'0') << true << true;
}

// Puts the input in the two probing boxes and 9 in the others, then checks in turn the box, the
// score file, the board and the following turn.
void BadInputTest::eachBoxReadsWritesAndDraws()
{
    QFETCH(QString, input);
    QFETCH(bool, pasted);
    QFETCH(bool, visible);
    if (pasted)
        QCOMPARE(game::characterCount(input), 10000);

    FormFixture f(code);
    QVERIFY(f.start());
    // The board before any guess, copied so that later drawing leaves it alone; cellPixels needs
    // it to tell ink from background.
    const QImage before = f.form->board().image().copy();
    const QString kept = firstCharacter(input);

    for (int i = 0; i < game::boxCount; ++i) {
        QLineEdit *box = f.form->box(i);
        // Nothing here moves the focus: each box must pass it on once it has its character.
        QCOMPARE(f.focused(), box);
        if (i != zeroBox && i != fiveBox) {
            f.type(QStringLiteral("9"));
            continue;
        }
        if (pasted) {
            QGuiApplication::clipboard()->setText(input);
            box->paste();
        } else {
            f.type(input);
        }
        QCOMPARE(box->text(), kept);
        // Box i + 1 exists because neither probing box is the last one; moving fiveBox to the end
        // would break this line.
        QCOMPARE(f.focused(), f.form->box(i + 1));
    }
    // Filling the last box has submitted the guess, with no further key.
    QCOMPARE(f.form->game().variables().tdd, values::Value::integer(1));
    QVERIFY(f.dialogs.errors.empty());

    // Written intact: the bytes and the reader agree on every field.
    history::Record expected;
    for (int i = 0; i < game::boxCount; ++i)
        expected[i] = i == zeroBox || i == fiveBox ? kept : QStringLiteral("9");
    // Compared with bytes built apart from the game's writer, so a mistake shared by writer and
    // reader cannot hide behind a clean round trip.
    QCOMPARE(f.scoreBytes(), recordBytes(expected));
    {
        // The block ends the reader before the next guess makes the game use the same file.
        history::HistoryFile file(f.scoreFile());
        file.openForReading();
        QCOMPARE(file.readRecord(), expected);
        QVERIFY(file.atEnd());
    }

    // Read as the number reading says: blue exactly where it equals the hidden digit.
    const QImage board = f.form->board().image();
    for (int i : {zeroBox, fiveBox}) {
        // For a kept "5" the reading equals the hidden digit in box 5, which must be blue, but not
        // in box 0, which must be red.
        const bool blue = numberReading(kept) == code[i].digitValue();
        const CellPixels cell = cellPixels(board, before, boardCell(*f.form, 1, i));
        // Counted from 1 in the message, so index 5 is reported as box 6.
        const QByteArray where = QByteArray("box ") + QByteArray::number(i + 1) +
                                 (blue ? " should be blue" : " should be red");
        // Ink of the wrong colour is an error for any input, but ink of the right colour can be
        // asked only of characters that draw something.
        QVERIFY2((blue ? cell.red : cell.blue) == 0, where.constData());
        if (visible)
            QVERIFY2((blue ? cell.blue : cell.red) > 0, where.constData());
    }
    for (int i = 0; i < game::boxCount; ++i) {
        // The filler 9 matches no hidden digit, so these cells must show red.
        if (i != zeroBox && i != fiveBox)
            QVERIFY(cellPixels(board, before, boardCell(*f.form, 1, i)).red > 0);
    }

    // The next turn reads the record back and draws it again without complaint.
    f.type(QStringLiteral("9999999999"));
    QCOMPARE(f.form->game().variables().tdd, values::Value::integer(2));
    QVERIFY(f.dialogs.errors.empty());
    QVERIFY(!f.form->failed());
    QVERIFY(f.form->isVisible());
    {
        history::HistoryFile file(f.scoreFile());
        file.openForReading();
        // The first record must be unchanged after the second turn.
        QCOMPARE(file.readRecord(), expected);
    }
}

void BadInputTest::timeAnswers_data()
{
    QTest::addColumn<QString>("answer");
    // What the reading gives, worked out by hand; the game must follow the reading.
    QTest::addColumn<bool>("accepted");
    // The answer as the game reads and holds it, where it differs: Persian and Arabic-Indic
    // digits are the Latin ones.
    QTest::addColumn<QString>("held");

    QTest::newRow("10,000 digits, far too large")
        << "1" + QString(9999, u'0') << false << QString();
    // 9,998 zeros and "60" make 10,000 digits that still read as 60, so length alone is no reason
    // to refuse.
    QTest::newRow("10,000 digits, mostly leading zeros")
        << QString(9998, u'0') + "60" << true << QString();
    QTest::newRow("1e309") << "1e309" << false << QString();
    QTest::newRow("&HFFFFFFFFFFFFFFFF") << "&HFFFFFFFFFFFFFFFF" << false << QString();
    QTest::newRow("&HFFFF is -1") << "&HFFFF" << false << QString();
    QTest::newRow("-0") << "-0" << false << QString();
    QTest::newRow("NaN") << "NaN" << false << QString();
    QTest::newRow("Infinity") << "Infinity" << false << QString();
    QTest::newRow("persian 60") << fromCodePoints({0x06F6, 0x06F0}) << true << QStringLiteral("60");
    QTest::newRow("arabic-indic 60")
        << fromCodePoints({0x0666, 0x0660}) << true << QStringLiteral("60");
    // Hexadecimal: 3 * 16 + 12 = 60. The octal row below gives 7 * 8 + 4 = 60.
    QTest::newRow("&H3C") << "&H3C" << true << QString();
    QTest::newRow("&O74") << "&O74" << true << QString();
    QTest::newRow("blanks around 60") << " 60 " << true << QString();
    QTest::newRow("a blank inside 6 0") << "6 0" << true << QString();
    QTest::newRow("60 then letters") << "60abc" << true << QString();
    QTest::newRow("6e1") << "6e1" << true << QString();
    // Within the range but not a whole number, which is what refuses it.
    QTest::newRow("60.5") << "60.5" << false << QString();
    // The nearest double to this text is 10 itself, so it just reaches the lower limit.
    QTest::newRow("9.99 rounding to 10") << "9.99999999999999999" << true << QString();
    QTest::newRow("10") << "10" << true << QString();
    QTest::newRow("300") << "300" << true << QString();
    QTest::newRow("301") << "301" << false << QString();
    QTest::newRow("RLM before 60") << fromCodePoints({0x200F}) + "60" << false << QString();
    QTest::newRow("emoji") << fromCodePoints({0x1F600}) << false << QString();
}

// Checks the row's expectation against the reading first, then lets the game answer the same
// question and plays on with the limit it took.
void BadInputTest::timeAnswers()
{
    QFETCH(QString, answer);
    QFETCH(bool, accepted);
    QFETCH(QString, held);
    // Rows leave held empty when the game keeps the answer exactly as typed.
    if (held.isEmpty())
        held = answer;
    const double reading = numberReading(held);
    // Both ends belong to the range: 10 and 300 pass, 301 does not. NaN fails every comparison
    // here and infinity fails the upper one.
    const bool byReading = reading >= 10 && reading <= 300 && reading == std::floor(reading);
    QCOMPARE(byReading, accepted);

    FormFixture f(code);
    const QString fallback = QStringLiteral("60");
    // Given out in order: the name, the answer under test, then the fallback, which is used only
    // if the game refuses the answer and asks again.
    f.dialogs.answers = {QStringLiteral("Ali"), answer, fallback};
    QVERIFY(f.form->start());
    QVERIFY(QTest::qWaitForWindowExposed(f.form.get()));

    // The name and one time prompt when the answer is accepted; a refusal adds a second time
    // prompt.
    QCOMPARE(f.dialogs.prompts.size(), byReading ? 2u : 3u);
    for (std::size_t i = 1; i < f.dialogs.prompts.size(); ++i)
        QCOMPARE(f.dialogs.prompts[i].text, game::texts::timePrompt());
    const QString limit = byReading ? held : fallback;
    // The limit is held as text, not as a number: "&H3C" stays "&H3C", though it reads as 60.
    QCOMPARE(f.form->game().variables().zmn, values::Value::text(limit));
    QVERIFY(f.form->timer()->isActive());

    // The countdown and a guess go on from whatever limit was taken.
    f.form->game().countdownStep();
    // One step takes one from the limit's reading, so 60 becomes 59 however the 60 was written.
    QCOMPARE(numberReading(f.form->game().variables().zaman, values::Locale::period()),
             numberReading(limit) - 1);
    f.type(QStringLiteral("9999999999"));
    QCOMPARE(f.form->game().variables().tdd, values::Value::integer(1));
    QVERIFY(f.dialogs.errors.empty());
}

// The form and the clipboard need a full QApplication, hence not the guiless main.
QTEST_MAIN(BadInputTest)
#include "tst_badinput.moc"
