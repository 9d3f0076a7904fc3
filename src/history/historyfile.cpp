#include "history/historyfile.h"

#include <QStringDecoder>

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

} // namespace

FileError::FileError(const QString &path, const QString &reason)
    : std::runtime_error((path + QStringLiteral(": ") + reason).toStdString()), path_(path),
      reason_(reason)
{
}

HistoryFile::HistoryFile(QString path) : path_(std::move(path)) {}

HistoryFile::~HistoryFile() = default;

void HistoryFile::fail(const QString &reason) const
{
    throw FileError(path_, reason);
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

void HistoryFile::appendRecord(const Record &record)
{
    closeAll();
    QFile file(path_);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        fail(file.errorString());
    write(file, record, false);
}

void HistoryFile::startOver(const Record &record)
{
    if (file_)
        fail(QStringLiteral("the file is open"));
    QFile file(path_);
    if (!file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
        fail(file.errorString());
    write(file, record, true);
}

void HistoryFile::write(QFile &file, const Record &record, bool cutAfter)
{
    const QByteArray bytes = encode(record);
    if (file.write(bytes) != bytes.size() || (cutAfter && !file.resize(bytes.size())) ||
        !file.flush())
        fail(file.errorString());
    file.close();
    if (file.error() != QFileDevice::NoError)
        fail(file.errorString());
}

void HistoryFile::openForReading()
{
    closeAll();
    auto file = std::make_unique<QFile>(path_);
    // QFile refuses to open a directory.
    if (!file->open(QIODevice::ReadOnly))
        fail(file->errorString());
    file_ = std::move(file);
}

bool HistoryFile::atEnd() const
{
    return !file_ || file_->atEnd();
}

Record HistoryFile::readRecord()
{
    if (!file_)
        fail(QStringLiteral("not open for reading"));
    // Fields may hold a line feed or a carriage return, so records are parsed from the bytes,
    // not split into lines.
    const QByteArray bytes = file_->peek(readWindow);
    if (bytes.isEmpty() && file_->error() != QFileDevice::NoError)
        fail(file_->errorString());
    auto malformed = [this] { fail(QStringLiteral("malformed record")); };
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
    if (file_->skip(pos) != pos)
        fail(file_->errorString());
    return record;
}

void HistoryFile::closeAll()
{
    file_.reset();
}

bool HistoryFile::remove()
{
    // Unlinking fails on a missing file and on a directory alike.
    return !file_ && QFile::remove(path_);
}

} // namespace history
