#pragma once

#include <QString>

// The game's own texts, code point for code point (they spell Yeh as U+064A).
namespace game::texts {

inline const QString namePrompt = QStringLiteral("لطفا نام خود را وارد نماييد");
inline const QString timePrompt =
    QStringLiteral("لطفا مدت زمان بازي را از 10 تا 300 ثانيه مشخص نماييد");
inline const QString title = QStringLiteral("وارنوک");
inline const QString timeLeft = QStringLiteral("مدت زمان باقي مانده: ");
inline const QString timeLeftDesign = QStringLiteral("مدت زمان باقي مانده:");
inline const QString playerName = QStringLiteral("نام بازيکن: ");
inline const QString playerNameDesign = QStringLiteral("نام بازيکن:");
inline const QString guessCount = QStringLiteral("تعداد دفعات: ");
inline const QString guessCountDesign = QStringLiteral("تعداد دفعات: 0");
inline const QString guessButton = QStringLiteral("حدس بزن");
inline const QString winTitle = QStringLiteral("پايان");
inline const QString winDear = QStringLiteral(" عزيز.");
inline const QString winCould = QStringLiteral("شما توانستيد با ");
inline const QString winTries = QStringLiteral(" دفعه تمرين و در مدت ");
inline const QString winSeconds = QStringLiteral(" ثانيه رمز بازي را پيدا نماييد");
inline const QString winCongratulations = QStringLiteral("به شما تبريک مي گوييم");
inline const QString winScore = QStringLiteral("امتياز شما: ");
inline const QString timeUp = QStringLiteral("وقت شما به اتمام رسيد . لطفا مجدد سعي نماييد");

} // namespace game::texts
