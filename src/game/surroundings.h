#pragma once

#include <QString>

#include <functional>

namespace game {

// What the game takes from the system besides its window: the random generator and the
// environment. Tests put in their own.
struct Surroundings
{
    // Seeds the generator from the clock.
    std::function<void()> seed;
    // A uniform draw in [0, 1).
    std::function<float()> draw;
    // An environment variable by name, matched without regard to case, so that USERPROFILE
    // answers for userprofile; the empty text when unset.
    std::function<QString(const QString &)> environment;

    static Surroundings system();
};

// The variable of the given name in a list of NAME=value entries, ignoring case.
QString lookUpIgnoringCase(const QStringList &entries, const QString &name);

} // namespace game
