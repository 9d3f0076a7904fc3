/*
 * Replaces chance with a script: the counter kept in the draw closure wraps, so further draws
 * repeat the code.
 */
#include "codedraws.h"

game::Surroundings drawing(const QString &code, const QString &profile)
{
    game::Surroundings s;
    s.seed = [] {};
    s.draw = [code, next = 0]() mutable {
        return drawFor(code.at(next++ % code.size()).digitValue());
    };
    s.environment = [profile](const QString &) { return profile; };
    return s;
}
