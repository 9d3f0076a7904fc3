#include "check.h"

#include "history/historyfile.h"

#include <QFile>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdint>
#include <optional>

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
    check(file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
              file.write(bytes) == bytes.size(),
          "the scratch file can be written");
}

// Strict, and a byte order mark is a character: QString::fromUtf8 drops one at the start.
QString decoded(QByteArrayView bytes, bool &valid)
{
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless |
                                                    QStringConverter::Flag::ConvertInitialBom);
    const QString text = utf8.decode(bytes);
    valid = !utf8.hasError();
    return text;
}

bool isUtf8(QByteArrayView bytes)
{
    bool valid = false;
    decoded(bytes, valid);
    return valid;
}

// Not QString::fromUcs4, which drops a byte order mark.
QString codePoint(char32_t c)
{
    QString s;
    if (QChar::requiresSurrogates(c)) {
        s += QChar(QChar::highSurrogate(c));
        s += QChar(QChar::lowSurrogate(c));
    } else {
        s += QChar(char16_t(c));
    }
    return s;
}

// The line as the writer would have made it: the reader skips spaces before a field, that is at
// the start or after a separating comma (a comma inside a field is always followed by a quote).
QByteArray withoutSkippedSpaces(QByteArrayView line)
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

// The record whose encoding is exactly `line`, if the game can write that line at all. A field
// is empty when its quotes close at once, or else one code point.
std::optional<Record> asWritten(QByteArrayView line)
{
    bool valid = false;
    const QList<uint> s = decoded(line, valid).toUcs4();
    if (!valid)
        return std::nullopt;
    Record record;
    qsizetype pos = 0;
    auto at = [&](qsizetype i) { return i < s.size() ? s[i] : 0u; };
    for (int i = 0; i < history::fieldCount; ++i) {
        const bool last = i + 1 == history::fieldCount;
        auto closes = [&](qsizetype q) {
            return at(q) == '"' &&
                   (last ? at(q + 1) == '\r' && at(q + 2) == '\n' : at(q + 1) == ',');
        };
        if (at(pos) != '"')
            return std::nullopt;
        ++pos;
        if (!closes(pos)) {
            if (pos >= s.size() || !closes(pos + 1))
                return std::nullopt;
            record[i] = codePoint(s[pos++]);
        }
        pos += last ? 3 : 2;
    }
    if (pos != s.size() || HistoryFile::encode(record) != line)
        return std::nullopt;
    return record;
}

void readWhatever(const QByteArray &bytes)
{
    const QString &path = scratchPath();
    write(path, bytes);
    HistoryFile file(path);
    file.openForReading();
    qsizetype offset = 0;
    for (;;) {
        check(file.atEnd() == (offset == bytes.size()),
              "atEnd exactly when every byte has been read");
        if (file.atEnd())
            break;
        // CR LF stands only at the end of a record the game writes; a lone LF may be in a box.
        const qsizetype end = bytes.indexOf("\r\n", offset);
        const QByteArrayView line =
            QByteArrayView(bytes).sliced(offset, (end < 0 ? bytes.size() : end + 2) - offset);
        Record record;
        try {
            record = file.readRecord();
        } catch (const FileError &) {
            check(!asWritten(line), "every line the game can write is read");
            break;
        }
        offset += line.size();
        check(line.endsWith("\r\n"), "a record read ends with CR LF");
        check(isUtf8(line), "only UTF-8 is read as a record");
        const std::optional<Record> written = asWritten(withoutSkippedSpaces(line));
        check(written.has_value(), "only lines the game can write, spaces aside, are read");
        check(record == *written, "a record read is the one its line encodes");
    }
}

// Ten boxes of at most one code point each: a bit of the first two bytes empties a box, the
// rest of the input fills the others in turn.
Record recordFrom(const std::uint8_t *data, std::size_t size)
{
    const unsigned empty = (size > 0 ? data[0] : 0u) | (size > 1 ? data[1] : 0u) << 8;
    const std::size_t skip = size < 2 ? size : 2;
    bool valid = false;
    const QList<uint> text =
        decoded(QByteArrayView(data + skip, qsizetype(size - skip)), valid).toUcs4();
    Record record;
    qsizetype next = 0;
    for (int i = 0; i < history::fieldCount; ++i) {
        if (!(empty & (1u << i)) && next < text.size()) {
            record[i] = codePoint(text[next++]);
        }
    }
    return record;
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
    check(same, "records written come back equal, and nothing after them");

    bool alone = false;
    try {
        file.startOver(record);
        file.openForReading();
        alone = file.readRecord() == record && file.atEnd();
    } catch (const FileError &) {
    }
    file.closeAll();
    check(alone, "starting over leaves its record alone in the file");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    readWhatever(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    roundTrip(recordFrom(data, size));
    return 0;
}
