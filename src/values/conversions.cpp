/*
 * Turns text into doubles and numbers into text. The lenient reading takes the longest leading
 * number and falls back to 0; the strict conversion takes the whole text or nothing. Both try a
 * radix form on a leading &, and otherwise scanDecimal fills a Decimal that decimalValue
 * evaluates. In the other direction shortestForm makes the digits, and its callers add either the
 * leading space or the locale's decimal separator. Negative zero loses its sign both ways, so no
 * text shows "-0".
 */
#include "values/conversions.h"

#include <QLocale>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace values {

namespace {

bool isAsciiDigit(QChar c)
{
    // Not QChar::isDigit, which also accepts the digits of other scripts: scanDecimal narrows
    // these characters to char for std::from_chars.
    return c >= u'0' && c <= u'9';
}

int radixDigit(QChar c, int radix)
{
    int d = -1;
    if (isAsciiDigit(c))
        d = c.unicode() - u'0';
    else if (c >= u'a' && c <= u'f')
        d = c.unicode() - u'a' + 10;
    else if (c >= u'A' && c <= u'F')
        d = c.unicode() - u'A' + 10;
    return d < radix ? d : -1;
}

// &H and &O numbers are signed by their width: what fits 16 bits is a 16-bit integer, what fits
// 32 bits a 32-bit one, so &HFFFF and &HFFFFFFFF are both -1. Wider values stay unsigned.
double radixValue(QStringView digits, int radix)
{
    // The digits must already be valid for the radix, as radixDigitRun ensures. Both sums run side
    // by side; wide only serves once exact would pass 64 bits.
    std::uint64_t exact = 0;
    double wide = 0;
    bool overflow = false;
    for (QChar c : digits) {
        const int d = radixDigit(c, radix);
        wide = wide * radix + d;
        if (exact > (std::numeric_limits<std::uint64_t>::max() - d) / radix)
            overflow = true;
        else
            exact = exact * radix + d;
    }
    if (overflow)
        return wide;
    // The value decides the width, not the digit count: &H8000 is 32768 and becomes -32768,
    // &H0000FFFF is -1, and &H10000 goes on to the 32-bit case as 65536.
    if (exact <= 0xFFFF)
        return static_cast<std::int16_t>(static_cast<std::uint16_t>(exact));
    if (exact <= 0xFFFFFFFF)
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(exact));
    return static_cast<double>(exact);
}

qsizetype radixDigitRun(QStringView s, qsizetype from, int radix)
{
    qsizetype end = from;
    while (end < s.size() && radixDigit(s[end], radix) >= 0)
        ++end;
    return end;
}

// A parsed decimal number: an ASCII copy fit for std::from_chars plus what is needed to tell
// overflow from underflow.
struct Decimal
{
    std::string ascii;
    bool negative = false;
    long long magnitude = 0; // rough decimal exponent of the first significant digit
    bool hasNonZeroDigit = false;
};

double decimalValue(const Decimal &d)
{
    // Zero in any spelling, such as -0 or 0e999, leaves here as plain 0 whatever its sign or
    // exponent.
    if (!d.hasNonZeroDigit)
        return 0.0;
    double value = 0;
    const char *first = d.ascii.data();
    const char *last = first + d.ascii.size();
    const auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::general);
    // from_chars leaves value untouched when out of range and reports both directions alike, so
    // the sign of magnitude picks infinity or 0.
    if (ec == std::errc::result_out_of_range)
        value = d.magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    else if (ec != std::errc() || ptr != last)
        value = 0.0;
    return d.negative ? -value : value;
}

// Reads [sign] digits [. digits] [exponent [sign] digits] from s at pos. `group`, when set, may
// stand between integer digits and is skipped; `point` is the decimal separator; `exponentD`
// admits D as an exponent letter. Returns the end of what was read, or -1 when no digit was read.
qsizetype scanDecimal(QStringView s, qsizetype pos, QChar point, std::optional<QChar> group,
                      bool exponentD, Decimal &out)
{
    qsizetype i = pos;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) {
        // The sign stays out of ascii, because from_chars refuses a leading plus; decimalValue
        // applies it at the end.
        out.negative = s[i] == u'-';
        ++i;
    }
    bool anyDigit = false;
    bool leading = true;
    long long intDigits = 0;
    long long fracLeadingZeros = 0;
    while (i < s.size()) {
        if (isAsciiDigit(s[i])) {
            anyDigit = true;
            // Leading zeros are dropped so that intDigits counts from the first significant digit:
            // 007 is stored as "7" with intDigits 1.
            if (leading && s[i] == u'0') {
                ++i;
                continue;
            }
            leading = false;
            out.hasNonZeroDigit = true;
            out.ascii += char(s[i].unicode());
            ++intDigits;
            ++i;
        } else if (group && s[i] == *group && anyDigit) {
            ++i;
        } else {
            break;
        }
    }
    if (out.ascii.empty())
        out.ascii.push_back('0');
    if (i < s.size() && s[i] == point) {
        ++i;
        out.ascii += '.';
        while (i < s.size() && isAsciiDigit(s[i])) {
            anyDigit = true;
            if (!out.hasNonZeroDigit && s[i] == u'0')
                ++fracLeadingZeros;
            if (s[i] != u'0')
                out.hasNonZeroDigit = true;
            out.ascii += char(s[i].unicode());
            ++i;
        }
    }
    if (!anyDigit)
        return -1;
    // 12.5 gives 2 and 0.001 gives -2. The exponent is added below, so 1e400 ends at 401 and
    // 1e-400 at -399.
    out.magnitude = intDigits > 0 ? intDigits : -fracLeadingZeros;
    if (i < s.size()) {
        const QChar e = s[i];
        const bool isExponent = e == u'e' || e == u'E' || (exponentD && (e == u'd' || e == u'D'));
        qsizetype j = i + 1;
        bool expNegative = false;
        if (isExponent && j < s.size() && (s[j] == u'+' || s[j] == u'-')) {
            expNegative = s[j] == u'-';
            ++j;
        }
        // An exponent letter counts only with a digit behind it. In "5e+" i stays on the e, so the
        // lenient reading gives 5 and the strict one fails.
        if (isExponent && j < s.size() && isAsciiDigit(s[j])) {
            long long exponent = 0;
            while (j < s.size() && isAsciiDigit(s[j])) {
                // Once the exponent reaches 1'000'000'000, further digits are passed over without
                // being added, so it cannot overflow long long.
                if (exponent < 1'000'000'000)
                    exponent = exponent * 10 + (s[j].unicode() - u'0');
                ++j;
            }
            out.ascii += expNegative ? "e-" : "e";
            out.ascii += std::to_string(exponent);
            out.magnitude += expNegative ? -exponent : exponent;
            i = j;
        }
    }
    return i;
}

std::optional<double> radixForm(QStringView s, bool whole)
{
    if (s.size() < 2 || s[0] != u'&')
        return std::nullopt;
    const QChar kind = s[1].toUpper();
    const int radix = kind == u'H' ? 16 : kind == u'O' ? 8 : 0;
    if (radix == 0)
        return std::nullopt;
    const qsizetype end = radixDigitRun(s, 2, radix);
    // A bare &H is refused when whole is set and is otherwise an empty run worth 0; likewise
    // "&H1G" fails or reads as 1.
    if (whole && (end == 2 || end != s.size()))
        return std::nullopt;
    return radixValue(s.sliced(2, end - 2), radix);
}

double normalised(double d)
{
    return d == 0.0 ? 0.0 : d;
}

// Shortest form with at most `digits` significant digits, exponent as "E+16" or "E-05".
template <typename Number> std::string shortestForm(Number n, int digits)
{
    char buffer[64];
    // General format with a precision works as printf's %g: at 15 digits 1e14 is written out, 1e15
    // becomes "1e+15", and trailing zeros go.
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, n, std::chars_format::general, digits);
    std::string s(buffer, result.ptr);
    for (char &c : s) {
        if (c == 'e')
            c = 'E';
    }
    if (s == "inf" || s == "-inf" || s == "nan" || s == "-nan") {
        for (char &c : s)
            c = char(std::toupper(static_cast<unsigned char>(c)));
    }
    return s;
}

QString numberTextOf(std::string form, bool negative)
{
    // No 0 before the point, and a space where a minus would stand.
    const std::size_t lead = negative ? 1 : 0;
    // 0.5 becomes " .5" and -0.5 becomes "-.5"; a lone "0" has no point after it and stays.
    if (form.size() > lead + 1 && form[lead] == '0' && form[lead + 1] == '.')
        form.erase(lead, 1);
    return QString::fromLatin1(negative ? "" : " ") + QString::fromLatin1(form);
}

QString localised(const std::string &form, const Locale &locale)
{
    QString s = QString::fromLatin1(form);
    s.replace(u'.', locale.decimal);
    return s;
}

QString withoutBlanksForReading(QStringView text)
{
    QString s;
    s.reserve(text.size());
    for (QChar c : text) {
        // "1 2 3" hence reads as 123 and "- 5" as -5. A carriage return is kept and ends the
        // number.
        if (c != u' ' && c != u'\t' && c != u'\n')
            s += c;
    }
    return s;
}

} // namespace

Locale Locale::system()
{
    const QLocale l = QLocale::system();
    Locale result;
    const QString point = l.decimalPoint();
    const QString group = l.groupSeparator();
    if (point.size() == 1)
        result.decimal = point[0];
    // The two separators must differ: scanDecimal tests the group first, so with a comma for both
    // "1,5" would read as 15. A decimal comma therefore takes a period when the system offers no
    // usable group.
    if (group.size() == 1 && group[0] != result.decimal)
        result.group = group[0];
    else if (result.decimal == u',')
        result.group = u'.';
    return result;
}

double numberReading(QStringView text)
{
    const QString s = withoutBlanksForReading(text);
    if (const auto radix = radixForm(s, false))
        return *radix;
    Decimal d;
    if (scanDecimal(s, 0, u'.', std::nullopt, true, d) < 0)
        return 0.0;
    return normalised(decimalValue(d));
}

double numberReading(const Value &value, const Locale &locale)
{
    if (value.isText())
        return numberReading(value.asText());
    // In a locale with a decimal comma the double 1.5 becomes "1,5" here and reads as 1, because
    // the reading knows only the period.
    return numberReading(implicitText(value, locale));
}

QString numberText(double number)
{
    // Must come before signbit, which is true for -0.0 and would yield "-0".
    number = normalised(number);
    return numberTextOf(shortestForm(number, 15), std::signbit(number));
}

QString numberTextOfSingle(float number)
{
    // Not idle: -0.0f compares equal to 0.0f, and the assignment clears its sign.
    if (number == 0.0f)
        number = 0.0f;
    return numberTextOf(shortestForm(number, 7), std::signbit(number));
}

std::optional<QString> numberText(const Value &value, const Locale &locale)
{
    switch (value.kind()) {
    case Value::Kind::Text:
        if (const auto n = strictConversion(value.asText(), locale))
            return numberText(*n);
        return std::nullopt;
    case Value::Kind::Single:
        // Not widened to a double: 0.1f at 15 digits would show as .100000001490116.
        return numberTextOfSingle(value.asSingle());
    case Value::Kind::Empty:
    case Value::Kind::Integer:
    case Value::Kind::Double:
        break;
    }
    return numberText(value.number());
}

QString implicitText(const Value &value, const Locale &locale)
{
    switch (value.kind()) {
    case Value::Kind::Empty:
        return QString();
    case Value::Kind::Text:
        return value.asText();
    case Value::Kind::Integer:
        return QString::number(value.asInteger());
    case Value::Kind::Single: {
        const float f = value.asSingle();
        return localised(shortestForm(f == 0.0f ? 0.0f : f, 7), locale);
    }
    case Value::Kind::Double:
        break;
    }
    return localised(shortestForm(normalised(value.asDouble()), 15), locale);
}

std::optional<double> strictConversion(QStringView text, const Locale &locale)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (first < last && blank(text[first]))
        ++first;
    while (last > first && blank(text[last - 1]))
        --last;
    const QStringView s = text.sliced(first, last - first);
    if (s.startsWith(u'&'))
        return radixForm(s, true);
    Decimal d;
    // D is no exponent letter here, so "1D5" fails, though numberReading takes it as 100000. An
    // empty text has no digit and fails too.
    const qsizetype end = scanDecimal(s, 0, locale.decimal, locale.group, false, d);
    if (end < 0 || end != s.size())
        return std::nullopt;
    return normalised(decimalValue(d));
}

} // namespace values
