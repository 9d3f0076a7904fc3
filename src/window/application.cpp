#include "window/application.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QSocketNotifier>
#include <QTranslator>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace window {

namespace {

int signalSockets[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    // Nothing else is safe in a signal handler.
    [[maybe_unused]] const auto written = ::write(signalSockets[0], &byte, 1);
}

} // namespace

bool displayAvailable()
{
    return qEnvironmentVariableIsSet("QT_QPA_PLATFORM") ||
           !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

void prepareApplication(QApplication &app)
{
    QApplication::setApplicationName(QStringLiteral("varnok"));
    QApplication::setApplicationVersion(QStringLiteral(VARNOK_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.varnok.Varnok"));
    QApplication::setLayoutDirection(Qt::RightToLeft);
    // A steady caret: while the player thinks, the game wakes only for its countdown.
    QApplication::setCursorFlashTime(0);

    // An installed design font still wins: substitutes are used only for missing families.
    QFont::insertSubstitutions(QStringLiteral("B Titr"), {QStringLiteral("Titr")});
    QFont::insertSubstitutions(QStringLiteral("B Tabassom"),
                               {QStringLiteral("Homa"), QStringLiteral("Nazli")});
    QFont::insertSubstitutions(QStringLiteral("Tahoma"), {QStringLiteral("DejaVu Sans")});

    auto *translator = new QTranslator(&app);
    if (translator->load(QLocale(QLocale::Persian, QLocale::Iran), QStringLiteral("qtbase"),
                         QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(translator);
    else
        delete translator;
}

QString scratchFolder()
{
    // A relative XDG_CACHE_HOME is to be ignored, not taken from the working folder; without a
    // home the game has nowhere of its own, rather than the root Qt would fall back to.
    const QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    if (QDir::isAbsolutePath(cache))
        return QDir::cleanPath(cache + QStringLiteral("/varnok"));
    // A home of "/" is what a session without one is given.
    const QString home = QDir::cleanPath(qEnvironmentVariable("HOME"));
    if (!QDir::isAbsolutePath(home) || QDir(home).isRoot() || !QFileInfo(home).isDir())
        return QString();
    return home + QStringLiteral("/.cache/varnok");
}

void closeOnSignals(QObject &window, std::function<void()> close)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalSockets) != 0)
        return;
    auto *notifier = new QSocketNotifier(signalSockets[1], QSocketNotifier::Read, &window);
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [close = std::move(close)] {
        char byte;
        [[maybe_unused]] const auto got = ::read(signalSockets[1], &byte, 1);
        close();
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaction(signal, &action, nullptr);
}

} // namespace window
