#include "window/launch.h"

#include "game/addedtexts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QList>
#include <QMutex>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dlfcn.h>
#include <link.h>

namespace window {

namespace {

CommandLine wrong(const QString &text, const QString &argument)
{
    CommandLine line;
    line.action = CommandLine::Action::Wrong;
    line.complaint = text.arg(argument);
    return line;
}

void print(const QString &text, std::FILE *stream)
{
    std::fputs(text.toUtf8().constData(), stream);
    std::fflush(stream);
}

// The platform Qt is asked for: -platform, else QT_QPA_PLATFORM; empty for Qt's choice.
QString platformAskedFor(const DisplayAsked &asked)
{
    return asked.platform.isEmpty() ? qEnvironmentVariable("QT_QPA_PLATFORM") : asked.platform;
}

// What Qt was asked to open, for the line that says it could not.
QString askedFor(const DisplayAsked &asked)
{
    QStringList parts;
    const QString platform = platformAskedFor(asked);
    if (!platform.isEmpty())
        parts << game::added::askedPlatform().arg(platform);
    if (!asked.display.isEmpty())
        parts << game::added::askedDisplayOption().arg(asked.display);
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const QString value = qEnvironmentVariable(name);
        if (value.isEmpty())
            parts << game::added::unsetVariable().arg(QLatin1String(name));
        else
            parts << game::added::askedVariable().arg(QLatin1String(name), value);
    }
    return parts.join(QStringLiteral(", "));
}

bool asksForWayland(const DisplayAsked &asked)
{
    return platformAskedFor(asked).startsWith(QLatin1String("wayland"));
}

bool isHelp(const QString &argument)
{
    return argument == QLatin1String("-h") || argument == QLatin1String("--help");
}
bool isVersion(const QString &argument)
{
    return argument == QLatin1String("-v") || argument == QLatin1String("--version");
}

// Set while a DisplayOpening lives: what is printed where Qt cannot open its display, on which
// stream, and the status the game ends with.
QByteArray failureLine;
std::FILE *failureStream = nullptr;
int failureStatus = 1;
QtMessageHandler heldHandler = nullptr;

struct HeldMessage
{
    QtMsgType type;
    const char *category;
    QString text;
};
QMutex heldLock;
QList<HeldMessage> held;
bool quiet = false;

void holdWhileOpening(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type == QtFatalMsg) {
        // Qt would abort next: nothing of the half-made application is worth tearing down.
        std::fputs(failureLine.constData(), failureStream);
        std::fflush(failureStream);
        std::_Exit(failureStatus);
    }
    QMutexLocker locker(&heldLock);
    // Categories are string literals of Qt's own, so the pointer outlives the message.
    if (!quiet)
        held.append({type, context.category, text});
}

} // namespace

CommandLine readCommandLine(const QStringList &arguments)
{
    CommandLine line;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        if (isHelp(argument)) {
            line.action = CommandLine::Action::Help;
            return line;
        }
        if (isVersion(argument)) {
            line.action = CommandLine::Action::Version;
            return line;
        }
        if (argument == QLatin1String("--")) {
            if (i + 1 < arguments.size())
                return wrong(game::added::unexpectedArgument(), arguments[i + 1]);
            return line;
        }
        if (!argument.startsWith(QLatin1Char('-')) || argument == QLatin1String("-"))
            return wrong(game::added::unexpectedArgument(), argument);
        return wrong(game::added::unknownOption(), argument);
    }
    return line;
}

CommandLine ownOptionsAmong(const QStringList &arguments)
{
    CommandLine line;
    for (const QString &argument : arguments) {
        if (argument == QLatin1String("--"))
            break;
        if (isHelp(argument) || isVersion(argument)) {
            line.action = isHelp(argument) ? CommandLine::Action::Help : CommandLine::Action::Version;
            break;
        }
    }
    return line;
}

int answer(const CommandLine &commandLine)
{
    switch (commandLine.action) {
    case CommandLine::Action::Help:
        print(game::added::usage(), stdout);
        return 0;
    case CommandLine::Action::Version:
        print(game::added::version().arg(QStringLiteral(VARNOK_VERSION)), stdout);
        return 0;
    case CommandLine::Action::Wrong:
        print(commandLine.complaint, stderr);
        return 2;
    case CommandLine::Action::Play:
        break;
    }
    return 0;
}

DisplayAsked displayAskedFor(const QStringList &arguments)
{
    DisplayAsked asked;
    for (qsizetype i = 0; i + 1 < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        const QString name = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
        if (!argument.startsWith(QLatin1Char('-')))
            continue;
        if (name == QLatin1String("platform"))
            asked.platform = arguments[++i];
        else if (name == QLatin1String("display"))
            asked.display = arguments[++i];
    }
    return asked;
}

bool namesDisplay(const DisplayAsked &asked)
{
    return !asked.platform.isEmpty() || !asked.display.isEmpty();
}

bool waylandSupportInstalled()
{
    QStringList folders;
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM_PLUGIN_PATH"))
        folders << qEnvironmentVariable("QT_QPA_PLATFORM_PLUGIN_PATH");
    const QStringList pluginFolders =
        qEnvironmentVariable("QT_PLUGIN_PATH").split(QDir::listSeparator(), Qt::SkipEmptyParts) +
        QStringList{QLibraryInfo::path(QLibraryInfo::PluginsPath)};
    for (const QString &folder : pluginFolders)
        folders << folder + QStringLiteral("/platforms");
    for (const QString &folder : folders)
        if (!QDir(folder).entryList({QStringLiteral("*wayland*")}, QDir::Files).isEmpty())
            return true;
    return false;
}

void preferInstalledPlatform(const DisplayAsked &asked)
{
    if (!asked.platform.isEmpty() || qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        return;
    if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") || qEnvironmentVariableIsEmpty("DISPLAY"))
        return;
    if (!waylandSupportInstalled())
        qputenv("QT_QPA_PLATFORM", "xcb");
}

// ==== Workaround: varnok-shm, frames on Qt 6.4's Wayland without EGL ===========================
// The run-time half of it, its guard: Qt's plain wayland platform, the QtWaylandClient library
// the plugin was built for, no client buffer integration of the player's. Why, for which Qt,
// and its test: wayland/shmbuffers.cpp.
// ================================================================================================

namespace {

#ifdef VARNOK_WAYLAND_SHM_QT
// The version of the QtWaylandClient library the platform plugin brought, from its file's name
// (libQt6WaylandClient.so.6.4.2); empty when there is none or the name says no version.
QString loadedWaylandClientVersion()
{
    QByteArray path;
    dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *data) {
            const char *name = info->dlpi_name;
            if (!name || !std::strstr(name, "/libQt6WaylandClient.so"))
                return 0;
            *static_cast<QByteArray *>(data) = name;
            return 1;
        },
        &path);
    if (path.isEmpty())
        return {};
    const QString file =
        QFileInfo(QFileInfo(QString::fromLocal8Bit(path)).canonicalFilePath()).fileName();
    const QLatin1String prefix("libQt6WaylandClient.so.");
    return file.startsWith(prefix) ? file.mid(prefix.size()) : QString();
}
#endif

} // namespace

void preferSharedMemoryBuffers()
{
#ifdef VARNOK_WAYLAND_SHM_QT
    // Only Qt's plain Wayland plugin: -platform wayland-egl and the like are the player's choice.
    if (QGuiApplication::platformName() != QLatin1String("wayland"))
        return;
    if (qEnvironmentVariableIsSet("QT_WAYLAND_CLIENT_BUFFER_INTEGRATION"))
        return;
    // The plugin knows one library's private layout: with any other, Qt's own choice stands.
    if (loadedWaylandClientVersion() != QLatin1String(VARNOK_WAYLAND_SHM_QT))
        return;
    const QString folder = QDir::cleanPath(QCoreApplication::applicationDirPath() +
                                           QLatin1String("/" VARNOK_WAYLAND_SHM_FOLDER));
    // Every symbol it takes from the library bound now, or none of it used: a plugin Qt failed
    // to load would cost the windows their frames, and a warning.
    const QByteArray plugin = QFile::encodeName(
        folder + QLatin1String("/wayland-graphics-integration-client/libvarnok-shm.so"));
    if (!::dlopen(plugin.constData(), RTLD_NOW | RTLD_LOCAL))
        return;
    QCoreApplication::addLibraryPath(folder);
    // Read when the first window is made, which is after this.
    qputenv("QT_WAYLAND_CLIENT_BUFFER_INTEGRATION", "varnok-shm");
#endif
}

// ==== End of the workaround =====================================================================

DisplayOpening::DisplayOpening(const DisplayAsked &asked, const QStringList &arguments)
{
    // Made now: the handler only prints.
    switch (ownOptionsAmong(arguments).action) {
    case CommandLine::Action::Help:
        failureLine = game::added::usage().toUtf8();
        failureStream = stdout;
        failureStatus = 0;
        break;
    case CommandLine::Action::Version:
        failureLine = game::added::version().arg(QStringLiteral(VARNOK_VERSION)).toUtf8();
        failureStream = stdout;
        failureStatus = 0;
        break;
    default:
        failureLine = (asksForWayland(asked) && !waylandSupportInstalled()
                           ? game::added::noWaylandSupport()
                           : game::added::cannotOpenDisplay().arg(askedFor(asked)))
                          .toUtf8();
        failureStream = stderr;
        failureStatus = 1;
        break;
    }
    heldHandler = qInstallMessageHandler(holdWhileOpening);
}

void DisplayOpening::keepQuiet()
{
    QMutexLocker locker(&heldLock);
    held.clear();
    quiet = true;
}

DisplayOpening::~DisplayOpening()
{
    // Quiet, the program is ending: what Qt says as its libraries go is dropped too.
    if (quiet)
        return;
    qInstallMessageHandler(heldHandler);
    QList<HeldMessage> messages;
    {
        QMutexLocker locker(&heldLock);
        messages.swap(held);
    }
    for (const HeldMessage &message : messages) {
        const QMessageLogContext context(nullptr, 0, nullptr, message.category);
        qt_message_output(message.type, context, message.text);
    }
}

} // namespace window
