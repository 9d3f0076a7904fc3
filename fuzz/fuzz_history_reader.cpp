#include "check.h"

#include "history/historyfile.h"

#include <QFile>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdint>

using fuzz::check;
using history::FileError;
using history::HistoryFile;
using history::Record;

namespace {

const QString &scratchPath()
{
    static QTemporaryDir dir;
    static const QString path = dir.filePath(QStringLiteral("score.dat"));
    check(dir.isValid(), "a scratch folder can be made");
    return path;
}

void write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    check(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size(),
          "the scratch file can be written");
}

// Strict: a byte order mark is a character here, and a bad sequence is an error.
bool isUtf8(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    const QString ignored = decoder.decode(bytes);
    return !decoder.hasError();
}

qsizetype codePoints(const QString &text) { return text.toUcs4().size(); }

// The line as the writer would have made it: the reader skips spaces before a field, that is at
// the start or after a separating comma (a comma inside a field is always followed by a quote).
QByteArray withoutSkippedSpaces(const QByteArray &line)
{
    QByteArray out;
    bool skipping = true;
    for (char c : line) {
        if (skipping && c == ' ')
            continue;
        skipping = c == ',';
        out += c;
    }
    return out;
}

void readWhatever(const QByteArray &bytes)
{
    const QString &path = scratchPath();
    write(path, bytes);
    HistoryFile file(path);
    file.openForReading();
    qsizetype offset = 0;
    for (;;) {
        check(file.atEnd() == (offset == bytes.size()), "atEnd exactly when every byte has been read");
        if (file.atEnd())
            break;
        Record record;
        try {
            record = file.readRecord();
        } catch (const FileError &) {
            break;
        }
        const qsizetype newline = bytes.indexOf('\n', offset);
        check(newline >= 0, "a record read ends with a line feed");
        const QByteArray line = bytes.sliced(offset, newline + 1 - offset);
        offset = newline + 1;
        check(line.endsWith("\r\n") && line.size() <= 71, "a record read is one short line");

        if (!isUtf8(line)) {
            check(fuzz::tolerated("loose-utf8"), "only UTF-8 is read as a record");
            continue;
        }
        for (const QString &field : record)
            check(codePoints(field) <= 1, "a field read holds at most one character");
        const bool same = HistoryFile::encode(record) == withoutSkippedSpaces(line);
        check(same || (line.contains("\xEF\xBB\xBF") && fuzz::tolerated("bom")),
              "a record read re-encodes to the bytes it came from");
    }
}

// Ten boxes of at most one code point each: a bit of the first two bytes empties a box, the
// rest of the input fills the others in turn.
Record recordFrom(const std::uint8_t *data, std::size_t size)
{
    const unsigned empty = (size > 0 ? data[0] : 0u) | (size > 1 ? data[1] : 0u) << 8;
    const std::size_t skip = size < 2 ? size : 2;
    const QList<uint> text = QString::fromUtf8(reinterpret_cast<const char *>(data + skip),
                                               qsizetype(size - skip)).toUcs4();
    Record record;
    qsizetype next = 0;
    for (int i = 0; i < history::fieldCount; ++i) {
        if (!(empty & (1u << i)) && next < text.size()) {
            const char32_t c = text[next++];
            record[i] = QString::fromUcs4(&c, 1);
        }
    }
    return record;
}

bool toleratedIn(const Record &record)
{
    for (const QString &field : record) {
        if ((field == u"\n" && fuzz::tolerated("newline")) ||
            (field == QChar(0xFEFF) && fuzz::tolerated("bom")))
            return true;
    }
    return false;
}

void roundTrip(const Record &record)
{
    const QString &path = scratchPath();
    QFile::remove(path);
    Record next = record;
    std::rotate(next.begin(), next.begin() + 1, next.end());
    bool same = false;
    HistoryFile file(path);
    try {
        file.appendRecord(record);
        file.appendRecord(next);
        file.openForReading();
        same = file.readRecord() == record && file.readRecord() == next && file.atEnd();
    } catch (const FileError &) {
    }
    file.closeAll();
    check(same || toleratedIn(record) || toleratedIn(next),
          "records written come back equal, and nothing after them");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    readWhatever(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    roundTrip(recordFrom(data, size));
    return 0;
}
