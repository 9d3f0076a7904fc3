/*
 * Gives the numeric view of a Value and its increment by one; both switch on kind(), and plusOne
 * falls back on number(), so a text counts as 0 there and yields the double 1.
 */
#include "values/value.h"

#include <limits>

namespace values {

double Value::number() const
{
    switch (kind()) {
    case Kind::Integer:
        return asInteger();
    case Kind::Single:
        return asSingle();
    case Kind::Double:
        return asDouble();
    case Kind::Empty:
    case Kind::Text:
        break;
    }
    return 0;
}

Value Value::plusOne() const
{
    switch (kind()) {
    case Kind::Empty:
        return integer(1);
    case Kind::Integer:
        if (asInteger() < std::numeric_limits<std::int16_t>::max())
            return integer(static_cast<std::int16_t>(asInteger() + 1));
        // 32767 goes this way and becomes the double 32768.
        return real(asInteger() + 1.0);
    case Kind::Single:
        return single(asSingle() + 1.0f);
    case Kind::Double:
    case Kind::Text:
        break;
    }
    return real(number() + 1.0);
}

} // namespace values
