#pragma once

#include "game/surroundings.h"

#include <QString>

// Surroundings that hide `code` (ten digits 0 to 8): each draw is one that floor(r * 9) maps
// onto the code's next digit. No seed, and the profile reads `profile`.
game::Surroundings drawing(const QString &code, const QString &profile = QString());

// The draw that floor(r * 9) maps onto `digit`, with room either side for rounding.
inline float drawFor(int digit)
{
    return (float(digit) + 0.5f) / 9.0f;
}
