#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

// A file's bytes, or "<missing>" where it cannot be read.
inline QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The game's two scratch files in `folder`.
inline QString scoreFileIn(const QString &folder)
{
    return folder + QStringLiteral("/score.dat");
}
inline QString ravaFileIn(const QString &folder)
{
    return folder + QStringLiteral("/rava.exe");
}

// The temporary folder a fixture's game keeps its scratch files in.
struct ScratchFiles
{
    QTemporaryDir dir;

    QString scoreFile() const { return scoreFileIn(dir.path()); }
    QString ravaFile() const { return ravaFileIn(dir.path()); }
    QByteArray scoreBytes() const { return fileBytes(scoreFile()); }
};
