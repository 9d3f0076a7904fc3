#pragma once

#include <QString>

// The reports of file faults as the player reads them, spelled out here rather than taken from
// the game's texts: a fault of a file, then of the game's folder.
inline QString fileFault(const QString &path, const QString &reason)
{
    return QStringLiteral("خطا در کار با فایل بازی:\n") + path + QStringLiteral("\n\n") + reason +
           QStringLiteral("\n\nبازی بسته می شود.");
}
inline QString folderFault(const QString &path, const QString &reason)
{
    return QStringLiteral("پوشه بازی ساخته نشد:\n") + path + QStringLiteral("\n\n") + reason +
           QStringLiteral("\n\nبازی بسته می شود.");
}
