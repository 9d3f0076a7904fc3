/*
 * Checks how a history file stores records of ten box texts on disk: quoted fields, commas between
 * them and CR LF at the end. Records are appended or the file is started over with one, then
 * opened, read in order until atEnd() and closed. The tests compare raw bytes as well as values
 * read back, so a matching mistake in writer and reader cannot hide. The rest covers refusals:
 * malformed bytes, missing folders, and directories, links or devices in the file's place, each
 * reported as a FileError with a cause.
 */
#include "history/historyfile.h"
#include "support/recordbytes.h"
#include "support/scratchfiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <functional>
#include <vector>
#include <optional>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

using history::FileError;
using history::HistoryFile;
using history::Record;

namespace {

// Appends without text mode, so CR LF reaches the disk unchanged, and the file is closed when the
// function returns. A failing QVERIFY here leaves only this helper; the calling test carries on,
// though it is marked as failed.
void writeRaw(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Append));
    QCOMPARE(f.write(bytes), bytes.size());
}

// The FileError an operation throws, if it throws one.
std::optional<FileError> errorOf(const std::function<void()> &operation)
{
    // Only a FileError is turned into a value. Any other exception passes through and fails the
    // test that called.
    try {
        operation();
    } catch (const FileError &e) {
        return e;
    }
    return std::nullopt;
}

// Each way the game touches the file: append a record, open it to read, start it over.
std::vector<std::function<void()>> everyOperation(HistoryFile &file)
{
    // The functions hold a reference to the file, so they must not outlive it. They run on one
    // shared object, and a file left open by one would affect the next.
    return {[&file] { file.appendRecord(recordOf("1234567890")); },
            [&file] { file.openForReading(); },
            [&file] { file.startOver(recordOf("1234567890")); }};
}

} // namespace

// Lets Qt Test store a Record in a data column. It has to stand outside any namespace and before
// the first addColumn or QFETCH that uses the type.
Q_DECLARE_METATYPE(history::Record)

class HistoryTest : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void digitsRecordIsFortyOneBytes();
    void emptyRecordIsThirtyOneBytes();
    void everyBoxTextRoundTrips_data();
    void everyBoxTextRoundTrips();
    void recordsComeBackInOrderThenEnd();
    void spacesBeforeAFieldAreSkipped();
    void deleteFollowsTheOpenFileRule();
    void deleteLeavesDirectoriesAlone();
    void startOverLeavesOnlyTheNewRecord();
    void malformedContentIsAFileError_data();
    void malformedContentIsAFileError();
    void unwritableFolderIsAFileError();
    void directoryInPlaceOfTheFileIsAFileError();
    void onlyARegularFileIsUsed_data();
    void onlyARegularFileIsUsed();
    void aFileInAFolderDescriptorFollowsTheFolderNotItsPath();

private:
    QString path() const { return dir->filePath("score.dat"); }
    std::unique_ptr<QTemporaryDir> dir;
};

void HistoryTest::init()
{
    // Qt Test calls init() before each test function and each data row, so every run begins in an
    // empty folder. Replacing the pointer destroys the previous object, which removes its folder.
    dir = std::make_unique<QTemporaryDir>();
}

void HistoryTest::digitsRecordIsFortyOneBytes()
{
    HistoryFile file(path());
    file.appendRecord(recordOf("0123456789"));
    QCOMPARE(fileBytes(path()),
             QByteArray("\"0\",\"1\",\"2\",\"3\",\"4\",\"5\",\"6\",\"7\",\"8\",\"9\"\r\n"));
    // Ten digits, twenty quotes, nine commas and CR LF: 10 + 20 + 9 + 2 = 41.
    QCOMPARE(fileBytes(path()).size(), 41);
    // Appending opens and closes the file within the call, so no close is needed before the next
    // operation.
    QVERIFY(!file.isOpen());
}

void HistoryTest::emptyRecordIsThirtyOneBytes()
{
    HistoryFile file(path());
    file.appendRecord(Record{});
    QCOMPARE(fileBytes(path()), QByteArray("\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"\r\n"));
    // Empty boxes still write their quotes, which leaves 20 + 9 + 2 = 31 bytes, the shortest
    // record possible.
    QCOMPARE(fileBytes(path()).size(), 31);
}

void HistoryTest::everyBoxTextRoundTrips_data()
{
    QTest::addColumn<Record>("record");
    auto all = [](const QString &c) {
        Record r;
        r.fill(c);
        return r;
    };
    QTest::newRow("quotes everywhere") << all("\"");
    QTest::newRow("commas everywhere") << all(",");
    QTest::newRow("spaces everywhere") << all(" ");
    Record mixed = recordOf("\",\" ,\"\"1,");
    // Empties the fifth box, so that an empty field stands among separators and quotes that are
    // themselves content.
    mixed[4].clear();
    QTest::newRow("quotes, commas, spaces and an empty box") << mixed;
    // A quote beside empty boxes puts many quotes close together, where the border between content
    // and delimiter is hardest to find. The next row mirrors it at the end of the record.
    Record first = all("");
    first[0] = "\"";
    QTest::newRow("a quote then empty boxes") << first;
    Record last = all("");
    last[9] = "\"";
    QTest::newRow("empty boxes then a quote") << last;
    QTest::newRow("persian digits") << recordOf(QString::fromUtf8("۰۱۲۳۴۵۶۷۸۹"));
    Record marks = all(QString(QChar(0x200F)));
    marks[1] = QString(QChar(0x200E));
    marks[2] = QString(QChar(0x0651)); // a combining mark on its own
    // An emoji is one character but two UTF-16 units and four UTF-8 bytes, so a reader that counts
    // units would take it for two characters.
    marks[3] = QString::fromUtf8("😀");
    marks[4] = QString(QChar(0x0000));
    // NUL must not end the text early, and CR or LF inside a box must not be taken for the end of
    // the record.
    marks[5] = "\r";
    marks[6] = "\n";
    marks[7] = QString(QChar(0xFEFF));
    marks[9] = "\n";
    QTest::newRow("marks, an emoji, NUL, CR, LF and a byte order mark") << marks;
}

void HistoryTest::everyBoxTextRoundTrips()
{
    QFETCH(Record, record);
    HistoryFile file(path());
    file.appendRecord(record);
    // The second record shows that reading the first consumed exactly its own bytes. One byte too
    // many or too few would spoil this one or the atEnd() check.
    file.appendRecord(recordOf("0123456789"));
    file.openForReading();
    QCOMPARE(file.readRecord(), record);
    QCOMPARE(file.readRecord(), recordOf("0123456789"));
    QVERIFY(file.atEnd());
}

void HistoryTest::recordsComeBackInOrderThenEnd()
{
    HistoryFile file(path());
    const QStringList guesses{"1111111111", "2222222222", "3333333333"};
    for (const QString &g : guesses)
        file.appendRecord(recordOf(g));
    file.openForReading();
    for (const QString &g : guesses) {
        QVERIFY(!file.atEnd());
        QCOMPARE(file.readRecord(), recordOf(g));
    }
    QVERIFY(file.atEnd());
    file.closeAll();
    QVERIFY(!file.isOpen());
}

void HistoryTest::spacesBeforeAFieldAreSkipped()
{
    // Spaces are skipped before the first quote and after commas, that is, outside the quotes.
    // Spaces inside a field are content and are kept.
    writeRaw(path(), "  \"1\", \"2\",\"3\",\"4\",\"5\",\"6\",\"7\",\"8\",\"9\",   \"0\"\r\n");
    HistoryFile file(path());
    file.openForReading();
    QCOMPARE(file.readRecord(), recordOf("1234567890"));
}

void HistoryTest::deleteFollowsTheOpenFileRule()
{
    HistoryFile file(path());
    QVERIFY2(!file.remove(), "a missing file cannot be deleted");
    file.appendRecord(recordOf("1234567890"));
    // Appending leaves the file closed, so it is opened for reading here to make the delete fail.
    // After closeAll() the same call succeeds.
    file.openForReading();
    QVERIFY2(!file.remove(), "an open file cannot be deleted");
    QVERIFY(QFile::exists(path()));
    file.closeAll();
    QVERIFY(file.remove());
    QVERIFY(!QFile::exists(path()));
}

void HistoryTest::deleteLeavesDirectoriesAlone()
{
    QVERIFY(QDir(dir->path()).mkdir("score.dat"));
    HistoryFile file(path());
    QVERIFY(!file.remove());
    QVERIFY(QFileInfo(path()).isDir());
}

void HistoryTest::startOverLeavesOnlyTheNewRecord()
{
    HistoryFile file(path());
    // Starting over requires an existing file. It fails on a missing one and must not create it as
    // a side effect.
    QVERIFY_THROWS_EXCEPTION(FileError, file.startOver(recordOf("1234567890")));
    QVERIFY2(!QFile::exists(path()), "a missing file is not created");
    for (int i = 0; i < 9; ++i)
        file.appendRecord(recordOf(QString(10, QChar(u'0' + i))));
    Record longest;
    longest.fill(QString::fromUtf8("😀"));
    file.appendRecord(longest);
    file.openForReading();
    // Starting over is refused while the file is open for reading, just as deleting is.
    QVERIFY_THROWS_EXCEPTION(FileError, file.startOver(recordOf("1234567890")));
    file.closeAll();
    // Ten records are replaced by the shortest one, so bytes left over from the old content would
    // show in the comparison. The next call goes from short to long.
    file.startOver(Record{});
    QCOMPARE(fileBytes(path()), QByteArray("\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"\r\n"));
    file.startOver(longest);
    QCOMPARE(fileBytes(path()), recordBytes(longest));
    file.appendRecord(recordOf("1234567890"));
    file.openForReading();
    QCOMPARE(file.readRecord(), longest);
    QCOMPARE(file.readRecord(), recordOf("1234567890"));
    QVERIFY(file.atEnd());
}

void HistoryTest::malformedContentIsAFileError_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray good = "\"1\",\"2\",\"3\",\"4\",\"5\",\"6\",\"7\",\"8\",\"9\",\"0\"\r\n";
    // A field and its comma take four bytes, so 17 bytes are four complete fields and the opening
    // quote of the fifth.
    QTest::newRow("cut off in a field") << good.left(17);
    // All ten fields are complete and only the line end is missing, which still makes the record
    // malformed.
    QTest::newRow("cut off before CR LF") << good.left(good.size() - 2);
    QTest::newRow("LF without CR") << good.left(good.size() - 2) + "\n";
    QTest::newRow("nine fields") << QByteArray(
        "\"1\",\"2\",\"3\",\"4\",\"5\",\"6\",\"7\",\"8\",\"9\"\r\n");
    QTest::newRow("eleven fields") << good.left(good.size() - 2) + ",\"1\"\r\n";
    QTest::newRow("unquoted") << QByteArray("1,2,3,4,5,6,7,8,9,0\r\n");
    QTest::newRow("two characters in a field")
        << QByteArray("\"12\",\"2\",\"3\",\"4\",\"5\",\"6\",\"7\",\"8\",\"9\",\"0\"\r\n");
    QTest::newRow("garbage") << QByteArray("\x01\xff\xfe garbage");
    // Long runs without a line end check that reading stops with an error instead of searching on
    // as though a record might still come.
    QTest::newRow("a very long line") << QByteArray(100000, '"');
    QTest::newRow("spaces without end") << QByteArray(100000, ' ');
    QTest::newRow("blank line") << QByteArray("\r\n");
    // Dropping the last four bytes leaves the opening quote of the tenth field, so the bad byte
    // becomes that field's content. In UTF-8 a continuation byte cannot begin a character.
    QTest::newRow("a stray continuation byte") << good.left(good.size() - 4) + "\x80\"\r\n";
    // The literal is split because a hex escape takes in all hex digits that follow, and a and b
    // are hex digits. The byte announces a four-byte character, but letters come after it.
    QTest::newRow("a lead byte before letters") << good.left(good.size() - 4) + "\xF0"
                                                                                "ab\"\r\n";
}

void HistoryTest::malformedContentIsAFileError()
{
    QFETCH(QByteArray, bytes);
    writeRaw(path(), bytes);
    HistoryFile file(path());
    // Opening does not examine the content, so it succeeds even here. The error comes from
    // readRecord().
    file.openForReading();
    QVERIFY(!file.atEnd());
    try {
        file.readRecord();
        QFAIL("a malformed record was read");
    } catch (const FileError &e) {
        QCOMPARE(e.path(), path());
        QCOMPARE(e.cause(), FileError::Cause::Malformed);
    }
}

void HistoryTest::unwritableFolderIsAFileError()
{
    HistoryFile file(dir->filePath("gone/score.dat"));
    const auto append = [&] { file.appendRecord(recordOf("1234567890")); };
    const auto read = [&] { file.openForReading(); };
    // The two lambdas have different types, so both are wrapped in std::function to share one
    // list.
    for (const auto &operation : {std::function<void()>(append), std::function<void()>(read)}) {
        const auto e = errorOf(operation);
        QVERIFY(e);
        QCOMPARE(e->cause(), FileError::Cause::System);
        QCOMPARE(e->systemError(), ENOENT);
        QCOMPARE(e->path(), file.path());
    }
}

void HistoryTest::directoryInPlaceOfTheFileIsAFileError()
{
    QVERIFY(QDir(dir->path()).mkdir("score.dat"));
    HistoryFile file(path());
    for (const auto &operation : everyOperation(file)) {
        const auto e = errorOf(operation);
        QVERIFY(e);
        QCOMPARE(e->cause(), FileError::Cause::System);
        // A directory is reported as a system error with EISDIR, unlike the FIFO, device and
        // socket below, which have a cause of their own.
        QCOMPARE(e->systemError(), EISDIR);
    }
    QVERIFY(!file.isOpen());
}

void HistoryTest::onlyARegularFileIsUsed_data()
{
    QTest::addColumn<QString>("kind");
    // The cause travels as an int, a type Qt Test can store without registering the enum.
    QTest::addColumn<int>("cause");
    QTest::newRow("a FIFO nobody reads") << "fifo" << int(FileError::Cause::NotAFile);
    QTest::newRow("a FIFO with a reader") << "fifo with reader" << int(FileError::Cause::NotAFile);
    QTest::newRow("a character device") << "device" << int(FileError::Cause::NotAFile);
    QTest::newRow("a socket") << "socket" << int(FileError::Cause::NotAFile);
    QTest::newRow("a link to a file") << "link" << int(FileError::Cause::Link);
    QTest::newRow("a link to nothing") << "dangling link" << int(FileError::Cause::Link);
    QTest::newRow("a second name of a file elsewhere (a hard link)")
        << "hard link" << int(FileError::Cause::Linked);
}

void HistoryTest::onlyARegularFileIsUsed()
{
    QFETCH(QString, kind);
    QFETCH(int, cause);
    const QByteArray name = QFile::encodeName(path());
    const QString target = dir->filePath("target");
    int reader = -1;
    int socket = -1;
    if (kind.startsWith("fifo")) {
        QCOMPARE(::mkfifo(name.constData(), 0600), 0);
        // Without a reader, a non-blocking open for writing fails by itself. With one it would
        // succeed, so this row shows that the kind of file is checked too. O_NONBLOCK lets this
        // open return although nobody writes.
        if (kind == "fifo with reader")
            QVERIFY((reader = ::open(name.constData(), O_RDONLY | O_NONBLOCK)) >= 0);
    } else if (kind == "device") {
        // Making a device node usually needs privileges, so the row is skipped rather than failed
        // where they are absent.
        if (::mknod(name.constData(), S_IFCHR | 0600, makedev(1, 3)) != 0)
            QSKIP("no rights to make a device node here");
    } else if (kind == "socket") {
        socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The strict comparison leaves room for a closing NUL, which the zeroed address supplies.
        // Binding then creates the socket's entry at this path.
        QVERIFY(std::size_t(name.size()) < sizeof(address.sun_path));
        std::memcpy(address.sun_path, name.constData(), std::size_t(name.size()));
        QCOMPARE(::bind(socket, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
    } else if (kind == "hard link") {
        // The target is a valid record and an ordinary file, so the second name is the only ground
        // for refusing it.
        writeRaw(target, "\"1\",\"2\",\"3\",\"4\",\"5\",\"6\",\"7\",\"8\",\"9\",\"0\"\r\n");
        QCOMPARE(::link(QFile::encodeName(target).constData(), name.constData()), 0);
    } else {
        if (kind == "link")
            writeRaw(target, "\"1\",\"2\",\"3\",\"4\",\"5\",\"6\",\"7\",\"8\",\"9\",\"0\"\r\n");
        QVERIFY(QFile::link(target, path()));
    }

    HistoryFile file(path());
    for (const auto &operation : everyOperation(file)) {
        const auto e = errorOf(operation);
        QVERIFY(e);
        QCOMPARE(int(e->cause()), cause);
        QCOMPARE(e->path(), path());
        QVERIFY(!file.isOpen());
    }
    if (reader >= 0) {
        char byte;
        // Reading gives 0 only if the FIFO is empty and no writer holds it. A written byte would
        // give 1, and a writer still open would give -1.
        QCOMPARE(::read(reader, &byte, 1), ssize_t(0));
        ::close(reader);
    }
    if (socket >= 0)
        ::close(socket);
    if (kind == "link" || kind == "hard link")
        QCOMPARE(fileBytes(target).size(), 41);
    if (kind == "dangling link")
        QVERIFY2(!QFileInfo::exists(target), "nothing is made through a link");
    // Removal acts on the name itself, so it works on these kinds although the other operations
    // refuse them. Only directories are left alone.
    QVERIFY2(file.remove(), "the thing in the way is deleted, not what a link points to");
    // exists() follows links and is false for a dangling one, so the link itself has to be ruled
    // out separately.
    QVERIFY(!QFileInfo(path()).isSymLink() && !QFileInfo::exists(path()));
    if (kind == "link" || kind == "hard link")
        QCOMPARE(fileBytes(target).size(), 41);
}

void HistoryTest::aFileInAFolderDescriptorFollowsTheFolderNotItsPath()
{
    const QString folder = dir->filePath("varnok");
    QVERIFY(QDir().mkdir(folder));
    const int folderFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    QVERIFY(folderFd >= 0);
    // The name is resolved inside the open folder, while the third argument is only the path to
    // report. The descriptor stays the test's to close, and it must remain open while the file is
    // in use.
    HistoryFile file(folderFd, "score.dat", folder + "/score.dat");
    QCOMPARE(file.path(), folder + "/score.dat");
    file.appendRecord(recordOf("0123456789"));
    // The folder moved away and another put at its path: the file stays in the first.
    QVERIFY(QDir().rename(folder, dir->filePath("moved")));
    QVERIFY(QDir().mkdir(folder));
    file.appendRecord(recordOf("1111111111"));
    QCOMPARE(fileBytes(dir->filePath("moved/score.dat")),
             QByteArray("\"0\",\"1\",\"2\",\"3\",\"4\",\"5\",\"6\",\"7\",\"8\",\"9\"\r\n"
                        "\"1\",\"1\",\"1\",\"1\",\"1\",\"1\",\"1\",\"1\",\"1\",\"1\"\r\n"));
    // A file opened by its path would have appeared in the new folder. Reading and deleting below
    // must reach the moved one as well.
    QVERIFY(!QFileInfo::exists(folder + "/score.dat"));
    file.openForReading();
    QCOMPARE(file.readRecord(), recordOf("0123456789"));
    file.closeAll();
    QVERIFY(file.remove());
    QVERIFY(!QFileInfo::exists(dir->filePath("moved/score.dat")));
    ::close(folderFd);
}

QTEST_GUILESS_MAIN(HistoryTest)
#include "tst_history.moc"
