#pragma once

#include <QString>

#include <array>
#include <cerrno>

// Texts the game did not have on Windows: what this port added for the desktop (file faults,
// accessibility, the command line). The game's own texts stay apart, in game/texts.h, so that
// they can be checked against the original code point for code point.
namespace game::added {

// The report of a file fault the game cannot go on from: the file, then the reason. The path
// is isolated as left-to-right text, or its leading slash would show at its right end.
inline QString fileErrorReport()
{
    return QStringLiteral("خطا در کار با فايل بازي:\n%1\n\n%2\n\nبازي بسته مي شود.");
}
// The report when the game's folder cannot be made: the folder, then the reason.
inline QString folderErrorReport()
{
    return QStringLiteral("پوشه بازي ساخته نشد:\n%1\n\n%2\n\nبازي بسته مي شود.");
}
// The report when no folder can be named for the game's files: neither XDG_CACHE_HOME nor HOME
// gives a full path.
inline QString noHomeReport()
{
    return QStringLiteral("پوشه بازي ساخته نشد: پوشه خانه شما پيدا نشد.\n\n"
                   "متغير HOME بايد مسير کامل پوشه خانه شما باشد، "
                   "يا XDG_CACHE_HOME مسير کامل يک پوشه.\n\nبازي بسته مي شود.");
}

// The game's own reasons for a file fault.
inline QString notAFileReason()
{
    return QStringLiteral("اينجا فايل معمولي نيست (مثلا لوله يا دستگاه است)؛ بازي از آن نمي خواند و "
                   "در آن نمي نويسد.");
}
inline QString linkReason()
{
    return QStringLiteral("اينجا يک پيوند نمادين است؛ بازي از راه پيوند نه مي خواند و نه مي نويسد.");
}
inline QString malformedReason()
{
    return QStringLiteral("در فايل سطري هست که بازي نمي توانسته آن را نوشته باشد.");
}
inline QString stillOpenReason()
{
    return QStringLiteral("فايل هنوز باز است.");
}
inline QString notOpenReason()
{
    return QStringLiteral("فايل براي خواندن باز نيست.");
}

// The system's reasons, by errno, as the report gives them; a reason not here is shown as the
// system words it.
struct SystemReason
{
    int error;
    QString text;
};
inline const std::array<SystemReason, 22> &systemReasons()
{
    static const std::array<SystemReason, 22> value = {{
        {EPERM, QStringLiteral("اين کار مجاز نيست.")},
        {ENOENT, QStringLiteral("چنين فايل يا پوشه اي نيست.")},
        {EIO, QStringLiteral("خطاي ورودي و خروجي دستگاه.")},
        {ENXIO, QStringLiteral("چنين دستگاه يا نشاني نيست.")},
        {ENOMEM, QStringLiteral("حافظه کافي نيست.")},
        {EACCES, QStringLiteral("اجازه دسترسي نيست.")},
        {EBUSY, QStringLiteral("در دست برنامه ديگري است.")},
        {EEXIST, QStringLiteral("از پيش وجود دارد.")},
        {ENODEV, QStringLiteral("چنين دستگاهي نيست.")},
        {ENOTDIR, QStringLiteral("بخشي از اين مسير پوشه نيست.")},
        {EISDIR, QStringLiteral("اين يک پوشه است، نه فايل.")},
        {EINVAL, QStringLiteral("درخواست نادرست است.")},
        {ENFILE, QStringLiteral("سيستم فايل هاي باز بيش از اندازه دارد.")},
        {EMFILE, QStringLiteral("بازي فايل هاي باز بيش از اندازه دارد.")},
        {EFBIG, QStringLiteral("فايل بيش از اندازه بزرگ است.")},
        {ENOSPC, QStringLiteral("جاي خالي روي ديسک نمانده است.")},
        {EROFS, QStringLiteral("سيستم فايل فقط خواندني است.")},
        {ENAMETOOLONG, QStringLiteral("نام فايل بيش از اندازه بلند است.")},
        {ELOOP, QStringLiteral("پيوندهاي نمادين اين مسير بيش از اندازه تو در تو است.")},
        {EDQUOT, QStringLiteral("سهميه ديسک شما پر شده است.")},
        {ETXTBSY, QStringLiteral("فايل در دست برنامه ديگري است.")},
        {ESTALE, QStringLiteral("فايل روي سيستم فايل شبکه ديگر در دسترس نيست.")},
    }};
    return value;
}

// The boxes' accessible names: "خانه" and the box's ordinal, Text1 first.
inline QString boxName()
{
    return QStringLiteral("خانه %1");
}
inline const std::array<QString, 10> &boxOrdinals()
{
    static const std::array<QString, 10> value = {
        QStringLiteral("اول"),  QStringLiteral("دوم"), QStringLiteral("سوم"),  QStringLiteral("چهارم"),
        QStringLiteral("پنجم"), QStringLiteral("ششم"), QStringLiteral("هفتم"), QStringLiteral("هشتم"),
        QStringLiteral("نهم"),  QStringLiteral("دهم")};
    return value;
}
// %1 is the box's number, 1 to 10.
inline QString boxDescription()
{
    return QStringLiteral("رقم %1 از ده رقم رمز؛ يک رقم از 0 تا 8");
}
inline QString buttonDescription()
{
    return QStringLiteral("حدس نوشته شده در ده خانه را بفرست");
}

// The dialogs' buttons, as Qt's own Persian translation words them, so that they read the same
// whether or not that translation is installed.
inline QString okButton()
{
    return QStringLiteral("تأیید");
}
inline QString cancelButton()
{
    return QStringLiteral("انصراف");
}

// The board as a screen reader reads it: a table with one row per board row, one cell per box.
inline QString boardName()
{
    return QStringLiteral("صفحه حدس‌ها");
}
inline QString boardDescription()
{
    return QStringLiteral("هر رديف يک حدس است و هر خانه رقم آن، درست يا نادرست");
}
// %1 is the row's number, 1 at the top.
inline QString rowName()
{
    return QStringLiteral("رديف %1");
}
// A cell: the character printed there, or "empty", then its verdict: blue is right, red wrong.
inline QString cellName()
{
    return QStringLiteral("%1 %2");
}
inline QString emptyCell()
{
    return QStringLiteral("خالی");
}
inline QString rightCell()
{
    return QStringLiteral("درست");
}
inline QString wrongCell()
{
    return QStringLiteral("نادرست");
}
// A turn's result, put before Text1's description: the guess count caption, how many are
// right and how many wrong, then which boxes are right.
inline QString turnResult()
{
    return QStringLiteral("%1. %2 درست، %3 نادرست.");
}
inline QString rightBoxes()
{
    return QStringLiteral(" خانه‌هاي درست: %1.");
}
inline QString listSeparator()
{
    return QStringLiteral("، ");
}

// Printed when there is no display to open the window on.
inline const char *const noDisplay =
    "varnok: no display to open the game window on (DISPLAY and WAYLAND_DISPLAY are unset); "
    "start it from a desktop session.\n";

// The command line: what --help, --version and a wrong argument print. %1 is the version, or the
// argument as given.
inline QString usage()
{
    return QStringLiteral(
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
}
inline QString version()
{
    return QStringLiteral("varnok %1\n");
}
inline QString unknownOption()
{
    return QStringLiteral("varnok: unknown option \"%1\"; \"varnok --help\" lists the options.\n");
}
inline QString unexpectedArgument()
{
    return QStringLiteral(
    "varnok: unexpected argument \"%1\"; the game takes options only (\"varnok --help\").\n");
}
inline QString missingValue()
{
    return QStringLiteral("varnok: option \"%1\" needs a value; \"varnok --help\" lists the options.\n");
}

// Printed instead of Qt's abort when no display could be opened. %1 lists what was asked for,
// from the fragments below.
inline QString cannotOpenDisplay()
{
    return QStringLiteral(
    "varnok: cannot open the game window (%1); is a desktop session running there?\n");
}
inline QString askedPlatform()
{
    return QStringLiteral("platform \"%1\"");
}
inline QString askedDisplayOption()
{
    return QStringLiteral("-display \"%1\"");
}
inline QString askedVariable()
{
    return QStringLiteral("%1=\"%2\"");
}
inline QString unsetVariable()
{
    return QStringLiteral("%1 unset");
}
inline QString noWaylandSupport()
{
    return QStringLiteral("varnok: cannot open the game window on Wayland: Qt's Wayland support (Debian's "
                   "qt6-wayland) is not installed.\n");
}

} // namespace game::added
