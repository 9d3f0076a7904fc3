/*
 * Supplies the game's Persian wording as inline functions returning QString, some whole and some
 * as pieces whose edge spaces separate them from a value joined on.
 */
#pragma once

#include <QString>

// The game's own texts, code point for code point (they spell Yeh as U+064A).
namespace game::texts {

inline QString namePrompt()
{
    return QStringLiteral("لطفا نام خود را وارد نماييد");
}
// The limits 10 and 300 are plain text here, so a changed range needs this wording changed too.
inline QString timePrompt()
{
    return QStringLiteral("لطفا مدت زمان بازي را از 10 تا 300 ثانيه مشخص نماييد");
}
inline QString title()
{
    return QStringLiteral("وارنوک");
}
inline QString timeLeft()
{
    return QStringLiteral("مدت زمان باقي مانده: ");
}
// Ends at the colon, without the trailing space that timeLeft() keeps for a number after it.
inline QString timeLeftDesign()
{
    return QStringLiteral("مدت زمان باقي مانده:");
}
inline QString playerName()
{
    return QStringLiteral("نام بازيکن: ");
}
inline QString playerNameDesign()
{
    return QStringLiteral("نام بازيکن:");
}
inline QString guessCount()
{
    return QStringLiteral("تعداد دفعات: ");
}
inline QString guessCountDesign()
{
    return QStringLiteral("تعداد دفعات: 0");
}
inline QString guessButton()
{
    return QStringLiteral("حدس بزن");
}
inline QString winTitle()
{
    return QStringLiteral("پايان");
}
inline QString winDear()
{
    return QStringLiteral(" عزيز.");
}
// Reads on through winTries() and winSeconds() as one sentence with a number at each joint: with 5
// tries and in 40 seconds.
inline QString winCould()
{
    return QStringLiteral("شما توانستيد با ");
}
inline QString winTries()
{
    return QStringLiteral(" دفعه تمرين و در مدت ");
}
inline QString winSeconds()
{
    return QStringLiteral(" ثانيه رمز بازي را پيدا نماييد");
}
inline QString winCongratulations()
{
    return QStringLiteral("به شما تبريک مي گوييم");
}
inline QString winScore()
{
    return QStringLiteral("امتياز شما: ");
}
inline QString timeUp()
{
    return QStringLiteral("وقت شما به اتمام رسيد . لطفا مجدد سعي نماييد");
}

} // namespace game::texts
