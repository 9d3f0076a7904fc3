/*
 * Types and pastes digits of several scripts into the form's boxes and follows them from the box
 * to the score file and the board. The first two tests are driven by tables of input and expected
 * text, each row on a freshly started form. The last plays a whole guess in mixed digits and
 * expects the same record and the same printed characters as its Latin form gives.
 */
#include "support/boardprobe.h"
#include "support/formfixture.h"
#include "support/recordbytes.h"

#include "game/screen.h"

#include <QClipboard>
#include <QGuiApplication>

// Digits typed or pasted on a Persian or Arabic keyboard layout: the box shows the Latin digit
// at once, and the record, the board and the reading of the guess all have it.
class DigitsTest : public QObject
{
    Q_OBJECT

private slots:
    void aBoxShowsTheLatinDigit_data();
    void aBoxShowsTheLatinDigit();
    void aPasteIsTakenTheSameWay_data();
    void aPasteIsTakenTheSameWay();
    void aGuessInPersianDigitsIsPlayedAsTyped();
};

void DigitsTest::aBoxShowsTheLatinDigit_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    const char16_t persian[] = u"۰۱۲۳۴۵۶۷۸۹";
    const char16_t arabic[] = u"٠١٢٣٤٥٦٧٨٩";
    const char *latin = "0123456789";
    // The three arrays are indexed by the digit's value, so entry d of each is the same digit: for
    // d = 7 the row "persian 7" types ۷ and expects 7.
    for (int d = 0; d < 10; ++d) {
        QTest::addRow("persian %d", d) << QString(QChar(persian[d])) << QString(QChar(latin[d]));
        QTest::addRow("arabic-indic %d", d)
            << QString(QChar(arabic[d])) << QString(QChar(latin[d]));
    }
    // Everything else stays as typed (and reads as 0).
    QTest::newRow("latin 7") << "7"
                             << "7";
    QTest::newRow("a latin letter") << "a"
                                    << "a";
    QTest::newRow("a persian letter") << QStringLiteral("ب") << QStringLiteral("ب");
    QTest::newRow("a sign") << "-"
                            << "-";
    QTest::newRow("a space") << " "
                             << " ";
    QTest::newRow("the arabic decimal separator")
        << QStringLiteral("\u066b") << QStringLiteral("\u066b");
    QTest::newRow("a devanagari digit") << QStringLiteral("\u096b") << QStringLiteral("\u096b");
    QTest::newRow("a fullwidth digit") << QStringLiteral("\uff15") << QStringLiteral("\uff15");
    // This one takes two UTF-16 units, so it also shows that a surrogate pair stays whole as one
    // character.
    QTest::newRow("a digit beyond the BMP")
        << QStringLiteral("\U0001D7D3") << QStringLiteral("\U0001D7D3");
}

void DigitsTest::aBoxShowsTheLatinDigit()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    FormFixture f;
    QVERIFY(f.start());
    // box() counts from 0: this is the fourth box, and the fifth must have the focus afterwards.
    QLineEdit *box = f.form->box(3);
    box->setFocus();
    f.type(typed);
    QCOMPARE(box->text(), shown);
    // One character: the focus moved on.
    QCOMPARE(f.focused(), f.form->box(4));
}

void DigitsTest::aPasteIsTakenTheSameWay_data()
{
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("shown");
    QTest::newRow("a persian digit") << QStringLiteral("۷") << "7";
    QTest::newRow("an arabic-indic digit") << QStringLiteral("٣") << "3";
    QTest::newRow("several: the first") << QStringLiteral("۸۱۲") << "8";
    QTest::newRow("a letter, then digits") << QStringLiteral("x۱۲") << "x";
}

void DigitsTest::aPasteIsTakenTheSameWay()
{
    QFETCH(QString, pasted);
    QFETCH(QString, shown);
    FormFixture f;
    QVERIFY(f.start());
    QGuiApplication::clipboard()->setText(pasted);
    // Some platforms do not hand back what was put on the clipboard; a paste there would test
    // nothing, so the row is skipped.
    if (QGuiApplication::clipboard()->text() != pasted)
        QSKIP("no clipboard on this platform");
    QLineEdit *box = f.form->box(0);
    box->setFocus();
    box->paste();
    QCOMPARE(box->text(), shown);
}

void DigitsTest::aGuessInPersianDigitsIsPlayedAsTyped()
{
    FormFixture f(QStringLiteral("1234567801"));
    QVERIFY(f.start());
    // Taken before the guess, so that cellPixels can set the printed row against the empty board.
    const QImage before = f.form->board().image();
    // Nine Persian digits, then an Arabic-Indic 3. Against the code 1234567801 the first nine
    // match and only the tenth differs, 3 for 1, hence the i < 9 in the colour checks below.
    guessFromFirstBox(*f.form, QStringLiteral("۱۲۳۴۵۶۷۸۰٣"));
    QCOMPARE(turnsOf(*f.form), 1);

    // The record: Latin digits, the file's format as ever.
    QCOMPARE(f.scoreBytes(),
             QByteArray("\"1\",\"2\",\"3\",\"4\",\"5\",\"6\",\"7\",\"8\",\"0\",\"3\"\r\n"));
    QCOMPARE(f.scoreBytes(), recordBytes(recordOf("1234567803")));

    // The board: the Latin digits, blue where they match the code, red for the last.
    const std::vector<window::Board::Print> prints = f.form->board().prints();
    QCOMPARE(prints.size(), std::size_t(10));
    const QStringList printed = {"1", "2", "3", "4", "5", "6", "7", "8", "0", "3"};
    for (int i = 0; i < 10; ++i) {
        QCOMPARE(prints[std::size_t(i)].text, printed[i]);
        QCOMPARE(prints[std::size_t(i)].colour, i < 9 ? game::blue : game::red);
        const CellPixels px = cellPixels(f.form->board().image(), before, boardCell(*f.form, 1, i));
        QVERIFY2((i < 9 ? px.blue : px.red) > 10, qPrintable(QString::number(i)));
        QCOMPARE(i < 9 ? px.red : px.blue, 0);
    }
}

QTEST_MAIN(DigitsTest)
#include "tst_digits.moc"
