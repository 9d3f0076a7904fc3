/*
 * Checks how a game gets, keeps and gives up the folder for its scratch files when games share it,
 * die, or find it blocked, removed or replaced by a link. Most tests play through FolderGame,
 * which runs a real game on a recording screen; the others drive ScratchFolder directly with
 * claim(), some file work and release(). The expected order of choice is the base path first, then
 * the same path with "-2", "-3" and so on, with owner.lock inside marking the holder. Helpers take
 * snapshots of folders so that a test can show that what was passed over did not change. Cases
 * that need root, or must not have it, skip themselves.
 */
#include "support/faultreports.h"
#include "support/gamefixture.h"
#include "support/pathfaults.h"

#include "game/scratchfolder.h"

#include <QDateTime>
#include <QDirIterator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <linux/fs.h>
#include <pwd.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace game;

namespace {

int rowOf(const FakeScreen::Printed &p)
{
    // Counts steps of 420 down from 2640, so y 2640 is row 0 and y 3060 is row 1; a y between two
    // rows counts as the upper one, since the cast drops the fraction.
    return int((p.y - 2640) / 420);
}

// Looks with lstat, so a link reports its own bits and not its target's. A failed look gives ~0u,
// which no real mode can equal because the others are masked to 07777.
unsigned modeOf(const QString &path)
{
    struct stat st
    {
    };
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : ~0u;
}

// Replaces whatever the file held, and returns false on a short write as well as on a failed open.
// The folder must exist already; the file is closed, and so flushed, on return.
bool place(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}


// Everything under `folder`: name, kind, size, mode, link target; what a passed-over folder
// must keep.
QStringList treeOf(const QString &folder)
{
    QStringList entries;
    // System is needed to list FIFOs and dangling links, and Hidden for dot files. Links to
    // folders are listed but not entered, as FollowSymlinks is not set. The folder itself gets no
    // entry, so two snapshots compare its contents and not its own mode.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Zeroed first, so an entry that vanishes before the lstat is written with kind, size and
        // mode 0 and not with stray memory.
        struct stat st
        {
        };
        ::lstat(QFile::encodeName(path).constData(), &st);
        entries << QStringLiteral("%1 kind %2 size %3 mode %4 -> %5")
                       .arg(path)
                       .arg(st.st_mode & S_IFMT, 0, 8)
                       .arg(st.st_size)
                       .arg(st.st_mode & 07777, 0, 8)
                       .arg(QFileInfo(path).symLinkTarget());
    }
    // The iterator promises no order, and callers compare two lists taken at different times.
    entries.sort();
    return entries;
}

// One game on the recording screen whose scratch files go in `folder`, started with the usual
// answers.
struct FolderGame
{
    // Declared before game because members are destroyed in reverse order: the game was built on
    // this fixture's screen and has to go first.
    GameFixture f;
    std::unique_ptr<Game> game;

    explicit FolderGame(const QString &folder, const QString &code = QStringLiteral("0123456780"))
    {
        f.code = code;
        game = std::make_unique<Game>(f.screen, f.surroundings(), folder, f.locale);
        f.screen.game = game.get();
        // The screen has its game and its answers before load() runs, so start-up finds both in
        // place.
        f.screen.answers = {QStringLiteral("Ali"), QStringLiteral("60")};
        game->load();
    }
    FakeScreen &screen() { return f.screen; }
    Game *operator->() { return game.get(); }
};

// A user id no account has, for folders another user owns; 0 when this test cannot chown.
uid_t unusedUid()
{
    if (::geteuid() != 0)
        return 0;
    // The first id without an account is taken. If all 5000 have one, the result is 0 as well, and
    // the callers skip their test.
    for (uid_t uid = 60000; uid < 65000; ++uid) {
        if (!::getpwuid(uid))
            return uid;
    }
    return 0;
}

// What stands in the way of a claim. The value travels through the test table as an int and is
// cast back in the switch that sets it up. The last two obstacles sit in the "-2" folder, the
// others in the base.
enum Obstacle {
    FifoLock,
    DevZeroLock,
    DirectoryLock,
    HardLinkedLock,
    SparseLock,
    ReadOnlyFolder,
    ImmutableFolder,
    OtherUsersFolder,
    WorldWritable,
    GroupWritable,
    FifoInLeftover,
    LinkedLeftover,
};

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot ending in _data fills the
// table for the slot of the same name, which then runs once for each row.
class ScratchFolderTest : public QObject
{
    Q_OBJECT

private slots:
    void vanishedFolder_data();
    void vanishedFolder();
    void gamesSharingAFolderKeepApart();
    void aFolderTakenWhileGoneIsLeftToItsNewGame();
    void aGameEndedBeforeItsStartLetsItsFolderGo();
    void leftoverExtraFoldersAreFreedWhenNobodyHoldsThem();
    void aLongRunningGameKeepsItsFolder();
    void aKilledGamesFolderIsFreeAtOnce();
    void aFolderThatCannotBeHeldIsPassedOver_data();
    void aFolderThatCannotBeHeldIsPassedOver();
    void whenNoFolderCanBeHeldTheFirstGuessSaysSo();
    void aFolderWithoutWriteRightsIsPassedOver_data();
    void aFolderWithoutWriteRightsIsPassedOver();
    void aFolderWhoseLockPathIsPastPathMaxIsHeld();
    void aFolderWhosePathCannotBeLookedAtIsKept();
    void aLinkedFolderIsNeverFollowed_data();
    void aLinkedFolderIsNeverFollowed();
    void gamesStartingWhileOthersEndNeverShareAFolder();
};

void ScratchFolderTest::vanishedFolder_data()
{
    // The number of guesses decides the outcome: with 0 no record has been written, so the folder
    // can be made again; with 1 a record is gone and the game has to end.
    QTest::addColumn<int>("guessesBefore");
    QTest::newRow("before the first guess: made again, nothing was lost") << 0;
    QTest::newRow("after a guess: the lost records are reported") << 1;
}

void ScratchFolderTest::vanishedFolder()
{
    QFETCH(int, guessesBefore);
    QTemporaryDir parent;
    // The cache folder does not exist yet, so the game has to make both levels.
    const QString folder = parent.filePath("cache/varnok");
    FolderGame g(folder);
    for (int i = 0; i < guessesBefore; ++i)
        g.screen().typeGuess(QStringLiteral("1111111111"));
    QVERIFY(QFileInfo(folder).isDir());

    // The parent goes too, so making the folder again means making two levels, and owner.lock is
    // lost with them.
    QVERIFY(QDir(parent.filePath("cache")).removeRecursively());
    // Emptied so that the counts below cover just what the guess after the loss prints.
    g.screen().printed.clear();
    g.screen().typeGuess(QStringLiteral("2222222222"));
    if (guessesBefore > 0) {
        QCOMPARE(
            g.screen().failure,
            fileFault(
                folder,
                QStringLiteral(
                    "پوشه بازی پاک یا با پوشه دیگری جابه‌جا شده "
                    "است "
                    "و حدس‌هایی که بازی در آن نوشته بود دیگر در "
                    "دسترس نیست.")));
        QVERIFY(g->ended());
        QVERIFY(g.screen().printed.empty());
        QVERIFY2(!QFileInfo::exists(folder), "nothing made again where records were lost");
        return;
    }
    QVERIFY2(g.screen().failure.isEmpty(), qPrintable(g.screen().failure));
    QVERIFY(!g->ended());
    QCOMPARE(g->folder(), folder);
    // A folder made again must be as private as a new one: open to its owner and to nobody else.
    QCOMPARE(modeOf(folder), 0700u);
    QCOMPARE(fileBytes(folder + "/score.dat"),
             QByteArray("\"2\",\"2\",\"2\",\"2\",\"2\",\"2\",\"2\",\"2\",\"2\",\"2\"\r\n"));
    // One guess is one row of ten digits, and it lands on row 1.
    QCOMPARE(g.screen().printed.size(), 10u);
    QCOMPARE(rowOf(g.screen().printed[0]), 1);

    // And held again: a game started now keeps out of it.
    FolderGame second(folder);
    // The lock must have been taken anew along with the new folder; without it this game would
    // settle in the base and could clear the history there.
    QCOMPARE(second->folder(), folder + "-2");
    QVERIFY(QFile::exists(folder + "/score.dat"));
}

void ScratchFolderTest::gamesSharingAFolderKeepApart()
{
    QTemporaryDir parent;
    const QString folder = parent.filePath("varnok");
    const QString score = folder + "/score.dat";
    // The two codes differ, so a guess that ends one game means nothing special to the other, and
    // mixed histories would show.
    FolderGame first(folder, QStringLiteral("1234567801"));
    first.screen().typeGuess(QStringLiteral("1111111111"));

    FolderGame second(folder, QStringLiteral("8765432108"));
    QCOMPARE(first->folder(), folder);
    QCOMPARE(second->folder(), folder + "-2");
    QVERIFY2(QFile::exists(score), "the second start-up left the first's history alone");

    // The first plays the second's code, then the second plays on: neither ends.
    first.screen().typeGuess(second.f.code);
    second.screen().typeGuess(QStringLiteral("2222222222"));
    QVERIFY(first.screen().messages.empty());
    QVERIFY(second.screen().messages.empty());
    // Ten digits are one row. A second game reading the first's history would draw more than its
    // own guess.
    QCOMPARE(second.screen().board().size(), 10u);
    for (const FakeScreen::Printed &p : second.screen().board())
        QCOMPARE(p.text, QStringLiteral("2"));
    // Each turn draws the whole history again: one row, then its own two.
    const auto board = first.screen().board();
    QCOMPARE(board.size(), 30u);
    const QString drawn = QStringLiteral("1111111111") + second.f.code;
    // The first ten prints are the board after guess one, so the redraw starts at index 10:
    // board[10] to board[19] are the first guess again, board[20] to board[29] the second.
    for (int i = 0; i < 20; ++i)
        QCOMPARE(board[10 + i].text, drawn.mid(i, 1));
    QCOMPARE(fileBytes(score).count("\r\n"), 2);

    // The second's end frees and removes its folder, and leaves the first's alone.
    second->shutdown();
    QVERIFY(!QFileInfo::exists(folder + "-2"));
    QVERIFY(QFile::exists(score));
    // The first game still works after its neighbour has gone: its own code brings the one closing
    // message.
    first.screen().typeGuess(first.f.code);
    QCOMPARE(first.screen().messages.size(), 1u);
    QVERIFY(first.screen().messages[0].text.endsWith(QStringLiteral("امتياز شما:  401")));
}

void ScratchFolderTest::aFolderTakenWhileGoneIsLeftToItsNewGame()
{
    QTemporaryDir parent;
    const QString folder = parent.filePath("varnok");
    FolderGame first(folder);
    first.screen().typeGuess(QStringLiteral("1111111111"));
    // Removes owner.lock as well. The first game still believes it holds a folder, but nothing at
    // the path shows it any more.
    QVERIFY(QDir(folder).removeRecursively());

    // Started while the first's folder is gone: it takes that folder.
    FolderGame second(folder);
    QCOMPARE(second->folder(), folder);
    second.screen().typeGuess(QStringLiteral("2222222222"));
    const QByteArray secondsHistory = fileBytes(folder + "/score.dat");
    QCOMPARE(secondsHistory.count("\r\n"), 1);

    // The first lost its record with its folder: it says so, and its end leaves the second's
    // hold and history alone.
    first.screen().typeGuess(QStringLiteral("3333333333"));
    QVERIFY(first->ended());
    // The expected report is built with an empty reason and just its first 20 characters are
    // compared, so the wording of the reason is not fixed here.
    QVERIFY(first.screen().failure.startsWith(fileFault(folder, QString()).left(20)));
    // The risky step: the first game's clean-up uses the same path and file names as the second's,
    // so it must tell that the folder there is not the one it held.
    first->shutdown();
    QVERIFY(QFile::exists(folder + "/owner.lock"));
    QCOMPARE(fileBytes(folder + "/score.dat"), secondsHistory);
    // The first game must not have moved on to another folder after its loss either.
    QVERIFY(!QFileInfo::exists(folder + "-2"));

    // Still the second's: a third game keeps out.
    FolderGame third(folder);
    QCOMPARE(third->folder(), folder + "-2");
    QVERIFY(!second->ended());
}

void ScratchFolderTest::aGameEndedBeforeItsStartLetsItsFolderGo()
{
    // The claim runs while the window is built: an end that comes first still waits for it,
    // or the lock taken after the release would keep the folder from every later game.
    QTemporaryDir parent;
    const QString folder = parent.filePath("varnok");
    // The claim and the end race each other, so one pass proves little; each of the 20 rounds uses
    // the same folder and would also trip over a lock left by the round before.
    for (int round = 0; round < 20; ++round) {
        GameFixture early;
        // load() is not called, so shutdown() comes right after construction.
        Game ended(early.screen, early.surroundings(), folder, early.locale);
        ended.shutdown();
        // Claimed (the folder was made), then let go.
        QVERIFY(QFileInfo(folder).isDir());
        // The base folder itself stays after an end; it is the lock file that goes. Extra folders
        // such as "-2" are removed whole.
        QVERIFY(!QFile::exists(folder + "/owner.lock"));
    }
    FolderGame next(folder);
    QCOMPARE(next->folder(), folder);
}

void ScratchFolderTest::leftoverExtraFoldersAreFreedWhenNobodyHoldsThem()
{
    QTemporaryDir parent;
    const QString folder = parent.filePath("varnok");
    // A game holding varnok-3, and what dead games left in varnok-2 and varnok-4.
    auto holdsBase = std::make_unique<FolderGame>(folder);
    // The folder is there but has no holder, so the next game should use it and not go on to "-3".
    // The same is done for "-3" below.
    QVERIFY(QDir().mkpath(folder + "-2"));
    auto holdsSecond = std::make_unique<FolderGame>(folder);
    QCOMPARE((*holdsSecond)->folder(), folder + "-2");
    QVERIFY(QDir().mkpath(folder + "-3"));
    FolderGame holdsThird(folder);
    QCOMPARE(holdsThird->folder(), folder + "-3");
    // Ended games free their folders; what a killed one leaves is put back by hand.
    holdsSecond.reset();
    holdsBase.reset();
    QVERIFY(!QFileInfo::exists(folder + "-2"));
    QVERIFY(QDir().mkpath(folder + "-2"));
    QVERIFY(place(folder + "-2/score.dat", "left by a win"));
    QVERIFY(place(folder + "-3/score.dat", "the running game's"));
    QVERIFY(QDir().mkpath(folder + "-4"));
    // One file with a name the game uses and one without: the clean-up should take the first and
    // leave the second, and a folder that is not empty then has to stay.
    QVERIFY(place(folder + "-4/rava.exe", "left"));
    QVERIFY(place(folder + "-4/notes.txt", "not the game's"));
    // Shares the prefix but has no number after the dash, so the clean-up must not match it.
    QVERIFY(QDir().mkpath(folder + "-x"));
    QVERIFY(place(folder + "-x/score.dat", "not a folder of the game's"));

    FolderGame next(folder);
    // Taking the base is also what sets off the clean-up: "-2" goes whole, "-3" is held and stays
    // untouched, "-4" loses rava.exe but keeps notes.txt, and "-x" is left alone.
    QCOMPARE(next->folder(), folder);
    QVERIFY(!QFileInfo::exists(folder + "-2"));
    QCOMPARE(fileBytes(folder + "-3/score.dat"), QByteArray("the running game's"));
    QCOMPARE(QDir(folder + "-4").entryList(QDir::Files), QStringList{"notes.txt"});
    QVERIFY(QFile::exists(folder + "-x/score.dat"));
}

void ScratchFolderTest::aLongRunningGameKeepsItsFolder()
{
    QTemporaryDir parent;
    const QString folder = parent.filePath("varnok");
    FolderGame first(folder);
    first.screen().typeGuess(QStringLiteral("1111111111"));
    // As if it had been playing for a day.
    QFile lock(folder + "/owner.lock");
    // Opened without truncating, just to change its time. Both games live in this process, and a
    // classic fcntl record lock would be dropped by the close below and would not keep a second
    // claim in the same process out, so such a lock alone could not pass this test.
    QVERIFY(lock.open(QIODevice::ReadWrite));
    QVERIFY(lock.setFileTime(QDateTime::currentDateTime().addDays(-1),
                             QFileDevice::FileModificationTime));
    lock.close();

    FolderGame second(folder);
    // The age of the lock file must not count: a rule that took old locks for abandoned ones would
    // hand over the base here.
    QCOMPARE(second->folder(), folder + "-2");
    QVERIFY(QFile::exists(folder + "/score.dat"));
    first.screen().typeGuess(QStringLiteral("2222222222"));
    QVERIFY(first.screen().failure.isEmpty());
    QCOMPARE(first->folder(), folder);
}

void ScratchFolderTest::aKilledGamesFolderIsFreeAtOnce()
{
    QTemporaryDir parent;
    const QString folder = parent.filePath("varnok");
    // A real process is needed, because it is its death that has to free the folder. The child
    // leaves through _exit, so no destructor runs and nothing is released in an orderly way.
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        // Holds the folder, then dies without letting it go.
        auto *held = new ScratchFolder(folder, {QStringLiteral("score.dat")});
        ::_exit(held->claim() && place(folder + "/score.dat", "killed") ? 0 : 1);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    // Exit status 0 means that the child did hold the folder and wrote its file; without this
    // check a failed claim would make the rest pass for nothing.
    QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The lock file outlives the child, so its mere presence must not count as a hold. The claim
    // below has to succeed at once, with no waiting period.
    QVERIFY(QFile::exists(folder + "/owner.lock"));

    ScratchFolder next(folder, {QStringLiteral("score.dat")});
    QVERIFY(next.claim());
    QCOMPARE(next.path(), folder);
}

void ScratchFolderTest::aFolderThatCannotBeHeldIsPassedOver_data()
{
    // Each row names the obstacle, the folder to be left alone and the folder expected. An
    // obstacle in the base leads to "-2"; one in "-2" needs the base held by a running game and
    // leads to "-3".
    QTest::addColumn<int>("obstacle");
    QTest::addColumn<QString>("passedOver"); // the folder left alone, under the base's parent
    QTest::addColumn<QString>("taken");
    QTest::newRow("a FIFO at owner.lock") << int(FifoLock) << "varnok"
                                          << "varnok-2";
    QTest::newRow("a link to /dev/zero at owner.lock") << int(DevZeroLock) << "varnok"
                                                       << "varnok-2";
    QTest::newRow("a directory at owner.lock") << int(DirectoryLock) << "varnok"
                                               << "varnok-2";
    QTest::newRow("an owner.lock with a second name") << int(HardLinkedLock) << "varnok"
                                                      << "varnok-2";
    QTest::newRow("a read-only folder") << int(ReadOnlyFolder) << "varnok"
                                        << "varnok-2";
    QTest::newRow("an immutable folder") << int(ImmutableFolder) << "varnok"
                                         << "varnok-2";
    QTest::newRow("a folder another user owns, 0755") << int(OtherUsersFolder) << "varnok"
                                                      << "varnok-2";
    QTest::newRow("a folder all may write in, 0777") << int(WorldWritable) << "varnok"
                                                     << "varnok-2";
    QTest::newRow("a folder the group may write in, 0770") << int(GroupWritable) << "varnok"
                                                           << "varnok-2";
    QTest::newRow("a FIFO at a leftover folder's owner.lock") << int(FifoInLeftover) << "varnok-2"
                                                              << "varnok-3";
    QTest::newRow("a leftover folder that is a link") << int(LinkedLeftover) << "varnok-2"
                                                      << "varnok-3";
    // Not passed over: a lock file is never read, so its size costs nothing.
    QTest::newRow("a 2 GiB sparse owner.lock is used") << int(SparseLock) << QString() << "varnok";
}

void ScratchFolderTest::aFolderThatCannotBeHeldIsPassedOver()
{
    QFETCH(int, obstacle);
    QFETCH(QString, passedOver);
    QFETCH(QString, taken);
    QTemporaryDir parent;
    const QString base = parent.filePath("varnok");
    const QString lock = base + "/owner.lock";
    QVERIFY(QDir().mkpath(base));
    // Somebody else's file, used as the target of the link and hard link cases and compared at the
    // end of every row.
    QVERIFY(QDir().mkpath(parent.filePath("elsewhere")));
    QVERIFY(place(parent.filePath("elsewhere/score.dat"), "someone else's"));
    // Declared after parent, so it is destroyed before the temporary directory is removed; a mount
    // or an immutable flag still in place would block that removal.
    Fault fault;
    std::unique_ptr<ScratchFolder> holder; // a game running in the base
    switch (Obstacle(obstacle)) {
    case FifoLock:
        // A plain open of a FIFO for one direction waits until the other end is opened, which
        // nobody does here.
        QCOMPARE(::mkfifo(QFile::encodeName(lock).constData(), 0600), 0);
        break;
    case DevZeroLock:
        // Makes a symbolic link. Followed, it would lead to a device that can be read without end.
        QVERIFY(QFile::link("/dev/zero", lock));
        break;
    case DirectoryLock:
        QVERIFY(QDir().mkdir(lock));
        break;
    case HardLinkedLock:
        // The lock is now a second name of the other file, so truncating or writing the lock would
        // change someone else's data.
        QCOMPARE(::link(QFile::encodeName(parent.filePath("elsewhere/score.dat")).constData(),
                        QFile::encodeName(lock).constData()),
                 0);
        break;
    case SparseLock: {
        QFile sparse(lock);
        QVERIFY(sparse.open(QIODevice::WriteOnly));
        // 2 << 30 is 2147483648 bytes, one more than a signed 32-bit int holds, hence the qint64.
        // The file is all hole and takes up almost no disk space.
        QVERIFY(sparse.resize(qint64(2) << 30));
        break;
    }
    case ReadOnlyFolder:
        if (!fault.readOnlyMount(base))
            QSKIP("no private read-only mount here (needs root)");
        break;
    case ImmutableFolder:
        if (!fault.immutableFolder(base))
            QSKIP("the file system or the rights here take no immutable flag");
        break;
    case OtherUsersFolder: {
        const uid_t other = unusedUid();
        if (other == 0)
            QSKIP("needs root, to give the folder to another user");
        // Mode 0755 lets others read but not write, so here it is the owner alone that must rule
        // the folder out, even for root, who could write in it.
        QCOMPARE(::chown(QFile::encodeName(base).constData(), other, other), 0);
        QCOMPARE(::chmod(QFile::encodeName(base).constData(), 0755), 0);
        break;
    }
    case WorldWritable:
        // Set with chmod because the bits of a newly made folder are trimmed by the umask. Any
        // user could swap files in such a folder, so ownership alone is not enough for a claim.
        QCOMPARE(::chmod(QFile::encodeName(base).constData(), 0777), 0);
        break;
    case GroupWritable:
        QCOMPARE(::chmod(QFile::encodeName(base).constData(), 0770), 0);
        break;
    case FifoInLeftover:
        // With the base held by this object, the claim under test has to look at "-2", where the
        // obstacle is. It stays alive until the test returns.
        holder = std::make_unique<ScratchFolder>(base, QStringList{"score.dat"});
        QVERIFY(holder->claim());
        QVERIFY(QDir().mkpath(base + "-2"));
        QCOMPARE(::mkfifo(QFile::encodeName(base + "-2/owner.lock").constData(), 0600), 0);
        break;
    case LinkedLeftover:
        holder = std::make_unique<ScratchFolder>(base, QStringList{"score.dat"});
        QVERIFY(holder->claim());
        QVERIFY(QFile::link(parent.filePath("elsewhere"), base + "-2"));
        break;
    }
    // Taken after the obstacle is in place, so the obstacle itself is part of what must not
    // change.
    const QStringList before =
        passedOver.isEmpty() ? QStringList() : treeOf(parent.filePath(passedOver));
    const QStringList elsewhere = treeOf(parent.filePath("elsewhere"));

    // An open or a lock that waited would never come back: the alarm ends the test instead.
    ::alarm(30);
    // An alarm that is not cancelled in time ends the whole process through SIGALRM, so a hang
    // shows as a crash and not as a failed check.
    ScratchFolder scratch(base, {QStringLiteral("score.dat"), QStringLiteral("rava.exe")});
    const bool claimed = scratch.claim();
    ::alarm(0);
    QVERIFY(claimed);
    QVERIFY(scratch.held());
    QCOMPARE(scratch.path(), parent.filePath(taken));
    if (!passedOver.isEmpty())
        QCOMPARE(treeOf(parent.filePath(passedOver)), before);
    QCOMPARE(treeOf(parent.filePath("elsewhere")), elsewhere);
    QCOMPARE(fileBytes(parent.filePath("elsewhere/score.dat")), QByteArray("someone else's"));

    // The folder taken is used through its own descriptor, and let go as usual.
    QVERIFY(place(scratch.path() + "/score.dat", "x"));
    QVERIFY(scratch.remove(QStringLiteral("score.dat")));
    // The folder taken is still in place, so ensure() is expected to return false even when called
    // with true.
    QVERIFY(!scratch.ensure(true));
    scratch.release();
    // Extra folders are removed on release, but the base stays, so the sparse lock row has nothing
    // to check here.
    if (taken != "varnok")
        QVERIFY(!QFileInfo::exists(parent.filePath(taken)));
    if (!passedOver.isEmpty())
        QCOMPARE(treeOf(parent.filePath(passedOver)), before);
}

void ScratchFolderTest::whenNoFolderCanBeHeldTheFirstGuessSaysSo()
{
    // The base stands but takes no lock file, and nothing can be made beside it.
    QTemporaryDir root;
    const QString cache = root.filePath("cache");
    const QString base = cache + "/varnok";
    QVERIFY(QDir().mkpath(base));
    Fault fault;
    // The mount covers the cache folder, so it stops both a lock file in the base and a new "-2"
    // beside it. The base has to be made before this.
    if (!fault.readOnlyMount(cache))
        QSKIP("no private read-only mount here (needs root)");
    FolderGame g(base);
    QVERIFY2(g.screen().failure.isEmpty(), "start-up reports nothing");
    g.screen().typeGuess(QStringLiteral("1111111111"));
    // The reason has to be the one the system gave for the base, kept from start-up until the
    // first guess needs the folder.
    QCOMPARE(g.screen().failure, folderFault(base, QStringLiteral("سیستم فایل فقط خواندنی است.")));
    QVERIFY(g->ended());
    QCOMPARE(QDir(base).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList());
}

void ScratchFolderTest::aFolderWithoutWriteRightsIsPassedOver_data()
{
    QTest::addColumn<bool>("besideToo"); // nothing can be made beside it either
    QTest::newRow("an r-x folder: the next one") << false;
    QTest::newRow("an r-x folder in an r-x place: none, and why") << true;
}

void ScratchFolderTest::aFolderWithoutWriteRightsIsPassedOver()
{
    QFETCH(bool, besideToo);
    // Permission bits do not bind root: the claim runs as a user of no account.
    const uid_t player = unusedUid();
    if (player == 0)
        QSKIP("needs root, to play as another user");
    QTemporaryDir root;
    // QTemporaryDir makes its folder with mode 0700; the added search bit lets the other user pass
    // through to the cache without listing what is here.
    QCOMPARE(::chmod(QFile::encodeName(root.path()).constData(), 0711), 0);
    const QString cache = root.filePath("cache");
    const QString base = cache + "/varnok";
    QVERIFY(QDir().mkpath(base));
    // The cache has to belong to the player as well, or "-2" could not be made beside the base in
    // the first row.
    for (const QString &folder : {cache, base})
        QCOMPARE(::chown(QFile::encodeName(folder).constData(), player, player), 0);
    QCOMPARE(::chmod(QFile::encodeName(base).constData(), 0500), 0);
    if (besideToo)
        QCOMPARE(::chmod(QFile::encodeName(cache).constData(), 0500), 0);
    const QStringList before = treeOf(cache);

    // Giving up root cannot be undone, so it is done in a child, which reports through its exit
    // status: 0 for "-2" taken, 1 for no folder and the right reason, 10 to 13 for what went
    // wrong.
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        // The group goes first: once the user id has changed, the process may no longer change its
        // group.
        if (::setgid(player) != 0 || ::setuid(player) != 0)
            ::_exit(10);
        ScratchFolder scratch(base, {QStringLiteral("score.dat")});
        if (scratch.claim()) {
            const bool next = scratch.path() == base + "-2";
            scratch.release();
            ::_exit(next ? 0 : 11);
        }
        // claim() just returns false; the reason comes from ensure(), which has to throw with the
        // base's path and EACCES, not with those of a later candidate.
        try {
            scratch.ensure(false);
        } catch (const history::FileError &e) {
            ::_exit(e.path() == base && e.systemError() == EACCES ? 1 : 12);
        }
        ::_exit(13);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), besideToo ? 1 : 0);
    // The base was writable by nobody but root, and nothing may have been left in it.
    QCOMPARE(treeOf(base), QStringList());
    if (besideToo)
        QCOMPARE(treeOf(cache), before);
    else
        QVERIFY2(!QFileInfo::exists(base + "-2"), "the child's folder went with it");
}

void ScratchFolderTest::aFolderWhoseLockPathIsPastPathMaxIsHeld()
{
    // The folder's own path fits in PATH_MAX, its files' paths do not: reached through the
    // folder's descriptor, they need not.
    QTemporaryDir root;
    QByteArray deep = QFile::encodeName(root.path());
    const QByteArray part(200, 'd');
    // Adds 201 bytes a turn and stops while there is room for a last name. With PATH_MAX 4096,
    // deep ends between 3887 and 4087 bytes, so the last name is 206 to 6 bytes long, below the
    // usual limit of 255.
    while (deep.size() + 1 + part.size() + 7 < PATH_MAX - 1) {
        deep += '/' + part;
        QCOMPARE(::mkdir(deep.constData(), 0700), 0);
    }
    // Brings the path to exactly PATH_MAX - 2, or 4094 bytes: it fits with its closing zero, but
    // "/owner.lock" adds 11 and makes 4105, which no call taking a full path accepts. The game has
    // to make this last folder itself.
    QByteArray base = deep + '/' + QByteArray(PATH_MAX - 2 - deep.size() - 1, 'v');
    QVERIFY(base.size() < PATH_MAX);
    QVERIFY(base.size() + qsizetype(std::strlen("/owner.lock")) >= PATH_MAX);
    {
        GameFixture f;
        Game game(f.screen, f.surroundings(), FolderPath(base), f.locale);
        f.screen.game = &game;
        f.screen.answers = {QStringLiteral("Ali"), QStringLiteral("60")};
        game.load();
        f.screen.typeGuess(QStringLiteral("1111111111"));
        f.screen.typeGuess(QStringLiteral("2222222222"));
        QVERIFY2(f.screen.failure.isEmpty(), qPrintable(f.screen.failure));
        // The test cannot name the files by full path either, so it looks at them through a
        // descriptor of the folder, which stays usable after the game has ended.
        const int folder = ::open(base.constData(), O_RDONLY | O_DIRECTORY);
        QVERIFY(folder >= 0);
        struct stat st
        {
        };
        QCOMPARE(::fstatat(folder, "score.dat", &st, 0), 0);
        // One guess takes 41 bytes: ten digits in quotes are 30, nine commas and the line end of
        // two bytes make up the rest. Two guesses give 82.
        QCOMPARE(st.st_size, qint64(2 * 41));
        QCOMPARE(::fstatat(folder, "owner.lock", &st, 0), 0);
        game.shutdown();
        QCOMPARE(::fstatat(folder, "score.dat", &st, 0), -1);
        QCOMPARE(::fstatat(folder, "owner.lock", &st, 0), -1);
        ::close(folder);
    }
    // Deeper than QDir removes.
    QCOMPARE(std::system(("rm -rf '" + QFile::encodeName(root.path()) + "'").constData()), 0);
}

void ScratchFolderTest::aFolderWhosePathCannotBeLookedAtIsKept()
{
    // A folder above made unsearchable mid-game hides the path, not the folder the game holds:
    // nothing is lost, so nothing is reported.
    if (::geteuid() == 0)
        QSKIP("permission bits do not bind root");
    QTemporaryDir parent;
    const QString home = parent.filePath("home");
    const QString folder = home + "/cache/varnok";
    FolderGame g(folder);
    g.screen().typeGuess(QStringLiteral("1111111111"));
    QCOMPARE(::chmod(QFile::encodeName(home).constData(), 0), 0);
    // A failed check returns at once, and without this the temporary directory could not be
    // emptied afterwards.
    auto restore = qScopeGuard([&] { ::chmod(QFile::encodeName(home).constData(), 0700); });
    QVERIFY2(!QFileInfo::exists(folder), "the path cannot be looked at");
    g.screen().typeGuess(QStringLiteral("2222222222"));
    QVERIFY2(g.screen().failure.isEmpty(), qPrintable(g.screen().failure));
    QVERIFY(!g->ended());
    // Dismissed so that the rights are given back by a call whose result is checked, before the
    // file is read by its path.
    restore.dismiss();
    QCOMPARE(::chmod(QFile::encodeName(home).constData(), 0700), 0);
    // Both guesses are there, so the second was written while the path could not be reached, into
    // the same folder as the first.
    QCOMPARE(fileBytes(folder + "/score.dat").count("\r\n"), 2);
    g->shutdown();
    QVERIFY(!QFileInfo::exists(folder + "/score.dat"));
    QVERIFY(!QFileInfo::exists(folder + "/owner.lock"));
}

void ScratchFolderTest::aLinkedFolderIsNeverFollowed_data()
{
    QTest::addColumn<bool>("atStart");
    QTest::addColumn<bool>("renamedAway"); // else removed, then a link put in its place
    QTest::newRow("a link at the folder's path at start") << true << false;
    QTest::newRow("the folder removed and a link put there between guesses") << false << false;
    QTest::newRow("the folder moved away and a link put there between guesses") << false << true;
}

void ScratchFolderTest::aLinkedFolderIsNeverFollowed()
{
    QFETCH(bool, atStart);
    QFETCH(bool, renamedAway);
    QTemporaryDir parent;
    const QString folder = parent.filePath("varnok");
    const QString elsewhere = parent.filePath("elsewhere");
    QVERIFY(QDir().mkpath(elsewhere));
    // Shaped like a real history line, ten quoted fields and a line end, so a game that followed
    // the link could read it and add to it.
    QVERIFY(place(elsewhere + "/score.dat", "\"x\",\"x\",\"x\",\"x\",\"x\",\"x\",\"x\",\"x\",\"x\","
                                            "\"x\"\r\n"));
    QVERIFY(place(elsewhere + "/rava.exe", "someone else's"));
    if (atStart)
        QVERIFY(QFile::link(elsewhere, folder));
    const QStringList before = treeOf(elsewhere);
    const QByteArray history = fileBytes(elsewhere + "/score.dat");

    // With a link already there, start-up says nothing; the report comes with the guess below.
    FolderGame g(folder);
    if (!atStart) {
        g.screen().typeGuess(QStringLiteral("1111111111"));
        QVERIFY(g.screen().failure.isEmpty());
        // After the rename the held folder still exists with its files under another name, so a
        // look through the game's descriptor alone would find nothing wrong; the path has to be
        // compared too.
        if (renamedAway)
            QVERIFY(QDir().rename(folder, parent.filePath("moved")));
        else
            QVERIFY(QDir(folder).removeRecursively());
        QVERIFY(QFile::link(elsewhere, folder));
    }
    g.screen().typeGuess(QStringLiteral("2222222222"));
    QVERIFY(g->ended());
    // At the start nothing has been written, so the report names the link as the obstacle. Between
    // guesses a record is lost, and the report says that instead, whether the folder was removed
    // or moved.
    QCOMPARE(g.screen().failure,
             atStart
                 ? folderFault(folder, QStringLiteral("اینجا یک پیوند نمادین است؛ بازی از راه "
                                                      "پیوند نه می خواند و نه می نویسد."))
                 : fileFault(folder,
                             QStringLiteral(
                                 "پوشه بازی پاک یا با پوشه دیگری "
                                 "جابه‌جا شده است و حدس‌هایی که بازی "
                                 "در آن نوشته بود دیگر در دسترس نیست.")));
    // The end must clear up nothing through the link: the files behind it have the very names the
    // game removes from its own folder. The link itself stays as well.
    g->shutdown();
    QCOMPARE(treeOf(elsewhere), before);
    QCOMPARE(fileBytes(elsewhere + "/score.dat"), history);
    QVERIFY(QFileInfo(folder).isSymLink());
}

void ScratchFolderTest::gamesStartingWhileOthersEndNeverShareAFolder()
{
    // Sixteen games at once start and end, each through its folder as the game uses it: a
    // folder held twice shows as a history that is there already, one freed under its game as
    // a history gone. Bounded in rounds, not in time.
    QTemporaryDir parent;
    const QString base = parent.filePath("varnok");
    // The threads count and the main thread checks, since a failed QVERIFY inside the lambda would
    // just return from that thread.
    std::atomic<int> overlaps{0};
    std::atomic<int> lost{0};
    std::atomic<int> held{0};
    auto player = [&] {
        for (int round = 0; round < 1500; ++round) {
            ScratchFolder folder(base, {QStringLiteral("score.dat")});
            // A claim may lose its race for every folder it tries; that is no fault, so the round
            // is dropped.
            if (!folder.claim())
                continue;
            const QByteArray mine = QFile::encodeName(folder.path() + "/score.dat");
            // O_EXCL makes the file itself the witness: the open fails if score.dat is there
            // already, as it would be if another holder were still at work in this folder.
            const int fd = ::open(mine.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd < 0) {
                ++overlaps;
                continue;
            }
            ++held;
            struct stat made
            {
            };
            ::fstat(fd, &made);
            ::close(fd);
            std::this_thread::yield();
            struct stat now
            {
            };
            // The inode is compared as well as the name, because a folder freed and taken again in
            // between could have a new score.dat at the same path.
            if (::stat(mine.constData(), &now) != 0 || now.st_ino != made.st_ino)
                ++lost;
            else
                ::unlink(mine.constData());
            folder.release();
        }
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < 16; ++i)
        threads.emplace_back(player);
    for (auto &t : threads)
        t.join();
    // Without this, a claim that failed each time would leave the two counters below at 0 and
    // pass.
    QVERIFY(held.load() > 0);
    QCOMPARE(overlaps.load(), 0);
    QCOMPARE(lost.load(), 0);
    // After up to 24000 claims each extra folder must have been removed by its last holder, which
    // leaves the base alone.
    QCOMPARE(QDir(parent.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"varnok"});
}

// Runs on a QCoreApplication, so no display is needed. The moc file is included below because the
// class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(ScratchFolderTest)
#include "tst_scratchfolder.moc"
