#pragma once

#include <QString>

#include <array>

// Texts the game did not have on Windows: what this port added for the desktop (file faults,
// accessibility, the command line). The game's own texts stay apart, in game/texts.h, so that
// they can be checked against the original code point for code point.
namespace game::added {

// The report of a file fault the game cannot go on from: the file, then the reason.
inline const QString fileErrorReport =
    QStringLiteral("خطا در کار با فايل بازي:\n%1\n\n%2\n\nبازي بسته مي شود.");

// The boxes' accessible names: "خانه" and the box's ordinal, Text1 first.
inline const QString boxName = QStringLiteral("خانه %1");
inline const std::array<QString, 10> boxOrdinals = {
    QStringLiteral("اول"),  QStringLiteral("دوم"), QStringLiteral("سوم"),  QStringLiteral("چهارم"),
    QStringLiteral("پنجم"), QStringLiteral("ششم"), QStringLiteral("هفتم"), QStringLiteral("هشتم"),
    QStringLiteral("نهم"),  QStringLiteral("دهم")};
// %1 is the box's number, 1 to 10.
inline const QString boxDescription = QStringLiteral("رقم %1 از ده رقم رمز؛ يک رقم از 0 تا 8");
inline const QString buttonDescription = QStringLiteral("حدس نوشته شده در ده خانه را بفرست");

// Printed when there is no display to open the window on.
inline const char *const noDisplay =
    "varnok: no display to open the game window on (DISPLAY and WAYLAND_DISPLAY are unset); "
    "start it from a desktop session.\n";

// The command line: what --help, --version and a wrong argument print. %1 is the version, or the
// argument as given.
inline const QString usage = QStringLiteral(
    "طرز استفاده: varnok [گزينه‌هاي Qt]\n"
    "وارنوک، بازي رمزگشايي: رمز ده رقمي پنهان را پيش از پايان زمان پيدا کنيد.\n"
    "  -h, --help     نمايش اين راهنما\n"
    "  -v, --version  نمايش نام و نسخه بازي\n"
    "\n"
    "Usage: varnok [QT-OPTION...]\n"
    "Varnok, a Persian code-breaking game: find the hidden ten-digit code before the time runs "
    "out.\n"
    "  -h, --help     print this help and exit\n"
    "  -v, --version  print the name and version and exit\n"
    "Qt's own options, such as -platform NAME, -display DISPLAY and -style STYLE, go to Qt.\n");
inline const QString version = QStringLiteral("varnok %1\n");
inline const QString unknownOption =
    QStringLiteral("varnok: unknown option \"%1\"; \"varnok --help\" lists the options.\n");
inline const QString unexpectedArgument = QStringLiteral(
    "varnok: unexpected argument \"%1\"; the game takes options only (\"varnok --help\").\n");
inline const QString missingValue =
    QStringLiteral("varnok: option \"%1\" needs a value; \"varnok --help\" lists the options.\n");

// Printed instead of Qt's abort when no display could be opened. %1 lists what was asked for,
// from the fragments below.
inline const QString cannotOpenDisplay = QStringLiteral(
    "varnok: cannot open the game window (%1); is a desktop session running there?\n");
inline const QString askedPlatform = QStringLiteral("platform \"%1\"");
inline const QString askedDisplayOption = QStringLiteral("-display \"%1\"");
inline const QString askedVariable = QStringLiteral("%1=\"%2\"");
inline const QString unsetVariable = QStringLiteral("%1 unset");
inline const QString noWaylandSupport =
    QStringLiteral("varnok: cannot open the game window on Wayland: Qt's Wayland support (Debian's "
                   "qt6-wayland) is not installed.\n");

} // namespace game::added
