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

// The board as a screen reader reads it: a table with one row per board row, one cell per box.
inline const QString boardName = QStringLiteral("صفحه حدس‌ها");
inline const QString boardDescription =
    QStringLiteral("هر رديف يک حدس است و هر خانه رقم آن، درست يا نادرست");
// %1 is the row's number, 1 at the top.
inline const QString rowName = QStringLiteral("رديف %1");
// A cell: the character printed there, or "empty", then its verdict: blue is right, red wrong.
inline const QString cellName = QStringLiteral("%1 %2");
inline const QString emptyCell = QStringLiteral("خالی");
inline const QString rightCell = QStringLiteral("درست");
inline const QString wrongCell = QStringLiteral("نادرست");
// A turn's result, put before Text1's description: the guess count caption, how many are
// right and how many wrong, then which boxes are right.
inline const QString turnResult = QStringLiteral("%1. %2 درست، %3 نادرست.");
inline const QString rightBoxes = QStringLiteral(" خانه‌هاي درست: %1.");
inline const QString listSeparator = QStringLiteral("، ");

// Printed when there is no display to open the window on.
inline const char *const noDisplay =
    "varnok: no display to open the game window on (DISPLAY and WAYLAND_DISPLAY are unset); "
    "start it from a desktop session.\n";

} // namespace game::added
