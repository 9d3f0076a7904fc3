#pragma once

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

// The bound on a wait for a real process, file or window: a hang guard that fails a stuck test
// instead of hanging it. Generous enough for the sanitizer build on two busy cores; never a
// measure of how fast anything is.
constexpr int hangGuardMs = 60000;

// Waits until the main thread of process `pid` sleeps in poll, as an event loop does when it has
// nothing to do; false at the hang guard. A signal sent then is answered by the loop at once,
// however busy the machine, so the game ends by its ordinary path, not by its watchdog.
inline bool waitUntilIdle(qint64 pid)
{
    const QString task = QStringLiteral("/proc/%1/task/%1/").arg(pid);
    auto read = [&task](const char *name) {
        QFile file(task + QLatin1String(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    QDeadlineTimer guard(hangGuardMs);
    while (!guard.hasExpired()) {
        const QByteArray stat = read("stat");
        const auto state = stat.indexOf(") S ");
        if (state > 0 && read("wchan").contains("poll"))
            return true;
        QThread::msleep(20);
    }
    return false;
}
