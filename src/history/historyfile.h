#pragma once

#include <QString>

#include <array>
#include <stdexcept>

namespace history {

constexpr int fieldCount = 10;
using Record = std::array<QString, fieldCount>;

// A file operation that failed: the file's path and why. The why is a cause, not a sentence,
// so that the game can word it in its own language.
class FileError : public std::runtime_error
{
public:
    enum class Cause {
        System,    // the system refused; systemError() is its errno
        NotAFile,  // something other than a regular file stands there: a FIFO, a device, a socket
        Link,      // a symbolic link stands there; the game never writes through one
        Malformed, // content the game cannot have written
        Open,      // the file is open here, so it cannot be rewritten
        NotOpen,   // a read without an open file
        Linked,    // the file has another name as well (a hard link): what is written there
                   // would land in a file elsewhere
        Lost,      // records the game wrote are no longer in the file
        Added,     // the file holds records the game did not write
        FolderLost, // the game's folder was removed or put in another's place after the game
                    // wrote in it
        NotYours,  // a folder another user owns, or that others may write in
        FolderTaken, // the game's lock file was deleted and another game locked the folder
                     // after the game wrote in it
    };

    FileError(const QString &path, int systemError);
    FileError(const QString &path, Cause cause);
    QString path() const { return path_; }
    Cause cause() const { return cause_; }
    // The errno of a System cause, else 0.
    int systemError() const { return systemError_; }

private:
    QString path_;
    Cause cause_;
    int systemError_;
};

// The guess history: one record per guess, each field a box text in double quotes, fields
// separated by commas, records ended by CR LF, in UTF-8. At most one file is open at a time,
// and an open file cannot be deleted (the rule the game's behaviour after a win relies on).
// Only a regular file with one name is read or written: a link, a FIFO, a device or a file with
// a second hard link at the path is a FileError at once, and no open ever waits. The file is
// named relative to a folder's descriptor when one is given, so that a folder renamed or put
// back by a link cannot redirect it; the path is then only what reports show.
class HistoryFile
{
public:
    explicit HistoryFile(QString path);
    // `name` inside the folder open as `folderFd` (not owned; it must outlive the use), shown
    // in reports as `path`.
    HistoryFile(int folderFd, QByteArray name, QString path);
    ~HistoryFile();
    HistoryFile(const HistoryFile &) = delete;
    HistoryFile &operator=(const HistoryFile &) = delete;

    QString path() const { return path_; }
    // Closes all and points at another file.
    void setPath(QString path);
    void setPlace(int folderFd, QByteArray name, QString path);

    // Opens for appending (creating a missing file), writes one record and closes all.
    void appendRecord(const Record &record);
    // Deletes the file and appends one record to a new one, as one step. The file is rewritten
    // in place: the result is the same, but the file system keeps the file's block instead of
    // freeing it and allocating another, which costs far more. Fails, as deleting does, when
    // the file is missing or open.
    void startOver(const Record &record);
    // Opens for reading at the first record.
    void openForReading();
    // True when nothing is left to read.
    bool atEnd() const;
    // Reads the next record. Content the game cannot have written is a FileError.
    Record readRecord();
    void closeAll();
    // False when the file is missing, is open here, or the system refuses.
    bool remove();
    bool isOpen() const { return fd_ >= 0; }

    static QByteArray encode(const Record &record);

private:
    [[noreturn]] void fail(int systemError) const;
    [[noreturn]] void fail(FileError::Cause cause) const;
    // Opens the path with `flags`, refusing links and anything but a regular file.
    int openRegular(int flags) const;
    // Writes one record where `fd` stands, cutting the file after it when asked, and closes it.
    void write(int fd, const Record &record, bool cutAfter);

    QString path_;
    int folderFd_;     // AT_FDCWD when named by path
    QByteArray name_;  // relative to folderFd_
    int fd_ = -1;     // open for reading
    qint64 read_ = 0; // bytes read so far
};

} // namespace history
