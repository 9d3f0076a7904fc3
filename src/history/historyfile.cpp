#include "history/historyfile.h"

#include <QFile>
#include <QStringDecoder>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace history {

namespace {

// Far more than the longest record the game writes (ten quoted four-byte characters, nine
// commas, CR LF), leaving room for spaces before fields.
constexpr qint64 readWindow = 4096;

int utf8Length(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    if ((lead & 0xE0) == 0xC0)
        return 2;
    if ((lead & 0xF0) == 0xE0)
        return 3;
    if ((lead & 0xF8) == 0xF0)
        return 4;
    return 1;
}

const char *causeName(FileError::Cause cause)
{
    switch (cause) {
    case FileError::Cause::System:
        break;
    case FileError::Cause::NotAFile:
        return "not a regular file";
    case FileError::Cause::Link:
        return "a symbolic link";
    case FileError::Cause::Malformed:
        return "malformed record";
    case FileError::Cause::Open:
        return "the file is open";
    case FileError::Cause::NotOpen:
        return "not open for reading";
    case FileError::Cause::Linked:
        return "the file has another hard link";
    case FileError::Cause::Lost:
        return "records written are gone";
    case FileError::Cause::Added:
        return "records the game did not write";
    case FileError::Cause::FolderLost:
        return "the folder was removed or replaced";
    case FileError::Cause::NotYours:
        return "the folder is not the player's own";
    case FileError::Cause::FolderTaken:
        return "another game took the folder";
    }
    return "system error";
}

} // namespace

FileError::FileError(const QString &path, int systemError)
    : std::runtime_error(
          (path + QStringLiteral(": ") + qt_error_string(systemError)).toStdString()),
      path_(path), cause_(Cause::System), systemError_(systemError)
{
}

FileError::FileError(const QString &path, Cause cause)
    : std::runtime_error(
          (path + QStringLiteral(": ") + QLatin1String(causeName(cause))).toStdString()),
      path_(path), cause_(cause), systemError_(0)
{
}

HistoryFile::HistoryFile(QString path)
    : path_(std::move(path)), folderFd_(AT_FDCWD), name_(QFile::encodeName(path_))
{
}

HistoryFile::HistoryFile(int folderFd, QByteArray name, QString path)
    : path_(std::move(path)), folderFd_(folderFd), name_(std::move(name))
{
}

HistoryFile::~HistoryFile()
{
    closeAll();
}

void HistoryFile::setPath(QString path)
{
    closeAll();
    path_ = std::move(path);
    folderFd_ = AT_FDCWD;
    name_ = QFile::encodeName(path_);
}

void HistoryFile::setPlace(int folderFd, QByteArray name, QString path)
{
    closeAll();
    path_ = std::move(path);
    folderFd_ = folderFd;
    name_ = std::move(name);
}

void HistoryFile::fail(int systemError) const
{
    throw FileError(path_, systemError);
}

void HistoryFile::fail(FileError::Cause cause) const
{
    throw FileError(path_, cause);
}

QByteArray HistoryFile::encode(const Record &record)
{
    QByteArray bytes;
    for (int i = 0; i < fieldCount; ++i) {
        bytes += '"';
        bytes += record[i].toUtf8();
        bytes += '"';
        bytes += i + 1 < fieldCount ? "," : "\r\n";
    }
    return bytes;
}

int HistoryFile::openRegular(int flags) const
{
    if (name_.isEmpty())
        fail(ENOENT);
    const char *const name = name_.constData();
    // No link is followed and no open waits: a FIFO without a reader fails at once instead of
    // hanging the window, one with a reader is refused below.
    int fd;
    do
        fd = ::openat(folderFd_, name, flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                      0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int error = errno;
        struct stat st
        {
        };
        if (::fstatat(folderFd_, name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
            if (S_ISLNK(st.st_mode))
                fail(FileError::Cause::Link);
            if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
                fail(FileError::Cause::NotAFile);
        }
        fail(error);
    }
    struct stat st
    {
    };
    const int statError = ::fstat(fd, &st) == 0 ? 0 : errno;
    if (statError != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        if (statError != 0)
            fail(statError);
        if (S_ISDIR(st.st_mode))
            fail(EISDIR);
        fail(FileError::Cause::NotAFile);
    }
    if (st.st_nlink > 1) {
        ::close(fd);
        fail(FileError::Cause::Linked);
    }
    return fd;
}

void HistoryFile::appendRecord(const Record &record)
{
    closeAll();
    write(openRegular(O_WRONLY | O_APPEND | O_CREAT), record, false);
}

void HistoryFile::startOver(const Record &record)
{
    if (isOpen())
        fail(FileError::Cause::Open);
    write(openRegular(O_RDWR), record, true);
}

void HistoryFile::write(int fd, const Record &record, bool cutAfter)
{
    const QByteArray bytes = encode(record);
    auto failClosing = [&](int error) {
        ::close(fd);
        fail(error);
    };
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, std::size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            failClosing(errno);
        if (n == 0)
            failClosing(EIO);
        done += n;
    }
    if (cutAfter && ::ftruncate(fd, bytes.size()) != 0)
        failClosing(errno);
    // Some file systems report a failed write only at close.
    if (::close(fd) != 0 && errno != EINTR)
        fail(errno);
}

void HistoryFile::openForReading()
{
    closeAll();
    fd_ = openRegular(O_RDONLY);
    read_ = 0;
}

bool HistoryFile::atEnd() const
{
    struct stat st
    {
    };
    return fd_ < 0 || ::fstat(fd_, &st) != 0 || st.st_size <= read_;
}

Record HistoryFile::readRecord()
{
    if (fd_ < 0)
        fail(FileError::Cause::NotOpen);
    // Fields may hold a line feed or a carriage return, so records are parsed from the bytes,
    // not split into lines.
    QByteArray bytes(readWindow, Qt::Uninitialized);
    ssize_t got;
    do
        got = ::pread(fd_, bytes.data(), std::size_t(readWindow), read_);
    while (got < 0 && errno == EINTR);
    if (got < 0)
        fail(errno);
    bytes.truncate(got);
    auto malformed = [this] { fail(FileError::Cause::Malformed); };
    Record record;
    qsizetype pos = 0;
    const qsizetype size = bytes.size();
    for (int i = 0; i < fieldCount; ++i) {
        const bool last = i + 1 == fieldCount;
        while (pos < size && bytes[pos] == ' ')
            ++pos;
        if (pos >= size || bytes[pos] != '"')
            malformed();
        ++pos;
        // The writer does not double quotes, so the field ends at the first quote that is
        // followed by what ends a field; a field holds at most one character.
        auto closesAt = [&](qsizetype q) {
            if (q >= size || bytes[q] != '"')
                return false;
            if (last)
                return q + 2 < size && bytes[q + 1] == '\r' && bytes[q + 2] == '\n';
            return q + 1 < size && bytes[q + 1] == ',';
        };
        qsizetype contentEnd = -1;
        if (closesAt(pos))
            contentEnd = pos;
        else if (pos < size && closesAt(pos + utf8Length(static_cast<unsigned char>(bytes[pos]))))
            contentEnd = pos + utf8Length(static_cast<unsigned char>(bytes[pos]));
        if (contentEnd < 0)
            malformed();
        // The game writes valid UTF-8 only; a box may hold a byte order mark, which stays.
        QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom |
                                                        QStringDecoder::Flag::Stateless);
        record[i] = decode(QByteArrayView(bytes).sliced(pos, contentEnd - pos));
        if (decode.hasError())
            malformed();
        pos = contentEnd + (last ? 3 : 2);
    }
    read_ += pos;
    return record;
}

void HistoryFile::closeAll()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

bool HistoryFile::remove()
{
    // Unlinking fails on a missing file and on a directory alike; a link goes, not its target.
    return !isOpen() && !name_.isEmpty() && ::unlinkat(folderFd_, name_.constData(), 0) == 0;
}

} // namespace history
