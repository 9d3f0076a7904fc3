/*
 * Puts obstacles in the way of the game's scratch folder and files, plays guesses through a real
 * window, then checks the report, the turn count and what is left on disk. A test builds a
 * sandbox, arranges its fault before the folder is claimed or between turns, and starts the window
 * with scripted answers. Shared checks then decide whether the turn went through or was reported
 * once and ended the game. A listing of the tree outside the folder, taken before and compared
 * after, shows that neighbours were not touched. The order matters: a window claims its folder
 * when it is made, so a fault the claim must meet has to be in place by then.
 */
#include "support/boardprobe.h"
#include "support/codedraws.h"
#include "support/faultreports.h"
#include "support/input.h"
#include "support/pathfaults.h"
#include "support/recordbytes.h"
#include "support/scratchfiles.h"
#include "support/scripteddialogs.h"

#include "game/scratchfolder.h"
#include "history/historyfile.h"
#include "values/conversions.h"
#include "window/application.h"
#include "window/form1.h"

#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <optional>

#include <csignal>
#include <fcntl.h>
#include <ftw.h>

#include <linux/fs.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// WriteOnly alone empties a file that already exists; callers that add to the game's history pass
// Append as well. The flush hands Qt's buffer to the system, so a refused write shows up here as
// false and not later, unseen, when the file is closed.
bool writeFile(const QString &path, const QByteArray &bytes,
               QIODevice::OpenMode mode = QIODevice::WriteOnly)
{
    QFile file(path);
    return file.open(mode) && file.write(bytes) == bytes.size() && file.flush();
}


// lstat looks at a link itself and not at its target. On failure the result is ~0u, which no real
// mode can equal, since the mask keeps a mode at 07777 or below; a missing folder therefore fails
// a comparison instead of passing as mode 0.
unsigned modeOf(const QString &path)
{
    struct stat st
    {
    };
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : ~0u;
}

// Everything under `parent` except `folder` and what it holds: name, kind, size, mtime to the
// nanosecond, permissions and link target. Making the folder again touches the folders above
// it; with `makesFolder` their size and mtime are left out.
QStringList treeOutside(const QString &parent, const QString &folder, bool makesFolder = false)
{
    QStringList entries;
    QDirIterator it(parent, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // The slash matters: without it a neighbour such as varnok-2 would count as inside varnok
        // and a leftover extra folder would go unseen.
        if (path == folder || path.startsWith(folder + u'/'))
            continue;
        struct stat st
        {
        };
        // An entry that goes between the listing and the lstat is kept as a line of its own, so
        // its loss makes two listings differ rather than being passed over.
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
            entries << path + QStringLiteral(" <gone while listed>");
            continue;
        }
        // True for the folders above the game's own: for home/.cache/varnok that is home and
        // home/.cache. Making an entry in them changes their size or mtime, so only kind and
        // permissions are compared; their other entries are still compared in full.
        if (makesFolder && folder.startsWith(path + u'/')) {
            entries << QStringLiteral("%1 kind %2 mode %3")
                           .arg(path)
                           .arg(st.st_mode & S_IFMT, 0, 8)
                           .arg(st.st_mode & 07777, 0, 8);
            continue;
        }
        entries << QStringLiteral("%1 kind %2 size %3 mtime %4.%5 mode %6 -> %7")
                       .arg(path)
                       .arg(st.st_mode & S_IFMT, 0, 8)
                       .arg(st.st_size)
                       .arg(st.st_mtim.tv_sec)
                       .arg(st.st_mtim.tv_nsec)
                       .arg(st.st_mode & 07777, 0, 8)
                       .arg(QFileInfo(path).symLinkTarget());
    }
    // QDirIterator promises no order, so the lines are sorted to let two listings be compared as
    // lists.
    entries.sort();
    return entries;
}

// The system's reasons as the game's report gives them, in Persian.
QString reasonOf(int error)
{
    // An errno without a text here gives a marker that matches no report of the game, so the
    // comparison fails and prints the number.
    switch (error) {
    case EACCES:
        return QStringLiteral("اجازه دسترسی نیست.");
    case EROFS:
        return QStringLiteral("سیستم فایل فقط خواندنی است.");
    case EPERM:
        return QStringLiteral("این کار مجاز نیست.");
    case ENOTDIR:
        return QStringLiteral("بخشی از این مسیر پوشه نیست.");
    case EISDIR:
        return QStringLiteral("این یک پوشه است، نه فایل.");
    case ENOSPC:
        return QStringLiteral("جای خالی روی دیسک نمانده است.");
    }
    return QStringLiteral("<no reason written for errno %1>").arg(error);
}
// And the game's own.
const QString notAFile = QStringLiteral(
    "اینجا فایل معمولی نیست (مثلا لوله یا دستگاه است)؛ بازی از آن نمی خواند و در آن نمی نویسد.");
// The reports are compared whole, so these texts must match the game's character for character,
// down to the half-spaces that some of them have and others do not.
const QString aLink =
    QStringLiteral("اینجا یک پیوند نمادین است؛ بازی از راه پیوند نه می خواند و نه می نویسد.");
const QString notWrittenByTheGame =
    QStringLiteral("در فایل سطری هست که بازی نمی توانسته آن را نوشته باشد.");
// Unlike its neighbours this is a whole report, not a reason: the tests compare it as it stands,
// while the others are passed to fileFault or folderFault together with a path.
const QString noHome = QStringLiteral("پوشه بازی ساخته نشد: پوشه خانه شما پیدا نشد.\n\n"
                                      "متغیر HOME باید مسیر کامل پوشه خانه شما باشد، "
                                      "یا XDG_CACHE_HOME مسیر کامل یک پوشه.\n\nبازی بسته می شود.");
const QString hardLinked = QStringLiteral(
    "این فایل نام دیگری هم دارد (پیوند سخت)؛ بازی در آن نمی‌نویسد، تا فایلی جای دیگر تغییر نکند.");
const QString recordsLost = QStringLiteral(
    "حدس‌هایی که بازی در این فایل نوشته بود دیگر در آن نیست؛ برنامه دیگری آن را خالی یا کوتاه "
    "کرده است.");
// Though it speaks of the folder, this reason goes through fileFault with the folder's path.
// folderFault is kept for a folder that could not be had in the first place; this one was held and
// then lost with records in it.
const QString folderLost = QStringLiteral(
    "پوشه بازی پاک یا با پوشه دیگری جابه‌جا شده است و حدس‌هایی که بازی در آن نوشته بود دیگر در "
    "دسترس نیست.");
const QString recordsAdded =
    QStringLiteral("در این فایل حدس‌هایی هست که بازی ننوشته است؛ برنامه دیگری به آن افزوده است.");
const QString folderTaken = QStringLiteral(
    "فایل قفل این پوشه (owner.lock) پاک شده و بازی دیگری پوشه را گرفته است؛ بازی در آن ادامه "
    "نمی‌دهد، تا حدس‌های دو بازی در یک فایل نوشته نشود.");

// A folder reached one part at a time, as no single call may take a path of PATH_MAX or more;
// -1 when some part is missing.
int openDeep(const QByteArray &path)
{
    // The descriptor of the folder reached so far stands in for its path, so each call passes one
    // short name however deep the walk goes. The descriptor returned is the caller's to close.
    int fd = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (const QByteArray &part : path.split('/')) {
        // The leading slash gives an empty first part, which is skipped. After a part that cannot
        // be opened fd is -1 and the remaining parts are skipped too, so the loss is carried to
        // the return.
        if (part.isEmpty() || fd < 0)
            continue;
        const int next = ::openat(fd, part.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        // The parent is closed once its child has been opened, so at most two descriptors are open
        // at a time.
        fd = next;
    }
    return fd;
}

// Folders under `under` making a path of exactly `length` bytes, made one part at a time.
QByteArray makeDeep(const QByteArray &under, qsizetype length)
{
    QByteArray path = under;
    int fd = ::open(under.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    while (fd >= 0 && path.size() < length) {
        // The 1 is for the slash. While more than 255 bytes are left, the usual limit for one
        // name, a part of 200 is used, which leaves at least 55 for the next and so never a final
        // part of no length. From a start of 20 bytes to 4,080: 19 parts of 200 and one of 240, as
        // 20 + 19 * 201 + 241 = 4,080.
        const qsizetype left = length - path.size() - 1;
        const QByteArray part(left > 255 ? 200 : left, 'h');
        path += '/' + part;
        // Made and opened relative to the parent's descriptor, for the same reason as in openDeep:
        // the whole path may be longer than a system call accepts.
        const int next = ::mkdirat(fd, part.constData(), 0700) == 0
                             ? ::openat(fd, part.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                             : -1;
        ::close(fd);
        fd = next;
    }
    // An empty result means that some part could not be made; the caller sees it by comparing the
    // size with the length it asked for.
    if (fd < 0)
        return {};
    ::close(fd);
    return path;
}

// What `name` in the folder at `folder` holds, however long the path; empty when missing.
std::optional<QByteArray> readDeep(const QByteArray &folder, const char *name)
{
    // A missing folder and a missing file both give nullopt, while a file that exists but is empty
    // gives an empty array. The tests after a game's end rely on that difference to say that a
    // file is gone.
    const int dir = openDeep(folder);
    const int fd = dir >= 0 ? ::openat(dir, name, O_RDONLY | O_CLOEXEC) : -1;
    if (dir >= 0)
        ::close(dir);
    if (fd < 0)
        return std::nullopt;
    QByteArray bytes;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, n);
    ::close(fd);
    return bytes;
}

// A guess typed into `form` once it is the active window, as with two games on one desktop.
bool guessIn(window::Form1 &form, const QString &keys)
{
    // Two windows are open in the tests that use this, and just one of them can be active. The
    // window is raised first and waited for; false means that it did not become active within Qt's
    // default wait, and then nothing was typed.
    form.activateWindow();
    if (!QTest::qWaitForWindowActive(&form))
        return false;
    guessFromFirstBox(form, keys);
    return true;
}

// Whether a new file can be made in `folder` right now.
// Removes a tree by its bytes, whatever their encoding; links are removed, not followed.
void removeTree(const QByteArray &path)
{
    ::nftw(
        path.constData(),
        [](const char *entry, const struct stat *, int, struct FTW *) {
            ::remove(entry);
            // Zero tells nftw to go on, even past an entry that could not be removed. FTW_DEPTH
            // hands over what a folder holds before the folder itself, which remove() needs, as it
            // takes away empty folders only.
            return 0;
        },
        16, FTW_DEPTH | FTW_PHYS);
}

// Tries it instead of reading mode bits, because those do not tell the whole story: root passes
// them, and a read-only mount or an immutable flag refuses writes whatever they say. The probe
// file is removed again, but the folder's mtime has changed by then.
bool canCreateIn(const QString &folder)
{
    const QString probe = folder + QStringLiteral("/probe");
    QFile file(probe);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.close();
    QFile::remove(probe);
    return true;
}

// A real window whose folder sits among neighbours that must not change: files of the same
// names one level up, a sibling folder, a file that links may point to.
struct SandboxedGame
{
    // The order of these members matters. The paths below are built from root, so it comes first;
    // members are destroyed in reverse, so the window goes before the dialogs it was given and
    // before the temporary folder under it is deleted.
    QTemporaryDir root;
    QString folder = root.filePath(QStringLiteral("varnok"));
    // Ten digits, one for each box. The guesses typed in these tests are ten equal digits and so
    // can't match it; one test writes this code into the history itself to see that it does not
    // win.
    QString code = QStringLiteral("1234567801");
    ScriptedDialogs dialogs;
    std::unique_ptr<window::Form1> form;
    QStringList outsideBefore;

    // Without `make`, the window is made by make(), once the test has arranged what the folder
    // claim is to meet.
    explicit SandboxedGame(bool make = true)
    {
        QDir().mkdir(folder);
        writeFile(root.filePath(QStringLiteral("score.dat")), "\"n\",\"o\",\"t\"\r\n");
        writeFile(root.filePath(QStringLiteral("rava.exe")), "neighbour");
        writeFile(root.filePath(QStringLiteral("outside.txt")), "a link may point here");
        QDir().mkdir(root.filePath(QStringLiteral("sibling")));
        writeFile(root.filePath(QStringLiteral("sibling/score.dat")), "sibling");
        // The parameter has the same name as the method and hides it, hence the this->.
        if (make)
            this->make();
    }
    void make()
    {
        form = std::make_unique<window::Form1>(dialogs, drawing(code), folder,
                                               values::Locale::period());
        // The callback holds `this`, so the sandbox has to stay at the address where it was built.
        dialogs.outOfAnswers = [this] { form->requestClose(); };
        // The claim thread is done before a test arranges its fault, however late it runs: a
        // fault is arranged before the claim (without `make`) or after it, never against it.
        form->game().folder();
    }

    QString scoreFile() const { return scoreFileIn(folder); }
    QString ravaFile() const { return ravaFileIn(folder); }
    QString outsideFile() const { return root.filePath(QStringLiteral("outside.txt")); }

    // The outside listing is taken here, after the fault is arranged and the window made, so what
    // the claim itself made beside the folder is already in it. Tests that need the state before
    // the claim take their own listing. The window must exist, by the constructor or by make().
    bool start()
    {
        outsideBefore = treeOutside(root.path(), folder);
        dialogs.answers = {QStringLiteral("Ali"), QStringLiteral("60")};
        return form->start() && QTest::qWaitForWindowExposed(form.get());
    }
    QStringList outsideNow() const { return treeOutside(root.path(), folder); }
    QByteArray scoreBytes() const { return fileBytes(scoreFile()); }

    void guess(const QString &keys) { guessFromFirstBox(*form, keys); }
    int turns() const { return turnsOf(*form); }
};

// The turn went through: counted, written, nothing reported.
void verifyTurnWent(window::Form1 &form, const ScriptedDialogs &dialogs, int turn)
{
    // The count is an empty value until the first turn and is read as 0 then. A failing check
    // returns from this helper alone and not from the test that called it, which is why callers
    // ask QTest::currentTestFailed() straight afterwards.
    const values::Value &tdd = form.game().variables().tdd;
    QCOMPARE(tdd.isEmpty() ? 0 : tdd.asInteger(), turn);
    // The message guards errors[0] itself, so that building it is harmless when the list is empty,
    // whether or not the macro builds it on success.
    QVERIFY2(dialogs.errors.empty(),
             dialogs.errors.empty() ? "" : qPrintable(dialogs.errors[0].text));
    QVERIFY(!form.failed());
    QVERIFY(form.isVisible());
}
void verifyTurnWent(SandboxedGame &f, int turn)
{
    verifyTurnWent(*f.form, f.dialogs, turn);
}

// The turn's file failure was reported once, exactly so, and the game ended cleanly.
void verifyReportedAndEnded(window::Form1 &form, const ScriptedDialogs &dialogs, int turn,
                            const QString &report)
{
    // A reference, so that the same variable can be read again after the click below. `turn`
    // includes the failing guess: the game counts a turn before it finds that the turn can't be
    // recorded, so a fault at the second guess is checked with 2.
    const values::Value &tdd = form.game().variables().tdd;
    QCOMPARE(tdd.isEmpty() ? 0 : tdd.asInteger(), turn);
    QCOMPARE(dialogs.errors.size(), 1u);
    QCOMPARE(dialogs.errors[0].text, report);
    QVERIFY(form.failed());
    QVERIFY(!form.isVisible());
    QVERIFY(form.game().ended());
    // A timer still running would go on driving a game that has ended behind its hidden window.
    QVERIFY(!form.timer()->isActive());
    // Nothing after the end reaches the game.
    QTest::mouseClick(form.button(), Qt::LeftButton);
    // The click on the button of the ended game must neither add a turn nor bring a second report.
    QCOMPARE(tdd.isEmpty() ? 0 : tdd.asInteger(), turn);
    QCOMPARE(dialogs.errors.size(), 1u);
}
void verifyReportedAndEnded(SandboxedGame &f, int turn, const QString &report)
{
    verifyReportedAndEnded(*f.form, f.dialogs, turn, report);
}

// A real window whose folder is found from HOME and XDG_CACHE_HOME as the game's start finds
// it, in a home among neighbours that must not change. The environment and the working folder
// are put back afterwards.
struct HomeGame
{
    // Nothing is claimed by the constructor: a test first sets HOME and XDG_CACHE_HOME and
    // arranges its fault, and start() then reads the environment and makes the window. The values
    // to put back are member initialisers, so they are read before the constructor's body or a
    // test changes anything.
    QTemporaryDir root;
    QString home = root.filePath(QStringLiteral("home"));
    QString work = root.filePath(QStringLiteral("work"));
    QString code = QStringLiteral("1234567801");
    ScriptedDialogs dialogs;
    std::unique_ptr<window::Form1> form;
    QString folder;

    HomeGame()
    {
        QDir().mkpath(home + QStringLiteral("/.cache/other-program"));
        QDir().mkpath(work);
        writeFile(home + QStringLiteral("/score.dat"), "\"n\",\"o\",\"t\"\r\n");
        writeFile(home + QStringLiteral("/.cache/rava.exe"), "neighbour");
        writeFile(home + QStringLiteral("/.cache/other-program/cache.bin"), "x");
        writeFile(root.filePath(QStringLiteral("outside.txt")), "a link may point here");
        // An empty working folder of its own: a relative path that the game wrongly resolved would
        // leave its files here, where the listing of root shows them.
        QDir::setCurrent(work);
    }
    ~HomeGame()
    {
        // The window goes first, so that its end runs with the environment and the working folder
        // it was started with.
        form.reset();
        restore("HOME", savedHome_, hadHome_);
        restore("XDG_CACHE_HOME", savedCache_, hadCache_);
        QDir::setCurrent(savedWork_);
    }

    // nullopt removes the variable, which is not the same as setting it to an empty string.
    static void set(const char *name, const std::optional<QString> &value)
    {
        if (value)
            qputenv(name, QFile::encodeName(*value));
        else
            qunsetenv(name);
    }
    QString scoreFile() const { return scoreFileIn(folder); }

    // As the program starts: the folder named from the environment, then the window.
    bool start()
    {
        // The path is handed to the window as the FolderPath it was found as. Its shown() form is
        // text for comparing and may not lead back to the same bytes when a name is not valid
        // UTF-8.
        const game::FolderPath named = window::scratchFolder();
        folder = named.shown();
        form = std::make_unique<window::Form1>(dialogs, drawing(code), named,
                                               values::Locale::period());
        dialogs.outOfAnswers = [this] { form->requestClose(); };
        dialogs.answers = {QStringLiteral("Ali"), QStringLiteral("60")};
        return form->start() && QTest::qWaitForWindowExposed(form.get());
    }
    void guess(const QString &keys) { guessFromFirstBox(*form, keys); }
    int turns() const { return turnsOf(*form); }

private:
    // qgetenv gives an empty array both for an unset variable and for an empty one, so `had`
    // decides which of the two to bring back.
    static void restore(const char *name, const QByteArray &value, bool had)
    {
        if (had)
            qputenv(name, value);
        else
            qunsetenv(name);
    }
    QByteArray savedHome_ = qgetenv("HOME");
    bool hadHome_ = qEnvironmentVariableIsSet("HOME");
    QByteArray savedCache_ = qgetenv("XDG_CACHE_HOME");
    bool hadCache_ = qEnvironmentVariableIsSet("XDG_CACHE_HOME");
    QString savedWork_ = QDir::currentPath();
};

// The test data carries these as ints and casts them back. Those down to FileAtTheCacheHome are
// arranged before the start and most of the others between guesses;
// FolderVanishesBeforeTheFirstGuess acts after the start, and LinkToDevFull is put in place both
// before and after it.
enum HomeCase {
    NoHome,
    RelativeHome,
    RootHome,
    MissingHome,
    RelativeCacheHome,
    MissingCacheHome,
    ReadOnlyHome,
    HomeWithoutWriteRights,
    FileAtTheFolder,
    FileAtTheCacheHome,
    FolderVanishes,
    FolderVanishesBeforeTheFirstGuess,
    HardLinkAtScore,
    ScoreEmptied,
    ScoreCutShort,
    FifoNobodyReads,
    FifoWithAReader,
    DeviceAtScore,
    LinkOutside,
    LinkToDevFull,
};

enum Method { PermissionBits, ReadOnlyMount, ImmutableFlag, FileInPlace };
enum BetweenTurns { ScoreBecomesDirectory, FolderBecomesFile };
enum FullDisk { FilledTmpfs, FilledTmpfsAfterTurns };
enum RavaKind { RavaDirectory, RavaReadOnly, RavaLinkOutside };
enum LockGone {
    DeletedBeforeTheFirstGuess,
    DeletedBetweenGuesses,
    DeletedAndTaken,
    DeletedAndTakenThenClosed,
    FifoInItsPlace,
    DeletedInAnExtraFolderBeforeTheEnd,
};

} // namespace

class FileFaultsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void scratchFolder_data();
    void scratchFolder();
    void folderNotWritable_data();
    void folderNotWritable();
    void replacedBetweenTurns_data();
    void replacedBetweenTurns();
    void garbageAppended_data();
    void garbageAppended();
    void wellFormedRecordAppended_data();
    void wellFormedRecordAppended();
    void fullDisk_data();
    void fullDisk();
    void ravaInTheWay_data();
    void ravaInTheWay();
    void homeAndFolderFaults_data();
    void homeAndFolderFaults();
    void aHomeNamedInBytesThatAreNotUtf8();
    void aLockFileThatIsNoFileNeverHoldsTheGame_data();
    void aLockFileThatIsNoFileNeverHoldsTheGame();
    void aLongHomeWithItsFolderBusy_data();
    void aLongHomeWithItsFolderBusy();
    void aLockFileGoneMidGame_data();
    void aLockFileGoneMidGame();
};

void FileFaultsTest::initTestCase()
{
    // As the real program starts: its name decides the scratch folder.
    window::prepareApplication(*qApp);
    // In test mode Qt sends its standard locations to folders of its own, and the cache folder
    // would no longer follow the environment variables that these tests set.
    QStandardPaths::setTestModeEnabled(false);
}

void FileFaultsTest::scratchFolder_data()
{
    QTest::addColumn<int>("existingMode"); // -1: missing
    QTest::addColumn<bool>("fileInPlace");
    QTest::addColumn<int>("expectedMode");
    QTest::newRow("missing: made owner-only") << -1 << false << 0700;
    QTest::newRow("existing 0755 kept") << 0755 << false << 0755;
    QTest::newRow("existing 0750 kept") << 0750 << false << 0750;
    QTest::newRow("existing 0711 kept") << 0711 << false << 0711;
    QTest::newRow("existing 0500 kept") << 0500 << false << 0500;
    // Here expectedMode does double duty: the test gives the file this mode first and expects to
    // find it unchanged.
    QTest::newRow("a file in its place is left alone") << -1 << true << 0640;
}

void FileFaultsTest::scratchFolder()
{
    QFETCH(int, existingMode);
    QFETCH(bool, fileInPlace);
    QFETCH(int, expectedMode);

    QTemporaryDir cache;
    const QString folder = cache.filePath(QStringLiteral("varnok"));
    QVERIFY(QDir().mkdir(cache.filePath(QStringLiteral("other-program"))));
    QVERIFY(writeFile(cache.filePath(QStringLiteral("other-program/cache.bin")), "x"));
    if (existingMode >= 0) {
        QVERIFY(QDir().mkdir(folder));
        // The mode is set by a separate chmod because the one given when a folder is made is cut
        // down by the umask.
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), mode_t(existingMode)), 0);
    }
    if (fileInPlace) {
        QVERIFY(writeFile(folder, "not a folder"));
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), mode_t(expectedMode)), 0);
    }
    const QStringList before = treeOutside(cache.path(), folder);

    const QByteArray saved = qgetenv("XDG_CACHE_HOME");
    const bool wasSet = qEnvironmentVariableIsSet("XDG_CACHE_HOME");
    // The variable is changed just for the one call that reads it and put back before the first
    // check, so a failing check can't leave it set for later tests.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
    const QString named = window::scratchFolder().shown();
    if (wasSet)
        qputenv("XDG_CACHE_HOME", saved);
    else
        qunsetenv("XDG_CACHE_HOME");
    QCOMPARE(named, folder);
    // Finding the name makes nothing: the folder exists at this point only if the test made it.
    QCOMPARE(QFileInfo::exists(folder), existingMode >= 0 || fileInPlace);

    // The game makes it when it takes it, and leaves it when it ends. A folder that takes no
    // lock file for whoever runs this (0500, unless permission bits do not bind them) is
    // passed over for the next one.
    const bool lockable = !fileInPlace && (existingMode < 0 || canCreateIn(folder));
    {
        // The inner scope ends the claim before the checks below. In the 0500 row an ordinary user
        // gets varnok-2, which must be gone again by then, or the last comparison would find it;
        // for root, who can write there, the same row expects varnok itself.
        game::ScratchFolder scratch(named, {QStringLiteral("score.dat")});
        // A file at the folder's path fails the claim outright. It is not passed over for varnok-2
        // as a folder without write rights is.
        QCOMPARE(scratch.claim(), !fileInPlace);
        QCOMPARE(scratch.held(), !fileInPlace);
        if (!fileInPlace)
            QCOMPARE(scratch.path(), lockable ? folder : folder + QStringLiteral("-2"));
    }
    QCOMPARE(QFileInfo(folder).isDir(), !fileInPlace);
    QCOMPARE(modeOf(folder), unsigned(expectedMode));
    if (fileInPlace)
        QCOMPARE(fileBytes(folder), QByteArray("not a folder"));
    else
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
    QCOMPARE(treeOutside(cache.path(), folder), before);
}

void FileFaultsTest::folderNotWritable_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<bool>("beforeTheClaim"); // else while the game holds the folder
    QTest::addColumn<int>("error"); // 0: the game plays in the next folder, -1: in its own
    QTest::newRow("permission bits 0500 at start: the next folder")
        << int(PermissionBits) << true << 0;
    QTest::newRow("read-only bind mount at start: the next folder")
        << int(ReadOnlyMount) << true << 0;
    QTest::newRow("immutable folder at start: the next folder") << int(ImmutableFlag) << true << 0;
    // The system tells the two refusals apart: permission bits give EACCES and the immutable flag
    // EPERM, and the report must carry the one that fits.
    QTest::newRow("permission bits 0500 while held") << int(PermissionBits) << false << EACCES;
    QTest::newRow("read-only bind mount over the folder held: it goes on")
        << int(ReadOnlyMount) << false << -1;
    QTest::newRow("immutable folder while held") << int(ImmutableFlag) << false << EPERM;
    QTest::newRow("a regular file at the folder's path at start")
        << int(FileInPlace) << true << ENOTDIR;
    QTest::newRow("a regular file at the folder's path before the first guess")
        << int(FileInPlace) << false << ENOTDIR;
}

void FileFaultsTest::folderNotWritable()
{
    QFETCH(int, method);
    QFETCH(bool, beforeTheClaim);
    QFETCH(int, error);
    // The window, and with it the claim, is made now only when the fault is to come later. The
    // Fault is declared after the sandbox and so is destroyed before it, while the folder it acted
    // on still stands.
    SandboxedGame f(!beforeTheClaim);
    Fault fault;
    switch (Method(method)) {
    case PermissionBits:
        QVERIFY(fault.readOnlyPermissions(f.folder));
        break;
    case ReadOnlyMount:
        // A mount needs rights that not every machine gives. Lacking them says nothing about the
        // game, so the row is skipped and not failed.
        if (!fault.readOnlyMount(f.folder))
            QSKIP("no private read-only mount here");
        break;
    case ImmutableFlag:
        if (!fault.immutableFolder(f.folder))
            QSKIP("the file system or the rights here take no immutable flag");
        break;
    case FileInPlace:
        QVERIFY(QDir(f.folder).removeRecursively());
        QVERIFY(writeFile(f.folder, "a file, not a folder"));
        break;
    }
    // Checks that the fault really bites before anything is concluded from it. A file in the
    // folder's place is left out, since nothing can be made under it anyway.
    if (method != FileInPlace && canCreateIn(f.folder))
        QSKIP("this way does not stop writes here (permission bits do not bind root)");
    // Taken before make(), because a game that moves on to varnok-2 makes it during the claim. The
    // sandbox's own listing is taken in start() and would already include that folder, so it could
    // not show that the folder is gone at the end.
    const QStringList outsideBefore = f.outsideNow();
    if (beforeTheClaim)
        f.make();

    QVERIFY(f.start());
    QVERIFY2(f.dialogs.errors.empty(), "start-up skips what it cannot delete");
    f.guess(QStringLiteral("1111111111"));
    if (error < 0) {
        // A mount made after the folder was opened does not bind the game's descriptor of it:
        // the game goes on in its own folder.
        verifyTurnWent(f, 1);
        if (QTest::currentTestFailed())
            return;
        // Still the same folder and not varnok-2: a game doesn't move once it holds one.
        QCOMPARE(f.form->game().folder(), f.folder);
        QCOMPARE(fileBytes(f.scoreFile()).count("\r\n"), 1);
        QCOMPARE(f.outsideNow(), outsideBefore);
        return;
    }
    // Holds in both remaining outcomes: either the write was refused or the history went to the
    // next folder.
    QVERIFY(!QFileInfo::exists(f.scoreFile()));
    if (error != 0) {
        // Something that is no folder at the folder's path is named; in a folder held that
        // takes no files, the file it refuses.
        verifyReportedAndEnded(f, 1,
                               method == FileInPlace ? folderFault(f.folder, reasonOf(error))
                                                     : fileFault(f.scoreFile(), reasonOf(error)));
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(f.outsideNow(), f.outsideBefore);
        return;
    }
    // A folder that stands but takes no lock file is never used: the game plays in the next.
    verifyTurnWent(f, 1);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(f.form->game().folder(), f.folder + QStringLiteral("-2"));
    QCOMPARE(fileBytes(f.folder + QStringLiteral("-2/score.dat")).count("\r\n"), 1);
    QCOMPARE(QDir(f.folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList());
    // Closing removes the extra folder with all it held, so the tree is back to what it was before
    // the claim, varnok-2 included.
    f.form->requestClose();
    QVERIFY(!QFileInfo::exists(f.folder + QStringLiteral("-2")));
    QCOMPARE(f.outsideNow(), outsideBefore);
}

void FileFaultsTest::replacedBetweenTurns_data()
{
    QTest::addColumn<int>("change");
    QTest::addColumn<int>("error");
    QTest::newRow("score.dat becomes a directory") << int(ScoreBecomesDirectory) << EISDIR;
    // The 0 is not used: this row expects the text of a lost folder and no reason of the system's.
    QTest::newRow("the folder becomes a file") << int(FolderBecomesFile) << 0;
}

void FileFaultsTest::replacedBetweenTurns()
{
    QFETCH(int, change);
    QFETCH(int, error);
    SandboxedGame f;
    QVERIFY(f.start());
    f.guess(QStringLiteral("1111111111"));
    verifyTurnWent(f, 1);
    if (QTest::currentTestFailed())
        return;

    switch (BetweenTurns(change)) {
    case ScoreBecomesDirectory:
        QVERIFY(QFile::remove(f.scoreFile()));
        QVERIFY(QDir().mkdir(f.scoreFile()));
        // A file inside makes a recursive delete visible: the directory must survive the game's
        // end with its content.
        QVERIFY(writeFile(f.scoreFile() + QStringLiteral("/inside"), "kept"));
        break;
    case FolderBecomesFile:
        QVERIFY(QDir(f.folder).removeRecursively());
        QVERIFY(writeFile(f.folder, "a file, not a folder"));
        break;
    }
    f.guess(QStringLiteral("2222222222"));
    // The folder went with the record written in it: that is a loss, not a folder to make.
    verifyReportedAndEnded(f, 2,
                           change == FolderBecomesFile ? fileFault(f.folder, folderLost)
                                                       : fileFault(f.scoreFile(), reasonOf(error)));
    if (QTest::currentTestFailed())
        return;
    if (change == ScoreBecomesDirectory) {
        QVERIFY2(QFileInfo(f.scoreFile()).isDir(), "shutdown deletes files only");
        QCOMPARE(fileBytes(f.scoreFile() + QStringLiteral("/inside")), QByteArray("kept"));
    }
    if (change == FolderBecomesFile)
        QCOMPARE(fileBytes(f.folder), QByteArray("a file, not a folder"));
    QCOMPARE(f.outsideNow(), f.outsideBefore);
}

void FileFaultsTest::garbageAppended_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // A valid record is ten quoted fields of one character with commas between them, ended by CR
    // LF. Nine are given here, so that most rows below differ from a good record in a single
    // point, such as a missing line end, an extra field or a blank.
    const QByteArray nine = "\"1\",\"2\",\"3\",\"4\",\"5\",\"6\",\"7\",\"8\",\"0\"";
    QTest::newRow("a line of text") << QByteArray("not a record\r\n");
    QTest::newRow("an empty line") << QByteArray("\r\n");
    QTest::newRow("a bare line feed") << QByteArray("\n");
    // The length is given because a string literal would be cut at its first NUL and add nothing
    // to the file.
    QTest::newRow("NUL bytes") << QByteArray(8, '\0');
    QTest::newRow("half a record, ended") << QByteArray("\"1\",\"2\",\"3\"\r\n");
    QTest::newRow("half a record, unended") << QByteArray("\"1\",\"2\",\"3\"");
    QTest::newRow("two fields, unended") << QByteArray("\"1\",\"2\"");
    QTest::newRow("nine fields and a comma") << nine + ",";
    QTest::newRow("nine fields and an open quote") << nine + ",\"";
    QTest::newRow("a whole record but its line end") << nine + ",\"1\"";
    QTest::newRow("ended by a line feed alone") << nine + ",\"1\"\n";
    QTest::newRow("eleven fields") << nine + ",\"1\",\"2\"\r\n";
    QTest::newRow("unquoted fields") << QByteArray("1,2,3,4,5,6,7,8,0,1\r\n");
    QTest::newRow("a field of two characters") << nine + ",\"12\"\r\n";
    QTest::newRow("a blank after a field") << nine + " ,\"1\"\r\n";
    QTest::newRow("a line far longer than a record") << QByteArray(500, 'x') + "\r\n";
    QTest::newRow("a stray continuation byte") << nine + ",\"\x80\"\r\n";
    // The literal is split in two because a, b and c are hex digits: written in one piece they
    // would be read as part of the \xF0 escape.
    QTest::newRow("a four-byte lead before three letters") << nine + ",\"\xF0"
                                                                     "abc\"\r\n";
}

void FileFaultsTest::garbageAppended()
{
    QFETCH(QByteArray, bytes);
    SandboxedGame f;
    QVERIFY(f.start());
    f.guess(QStringLiteral("1111111111"));
    verifyTurnWent(f, 1);
    if (QTest::currentTestFailed())
        return;
    // Another program adds to the file between the turns.
    QVERIFY(writeFile(f.scoreFile(), bytes, QIODevice::WriteOnly | QIODevice::Append));

    f.guess(QStringLiteral("2222222222"));
    verifyReportedAndEnded(f, 2, fileFault(f.scoreFile(), notWrittenByTheGame));
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(f.outsideNow(), f.outsideBefore);
}

void FileFaultsTest::wellFormedRecordAppended_data()
{
    QTest::addColumn<QStringList>("fields"); // empty: the code itself
    QTest::addColumn<int>("afterTurn");      // the turns played before the record is added
    const QStringList digits{"3", "3", "3", "4", "3", "3", "3", "3", "3", "3"};
    QTest::newRow("digits") << digits << 1;
    // Each value is one a box could hold and so is well formed: an empty box, the quote and the
    // comma that also delimit fields, digits of other scripts, and an emoji that is one character
    // but two UTF-16 units. None may be taken for garbage; the report must be that records were
    // added.
    QTest::newRow("everything a box may hold") << QStringList{QString::fromUtf8("۱"),
                                                              QString::fromUtf8("😀"),
                                                              "",
                                                              "\"",
                                                              ",",
                                                              "a",
                                                              QString::fromUtf8("٥"),
                                                              " ",
                                                              QString::fromUtf8("\u200F"),
                                                              "1"}
                                               << 1;
    QTest::newRow("the code itself, which would win") << QStringList() << 1;
    QTest::newRow("digits, after three turns") << digits << 3;
    // Start-up has deleted any old history, so the append makes the file. Even the first guess
    // must notice that it holds a record the game did not write.
    QTest::newRow("digits, before the first guess") << digits << 0;
}

void FileFaultsTest::wellFormedRecordAppended()
{
    QFETCH(QStringList, fields);
    QFETCH(int, afterTurn);
    SandboxedGame f;
    QVERIFY(f.start());
    for (int t = 1; t <= afterTurn; ++t) {
        // Turn 1 types ten 1s, turn 2 ten 2s and so on, so the records in the file differ from
        // each other.
        f.guess(QString(10, QChar(u'0' + t)));
        verifyTurnWent(f, t);
        if (QTest::currentTestFailed())
            return;
    }
    history::Record record;
    for (int i = 0; i < game::boxCount; ++i)
        record[i] = fields.isEmpty() ? f.code.mid(i, 1) : fields[i];
    QVERIFY(
        writeFile(f.scoreFile(), recordBytes(record), QIODevice::WriteOnly | QIODevice::Append));

    // A row the player never typed is not the game's: it is neither drawn nor played.
    f.guess(QStringLiteral("5555555555"));
    // The guess that meets the foreign record is counted too: after three turns the report comes
    // at turn 4.
    verifyReportedAndEnded(f, afterTurn + 1, fileFault(f.scoreFile(), recordsAdded));
    if (QTest::currentTestFailed())
        return;
    // No message has appeared, not even when the added record is the code itself.
    QVERIFY(f.dialogs.messages.empty());
    // One row for each turn that went through. Neither the added record nor the guess that failed
    // on it is drawn; with no turns played the board stays empty.
    QCOMPARE(f.form->game().board().rows.size(), std::size_t(afterTurn));
    QCOMPARE(f.outsideNow(), f.outsideBefore);
}

void FileFaultsTest::fullDisk_data()
{
    QTest::addColumn<int>("way");
    QTest::newRow("the folder is a full tmpfs") << int(FilledTmpfs);
    QTest::newRow("the folder fills up after three turns") << int(FilledTmpfsAfterTurns);
}

void FileFaultsTest::fullDisk()
{
    QFETCH(int, way);
    SandboxedGame f;
    Fault fault;
    if (!fault.smallTmpfs(f.folder))
        QSKIP("no private tmpfs mount here");
    // Writes without Qt's buffer, so each block meets the file system at once and the first short
    // or failed write ends the loop with the space used up. False means only that the filler file
    // could not be opened.
    auto fill = [&] {
        QFile filler(f.folder + QStringLiteral("/filler"));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
            return false;
        const QByteArray block(4096, 'f');
        while (filler.write(block) == block.size()) {
        }
        return true;
    };
    if (way == FilledTmpfs)
        QVERIFY(fill());
    QVERIFY(f.start());
    // Left at 0 or taken to 3 by the loop below, so the failing guess is turn 1 in one row and
    // turn 4 in the other.
    int turn = 0;
    if (way == FilledTmpfsAfterTurns) {
        for (; turn < 3; ++turn)
            f.guess(QString(10, QChar(u'1' + turn)));
        verifyTurnWent(f, turn);
        if (QTest::currentTestFailed())
            return;
        // Gone with its page, so that the next append needs a new one.
        QVERIFY(QFile::remove(f.scoreFile()));
        QVERIFY(fill());
    }

    f.guess(QStringLiteral("5555555555"));
    verifyReportedAndEnded(f, turn + 1, fileFault(f.scoreFile(), reasonOf(ENOSPC)));
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(f.outsideNow(), f.outsideBefore);
}

void FileFaultsTest::ravaInTheWay_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("atStartUp"); // else made during the game, met at shutdown
    QTest::addColumn<bool>("removed");
    QTest::newRow("a directory at start-up stays") << int(RavaDirectory) << true << false;
    QTest::newRow("a directory at shutdown stays") << int(RavaDirectory) << false << false;
    QTest::newRow("a read-only file at start-up goes") << int(RavaReadOnly) << true << true;
    QTest::newRow("a read-only file at shutdown goes") << int(RavaReadOnly) << false << true;
    QTest::newRow("a link outside at start-up goes, alone") << int(RavaLinkOutside) << true << true;
    QTest::newRow("a link outside at shutdown goes, alone")
        << int(RavaLinkOutside) << false << true;
}

void FileFaultsTest::ravaInTheWay()
{
    QFETCH(int, kind);
    QFETCH(bool, atStartUp);
    QFETCH(bool, removed);
    SandboxedGame f;
    // Shared by both moments, before the start and before the close. False means that the obstacle
    // could not be made and fails the test before it blames the game.
    auto place = [&] {
        switch (RavaKind(kind)) {
        case RavaDirectory:
            return QDir().mkdir(f.ravaFile()) &&
                   writeFile(f.ravaFile() + QStringLiteral("/inside"), "kept");
        case RavaReadOnly:
            // Deleting a file takes write rights on its folder and not on the file, so 0444 is no
            // hindrance and the file is expected to go.
            return writeFile(f.ravaFile(), "rava") &&
                   ::chmod(QFile::encodeName(f.ravaFile()).constData(), 0444) == 0;
        case RavaLinkOutside:
            return QFile::link(f.outsideFile(), f.ravaFile());
        }
        return false;
    };
    auto verifyOutcome = [&] {
        // A new QFileInfo at each call, as one kept from before could answer from its cache.
        // exists() follows links, so isSymLink() is asked as well: a link left behind counts even
        // when its target is gone.
        const QFileInfo rava(f.ravaFile());
        QCOMPARE(rava.exists() || rava.isSymLink(), !removed);
        if (kind == RavaDirectory) {
            QVERIFY(rava.isDir());
            QCOMPARE(fileBytes(f.ravaFile() + QStringLiteral("/inside")), QByteArray("kept"));
        }
    };
    if (atStartUp)
        QVERIFY(place());

    QVERIFY(f.start());
    if (atStartUp) {
        verifyOutcome();
        if (QTest::currentTestFailed())
            return;
    }
    // The game goes on.
    f.guess(QStringLiteral("1111111111"));
    verifyTurnWent(f, 1);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(QFileInfo::exists(f.scoreFile()));
    if (!atStartUp)
        QVERIFY(place());

    f.form->requestClose();
    QVERIFY(!f.form->isVisible());
    verifyOutcome();
    if (QTest::currentTestFailed())
        return;
    // A directory that could not be deleted is not worth a report: the game says nothing and ends
    // as usual.
    QVERIFY(f.dialogs.errors.empty());
    QVERIFY(!f.form->failed());
    QVERIFY(!QFileInfo::exists(f.scoreFile()));
    // Compares the file the link pointed to as well, which is what shows that the link went and
    // its target stayed.
    QCOMPARE(f.outsideNow(), f.outsideBefore);
}

void FileFaultsTest::homeAndFolderFaults_data()
{
    // In the texts, {home} and {root} stand for the sandbox's folders; an empty report means
    // the game goes on. `turn` is the guess the report comes at, or the turns played.
    QTest::addColumn<int>("kind");
    // The rows are built before any sandbox exists, so the paths are written as placeholders and
    // filled in by the test.
    QTest::addColumn<QString>("report");
    QTest::addColumn<QString>("folder"); // where the game keeps its files; empty: nowhere
    QTest::addColumn<int>("turn");
    const QString base = QStringLiteral("{home}/.cache/varnok");
    const QString score = base + QStringLiteral("/score.dat");

    QTest::newRow("no HOME") << int(NoHome) << noHome << QString() << 1;
    QTest::newRow("a relative HOME") << int(RelativeHome) << noHome << QString() << 1;
    QTest::newRow("HOME is /") << int(RootHome) << noHome << QString() << 1;
    QTest::newRow("a HOME that does not exist") << int(MissingHome) << noHome << QString() << 1;
    QTest::newRow("a relative XDG_CACHE_HOME is ignored")
        << int(RelativeCacheHome) << QString() << base << 2;
    QTest::newRow("a missing XDG_CACHE_HOME is made")
        << int(MissingCacheHome) << QString() << QStringLiteral("{root}/cache/varnok") << 2;
    QTest::newRow("a read-only home")
        << int(ReadOnlyHome) << folderFault(base, reasonOf(EROFS)) << base << 1;
    QTest::newRow("a home without write rights")
        << int(HomeWithoutWriteRights) << folderFault(base, reasonOf(EACCES)) << base << 1;
    QTest::newRow("a regular file where the folder should be")
        << int(FileAtTheFolder) << folderFault(base, reasonOf(ENOTDIR)) << base << 1;
    QTest::newRow("a regular file where the cache home should be")
        << int(FileAtTheCacheHome) << folderFault(base, reasonOf(ENOTDIR)) << base << 1;
    // The same loss as in the next row but with another outcome: before the first guess no record
    // is gone with the folder, so it is made again and the turn goes through.
    QTest::newRow("the folder vanishes before the first guess")
        << int(FolderVanishesBeforeTheFirstGuess) << QString() << base << 1;
    QTest::newRow("the folder vanishes between guesses")
        << int(FolderVanishes) << fileFault(base, folderLost) << base << 2;
    QTest::newRow("a hard link to a file outside at score.dat")
        << int(HardLinkAtScore) << fileFault(score, hardLinked) << base << 2;
    QTest::newRow("score.dat emptied between guesses")
        << int(ScoreEmptied) << fileFault(score, recordsLost) << base << 2;
    // Turn 3, because two records are needed: one is cut off and one remains, which shows that a
    // shorter history is noticed and not only an empty one.
    QTest::newRow("score.dat cut short by a record between guesses")
        << int(ScoreCutShort) << fileFault(score, recordsLost) << base << 3;
    QTest::newRow("a FIFO nobody reads at score.dat")
        << int(FifoNobodyReads) << fileFault(score, notAFile) << base << 2;
    QTest::newRow("a FIFO with a reader at score.dat")
        << int(FifoWithAReader) << fileFault(score, notAFile) << base << 2;
    QTest::newRow("a device at score.dat")
        << int(DeviceAtScore) << fileFault(score, notAFile) << base << 2;
    QTest::newRow("a link outside put at score.dat mid-game")
        << int(LinkOutside) << fileFault(score, aLink) << base << 2;
    // Turn 1, as the link is put back after start-up and meets the very first guess.
    QTest::newRow("a link to /dev/full at score.dat")
        << int(LinkToDevFull) << fileFault(score, aLink) << base << 1;
}

void FileFaultsTest::homeAndFolderFaults()
{
    QFETCH(int, kind);
    QFETCH(QString, report);
    QFETCH(QString, folder);
    QFETCH(int, turn);
    HomeGame f;
    Fault fault;
    auto placed = [&](QString text) {
        return text.replace(QStringLiteral("{home}"), f.home)
            .replace(QStringLiteral("{root}"), f.root.path());
    };
    report = placed(report);
    folder = placed(folder);
    const QString cacheHome = f.home + QStringLiteral("/.cache");

    // The plain starting point, a good absolute HOME and no XDG_CACHE_HOME; the cases below change
    // just what they are about.
    HomeGame::set("HOME", f.home);
    HomeGame::set("XDG_CACHE_HOME", std::nullopt);
    switch (HomeCase(kind)) {
    case NoHome:
        HomeGame::set("HOME", std::nullopt);
        break;
    case RelativeHome:
        // From here the relative name "home" leads to a folder that really exists, so the refusal
        // is due to its being relative and not to its being missing.
        QVERIFY(QDir::setCurrent(f.root.path()));
        HomeGame::set("HOME", QStringLiteral("home"));
        break;
    case RootHome:
        HomeGame::set("HOME", QStringLiteral("/"));
        break;
    case MissingHome:
        HomeGame::set("HOME", f.root.filePath(QStringLiteral("gone")));
        break;
    case RelativeCacheHome:
        HomeGame::set("XDG_CACHE_HOME", QStringLiteral("cache"));
        break;
    case MissingCacheHome:
        HomeGame::set("XDG_CACHE_HOME", f.root.filePath(QStringLiteral("cache")));
        break;
    case ReadOnlyHome:
        // With .cache gone the game has to make it inside the home, which is where it meets the
        // fault. It must be removed first, since the mount would stop the test from doing so too.
        QVERIFY(QDir(cacheHome).removeRecursively());
        if (!fault.readOnlyMount(f.home))
            QSKIP("no private read-only mount here");
        break;
    case HomeWithoutWriteRights:
        QVERIFY(QDir(cacheHome).removeRecursively());
        QVERIFY(fault.readOnlyPermissions(f.home));
        if (canCreateIn(f.home))
            QSKIP("permission bits do not bind root");
        break;
    case FileAtTheFolder:
        QVERIFY(writeFile(folder, "a file, not a folder"));
        break;
    case FileAtTheCacheHome:
        QVERIFY(QDir(cacheHome).removeRecursively());
        QVERIFY(writeFile(cacheHome, "a file, not a folder"));
        break;
    case LinkToDevFull:
        if (!QFileInfo::exists(QStringLiteral("/dev/full")))
            QSKIP("no /dev/full here");
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QFile::link(QStringLiteral("/dev/full"), folder + QStringLiteral("/score.dat")));
        break;
    default:
        break;
    }
    // The folder is where the game keeps its files; the tree outside it must not change, but
    // for the folders above it when the game makes it. Nothing is made at all without a home.
    QString boundary = folder.isEmpty() ? f.root.filePath(QStringLiteral("<none>")) : folder;
    // Climbs to the highest folder the game would have to make. For {root}/cache/varnok with no
    // cache folder there, the boundary becomes {root}/cache; otherwise that new folder would be
    // listed afterwards as a change outside.
    while (!folder.isEmpty() && !QFileInfo::exists(QFileInfo(boundary).path()))
        boundary = QFileInfo(boundary).path();
    const bool makesFolder = !QFileInfo(folder).isDir() || kind == FolderVanishes ||
                             kind == FolderVanishesBeforeTheFirstGuess;
    const QStringList before = treeOutside(f.root.path(), boundary, makesFolder);
    // HOME=/ would lead to this path. It may already exist on the machine, so the end of the test
    // compares with this and does not insist that it is missing.
    const bool rootCacheBefore = QFileInfo::exists(QStringLiteral("/.cache/varnok"));

    QVERIFY(f.start());
    QVERIFY2(f.dialogs.errors.empty(), "start-up reports nothing");
    QCOMPARE(f.folder, folder);
    // A report that opens as a folder fault does means that no folder was had, so the game must
    // name none. An empty report counts as made; without a usable home the expected folder is
    // empty either way.
    const bool made = !report.startsWith(folderFault(QString(), QString()).left(10));
    QCOMPARE(f.form->game().folder(), made ? folder : QString());
    if (kind == LinkToDevFull) {
        // Start-up deleted the link as it deletes any score.dat; put it back for the guess.
        QVERIFY(QFile::link(QStringLiteral("/dev/full"), f.scoreFile()));
    }
    int reader = -1;
    if (kind == FolderVanishesBeforeTheFirstGuess)
        QVERIFY(QDir(folder).removeRecursively());
    // Plays the turns before the one under test and then arranges the faults that belong between
    // guesses. Cases arranged earlier fall through to the default.
    if (turn >= 2) {
        for (int t = 1; t < turn; ++t) {
            f.guess(QString(10, QChar(u'0' + t)));
            verifyTurnWent(*f.form, f.dialogs, t);
            if (QTest::currentTestFailed())
                return;
        }
        const QByteArray name = QFile::encodeName(f.scoreFile());
        switch (HomeCase(kind)) {
        case FolderVanishes:
            QVERIFY(QDir(folder).removeRecursively());
            break;
        case HardLinkAtScore:
            QVERIFY(QFile::remove(f.scoreFile()));
            // The second name of the outside file is itself a regular file, so its kind gives
            // nothing away; a write through it would change outside.txt, which the listing at the
            // end would show.
            QCOMPARE(::link(QFile::encodeName(f.root.filePath(QStringLiteral("outside.txt")))
                                .constData(),
                            name.constData()),
                     0);
            break;
        case ScoreEmptied:
            QVERIFY(QFile::resize(f.scoreFile(), 0));
            break;
        case ScoreCutShort:
            // Keeps the first record whole. Its line end starts at byte 39, after ten fields of 3
            // bytes and nine commas, so the file is cut to 41 bytes and the second record goes.
            QVERIFY(QFile::resize(f.scoreFile(), fileBytes(f.scoreFile()).indexOf("\r\n") + 2));
            break;
        case FifoNobodyReads:
        case FifoWithAReader:
            QVERIFY(QFile::remove(f.scoreFile()));
            QCOMPARE(::mkfifo(name.constData(), 0600), 0);
            // O_NONBLOCK lets the test open its end without a writer. With a reader present,
            // opening the FIFO for writing would succeed, so this row shows that the game refuses
            // it for what it is and not because the open failed.
            if (kind == FifoWithAReader)
                QVERIFY((reader = ::open(name.constData(), O_RDONLY | O_NONBLOCK)) >= 0);
            break;
        case DeviceAtScore:
            QVERIFY(QFile::remove(f.scoreFile()));
            // Making a device node takes rights that an ordinary user lacks, so a refusal skips
            // the row.
            if (::mknod(name.constData(), S_IFCHR | 0600, makedev(1, 3)) != 0)
                QSKIP("no rights to make a device node here");
            break;
        case LinkOutside:
            QVERIFY(QFile::remove(f.scoreFile()));
            QVERIFY(QFile::link(f.root.filePath(QStringLiteral("outside.txt")), f.scoreFile()));
            break;
        default:
            break;
        }
    }

    // A turn that waited on the file would never come back: the alarm ends the test instead.
    ::alarm(60);
    f.guess(QStringLiteral("2222222222"));
    ::alarm(0);
    if (report.isEmpty()) {
        verifyTurnWent(*f.form, f.dialogs, turn);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(modeOf(folder), 0700u);
        // One line for each turn, the last included, so nothing was lost or written twice when the
        // game went on.
        QCOMPARE(fileBytes(f.scoreFile()).count("\r\n"), turn);
        f.form->requestClose();
        QVERIFY(!QFileInfo::exists(f.scoreFile()));
    } else {
        verifyReportedAndEnded(*f.form, f.dialogs, turn, report);
        if (QTest::currentTestFailed())
            return;
    }
    if (reader >= 0) {
        char byte;
        // End of file means that nothing was written and that no writer has the FIFO open now. Had
        // the game kept it open, this non-blocking read would have returned -1.
        QCOMPARE(::read(reader, &byte, 1), ssize_t(0));
        ::close(reader);
    }
    QCOMPARE(treeOutside(f.root.path(), boundary, makesFolder), before);
    if (kind == RelativeCacheHome)
        QVERIFY2(!QFileInfo::exists(f.work + QStringLiteral("/cache")), "nothing made here");
    QCOMPARE(QFileInfo::exists(QStringLiteral("/.cache/varnok")), rootCacheBefore);
}

void FileFaultsTest::aHomeNamedInBytesThatAreNotUtf8()
{
    HomeGame f;
    // Neither byte can occur in UTF-8. The name is kept as bytes and used with system calls, since
    // a trip through QString could come back as another name. The letter o is no hex digit, so it
    // ends the escape before it.
    const QByteArray home = QFile::encodeName(f.root.path()) + "/h\xff\xfeome";
    QCOMPARE(::mkdir(home.constData(), 0700), 0);
    // QTemporaryDir removes by decoded names, which cannot reach this one.
    const auto removeHome = qScopeGuard([&home] { removeTree(home); });
    qputenv("HOME", home);
    qunsetenv("XDG_CACHE_HOME");
    // Compares the bytes and not the shown text, in which the two bad bytes may be lost.
    QCOMPARE(window::scratchFolder().bytes, home + "/.cache/varnok");

    QVERIFY(f.start());
    f.guess(QStringLiteral("1111111111"));
    f.guess(QStringLiteral("2222222222"));
    verifyTurnWent(*f.form, f.dialogs, 2);
    if (QTest::currentTestFailed())
        return;
    // The files are in that home, under its own bytes.
    const QByteArray scorePath = home + "/.cache/varnok/score.dat";
    struct stat st
    {
    };
    QCOMPARE(::stat(scorePath.constData(), &st), 0);
    // Two records of 41 bytes: ten fields of 3, nine commas and CR LF.
    QCOMPARE(st.st_size, qint64(2 * 41));
    f.form->requestClose();
    // The history is gone with the game, while the base folder stays for the next one.
    QCOMPARE(::stat(scorePath.constData(), &st), -1);
    QCOMPARE(::stat((home + "/.cache/varnok").constData(), &st), 0);
    QVERIFY(S_ISDIR(st.st_mode));
}

void FileFaultsTest::aLockFileThatIsNoFileNeverHoldsTheGame_data()
{
    QTest::addColumn<QString>("at"); // the folder whose lock file is in the way
    QTest::addColumn<bool>("fifo");  // else a link to /dev/zero
    QTest::newRow("a FIFO at varnok/owner.lock") << "varnok" << true;
    QTest::newRow("a link to /dev/zero at varnok/owner.lock") << "varnok" << false;
    QTest::newRow("a FIFO at a leftover varnok-3/owner.lock") << "varnok-3" << true;
}

void FileFaultsTest::aLockFileThatIsNoFileNeverHoldsTheGame()
{
    QFETCH(QString, at);
    QFETCH(bool, fifo);
    // The claim must wait for make() below, since it is the claim that has to meet the thing at
    // owner.lock.
    SandboxedGame f(false);
    const QString folder = f.root.filePath(at);
    QVERIFY(QDir().mkpath(folder));
    const QByteArray lock = QFile::encodeName(folder + QStringLiteral("/owner.lock"));
    if (fifo)
        QCOMPARE(::mkfifo(lock.constData(), 0600), 0);
    else
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), QFile::decodeName(lock)));
    // A claim that waited would never come back: the alarm ends the test instead.
    ::alarm(60);
    f.make();
    QVERIFY(f.start());
    f.guess(QStringLiteral("1111111111"));
    ::alarm(0);
    verifyTurnWent(f, 1);
    if (QTest::currentTestFailed())
        return;
    // An unusable lock file in varnok sends the game on to varnok-2, and varnok is left alone. A
    // leftover varnok-3 changes nothing: the base is free and is taken.
    const QString used =
        at == QStringLiteral("varnok") ? f.folder + QStringLiteral("-2") : f.folder;
    QCOMPARE(f.form->game().folder(), used);
    QCOMPARE(fileBytes(used + QStringLiteral("/score.dat")).count("\r\n"), 1);
    f.form->requestClose();
    QVERIFY(!QFileInfo::exists(used + QStringLiteral("/score.dat")));
    // The thing in the way is left as it was.
    struct stat st
    {
    };
    // lstat looks without opening, so the check can't hang on the FIFO or follow the link.
    QCOMPARE(::lstat(lock.constData(), &st), 0);
    QVERIFY(fifo ? S_ISFIFO(st.st_mode) : S_ISLNK(st.st_mode));
}

void FileFaultsTest::aLongHomeWithItsFolderBusy_data()
{
    QTest::addColumn<int>("homeBytes");
    // "/.cache/varnok" adds 14 bytes, so the base is 4,094 and fits a system call, whose limit of
    // 4,096 includes the closing NUL. With "-2" it is 4,096 and no longer fits. In the next row
    // the home alone still fits but the base does not; in the last not even the home does.
    QTest::newRow("a HOME of 4,080 bytes: varnok-2 is 4,096") << 4080;
    QTest::newRow("a HOME of 4,095 bytes") << 4095;
    QTest::newRow("a HOME of 4,100 bytes") << 4100;
}

void FileFaultsTest::aLongHomeWithItsFolderBusy()
{
    QFETCH(int, homeBytes);
    HomeGame f;
    ScriptedDialogs dialogs;
    std::unique_ptr<window::Form1> second;
    const QByteArray top = QFile::encodeName(f.root.path());
    // Declared after the windows and the sandbox, so it runs before their destructors, on an early
    // return too. Both games are ended while their folders still exist, and then the tree is
    // removed.
    auto cleanUp = qScopeGuard([&] {
        second.reset();
        f.form.reset();
        // Deeper than QDir removes.
        QCOMPARE(std::system(("rm -rf '" + top + "'").constData()), 0);
    });
    const QByteArray home = makeDeep(top, homeBytes);
    QCOMPARE(home.size(), qsizetype(homeBytes));
    HomeGame::set("HOME", QFile::decodeName(home));
    HomeGame::set("XDG_CACHE_HOME", std::nullopt);
    const QByteArray base = home + "/.cache/varnok";
    QCOMPARE(window::scratchFolder().bytes, base);

    // The first game holds the base; the second, started while it runs, takes varnok-2.
    QVERIFY(f.start());
    QCOMPARE(QFile::encodeName(f.form->game().folder()), base);
    // Both games run in this one process and still keep each other out, because a flock belongs to
    // the open file and not to the process.
    second = std::make_unique<window::Form1>(dialogs, drawing(f.code), window::scratchFolder(),
                                             values::Locale::period());
    dialogs.outOfAnswers = [&] { second->requestClose(); };
    dialogs.answers = {QStringLiteral("Sara"), QStringLiteral("60")};
    QVERIFY(second->start() && QTest::qWaitForWindowExposed(second.get()));
    QCOMPARE(QFile::encodeName(second->game().folder()), base + "-2");

    for (int t = 1; t <= 3; ++t) {
        QVERIFY(guessIn(*second, QString(10, QChar(u'0' + t))));
        verifyTurnWent(*second, dialogs, t);
        if (QTest::currentTestFailed())
            return;
    }
    QVERIFY(guessIn(*f.form, QStringLiteral("4444444444")));
    verifyTurnWent(*f.form, f.dialogs, 1);
    if (QTest::currentTestFailed())
        return;
    // Three records in one folder and one in the other: the two games' turns did not mix. A
    // missing file gives a text with no line end, so the count is 0 and the check fails plainly.
    QCOMPARE(readDeep(base + "-2", "score.dat").value_or("<missing>").count("\r\n"), 3);
    QCOMPARE(readDeep(base, "score.dat").value_or("<missing>").count("\r\n"), 1);

    second->requestClose();
    QVERIFY(!second->isVisible());
    // QFileInfo would also say no for a path that is merely too long, so the folder is walked to;
    // -1 then really means that it is gone.
    const int extra = openDeep(base + "-2");
    if (extra >= 0)
        ::close(extra);
    QVERIFY2(extra < 0, "the second game's folder went with it");
    f.form->requestClose();
    QVERIFY(!readDeep(base, "score.dat"));
    QVERIFY(!readDeep(base, "owner.lock"));
    QVERIFY(dialogs.errors.empty());
    QVERIFY(f.dialogs.errors.empty());
}

void FileFaultsTest::aLockFileGoneMidGame_data()
{
    QTest::addColumn<int>("way");
    QTest::newRow("owner.lock deleted before the first guess") << int(DeletedBeforeTheFirstGuess);
    QTest::newRow("owner.lock deleted between guesses") << int(DeletedBetweenGuesses);
    QTest::newRow("owner.lock deleted, then another game takes the folder")
        << int(DeletedAndTaken);
    QTest::newRow("owner.lock deleted, another game takes the folder, then the first closes")
        << int(DeletedAndTakenThenClosed);
    QTest::newRow("a FIFO put at owner.lock") << int(FifoInItsPlace);
    QTest::newRow("varnok-2/owner.lock deleted, then the game closes")
        << int(DeletedInAnExtraFolderBeforeTheEnd);
}

void FileFaultsTest::aLockFileGoneMidGame()
{
    QFETCH(int, way);
    // The window is not made yet: one case has to hold the base folder before this game's claim.
    SandboxedGame f(false);
    if (way == DeletedInAnExtraFolderBeforeTheEnd) {
        // Another game holds the base: this one plays in varnok-2, which its end removes.
        game::ScratchFolder base(f.folder, {QStringLiteral("score.dat")});
        QVERIFY(base.claim());
        f.make();
        const QString extra = f.folder + QStringLiteral("-2");
        QCOMPARE(f.form->game().folder(), extra);
        QVERIFY(f.start());
        f.guess(QStringLiteral("1111111111"));
        verifyTurnWent(f, 1);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(QFile::remove(extra + QStringLiteral("/owner.lock")));
        f.form->requestClose();
        QVERIFY(f.dialogs.errors.empty());
        // The end of a game in an extra folder removes it even though its lock file's name went
        // first, and the checks below show that the other game's base and lock are left alone.
        QVERIFY2(!QFileInfo::exists(extra), "the extra folder went with its game");
        QCOMPARE(base.path(), f.folder);
        QVERIFY(QFile::exists(f.folder + QStringLiteral("/owner.lock")));
        return;
    }
    f.make();
    QVERIFY(f.start());
    const QString lock = f.folder + QStringLiteral("/owner.lock");
    // The lock file holds the owner's process number and a line feed; the later check compares
    // with the same bytes.
    const QByteArray holder = QByteArray::number(QCoreApplication::applicationPid()) + '\n';
    QCOMPARE(fileBytes(lock), holder);
    int turn = 0;
    if (way != DeletedBeforeTheFirstGuess) {
        f.guess(QStringLiteral("1111111111"));
        verifyTurnWent(f, ++turn);
        if (QTest::currentTestFailed())
            return;
    }
    QVERIFY(QFile::remove(lock));
    if (way == FifoInItsPlace)
        QCOMPARE(::mkfifo(QFile::encodeName(lock).constData(), 0600), 0);

    if (way == DeletedAndTaken || way == DeletedAndTakenThenClosed) {
        // A game started now finds the folder free, takes it and clears it.
        ScriptedDialogs otherDialogs;
        // Declared after its dialogs and so destroyed before them. It gets the same folder path as
        // the first game, and can take it because a new owner.lock has no lock on it, while the
        // first game's lock is on the deleted file.
        window::Form1 other(otherDialogs, drawing(f.code), f.folder, values::Locale::period());
        otherDialogs.outOfAnswers = [&] { other.requestClose(); };
        otherDialogs.answers = {QStringLiteral("Sara"), QStringLiteral("60")};
        QVERIFY(other.start() && QTest::qWaitForWindowExposed(&other));
        QCOMPARE(other.game().folder(), f.folder);
        QVERIFY(guessIn(other, QStringLiteral("7777777777")));
        verifyTurnWent(other, otherDialogs, 1);
        if (QTest::currentTestFailed())
            return;
        const QByteArray othersHistory = f.scoreBytes();
        // One record, the other game's own: the first game's was cleared away when the folder was
        // taken.
        QCOMPARE(othersHistory.count("\r\n"), 1);

        if (way == DeletedAndTaken) {
            // The first game's records went with the folder: it says so, and its end leaves
            // the other's history and lock alone.
            QVERIFY(guessIn(*f.form, QStringLiteral("2222222222")));
            // Turn 2, after the one played before the lock went. The folder's path is named and
            // not the history's, as it is the folder that has changed hands.
            verifyReportedAndEnded(f, 2, fileFault(f.folder, folderTaken));
            if (QTest::currentTestFailed())
                return;
        } else {
            // Closed without another turn: nothing was lost that a report could save, and its
            // end deletes nothing of the other's.
            f.form->requestClose();
            QVERIFY(!f.form->isVisible());
            QVERIFY(f.dialogs.errors.empty());
        }
        QCOMPARE(f.scoreBytes(), othersHistory);
        QVERIFY(QFile::exists(lock));
        QVERIFY(guessIn(other, QStringLiteral("8888888888")));
        verifyTurnWent(other, otherDialogs, 2);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(f.scoreBytes().count("\r\n"), 2);
        {
            // A third claim has to go to varnok-2, which shows that the first game's end did not
            // free the lock of the second. The scope ends it here, so its extra folder is gone
            // before the trees are compared.
            game::ScratchFolder next(f.folder, {QStringLiteral("score.dat")});
            QVERIFY(next.claim());
            QCOMPARE(next.path(), f.folder + QStringLiteral("-2"));
        }
        other.requestClose();
        QVERIFY(!QFileInfo::exists(f.scoreFile()));
        QCOMPARE(f.outsideNow(), f.outsideBefore);
        return;
    }

    // The lock is the flock on the game's open descriptor, which the name's going left in
    // place: the game plays on.
    for (++turn; turn <= 3; ++turn) {
        // The count goes on from the turns already played, to three in all: from 0 it types 2s, 3s
        // and 4s, from 1 just 3s and 4s. The three records below are expected either way.
        f.guess(QString(10, QChar(u'1' + turn)));
        verifyTurnWent(f, turn);
        if (QTest::currentTestFailed())
            return;
    }
    QCOMPARE(f.scoreBytes().count("\r\n"), 3);
    struct stat st
    {
    };
    // The name is there again in each case. A deleted owner.lock has been put back by the game
    // with the same process number in it, while a FIFO in its place is left as it is.
    QCOMPARE(::lstat(QFile::encodeName(lock).constData(), &st), 0);
    if (way == FifoInItsPlace)
        QVERIFY(S_ISFIFO(st.st_mode));
    else
        QCOMPARE(fileBytes(lock), holder);
    // Still held: a game started now keeps out of it.
    {
        game::ScratchFolder next(f.folder, {QStringLiteral("score.dat")});
        QVERIFY(next.claim());
        QCOMPARE(next.path(), f.folder + QStringLiteral("-2"));
    }
    f.form->requestClose();
    QVERIFY(!QFileInfo::exists(f.scoreFile()));
    // The end removes the lock file the game put back but not the FIFO, which isn't its own. The
    // lstat therefore succeeds in that row alone.
    QCOMPARE(::lstat(QFile::encodeName(lock).constData(), &st) == 0, way == FifoInItsPlace);
    QVERIFY(f.dialogs.errors.empty());
    QCOMPARE(f.outsideNow(), f.outsideBefore);
}

// Real windows need a QApplication, which this macro makes before the tests run; initTestCase then
// prepares it as the program does.
QTEST_MAIN(FileFaultsTest)
#include "tst_filefaults.moc"
