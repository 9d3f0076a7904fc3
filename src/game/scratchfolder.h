#pragma once

#include "history/historyfile.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <future>
#include <optional>

namespace game {

// A folder's path as the system takes it: bytes, whatever their encoding (a home may be named
// in bytes that are not UTF-8). Decoded only to be shown.
struct FolderPath
{
    QByteArray bytes;

    FolderPath() = default;
    FolderPath(QByteArray path) : bytes(std::move(path)) {}
    FolderPath(const char *path) : bytes(path) {}
    FolderPath(const QString &path) : bytes(QFile::encodeName(path)) {}
    bool isEmpty() const { return bytes.isEmpty(); }
    QString shown() const { return QFile::decodeName(bytes); }
};

// Whether a folder (or a link to one) stands at `path`, however long the path.
bool isFolder(const FolderPath &path);

// The folder one running game keeps its scratch files in, and the game's hold on it. The first
// game takes `base` itself; a game started while others run takes the first free one of
// base-2, base-3, ... beside it. A folder is held by an open descriptor of it and an flock on
// its owner.lock, which the system drops with the process, so that a killed game's folder is
// free at once. Only a folder the player owns, that no one else may write in and that is no
// link is used; every file of it is reached through its descriptor, so that a folder swapped
// at the path mid-game cannot redirect a write. Folders are made owner-only when missing.
class ScratchFolder
{
public:
    // `base` empty: there is no usable home, so no folder at all. `scratchNames` are the files
    // the game keeps in its folder; freeing a folder deletes them with it.
    ScratchFolder(FolderPath base, QStringList scratchNames);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder &) = delete;
    ScratchFolder &operator=(const ScratchFolder &) = delete;

    // The claim, on a thread of its own, so that it costs the first prompt nothing; settle()
    // waits for it, and until then the object belongs to that thread.
    void claimInBackground();
    // Waits for a claim begun in the background; true when a folder is held.
    bool settle();

    QString base() const { return base_.shown(); }
    bool hasBase() const { return !base_.isEmpty(); }
    // The folder in use, as shown; empty until one is held.
    QString path() const;
    bool held() const { return fd_ >= 0; }
    // The held folder's descriptor, -1 when none.
    int fd() const { return fd_; }

    // Takes the first free folder, making it when missing, then frees the extra folders no
    // game holds. A folder that cannot be held (another's, a link, one that takes no lock
    // file) is passed over; when none can be held, or something that is no folder stands at
    // the base, nothing is held and ensure() says why. True when a folder is held.
    bool claim();
    // Before each write. False when the held folder still stands at its path; an owner.lock
    // deleted or replaced meanwhile is locked again (made anew when missing), as the game's
    // flock still holds the folder. A folder that was removed or put in another's place is
    // lost, and one whose lock another game took meanwhile is no longer this game's (it is let
    // go at once): with `recordsAtStake` that is a history::FileError (FolderLost,
    // FolderTaken), else a folder is claimed again and true returned, so that what lies in it
    // is known not to be this game's. A folder that cannot be held is a FileError that names
    // it.
    bool ensure(bool recordsAtStake);
    // Before the game deletes its files at its end: a folder whose lock another game took since
    // the last write is let go, so that nothing of that game's is deleted. False when nothing
    // is held.
    bool keepHold();
    // Deletes one file of the held folder (a link goes, not its target). False when it fails.
    bool remove(const QString &name);
    // Lets the folder go: deletes the lock file and removes an extra folder once it is empty.
    void release();

    // For a signal that ends the program: deletes every held folder's scratch files and lock
    // file and removes its extra folder, through the descriptors alone. Async-signal-safe.
    static void releaseAllForExit() noexcept;

    // How the process ends for a signal: with status 128 + its number, or killed by it (its
    // default action).
    enum class Ending { Status, BySignal };
    // Ends the process for `signal` once the held folders are released, all async-signal-safe.
    // Only one caller ever releases and ends: any other that comes meanwhile, on any thread or
    // nested in a handler, waits for it. While a claim is under way (it may have made a
    // folder and not yet published it) the end is left to the claim, which makes it as it
    // finishes, and this returns; `force` ends at once all the same, leaving what the claim
    // made for the next start to free.
    static void endForSignal(int signal, Ending how, bool force) noexcept;
    // For a fault the process dies of (SIGSEGV, SIGABRT, ...): releases the held folders and
    // returns, so that the caller hands the fault on; when another caller is already ending
    // the process, waits for it instead. Async-signal-safe.
    static void releaseForFault() noexcept;
    // For exit() called from inside a library (Qt ends the process so when its X connection
    // breaks): waits for a claim under way, then releases the held folders and returns, and
    // no claim starts after it.
    static void releaseAtExit() noexcept;
    // True once an end has been asked for; no claim starts then.
    static bool ending() noexcept;
    // For tests of a claim that never ends: runs on the claim thread before it claims.
    static inline void (*beforeClaim)() = nullptr;
    // For tests of an end that comes during a claim: runs on the claim's thread once the first
    // folder has been made, before it is locked.
    static inline void (*duringClaim)() = nullptr;

private:
    enum class Take { Taken, Busy, Unusable, Failed };
    Take take(int parentFd, const QByteArray &leaf, bool extra,
              std::optional<history::FileError> &why);
    void tidy(int parentFd);
    void free(int parentFd, const QByteArray &leaf);
    // The held folder still at its path, checked through descriptors.
    bool folderStands() const;
    // The name owner.lock still the file the game holds locked.
    bool lockStands() const;
    bool stillHeld() const;
    enum class Relock { Held, Taken };
    // Locks what stands at owner.lock now, made when missing; Taken when another game holds it.
    Relock relock();
    QByteArray parentPath() const;
    // Closes what is held, touching nothing at the path.
    void drop();
    void publish();
    bool unpublish();

    FolderPath base_;
    QList<QByteArray> scratchNames_;
    QByteArray path_; // the held folder's path
    QByteArray leaf_; // its last part
    int fd_ = -1;     // the held folder
    int parentFd_ = -1;
    int lockFd_ = -1;
    bool extra_ = false;
    int slot_ = -1; // its entry for releaseAllForExit
    std::optional<history::FileError> failure_;
    std::future<bool> claiming_;
};

} // namespace game
