#pragma once

#include <QString>

// The reports of file faults as the player reads them, spelled out here rather than taken from
// the game's texts: a fault of a file, then of the game's folder.
inline QString fileFault(const QString &path, const QString &reason)
{
    return QStringLiteral("خطا در کار با فايل بازي:\n") + path + QStringLiteral("\n\n") + reason +
           QStringLiteral("\n\nبازي بسته مي شود.");
}
inline QString folderFault(const QString &path, const QString &reason)
{
    return QStringLiteral("پوشه بازي ساخته نشد:\n") + path + QStringLiteral("\n\n") + reason +
           QStringLiteral("\n\nبازي بسته مي شود.");
}
