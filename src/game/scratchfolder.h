#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class QLockFile;

namespace game {

// The folder one running game keeps its scratch files in, and the game's hold on it. The first
// game takes `base` itself; a game started while others run takes the first free one of
// base-2, base-3, ... beside it. A folder is held by a QLockFile inside it, so that a folder
// whose game died (its lock is stale) is free again. Folders are made owner-only when missing.
class ScratchFolder
{
public:
    // `base` empty: there is no usable home, so no folder at all. `scratchNames` are the files
    // the game keeps in its folder; freeing an extra folder deletes them with it.
    ScratchFolder(QString base, QStringList scratchNames);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder &) = delete;
    ScratchFolder &operator=(const ScratchFolder &) = delete;

    QString base() const { return base_; }
    // The folder in use; empty until one is taken.
    QString path() const { return path_; }
    bool held() const { return lock_ != nullptr; }

    // Takes the first free folder, making it when missing, then frees the extra folders no
    // game holds. Reports nothing: when no folder can be made the game has none, and ensure()
    // says why; when one can be made but not locked (a read-only or full file system), it is
    // used unlocked and its files' own errors tell the rest. True when a folder is in use.
    bool claim();
    // Before each write: makes a vanished folder again and takes it again, or another one if
    // a game took it meanwhile. True when the folder in use changed or was made anew, so that
    // what lay in it is not this game's. A folder that cannot be made is a history::FileError
    // that names the folder.
    bool ensure();
    // Lets the folder go: drops the lock and removes an extra folder once it is empty.
    void release();

private:
    enum class Take { Taken, Busy, Unlockable, Failed };
    Take take(const QString &folder);
    void free(const QString &folder);
    void tidy();
    bool stillHeld() const;
    void drop();

    QString base_;
    QStringList scratchNames_;
    QString path_;
    std::unique_ptr<QLockFile> lock_;
    int lockFd_ = -1;      // the lock file as taken, to tell it from one put in its place
    QString failedFolder_; // the folder that could not be made
    int failedError_ = 0;  // and why
};

} // namespace game
