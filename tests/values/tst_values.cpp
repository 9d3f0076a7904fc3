/*
 * Checks how text becomes a number and how a number becomes text. The cases are tables: QtTest
 * runs each test once per row of the slot with the same name plus _data, so the columns there must
 * agree in name and type with the QFETCH lines. Two readings of text are set apart: numberReading
 * takes the numeric beginning and gives 0 without one, while strictConversion takes the whole text
 * or yields nothing. In the other direction numberText writes a period in both locales, and
 * implicitText uses the locale's own separator. The tests share no state and can run in any order.
 */
#include "values/conversions.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace values;

// A Value column travels through QVariant, which needs the type declared here, at global scope and
// ahead of the first addColumn or QFETCH that uses it.
Q_DECLARE_METATYPE(values::Value)

class ValuesTest : public QObject
{
    Q_OBJECT

private slots:
    void numberReadingOfText_data();
    void numberReadingOfText();
    void numberReadingOfValueGoesThroughImplicitText_data();
    void numberReadingOfValueGoesThroughImplicitText();
    void numberText_data();
    void numberText();
    void implicitText_data();
    void implicitText();
    void strictConversion_data();
    void strictConversion();
    void plusOneCountsLikeAVariant();
    void anyTextReadsWithoutCrashing();
};

// Spaces, tabs and line feeds drop out wherever they stand, so "6 0" reads as 60. A carriage
// return is not among them: it ends the reading, and "6\r0" gives 6.
void ValuesTest::numberReadingOfText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("expected");

    QTest::newRow("digit 7") << "7" << 7.0;
    QTest::newRow("digit 9") << "9" << 9.0;
    QTest::newRow("empty") << "" << 0.0;
    QTest::newRow("letter") << "x" << 0.0;
    QTest::newRow("lone space") << " " << 0.0;
    QTest::newRow("sign alone") << "-" << 0.0;
    QTest::newRow("comma") << "," << 0.0;
    QTest::newRow("double quote") << "\"" << 0.0;
    QTest::newRow("persian digit") << QString(QChar(0x06F7)) << 0.0;
    QTest::newRow("arabic-indic digit") << QString(QChar(0x0667)) << 0.0;
    QTest::newRow("60") << "60" << 60.0;
    QTest::newRow("spaces removed first") << "6 0" << 60.0;
    QTest::newRow("tab and line feed removed") << "\t6\n0" << 60.0;
    QTest::newRow("carriage return stops") << "6\r0" << 6.0;
    QTest::newRow("trailing letters") << "60abc" << 60.0;
    QTest::newRow("100abc") << "100abc" << 100.0;
    // E and d both open an exponent, but only digits after it make it count: "1E" and "1E+" fall
    // back to the 1 already read.
    QTest::newRow("exponent E") << "1E2" << 100.0;
    QTest::newRow("exponent d") << "1d2" << 100.0;
    QTest::newRow("exponent without digits") << "1E" << 1.0;
    QTest::newRow("exponent sign without digits") << "1E+" << 1.0;
    QTest::newRow("hex") << "&H3C" << 60.0;
    QTest::newRow("hex lower case") << "&h3c" << 60.0;
    // The value's size decides where the sign sits. &HFFFF fits 16 bits and becomes 65535 - 65536
    // = -1, &HFFFFFFFF does the same at 32 bits, and &H10000, one past 16 bits, stays 65536.
    QTest::newRow("hex 16-bit sign") << "&HFFFF" << -1.0;
    QTest::newRow("hex 32-bit sign") << "&HFFFFFFFF" << -1.0;
    QTest::newRow("hex past 16 bits") << "&H10000" << 65536.0;
    QTest::newRow("hex without digits") << "&H" << 0.0;
    QTest::newRow("hex stops at non-digit") << "&H1G" << 1.0;
    // Octal 74 is 7 * 8 + 4 = 60. In "&O78" the 8 is no octal digit, so the reading ends with 7.
    QTest::newRow("octal") << "&O74" << 60.0;
    QTest::newRow("octal stops at 8") << "&O78" << 7.0;
    QTest::newRow("ampersand alone") << "&" << 0.0;
    QTest::newRow("fraction") << "60.5" << 60.5;
    QTest::newRow("leading point") << ".5" << 0.5;
    QTest::newRow("negative") << "-10" << -10.0;
    QTest::newRow("plus") << "+10" << 10.0;
    QTest::newRow("second point stops") << "1.2.3" << 1.2;
    QTest::newRow("comma is not a separator") << "67,5" << 67.0;
    QTest::newRow("minus zero") << "-0" << 0.0;
    QTest::newRow("leading zeros") << "0060" << 60.0;
}

// QCOMPARE on doubles allows a tiny relative difference, but an expected 0 matches only zero, of
// either sign, which is why the "-0" row can expect 0.0.
void ValuesTest::numberReadingOfText()
{
    QFETCH(QString, text);
    QFETCH(double, expected);
    QCOMPARE(numberReading(text), expected);
}

// A number is first written out by the locale and then read with a period as the only decimal
// sign. With a comma 67.5 becomes "67,5", the reading stops at the comma, and 67 is left. Text
// skips the first step, so "12,5" gives 12 even under the period locale.
void ValuesTest::numberReadingOfValueGoesThroughImplicitText_data()
{
    QTest::addColumn<Value>("value");
    QTest::addColumn<bool>("comma");
    QTest::addColumn<double>("expected");

    QTest::newRow("67.5, period") << Value::real(67.5) << false << 67.5;
    QTest::newRow("67.5, comma loses the fraction") << Value::real(67.5) << true << 67.0;
    QTest::newRow("single 3, comma") << Value::single(3) << true << 3.0;
    QTest::newRow("integer 5") << Value::integer(5) << true << 5.0;
    QTest::newRow("empty") << Value() << false << 0.0;
    QTest::newRow("text is read as it is") << Value::text("12,5") << false << 12.0;
}

void ValuesTest::numberReadingOfValueGoesThroughImplicitText()
{
    QFETCH(Value, value);
    QFETCH(bool, comma);
    QFETCH(double, expected);
    QCOMPARE(numberReading(value, comma ? Locale::comma() : Locale::period()), expected);
}

// The first place belongs to the sign: a blank for zero and above, a minus below. The zero before
// the decimal point is dropped, so 0.5 is " .5" and -0.5 is "-.5".
void ValuesTest::numberText_data()
{
    QTest::addColumn<Value>("value");
    QTest::addColumn<QString>("expected");

    QTest::newRow("integer 1") << Value::integer(1) << " 1";
    QTest::newRow("double -10") << Value::real(-10) << "-10";
    QTest::newRow("420.5") << Value::real(420.5) << " 420.5";
    QTest::newRow("one half") << Value::real(0.5) << " .5";
    QTest::newRow("minus one half") << Value::real(-0.5) << "-.5";
    QTest::newRow("zero") << Value::real(0) << " 0";
    QTest::newRow("minus zero") << Value::real(-0.0) << " 0";
    QTest::newRow("395") << Value::real(395) << " 395";
    QTest::newRow("double keeps 15 digits") << Value::real(1.0 / 3) << " .333333333333333";
    QTest::newRow("single keeps 7 digits") << Value::single(1.0f / 3) << " .3333333";
    QTest::newRow("large double") << Value::real(1e16) << " 1E+16";
    // Fifteen digits are still written plainly, while 1e16 above needs an exponent.
    QTest::newRow("largest plain double") << Value::real(123456789012345.0) << " 123456789012345";
    QTest::newRow("small double") << Value::real(0.00001) << " 1E-05";
    // Text is converted strictly before it is written: "&H3C" is 3 * 16 + 12 = 60 and comes out as
    // " 60", blank included.
    QTest::newRow("text 60 via strict conversion") << Value::text("60") << " 60";
    QTest::newRow("text &H3C") << Value::text("&H3C") << " 60";
    QTest::newRow("text with blanks around") << Value::text(" 60 ") << " 60";
}

void ValuesTest::numberText()
{
    QFETCH(Value, value);
    QFETCH(QString, expected);
    // A period in every locale.
    for (const Locale &locale : {Locale::period(), Locale::comma()}) {
        // The result is an optional, empty when a text does not convert. QVERIFY leaves the test
        // in that case, so the dereference after it has a value.
        const auto text = values::numberText(value, locale);
        QVERIFY(text.has_value());
        QCOMPARE(*text, expected);
    }
}

// Unlike numberText, this form has no blank in the sign's place and keeps the zero: 0.5 is "0.5"
// here and " .5" there.
void ValuesTest::implicitText_data()
{
    QTest::addColumn<Value>("value");
    QTest::addColumn<QString>("period");
    QTest::addColumn<QString>("comma");

    QTest::newRow("67.5") << Value::real(67.5) << "67.5"
                          << "67,5";
    QTest::newRow("one half keeps its zero") << Value::real(0.5) << "0.5"
                                             << "0,5";
    QTest::newRow("negative") << Value::real(-10) << "-10"
                              << "-10";
    QTest::newRow("single digit") << Value::single(8) << "8"
                                  << "8";
    QTest::newRow("integer") << Value::integer(-3) << "-3"
                             << "-3";
    QTest::newRow("empty") << Value() << ""
                           << "";
    QTest::newRow("text") << Value::text("abc") << "abc"
                          << "abc";
    QTest::newRow("large") << Value::real(1e20) << "1E+20"
                           << "1E+20";
}

void ValuesTest::implicitText()
{
    QFETCH(Value, value);
    QFETCH(QString, period);
    QFETCH(QString, comma);
    QCOMPARE(values::implicitText(value, Locale::period()), period);
    QCOMPARE(values::implicitText(value, Locale::comma()), comma);
}

// Blanks are accepted around the number but not inside it. The locale swaps the roles of the two
// signs: "1,000" is 1000 with the period locale, and "1.000" is 1000 with the comma locale.
void ValuesTest::strictConversion_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("comma");
    QTest::addColumn<bool>("converts");
    QTest::addColumn<double>("expected");

    QTest::newRow("60") << "60" << false << true << 60.0;
    QTest::newRow("blanks around") << "  60\t" << false << true << 60.0;
    QTest::newRow("100abc fails") << "100abc" << false << false << 0.0;
    QTest::newRow("empty fails") << "" << false << false << 0.0;
    QTest::newRow("inner space fails") << "6 0" << false << false << 0.0;
    QTest::newRow("letters fail") << "abc" << false << false << 0.0;
    QTest::newRow("hex") << "&H3C" << false << true << 60.0;
    QTest::newRow("hex with trailing junk fails") << "&H3CX" << false << false << 0.0;
    QTest::newRow("hex without digits fails") << "&H" << false << false << 0.0;
    QTest::newRow("octal") << "&O74" << false << true << 60.0;
    QTest::newRow("period decimal") << "60.5" << false << true << 60.5;
    QTest::newRow("comma decimal") << "60,5" << true << true << 60.5;
    QTest::newRow("group separator") << "1,000" << false << true << 1000.0;
    QTest::newRow("comma locale groups with a period") << "1.000" << true << true << 1000.0;
    QTest::newRow("exponent") << "1E2" << false << true << 100.0;
    // The two readings differ here: numberReading takes "1d2" as 100.
    QTest::newRow("D is no exponent here") << "1D2" << false << false << 0.0;
    QTest::newRow("negative") << "-10" << false << true << -10.0;
    QTest::newRow("sign alone fails") << "-" << false << false << 0.0;
    QTest::newRow("point alone fails") << "." << false << false << 0.0;
    QTest::newRow("persian digits fail") << QString::fromUtf8("۶۰") << false << false << 0.0;
}

// In rows that must fail, the expected number is only a filler. It is compared when converts is
// true, after the check above has made sure that a result exists.
void ValuesTest::strictConversion()
{
    QFETCH(QString, text);
    QFETCH(bool, comma);
    QFETCH(bool, converts);
    QFETCH(double, expected);
    const Locale locale = comma ? Locale::comma() : Locale::period();
    const auto result = values::strictConversion(text, locale);
    QCOMPARE(result.has_value(), converts);
    if (converts)
        QCOMPARE(*result, expected);
    // A text's number text is there exactly when the text converts.
    QCOMPARE(values::numberText(Value::text(text), locale).has_value(), converts);
}

// An empty value counts as 0 and becomes the Integer 1. At 32767, the top of the 16-bit range, one
// more changes the kind to Double and gives 32768 instead of wrapping to a negative number.
void ValuesTest::plusOneCountsLikeAVariant()
{
    const Value one = Value().plusOne();
    QCOMPARE(one.kind(), Value::Kind::Integer);
    QCOMPARE(one.asInteger(), 1);
    QCOMPARE(one.plusOne().asInteger(), 2);
    const Value widened = Value::integer(32767).plusOne();
    QCOMPARE(widened.kind(), Value::Kind::Double);
    QCOMPARE(widened.asDouble(), 32768.0);
    QCOMPARE(*values::numberText(widened, Locale::period()), QString(" 32768"));
}

// Extreme input has to end in a defined number: infinity above the range of a double, 0 below it.
void ValuesTest::anyTextReadsWithoutCrashing()
{
    const QString longDigits(10000, u'9');
    QCOMPARE(numberReading(longDigits), std::numeric_limits<double>::infinity());
    QCOMPARE(numberReading(u"1e309"), std::numeric_limits<double>::infinity());
    QCOMPARE(numberReading(u"1e-400"), 0.0);
    // The fraction alone is 10^-5001, far too small for a double, yet the exponent brings it back
    // to 1. Digits and exponent must therefore be combined before the range is applied.
    QCOMPARE(numberReading(QStringLiteral("0.") + QString(5000, u'0') + QStringLiteral("1e5001")),
             1.0);
    QCOMPARE(numberReading(u"1e99999999999999999999"), std::numeric_limits<double>::infinity());
    // Past 32 bits there is no sign wrap: sixteen F digits stay positive, at the double nearest to
    // 2^64 - 1.
    QCOMPARE(numberReading(u"&HFFFFFFFFFFFFFFFF"), 18446744073709551615.0);
    QVERIFY(numberReading(QStringLiteral("&H") + QString(10000, u'F')) > 1e300);
    QCOMPARE(numberReading(u"NaN"), 0.0);
    QCOMPARE(numberReading(u"Infinity"), 0.0);
    QVERIFY(!values::strictConversion(longDigits + u'x', Locale::period()));
    // A valid surrogate pair followed by a lone low half, so malformed UTF-16 goes through both
    // readings as well.
    QString surrogates;
    surrogates += QChar(0xD83D);
    surrogates += QChar(0xDE00);
    surrogates += QChar(0xDC00);
    QCOMPARE(numberReading(surrogates), 0.0);
    QVERIFY(!values::strictConversion(surrogates, Locale::comma()));
}

// Runs with a QCoreApplication, so no display platform is needed.
QTEST_GUILESS_MAIN(ValuesTest)
#include "tst_values.moc"
