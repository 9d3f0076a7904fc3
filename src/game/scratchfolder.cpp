#include "game/scratchfolder.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <system_error>

#include <dirent.h>
#include <pthread.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace game {

namespace {

using history::FileError;

// Far more games than anyone runs at once; past it the base's fault is reported.
constexpr int mostFolders = 64;
constexpr const char *lockName = "owner.lock";

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

void closeFd(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// A folder the player can trust: theirs, and no one else may write in it.
bool trusted(const struct stat &st)
{
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Opens the folder at `path` one part at a time, so that no call is given a path of PATH_MAX or
// more; O_PATH, so that the folders on the way need only be searchable. With `make`, missing
// parts are made owner-only. -1 with `error` set when it fails; something that is no folder
// standing there is ENOTDIR. The folders above the game's own are the player's home: links
// among them are theirs to make, and followed.
int openPath(const QByteArray &path, bool make, int &error)
{
    const QList<QByteArray> parts = path.split('/');
    int fd = ::open(path.startsWith('/') ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    for (const QByteArray &part : parts) {
        if (part.isEmpty() || part == ".")
            continue;
        const char *const name = part.constData();
        int next = ::openat(fd, name, O_PATH | O_DIRECTORY | O_CLOEXEC);
        int failed = next < 0 ? errno : 0;
        if (failed == ENOENT && make) {
            if (::mkdirat(fd, name, 0700) == 0) {
                // The umask may have taken rights the player needs.
                [[maybe_unused]] const int changed = ::fchmodat(fd, name, 0700, 0);
            } else if (errno != EEXIST) {
                failed = errno;
            }
            if (failed == ENOENT) {
                next = ::openat(fd, name, O_PATH | O_DIRECTORY | O_CLOEXEC);
                failed = next < 0 ? errno : 0;
            }
        }
        ::close(fd);
        if (failed != 0) {
            error = failed;
            return -1;
        }
        fd = next;
    }
    return fd;
}

enum class Lock { Taken, Busy, Unusable, Gone };

// Takes the lock of the folder open as `folderFd`: owner.lock, made when missing, locked with
// flock. Nothing but a regular file of one name is opened as the lock, and no open or lock
// waits: a FIFO, a device or a link there makes the folder unusable, never a hang.
Lock lockIn(int folderFd, int &lockFd, int &error)
{
    struct stat st
    {
    };
    if (::fstatat(folderFd, lockName, &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode)) {
        error = S_ISLNK(st.st_mode) ? ELOOP : ENXIO;
        return Lock::Unusable;
    }
    int fd;
    do
        fd = ::openat(folderFd, lockName,
                      O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        error = errno;
        // The folder was removed meanwhile by a game freeing it.
        return error == ENOENT ? Lock::Gone : Lock::Unusable;
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 ||
        st.st_uid != ::geteuid()) {
        error = ENXIO;
        ::close(fd);
        return Lock::Unusable;
    }
    int locked;
    do
        locked = ::flock(fd, LOCK_EX | LOCK_NB);
    while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        error = errno;
        ::close(fd);
        return error == EWOULDBLOCK ? Lock::Busy : Lock::Unusable;
    }
    // A game freeing the folder deletes its lock file while it holds it; one locked after that
    // is no lock at all.
    struct stat now
    {
    };
    if (::fstatat(folderFd, lockName, &now, AT_SYMLINK_NOFOLLOW) != 0 || !sameFile(st, now)) {
        ::close(fd);
        return Lock::Gone;
    }
    // Who holds it, for the player who looks; the lock itself is the flock.
    const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
    if (::ftruncate(fd, 0) == 0) {
        [[maybe_unused]] const auto written =
            ::pwrite(fd, pid.constData(), std::size_t(pid.size()), 0);
    }
    lockFd = fd;
    return Lock::Taken;
}

FileError lockFault(const QString &folder, int error)
{
    if (error == ELOOP)
        return FileError(folder, FileError::Cause::Link);
    if (error == ENXIO)
        return FileError(folder, FileError::Cause::NotAFile);
    return FileError(folder, error);
}

// What a signal's ending needs of each held folder, in plain memory: it may read nothing else.
struct Slot
{
    std::atomic<int> state{0}; // free, being filled or emptied, published, taken at exit
    int folderFd = -1;
    int parentFd = -1;
    bool extra = false;
    char leaf[256] = {};
    char names[4][64] = {};
};
enum : int { SlotFree, SlotBusy, SlotPublished, SlotTaken };
Slot heldSlots[mostFolders];
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads these");

// The process's end and the claims under way, in one word so that no two callers ever both
// act: the number of claims running, whether an end was asked for (and left to them), whether
// one caller is releasing and ending, and how and for which signal.
constexpr int claimsMask = 0xfff;
constexpr int endAsked = 1 << 12;
constexpr int endGoing = 1 << 13;
constexpr int endBySignal = 1 << 14;
// Released for exit() or a fault, which end the process their own way: no claim ends it, and
// a later caller does not wait.
constexpr int endAtExit = 1 << 15;
constexpr int signalShift = 16;
std::atomic<int> endGate{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handlers change it");

[[noreturn]] void waitForTheEnd()
{
    for (;;)
        ::pause();
}

// No handler may come in on this thread now: it would wait for this very end.
void blockSignals(sigset_t *before = nullptr)
{
    sigset_t all;
    sigfillset(&all);
    ::pthread_sigmask(SIG_BLOCK, &all, before);
}

[[noreturn]] void finish(int gate)
{
    blockSignals();
    ScratchFolder::releaseAllForExit();
    const int signal = gate >> signalShift;
    if (gate & endBySignal) {
        struct sigaction action = {};
        action.sa_handler = SIG_DFL;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal, &action, nullptr);
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, signal);
        ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
        ::raise(signal);
    }
    ::_exit(128 + signal);
}

// False when the process is ending: nothing may be made then.
bool enterClaim()
{
    int gate = endGate.load();
    do {
        if (gate & (endAsked | endGoing))
            return false;
    } while (!endGate.compare_exchange_weak(gate, gate + 1));
    return true;
}

// The last claim to finish makes an end that was left to it.
void leaveClaim()
{
    int gate = endGate.fetch_sub(1) - 1;
    while ((gate & endAsked) && !(gate & (endGoing | endAtExit)) && (gate & claimsMask) == 0) {
        if (endGate.compare_exchange_weak(gate, gate | endGoing))
            finish(gate);
    }
}

struct ClaimGate
{
    const bool entered = enterClaim();
    ClaimGate() = default;
    ClaimGate(const ClaimGate &) = delete;
    ClaimGate &operator=(const ClaimGate &) = delete;
    ~ClaimGate()
    {
        if (entered)
            leaveClaim();
    }
};

void copyName(char (&to)[64], const QByteArray &from)
{
    const qsizetype n = std::min<qsizetype>(from.size(), sizeof to - 1);
    std::memcpy(to, from.constData(), std::size_t(n));
    to[n] = '\0';
}

} // namespace

bool isFolder(const FolderPath &path)
{
    int error = 0;
    const int fd = openPath(path.bytes, false, error);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

ScratchFolder::ScratchFolder(FolderPath base, QStringList scratchNames) : base_(std::move(base))
{
    for (const QString &name : scratchNames)
        scratchNames_ << QFile::encodeName(name);
}

ScratchFolder::~ScratchFolder()
{
    settle();
    release();
}

void ScratchFolder::claimInBackground()
{
    try {
        claiming_ = std::async(std::launch::async, [this] {
            if (beforeClaim)
                beforeClaim();
            return claim();
        });
    } catch (const std::system_error &) {
        claim();
    }
}

bool ScratchFolder::settle()
{
    if (claiming_.valid())
        claiming_.get();
    return held();
}

QString ScratchFolder::path() const
{
    return QFile::decodeName(path_);
}

ScratchFolder::Take ScratchFolder::take(int parentFd, const QByteArray &leaf, bool extra,
                                        std::optional<FileError> &why)
{
    const QString shown = QFile::decodeName(path_);
    // A game freeing this folder may remove it between the making and the locking.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const bool made = ::mkdirat(parentFd, leaf.constData(), 0700) == 0;
        if (!made && errno != EEXIST) {
            why = FileError(shown, errno);
            return Take::Failed;
        }
        if (made && duringClaim)
            duringClaim();
        int fd = ::openat(parentFd, leaf.constData(),
                          O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            const int error = errno;
            if (error == ENOENT)
                continue;
            struct stat st
            {
            };
            const bool link = error == ELOOP || (::fstatat(parentFd, leaf.constData(), &st,
                                                           AT_SYMLINK_NOFOLLOW) == 0 &&
                                                 S_ISLNK(st.st_mode));
            why = link ? FileError(shown, FileError::Cause::Link) : FileError(shown, error);
            return Take::Failed;
        }
        struct stat st
        {
        };
        // The umask may have taken rights the game needs; it gives none away.
        if (made)
            ::fchmod(fd, 0700);
        if (::fstat(fd, &st) != 0 || !trusted(st)) {
            ::close(fd);
            why = FileError(shown, FileError::Cause::NotYours);
            return Take::Unusable;
        }
        int lockFd = -1;
        int error = 0;
        switch (lockIn(fd, lockFd, error)) {
        case Lock::Taken:
            break;
        case Lock::Busy:
            ::close(fd);
            return Take::Busy;
        case Lock::Unusable:
            ::close(fd);
            why = lockFault(shown, error);
            return Take::Unusable;
        case Lock::Gone:
            ::close(fd);
            continue;
        }
        // Still the folder at the path: not removed and made again meanwhile.
        struct stat now
        {
        };
        if (::fstatat(parentFd, leaf.constData(), &now, AT_SYMLINK_NOFOLLOW) != 0 ||
            !sameFile(st, now)) {
            ::close(lockFd);
            ::close(fd);
            continue;
        }
        fd_ = fd;
        lockFd_ = lockFd;
        leaf_ = leaf;
        extra_ = extra;
        return Take::Taken;
    }
    why = FileError(shown, EBUSY);
    return Take::Unusable;
}

bool ScratchFolder::claim()
{
    if (held())
        return true;
    failure_.reset();
    path_.clear();
    if (base_.isEmpty())
        return false;
    // A signal's end waits for what is made here to be published, and so released.
    const ClaimGate gate;
    if (!gate.entered)
        return false;
    const QByteArray &base = base_.bytes;
    const qsizetype slash = base.lastIndexOf('/');
    const QByteArray parent = slash > 0 ? base.left(slash) : QByteArray("/");
    const QByteArray leaf = base.mid(slash + 1);
    int error = 0;
    const int parentPath = openPath(parent, true, error);
    // Readable, for the listing of leftover folders.
    const int parentFd =
        parentPath < 0 ? -1
                       : ::openat(parentPath, ".", O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    if (parentFd < 0 && parentPath >= 0)
        error = errno;
    if (parentPath >= 0)
        ::close(parentPath);
    if (parentFd < 0) {
        failure_ = FileError(base_.shown(), error);
        return false;
    }
    std::optional<FileError> baseFault;
    for (int n = 1; n <= mostFolders; ++n) {
        const QByteArray name = n == 1 ? leaf : leaf + '-' + QByteArray::number(n);
        path_ = parent == "/" ? "/" + name : parent + '/' + name;
        std::optional<FileError> why;
        switch (take(parentFd, name, n > 1, why)) {
        case Take::Taken:
            parentFd_ = parentFd;
            publish();
            tidy(parentFd);
            return true;
        case Take::Busy:
            continue;
        case Take::Unusable:
            if (n == 1)
                baseFault = why;
            continue;
        case Take::Failed:
            // Past the base, something of another program's may stand where an extra folder
            // would go; a fault of the place itself stops the search.
            if (n > 1 && (why->cause() == FileError::Cause::Link || why->systemError() == ENOTDIR))
                continue;
            failure_ = baseFault ? baseFault : why;
            path_.clear();
            ::close(parentFd);
            return false;
        }
    }
    failure_ = baseFault ? *baseFault : FileError(base_.shown(), EBUSY);
    path_.clear();
    ::close(parentFd);
    return false;
}

void ScratchFolder::tidy(int parentFd)
{
    const int listFd = ::dup(parentFd);
    DIR *dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (!dir) {
        if (listFd >= 0)
            ::close(listFd);
        return;
    }
    const QByteArray base = base_.bytes.mid(base_.bytes.lastIndexOf('/') + 1);
    const QByteArray prefix = base + '-';
    QList<QByteArray> leftovers;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (!name.startsWith(prefix) || name == leaf_)
            continue;
        if (entry->d_type != DT_DIR && entry->d_type != DT_UNKNOWN)
            continue;
        bool number = false;
        const int n = name.mid(prefix.size()).toInt(&number);
        if (number && n >= 2 && n <= mostFolders && name == prefix + QByteArray::number(n))
            leftovers << name;
    }
    ::closedir(dir);
    for (const QByteArray &name : leftovers)
        free(parentFd, name);
}

void ScratchFolder::free(int parentFd, const QByteArray &leaf)
{
    int fd = ::openat(parentFd, leaf.constData(),
                      O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat st
    {
    };
    int lockFd = -1;
    int error = 0;
    if (::fstat(fd, &st) != 0 || !trusted(st) || lockIn(fd, lockFd, error) != Lock::Taken) {
        ::close(fd);
        return;
    }
    for (const QByteArray &name : std::as_const(scratchNames_))
        ::unlinkat(fd, name.constData(), 0);
    // Deleted while held: a game that opened it meanwhile finds it gone once it holds it.
    ::unlinkat(fd, lockName, 0);
    struct stat now
    {
    };
    // Only an empty folder goes; another game may have come in meanwhile.
    if (::fstatat(parentFd, leaf.constData(), &now, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(st, now))
        ::unlinkat(parentFd, leaf.constData(), AT_REMOVEDIR);
    ::close(lockFd);
    ::close(fd);
}

bool ScratchFolder::folderStands() const
{
    struct stat folder
    {
    };
    if (::fstat(fd_, &folder) != 0 || folder.st_nlink == 0)
        return false;
    // Gone only when the system says so: a folder the game cannot look into now (a home made
    // unsearchable, say) is still the one it holds, and all it writes goes through that.
    auto gone = [](int error) { return error == ENOENT || error == ENOTDIR || error == ELOOP; };
    struct stat atPath
    {
    };
    if (::fstatat(parentFd_, leaf_.constData(), &atPath, AT_SYMLINK_NOFOLLOW) != 0)
        return !gone(errno);
    if (!sameFile(folder, atPath))
        return false;
    // And the folder above still at its path, reached part by part.
    struct stat parent
    {
    };
    int error = 0;
    const int walked = openPath(parentPath(), false, error);
    if (walked < 0)
        return !gone(error);
    struct stat parentAtPath
    {
    };
    const bool same = ::fstat(parentFd_, &parent) == 0 && ::fstat(walked, &parentAtPath) == 0 &&
                      sameFile(parent, parentAtPath);
    ::close(walked);
    return same;
}

bool ScratchFolder::lockStands() const
{
    struct stat lock
    {
    };
    struct stat lockAtPath
    {
    };
    return ::fstat(lockFd_, &lock) == 0 &&
           ::fstatat(fd_, lockName, &lockAtPath, AT_SYMLINK_NOFOLLOW) == 0 &&
           sameFile(lock, lockAtPath);
}

bool ScratchFolder::stillHeld() const
{
    return held() && folderStands() && lockStands();
}

ScratchFolder::Relock ScratchFolder::relock()
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        int lockFd = -1;
        int error = 0;
        switch (lockIn(fd_, lockFd, error)) {
        case Lock::Taken:
            closeFd(lockFd_);
            lockFd_ = lockFd;
            return Relock::Held;
        case Lock::Busy:
            return Relock::Taken;
        case Lock::Unusable:
            // What stands at the name now no game can lock, so none can take the folder.
            return Relock::Held;
        case Lock::Gone:
            continue;
        }
    }
    return Relock::Taken;
}

QByteArray ScratchFolder::parentPath() const
{
    const qsizetype slash = base_.bytes.lastIndexOf('/');
    return slash > 0 ? base_.bytes.left(slash) : QByteArray("/");
}

bool ScratchFolder::ensure(bool recordsAtStake)
{
    if (held() && folderStands()) {
        // The flock is on the open lock file, which holds the folder whatever its name: a name
        // deleted or put in its place is made the game's lock again. Only when another game
        // locked it meanwhile is the folder no longer this game's alone.
        if (lockStands() || relock() == Relock::Held)
            return false;
        const QString lost = path();
        // Its files are the other game's now: the game lets go of them at once.
        drop();
        if (recordsAtStake)
            throw FileError(lost, FileError::Cause::FolderTaken);
    } else if (held()) {
        if (recordsAtStake)
            throw FileError(path(), FileError::Cause::FolderLost);
        drop();
    }
    if (!claim())
        throw failure_.value_or(FileError(base_.shown(), ENOENT));
    return true;
}

bool ScratchFolder::keepHold()
{
    if (held() && folderStands() && !lockStands() && relock() == Relock::Taken)
        drop();
    return held();
}

bool ScratchFolder::remove(const QString &name)
{
    return held() && ::unlinkat(fd_, QFile::encodeName(name).constData(), 0) == 0;
}

void ScratchFolder::drop()
{
    if (!held())
        return;
    // The exit's ending holds them now: the process is ending, so they stay open.
    if (!unpublish()) {
        fd_ = lockFd_ = parentFd_ = -1;
        return;
    }
    closeFd(lockFd_);
    closeFd(fd_);
    closeFd(parentFd_);
}

void ScratchFolder::release()
{
    // A lock file deleted since the last write is made again first, so that the folder is
    // freed as always; one whose lock another game took is left to it.
    if (held() && folderStands() && (lockStands() || relock() == Relock::Held)) {
        // Deleted while held, as a game freeing a leftover folder does; what stands there that
        // no game can lock is not the game's to delete, and keeps the folder.
        if (lockStands())
            ::unlinkat(fd_, lockName, 0);
        struct stat folder
        {
        };
        struct stat atPath
        {
        };
        if (extra_ && ::fstat(fd_, &folder) == 0 &&
            ::fstatat(parentFd_, leaf_.constData(), &atPath, AT_SYMLINK_NOFOLLOW) == 0 &&
            sameFile(folder, atPath))
            ::unlinkat(parentFd_, leaf_.constData(), AT_REMOVEDIR);
    }
    drop();
    path_.clear();
}

void ScratchFolder::publish()
{
    for (int i = 0; i < mostFolders; ++i) {
        int expected = SlotFree;
        if (!heldSlots[i].state.compare_exchange_strong(expected, SlotBusy))
            continue;
        Slot &s = heldSlots[i];
        s.folderFd = fd_;
        s.parentFd = parentFd_;
        s.extra = extra_;
        const qsizetype n = std::min<qsizetype>(leaf_.size(), sizeof s.leaf - 1);
        std::memcpy(s.leaf, leaf_.constData(), std::size_t(n));
        s.leaf[n] = '\0';
        for (int k = 0; k < 4; ++k)
            copyName(s.names[k], k < scratchNames_.size() ? scratchNames_[k] : QByteArray());
        s.state.store(SlotPublished);
        slot_ = i;
        return;
    }
}

bool ScratchFolder::unpublish()
{
    if (slot_ < 0)
        return true;
    int expected = SlotPublished;
    const bool mine = heldSlots[slot_].state.compare_exchange_strong(expected, SlotFree);
    slot_ = -1;
    return mine;
}

void ScratchFolder::releaseAllForExit() noexcept
{
    for (Slot &s : heldSlots) {
        int expected = SlotPublished;
        if (!s.state.compare_exchange_strong(expected, SlotTaken))
            continue;
        for (const auto &name : s.names) {
            if (name[0] != '\0')
                ::unlinkat(s.folderFd, name, 0);
        }
        ::unlinkat(s.folderFd, lockName, 0);
        struct stat folder
        {
        };
        struct stat atPath
        {
        };
        if (s.extra && ::fstat(s.folderFd, &folder) == 0 &&
            ::fstatat(s.parentFd, s.leaf, &atPath, AT_SYMLINK_NOFOLLOW) == 0 &&
            sameFile(folder, atPath))
            ::unlinkat(s.parentFd, s.leaf, AT_REMOVEDIR);
    }
}

void ScratchFolder::endForSignal(int signal, Ending how, bool force) noexcept
{
    const int mine = (signal << signalShift) | (how == Ending::BySignal ? endBySignal : 0);
    int gate = endGate.load();
    for (;;) {
        if (gate & endGoing)
            waitForTheEnd();
        if ((gate & endAsked) && !force)
            return; // the claim under way makes the end asked for first
        const bool now = force || (gate & claimsMask) == 0;
        const int next = (gate & claimsMask) | endAsked | (now ? endGoing : 0) | mine;
        if (endGate.compare_exchange_weak(gate, next)) {
            if (now)
                finish(next);
            return;
        }
    }
}

void ScratchFolder::releaseForFault() noexcept
{
    int gate = endGate.load();
    do {
        if (gate & endGoing)
            waitForTheEnd();
    } while (!endGate.compare_exchange_weak(gate, gate | endAsked | endGoing));
    releaseAllForExit();
    // The fault goes on from here, maybe into a sanitizer's abort(): its handler must not wait.
    endGate.fetch_or(endAtExit);
    endGate.fetch_and(~endGoing);
}

void ScratchFolder::releaseAtExit() noexcept
{
    sigset_t before;
    blockSignals(&before);
    int gate = endGate.load();
    do {
        if (gate & endGoing)
            waitForTheEnd();
    } while (!endGate.compare_exchange_weak(gate, gate | endAsked | endAtExit));
    // A claim is a few file operations: its end is near.
    const timespec moment = {0, 1'000'000};
    while (endGate.load() & claimsMask)
        ::nanosleep(&moment, nullptr);
    gate = endGate.load();
    do {
        if (gate & endGoing)
            waitForTheEnd();
    } while (!endGate.compare_exchange_weak(gate, gate | endGoing));
    releaseAllForExit();
    // exit() goes on from here; a signal now must not wait for an end that is this one.
    endGate.fetch_and(~endGoing);
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

bool ScratchFolder::ending() noexcept
{
    return endGate.load() & (endAsked | endGoing);
}

} // namespace game
