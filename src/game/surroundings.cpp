/*
 * Binds the game's random draws and environment lookups to a Mersenne Twister, the system clock
 * and the process's environment.
 */
#include "game/surroundings.h"

#include <QDateTime>
#include <QProcessEnvironment>
#include <QStringList>

#include <memory>
#include <random>

namespace game {

QString lookUpIgnoringCase(const QStringList &entries, const QString &name)
{
    for (const QString &entry : entries) {
        const qsizetype eq = entry.indexOf(u'=');
        // Entries with nothing before the = are skipped and the first match wins: PATH against
        // Path=a=b gives a=b.
        if (eq > 0 && QStringView(entry).first(eq).compare(name, Qt::CaseInsensitive) == 0)
            return entry.sliced(eq + 1);
    }
    return QString();
}

Surroundings Surroundings::system()
{
    // Both lambdas share this engine, so copies of the result still seed and draw from one
    // sequence.
    auto engine = std::make_shared<std::mt19937>();
    Surroundings s;
    s.seed = [engine] {
        engine->seed(static_cast<std::mt19937::result_type>(QDateTime::currentMSecsSinceEpoch()));
    };
    s.draw = [engine] { return std::generate_canonical<float, 24>(*engine); };
    s.environment = [](const QString &name) {
        return lookUpIgnoringCase(QProcessEnvironment::systemEnvironment().toStringList(), name);
    };
    return s;
}

} // namespace game
