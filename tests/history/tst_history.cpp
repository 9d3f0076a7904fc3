#include "history/historyfile.h"
#include "support/recordbytes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using history::FileError;
using history::HistoryFile;
using history::Record;

namespace {

QByteArray contents(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return "<missing>";
    return f.readAll();
}

void writeRaw(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Append));
    QCOMPARE(f.write(bytes), bytes.size());
}

} // namespace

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

private:
    QString path() const { return dir->filePath("score.dat"); }
    std::unique_ptr<QTemporaryDir> dir;
};

void HistoryTest::init()
{
    dir = std::make_unique<QTemporaryDir>();
}

void HistoryTest::digitsRecordIsFortyOneBytes()
{
    HistoryFile file(path());
    file.appendRecord(recordOf("0123456789"));
    QCOMPARE(contents(path()),
             QByteArray("\"0\",\"1\",\"2\",\"3\",\"4\",\"5\",\"6\",\"7\",\"8\",\"9\"\r\n"));
    QCOMPARE(contents(path()).size(), 41);
    QVERIFY(!file.isOpen());
}

void HistoryTest::emptyRecordIsThirtyOneBytes()
{
    HistoryFile file(path());
    file.appendRecord(Record{});
    QCOMPARE(contents(path()), QByteArray("\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"\r\n"));
    QCOMPARE(contents(path()).size(), 31);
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
    mixed[4].clear();
    QTest::newRow("quotes, commas, spaces and an empty box") << mixed;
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
    marks[3] = QString::fromUtf8("😀");
    marks[4] = QString(QChar(0x0000));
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
    QVERIFY_THROWS_EXCEPTION(FileError, file.startOver(recordOf("1234567890")));
    QVERIFY2(!QFile::exists(path()), "a missing file is not created");
    for (int i = 0; i < 9; ++i)
        file.appendRecord(recordOf(QString(10, QChar(u'0' + i))));
    Record longest;
    longest.fill(QString::fromUtf8("😀"));
    file.appendRecord(longest);
    file.openForReading();
    QVERIFY_THROWS_EXCEPTION(FileError, file.startOver(recordOf("1234567890")));
    file.closeAll();
    file.startOver(Record{});
    QCOMPARE(contents(path()), HistoryFile::encode(Record{}));
    file.startOver(longest);
    QCOMPARE(contents(path()), HistoryFile::encode(longest));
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
    QTest::newRow("cut off in a field") << good.left(17);
    QTest::newRow("cut off before CR LF") << good.left(good.size() - 2);
    QTest::newRow("LF without CR") << good.left(good.size() - 2) + "\n";
    QTest::newRow("nine fields") << QByteArray(
        "\"1\",\"2\",\"3\",\"4\",\"5\",\"6\",\"7\",\"8\",\"9\"\r\n");
    QTest::newRow("eleven fields") << good.left(good.size() - 2) + ",\"1\"\r\n";
    QTest::newRow("unquoted") << QByteArray("1,2,3,4,5,6,7,8,9,0\r\n");
    QTest::newRow("two characters in a field")
        << QByteArray("\"12\",\"2\",\"3\",\"4\",\"5\",\"6\",\"7\",\"8\",\"9\",\"0\"\r\n");
    QTest::newRow("garbage") << QByteArray("\x01\xff\xfe garbage");
    QTest::newRow("a very long line") << QByteArray(100000, '"');
    QTest::newRow("spaces without end") << QByteArray(100000, ' ');
    QTest::newRow("blank line") << QByteArray("\r\n");
    QTest::newRow("a stray continuation byte") << good.left(good.size() - 4) + "\x80\"\r\n";
    QTest::newRow("a lead byte before letters") << good.left(good.size() - 4) + "\xF0"
                                                                                "ab\"\r\n";
}

void HistoryTest::malformedContentIsAFileError()
{
    QFETCH(QByteArray, bytes);
    writeRaw(path(), bytes);
    HistoryFile file(path());
    file.openForReading();
    QVERIFY(!file.atEnd());
    try {
        file.readRecord();
        QFAIL("a malformed record was read");
    } catch (const FileError &e) {
        QCOMPARE(e.path(), path());
        QVERIFY(!e.reason().isEmpty());
    }
}

void HistoryTest::unwritableFolderIsAFileError()
{
    HistoryFile file(dir->filePath("gone/score.dat"));
    QVERIFY_THROWS_EXCEPTION(FileError, file.appendRecord(recordOf("1234567890")));
    QVERIFY_THROWS_EXCEPTION(FileError, file.openForReading());
}

void HistoryTest::directoryInPlaceOfTheFileIsAFileError()
{
    QVERIFY(QDir(dir->path()).mkdir("score.dat"));
    HistoryFile file(path());
    QVERIFY_THROWS_EXCEPTION(FileError, file.appendRecord(recordOf("1234567890")));
    QVERIFY_THROWS_EXCEPTION(FileError, file.openForReading());
}

QTEST_GUILESS_MAIN(HistoryTest)
#include "tst_history.moc"
