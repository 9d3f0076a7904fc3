#pragma once

#include <QFile>
#include <QString>

#include <array>
#include <memory>
#include <stdexcept>

namespace history {

constexpr int fieldCount = 10;
using Record = std::array<QString, fieldCount>;

// A file operation that failed: the file's path and the system's reason.
class FileError : public std::runtime_error
{
public:
    FileError(const QString &path, const QString &reason);
    QString path() const { return path_; }
    QString reason() const { return reason_; }

private:
    QString path_;
    QString reason_;
};

// The guess history: one record per guess, each field a box text in double quotes, fields
// separated by commas, records ended by CR LF, in UTF-8. At most one file is open at a time,
// and an open file cannot be deleted (the rule the game's behaviour after a win relies on).
class HistoryFile
{
public:
    explicit HistoryFile(QString path);
    ~HistoryFile();
    HistoryFile(const HistoryFile &) = delete;
    HistoryFile &operator=(const HistoryFile &) = delete;

    QString path() const { return path_; }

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
    bool isOpen() const { return file_ != nullptr; }

    static QByteArray encode(const Record &record);

private:
    [[noreturn]] void fail(const QString &reason) const;
    // Writes one record where the open file stands, cutting the file after it when asked, and
    // closes it.
    void write(QFile &file, const Record &record, bool cutAfter);

    QString path_;
    std::unique_ptr<QFile> file_;
};

} // namespace history
