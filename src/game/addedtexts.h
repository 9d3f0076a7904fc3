#pragma once

#include <QString>

#include <array>
#include <cerrno>

// The texts around the game's play (file faults, accessibility, the command line), in Persian
// spelling (Yeh U+06CC, Keheh U+06A9). The texts of the play itself stay apart, in
// game/texts.h, which keeps them code point for code point.
namespace game::added {

// The report of a file fault the game cannot go on from: the file, then the reason. The path
// is isolated as left-to-right text, or its leading slash would show at its right end.
inline QString fileErrorReport()
{
    return QStringLiteral("خطا در کار با فایل بازی:\n%1\n\n%2\n\nبازی بسته می شود.");
}
// The report when the game's folder cannot be made: the folder, then the reason.
inline QString folderErrorReport()
{
    return QStringLiteral("پوشه بازی ساخته نشد:\n%1\n\n%2\n\nبازی بسته می شود.");
}
// The report when no folder can be named for the game's files: neither XDG_CACHE_HOME nor HOME
// gives a full path.
inline QString noHomeReport()
{
    return QStringLiteral("پوشه بازی ساخته نشد: پوشه خانه شما پیدا نشد.\n\n"
                   "متغیر HOME باید مسیر کامل پوشه خانه شما باشد، "
                   "یا XDG_CACHE_HOME مسیر کامل یک پوشه.\n\nبازی بسته می شود.");
}

// The game's own reasons for a file fault.
inline QString notAFileReason()
{
    return QStringLiteral("اینجا فایل معمولی نیست (مثلا لوله یا دستگاه است)؛ بازی از آن نمی خواند و "
                   "در آن نمی نویسد.");
}
inline QString linkReason()
{
    return QStringLiteral("اینجا یک پیوند نمادین است؛ بازی از راه پیوند نه می خواند و نه می نویسد.");
}
inline QString malformedReason()
{
    return QStringLiteral("در فایل سطری هست که بازی نمی توانسته آن را نوشته باشد.");
}
inline QString stillOpenReason()
{
    return QStringLiteral("فایل هنوز باز است.");
}
inline QString notOpenReason()
{
    return QStringLiteral("فایل برای خواندن باز نیست.");
}
// Reasons added with the folder's hold on its files, in Persian spelling.
inline QString hardLinkReason()
{
    return QStringLiteral(
    "این فایل نام دیگری هم دارد (پیوند سخت)؛ بازی در آن نمی‌نویسد، تا فایلی جای دیگر تغییر نکند.");
}
inline QString lostRecordsReason()
{
    return QStringLiteral(
    "حدس‌هایی که بازی در این فایل نوشته بود دیگر در آن نیست؛ برنامه دیگری آن را خالی یا کوتاه "
    "کرده است.");
}
inline QString addedRecordsReason()
{
    return QStringLiteral(
    "در این فایل حدس‌هایی هست که بازی ننوشته است؛ برنامه دیگری به آن افزوده است.");
}
inline QString folderTakenReason()
{
    return QStringLiteral(
    "فایل قفل این پوشه (owner.lock) پاک شده و بازی دیگری پوشه را گرفته است؛ بازی در آن ادامه "
    "نمی‌دهد، تا حدس‌های دو بازی در یک فایل نوشته نشود.");
}
inline QString folderLostReason()
{
    return QStringLiteral(
    "پوشه بازی پاک یا با پوشه دیگری جابه‌جا شده است و حدس‌هایی که بازی در آن نوشته بود دیگر در "
    "دسترس نیست.");
}
inline QString notYoursReason()
{
    return QStringLiteral(
    "این پوشه از آنِ شما نیست یا دیگران هم می‌توانند در آن بنویسند؛ بازی در آن کار نمی‌کند.");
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
        {EPERM, QStringLiteral("این کار مجاز نیست.")},
        {ENOENT, QStringLiteral("چنین فایل یا پوشه ای نیست.")},
        {EIO, QStringLiteral("خطای ورودی و خروجی دستگاه.")},
        {ENXIO, QStringLiteral("چنین دستگاه یا نشانی نیست.")},
        {ENOMEM, QStringLiteral("حافظه کافی نیست.")},
        {EACCES, QStringLiteral("اجازه دسترسی نیست.")},
        {EBUSY, QStringLiteral("در دست برنامه دیگری است.")},
        {EEXIST, QStringLiteral("از پیش وجود دارد.")},
        {ENODEV, QStringLiteral("چنین دستگاهی نیست.")},
        {ENOTDIR, QStringLiteral("بخشی از این مسیر پوشه نیست.")},
        {EISDIR, QStringLiteral("این یک پوشه است، نه فایل.")},
        {EINVAL, QStringLiteral("درخواست نادرست است.")},
        {ENFILE, QStringLiteral("سیستم فایل های باز بیش از اندازه دارد.")},
        {EMFILE, QStringLiteral("بازی فایل های باز بیش از اندازه دارد.")},
        {EFBIG, QStringLiteral("فایل بیش از اندازه بزرگ است.")},
        {ENOSPC, QStringLiteral("جای خالی روی دیسک نمانده است.")},
        {EROFS, QStringLiteral("سیستم فایل فقط خواندنی است.")},
        {ENAMETOOLONG, QStringLiteral("نام فایل بیش از اندازه بلند است.")},
        {ELOOP, QStringLiteral("پیوندهای نمادین این مسیر بیش از اندازه تو در تو است.")},
        {EDQUOT, QStringLiteral("سهمیه دیسک شما پر شده است.")},
        {ETXTBSY, QStringLiteral("فایل در دست برنامه دیگری است.")},
        {ESTALE, QStringLiteral("فایل روی سیستم فایل شبکه دیگر در دسترس نیست.")},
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
    return QStringLiteral("رقم %1 از ده رقم رمز؛ یک رقم از 0 تا 8");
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
    return QStringLiteral("هر ردیف یک حدس است و هر خانه رقم آن، درست یا نادرست");
}
// %1 is the row's number, 1 at the top.
inline QString rowName()
{
    return QStringLiteral("ردیف %1");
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
// What the window announces, without colons (a screen reader reads a colon out by name):
// a turn's result, the guess count, how many are right and how many wrong, then which boxes
// are right; the ninth guess also says that the board was full and started afresh.
inline QString turnResult()
{
    return QStringLiteral("حدس %1. %2 درست، %3 نادرست.");
}
inline QString rightBoxes()
{
    return QStringLiteral(" خانه‌های درست %1.");
}
inline QString boardStartedAfresh()
{
    return QStringLiteral(" صفحه پر بود و از نو آغاز شد.");
}
// %1 is the number of seconds left.
inline QString secondsLeft()
{
    return QStringLiteral("%1 ثانیه مانده است.");
}
inline QString listSeparator()
{
    return QStringLiteral("، ");
}

// Printed when there is no display to open the window on.
inline const char *const noDisplay =
    "varnok: no display to open the game window on (DISPLAY and WAYLAND_DISPLAY are unset); "
    "start it from a desktop session.\n";

// Printed when a limit the game was started under leaves too little for it to run: the limit
// named as ulimit names it, what the game needs, what it may have.
inline QString tooFewFiles()
{
    return QStringLiteral("varnok: the game needs at least %1 open files and may have only %2 "
                          "(ulimit -n); it is not started.\n");
}
inline QString tooLittleAddressSpace()
{
    return QStringLiteral("varnok: the game needs at least %1 MiB of address space and may have "
                          "only %2 MiB (ulimit -v); it is not started.\n");
}

// The command line: what --help, --version and a wrong argument print. %1 is the version, or the
// argument as given.
inline QString usage()
{
    return QStringLiteral(
    "طرز استفاده: varnok [گزینه‌های Qt]\n"
    "وارنوک، بازی رمزگشایی: رمز ده رقمی پنهان را پیش از پایان زمان پیدا کنید.\n"
    "  -h, --help     نمایش این راهنما\n"
    "  -v, --version  نمایش نام و نسخه بازی\n"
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
