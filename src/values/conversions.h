#pragma once

#include "values/value.h"

#include <QChar>
#include <QStringView>

#include <optional>

namespace values {

// The separators of the user's locale, read once from the system at start.
struct Locale
{
    QChar decimal = u'.';
    QChar group = u',';

    static Locale system();
    static Locale period() { return {}; }
    static Locale comma() { return {u',', u'.'}; }
};

// Number reading: blanks anywhere are dropped, then the longest leading number is read
// (decimal with a period whatever the locale, or &H hexadecimal, &O octal); no number reads
// as 0. Never fails.
double numberReading(QStringView text);
// A value that is not a text is read through its implicit text.
double numberReading(const Value &value, const Locale &locale);

// Number text: the shortest decimal form with a period, no 0 before the point, and a leading
// space for 0 and positives. 15 significant digits for a double, 7 for a single.
QString numberText(double number);
QString numberTextOfSingle(float number);
// A text goes through the strict conversion first, and fails when that does.
std::optional<QString> numberText(const Value &value, const Locale &locale);

// Implicit text: the number as the locale writes it, without a leading space.
QString implicitText(const Value &value, const Locale &locale);

// Strict conversion: the whole text, blanks around it aside, must be a number as the locale
// writes it, or an &H or &O form.
std::optional<double> strictConversion(QStringView text, const Locale &locale);

} // namespace values
