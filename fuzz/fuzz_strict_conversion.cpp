/*
 * Checks strict number conversion against a second, hand-written reading of the same text. Each
 * fuzz input is decoded as UTF-8 and as UTF-16, and each text is converted under three locales.
 * The expected result comes from trimming blanks, then taking the radix path on a leading '&' and
 * the decimal path otherwise. Nothing is kept between inputs.
 */
#include "check.h"
#include "texts.h"

#include "values/conversions.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

using fuzz::check;
using values::Locale;

namespace {

// ASCII digits only, so casting an accepted character to char loses nothing; QChar::isDigit would
// let other scripts' digits in.
bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

int digitValue(QChar c, int radix)
{
    int d = -1;
    if (isDigit(c))
        d = c.unicode() - u'0';
    else if (c >= u'a' && c <= u'z')
        d = c.unicode() - u'a' + 10;
    else if (c >= u'A' && c <= u'Z')
        d = c.unicode() - u'A' + 10;
    // A digit too large for the radix is refused like any other character: '8' in octal gives -1.
    return d < radix ? d : -1;
}

// What a reading of the &H or &O form must give: nothing, or a value, or (past 64 bits) only a
// lower bound.
struct Expected
{
    bool converts = false;
    double value = 0;
    bool exact = true;
};

Expected radixForm(QStringView s)
{
    Expected e;
    if (s.size() < 3)
        return e;
    const int radix = (s[1] == u'H' || s[1] == u'h') ? 16 : (s[1] == u'O' || s[1] == u'o') ? 8 : 0;
    if (radix == 0)
        return e;
    std::uint64_t n = 0;
    bool overflow = false;
    for (QChar c : s.sliced(2)) {
        const int d = digitValue(c, radix);
        if (d < 0)
            return e;
        // After an overflow the arithmetic stops but the loop goes on, since a bad digit further
        // along must still refuse the whole text.
        overflow = overflow || __builtin_mul_overflow(n, std::uint64_t(radix), &n) ||
                   __builtin_add_overflow(n, std::uint64_t(d), &n);
    }
    e.converts = true;
    if (overflow) {
        e.exact = false;
        e.value = 18446744073709551616.0;
    } else if (n <= 0xFFFF) {
        // The value picks the width, not the digit count: &HFFFF and &H0000FFFF both give 65535 -
        // 65536 = -1, while &H10000 stays 65536.
        e.value = n >= 0x8000 ? double(n) - 65536.0 : double(n);
    } else if (n <= 0xFFFFFFFF) {
        e.value = n >= 0x80000000u ? double(n) - 4294967296.0 : double(n);
    } else {
        e.value = double(n);
    }
    return e;
}

// An independent reading of the decimal form: the grammar by hand, the value by strtod.
Expected decimalForm(QStringView s, QChar point, QChar group)
{
    Expected e;
    std::string ascii;
    qsizetype i = 0;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-'))
        ascii += char(s[i++].unicode());
    bool digits = false;
    for (; i < s.size(); ++i) {
        if (isDigit(s[i])) {
            digits = true;
            // Group separators are dropped wherever they follow a digit in the whole part, so
            // "1,,2" reads as 12 but ",1" is refused.
            ascii += char(s[i].unicode());
        } else if (!(digits && s[i] == group)) {
            break;
        }
    }
    if (i < s.size() && s[i] == point) {
        ascii += '.';
        for (++i; i < s.size() && isDigit(s[i]); ++i) {
            digits = true;
            ascii += char(s[i].unicode());
        }
    }
    // "5." and ".5" both pass; a lone point or sign does not.
    if (!digits)
        return e;
    // Only E opens an exponent here, so "1d5" is refused, and so is "1e" with no digits after it.
    if (i < s.size() && (s[i] == u'e' || s[i] == u'E')) {
        ascii += 'e';
        ++i;
        if (i < s.size() && (s[i] == u'+' || s[i] == u'-'))
            ascii += char(s[i++].unicode());
        const qsizetype first = i;
        for (; i < s.size() && isDigit(s[i]); ++i)
            ascii += char(s[i].unicode());
        if (i == first)
            return e;
    }
    if (i != s.size())
        return e;
    e.converts = true;
    // An exponent too large, as in "1e999", still converts, to infinity.
    e.value = std::strtod(ascii.c_str(), nullptr);
    return e;
}

Expected expected(QStringView text, const Locale &locale)
{
    auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (!text.isEmpty() && blank(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && blank(text.back()))
        text.chop(1);
    // The sign is not skipped first, so "-&H1" goes to the decimal form and is refused.
    if (text.startsWith(u'&'))
        return radixForm(text);
    return decimalForm(text, locale.decimal, locale.group);
}

void checkLocale(const QString &text, const Locale &locale)
{
    const std::optional<double> got = values::strictConversion(text, locale);
    const Expected want = expected(text, locale);
    check(got.has_value() == want.converts, "strict conversion accepts exactly the number forms");
    if (!got)
        return;
    check(!std::isnan(*got), "strict conversion is never NaN");
    if (want.exact)
        check(*got == want.value, "strict conversion gives the nearest double");
    else
        check(*got >= want.value, "a radix form past 64 bits stays unsigned");
}

// The separators of a Persian system locale.
const Locale persian{QChar(0x066B), QChar(0x066C)};

void exercise(const QString &text)
{
    checkLocale(text, Locale::period());
    checkLocale(text, Locale::comma());
    checkLocale(text, persian);
    // Compares optionals, so two refusals also count as agreement.
    check(values::strictConversion(fuzz::swappedSeparators(text), Locale::comma()) ==
              values::strictConversion(text, Locale::period()),
          "swapping the separators and the locale gives the same conversion");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    exercise(fuzz::fromUtf8(data, size));
    exercise(fuzz::fromUtf16(data, size));
    return 0;
}
