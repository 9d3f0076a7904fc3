#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <fcntl.h>
#include <linux/fs.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

// Faults put on a path for a test, and taken off again before its temporary folders go.

// Mounts made here stay in the calling thread (a test's main thread): it gets a mount namespace
// of its own, cut off from the system's. Only root may.
inline bool privateMounts()
{
    static const bool ok = ::geteuid() == 0 && ::unshare(CLONE_NEWNS) == 0 &&
                           ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    return ok;
}

// A fault put on a path, taken off again before the temporary folders are removed.
struct Fault
{
    QByteArray mountPoint;
    QByteArray immutable;
    QByteArray chmodded;

    ~Fault()
    {
        if (!mountPoint.isEmpty())
            ::umount2(mountPoint.constData(), MNT_DETACH);
        if (!immutable.isEmpty())
            setImmutable(immutable, false);
        if (!chmodded.isEmpty())
            ::chmod(chmodded.constData(), 0700);
    }

    static bool setImmutable(const QByteArray &path, bool on)
    {
        const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY);
        if (fd < 0)
            return false;
        int flags = 0;
        bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        ::close(fd);
        return ok;
    }

    bool readOnlyMount(const QString &path)
    {
        const QByteArray p = QFile::encodeName(path);
        if (!privateMounts() ||
            ::mount(p.constData(), p.constData(), nullptr, MS_BIND, nullptr) != 0)
            return false;
        mountPoint = p;
        return ::mount(nullptr, p.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY,
                       nullptr) == 0;
    }

    bool smallTmpfs(const QString &path)
    {
        const QByteArray p = QFile::encodeName(path);
        if (!privateMounts() ||
            ::mount("tmpfs", p.constData(), "tmpfs", 0, "size=64k,mode=0700") != 0)
            return false;
        mountPoint = p;
        return true;
    }

    bool immutableFolder(const QString &path)
    {
        if (!setImmutable(QFile::encodeName(path), true))
            return false;
        immutable = QFile::encodeName(path);
        return true;
    }

    bool readOnlyPermissions(const QString &path)
    {
        chmodded = QFile::encodeName(path);
        return ::chmod(chmodded.constData(), 0500) == 0;
    }
};
