#include "check.h"
#include "texts.h"

#include "values/conversions.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using fuzz::check;
using values::Locale;
using values::Value;

namespace {

// What a form with `digits` significant digits stands for, printed and read by the C library
// rather than by the code under test.
double rounded(double x, int digits)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*g", digits, x);
    return std::strtod(buffer, nullptr);
}

void checkNumber(double x)
{
    const QString text = values::numberText(x);
    const QString period = values::implicitText(Value::real(x), Locale::period());
    const QString comma = values::implicitText(Value::real(x), Locale::comma());
    if (!std::isfinite(x))
        return;

    check(text.size() >= 2 && (text[0] == u' ' || text[0] == u'-') && (text[0] == u'-') == (x < 0),
          "numberText starts with a space, or a minus for a negative");
    check(!text.sliced(1).startsWith(u"0."), "numberText has no 0 before the point");

    const double r = rounded(x, 15);
    check(values::numberReading(text) == r, "numberText reads back to 15 significant digits");
    check(values::numberReading(Value::real(x), Locale::period()) == r,
          "a double reads back through its implicit text");
    check(values::strictConversion(period, Locale::period()) == r,
          "implicit text converts back strictly, period locale");
    check(values::strictConversion(comma, Locale::comma()) == r,
          "implicit text converts back strictly, comma locale");

    if (std::fabs(x) > FLT_MAX)
        return;
    const float f = static_cast<float>(x);
    const double r7 = rounded(f, 7);
    check(values::numberReading(values::numberTextOfSingle(f)) == r7,
          "numberTextOfSingle reads back to 7 significant digits");
    check(values::strictConversion(values::implicitText(Value::single(f), Locale::comma()),
                                   Locale::comma()) == r7,
          "a single's implicit text converts back strictly");
}

void exercise(const QString &text)
{
    const double read = values::numberReading(text);
    check(!std::isnan(read), "numberReading is never NaN");

    // '#' is in no number, so what follows it cannot change the reading.
    if (const qsizetype hash = text.indexOf(u'#'); hash >= 0)
        check(values::numberReading(QStringView(text).first(hash)) == read,
              "numberReading reads only the leading number");

    // Outside the &H and &O forms, D reads as an exponent letter just like E.
    if (!text.contains(u'&')) {
        QString withE = text;
        withE.replace(u'd', u'e').replace(u'D', u'E');
        check(values::numberReading(withE) == read, "D and E read alike");
    }

    const auto period = values::strictConversion(text, Locale::period());
    const auto comma = values::strictConversion(text, Locale::comma());
    check(values::strictConversion(fuzz::swappedSeparators(text), Locale::comma()) == period,
          "swapping the separators and the locale gives the same conversion");

    // Without group separators, the strict and the loose reading agree where the strict one
    // succeeds; in the comma locale after turning its decimal comma into a period.
    if (period && !text.contains(u','))
        check(*period == read, "strict conversion in the period locale agrees with numberReading");
    if (comma && !text.contains(u'.')) {
        QString withPeriod = text;
        withPeriod.replace(u',', u'.');
        check(*comma == values::numberReading(withPeriod),
              "strict conversion in the comma locale agrees with numberReading");
    }

    const auto viaText = values::numberText(Value::text(text), Locale::period());
    check(viaText.has_value() == period.has_value() &&
              (!viaText || *viaText == values::numberText(*period)),
          "numberText of a text goes through strict conversion");

    checkNumber(read);
    if (period)
        checkNumber(*period);
    if (comma)
        checkNumber(*comma);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    exercise(fuzz::fromUtf8(data, size));
    exercise(fuzz::fromUtf16(data, size));
    return 0;
}
