#include "game/scratchfolder.h"

#include "history/historyfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>

#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace game {

namespace {

// Far more games than anyone runs at once; past it the last folder's fault is reported.
constexpr int mostFolders = 64;
const QString lockName = QStringLiteral("owner.lock");

QString lockPathIn(const QString &folder)
{
    return folder + u'/' + lockName;
}

// Makes `folder` and whatever is missing above it, owner-only. 0 once a folder stands there,
// else the errno that stopped it; something else standing there is ENOTDIR.
int makeFolder(const QString &folder)
{
    const QByteArray name = QFile::encodeName(folder);
    struct stat st
    {
    };
    if (::stat(name.constData(), &st) == 0)
        return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    if (errno != ENOENT)
        return errno;
    const QString parent = QFileInfo(folder).path();
    if (parent != folder) {
        if (const int error = makeFolder(parent))
            return error;
    }
    if (::mkdir(name.constData(), 0700) != 0) {
        const int error = errno;
        if (error != EEXIST)
            return error;
        // Made by another game meanwhile, or a dangling link.
        if (::stat(name.constData(), &st) != 0)
            return errno;
        return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    }
    // The umask may have taken rights the game needs; it gives none away.
    ::chmod(name.constData(), 0700);
    return 0;
}

bool isFolder(const QString &path)
{
    struct stat st
    {
    };
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A game holds its folder however long it runs: only the lock of a process that is gone is
// stale.
std::unique_ptr<QLockFile> lockFor(const QString &folder)
{
    auto lock = std::make_unique<QLockFile>(lockPathIn(folder));
    lock->setStaleLockTime(0);
    return lock;
}

} // namespace

ScratchFolder::ScratchFolder(QString base, QStringList scratchNames)
    : base_(std::move(base)), scratchNames_(std::move(scratchNames))
{
}

ScratchFolder::~ScratchFolder()
{
    release();
}

ScratchFolder::Take ScratchFolder::take(const QString &folder)
{
    // A game freeing this folder may remove it between the making and the locking.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (const int error = makeFolder(folder)) {
            failedFolder_ = folder;
            failedError_ = error;
            return Take::Failed;
        }
        auto lock = lockFor(folder);
        if (lock->tryLock(0)) {
            lockFd_ = ::open(QFile::encodeName(lock->fileName()).constData(),
                             O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
            lock_ = std::move(lock);
            path_ = folder;
            return Take::Taken;
        }
        if (lock->error() == QLockFile::LockFailedError)
            return Take::Busy;
        if (isFolder(folder))
            return Take::Unlockable;
    }
    return Take::Unlockable;
}

bool ScratchFolder::claim()
{
    if (lock_)
        return true;
    failedFolder_.clear();
    failedError_ = 0;
    if (base_.isEmpty())
        return false;
    for (int n = 1; n <= mostFolders; ++n) {
        const QString folder = n == 1 ? base_ : base_ + u'-' + QString::number(n);
        switch (take(folder)) {
        case Take::Taken:
            tidy();
            return true;
        case Take::Busy:
            continue;
        case Take::Unlockable:
            path_ = folder;
            return true;
        case Take::Failed:
            // The base folder was made, so the place is fine: something of another program's
            // stands where this extra folder would go.
            if (n > 1 && failedError_ == ENOTDIR)
                continue;
            return false;
        }
    }
    failedFolder_ = base_;
    failedError_ = EBUSY;
    return false;
}

void ScratchFolder::tidy()
{
    const QFileInfo base(base_);
    const QDir parent = base.dir();
    const QString prefix = base.fileName() + u'-';
    // No name filter: Qt turns one into a regular expression, which costs the start-up half a
    // megabyte of PCRE and its compilation.
    const QStringList names = parent.entryList(QDir::Dirs | QDir::NoSymLinks | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        if (!name.startsWith(prefix))
            continue;
        bool number = false;
        const int n = QStringView(name).sliced(prefix.size()).toInt(&number);
        if (!number || n < 2 || n > mostFolders || name != prefix + QString::number(n))
            continue;
        const QString folder = parent.filePath(name);
        if (folder != path_)
            free(folder);
    }
}

void ScratchFolder::free(const QString &folder)
{
    auto lock = lockFor(folder);
    if (!lock->tryLock(0))
        return;
    for (const QString &name : scratchNames_)
        QFile::remove(folder + u'/' + name);
    lock->unlock();
    // Only an empty folder goes; another game may have come in meanwhile.
    ::rmdir(QFile::encodeName(folder).constData());
}

bool ScratchFolder::stillHeld() const
{
    if (!lock_)
        return false;
    struct stat now
    {
    };
    if (::lstat(QFile::encodeName(lock_->fileName()).constData(), &now) != 0)
        return false;
    // Without the file as taken, that one stands there is all that can be told.
    struct stat taken
    {
    };
    if (lockFd_ < 0 || ::fstat(lockFd_, &taken) != 0)
        return true;
    return taken.st_dev == now.st_dev && taken.st_ino == now.st_ino;
}

void ScratchFolder::drop()
{
    const bool held = stillHeld();
    if (lockFd_ >= 0)
        ::close(lockFd_);
    lockFd_ = -1;
    if (!lock_)
        return;
    if (held) {
        lock_->unlock();
        lock_.reset();
        return;
    }
    // The lock's file is gone, or is another game's now: unlocking deletes whatever stands at
    // its path, so the lock is kept, unused, until the program ends.
    static auto *const lost = new std::vector<std::unique_ptr<QLockFile>>;
    lost->push_back(std::move(lock_));
}

bool ScratchFolder::ensure()
{
    if (stillHeld())
        return false;
    drop();
    const QString before = path_;
    path_.clear();
    if (!claim())
        throw history::FileError(failedFolder_, failedError_);
    return path_ != before;
}

void ScratchFolder::release()
{
    const bool heldExtra = stillHeld() && path_ != base_;
    drop();
    if (heldExtra)
        ::rmdir(QFile::encodeName(path_).constData());
}

} // namespace game
