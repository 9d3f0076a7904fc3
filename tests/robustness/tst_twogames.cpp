// Games of one user running side by side, each in its own process.

#include "history/historyfile.h"
#include "support/hangguard.h"
#include "support/scratchfiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>

namespace {


QByteArray recordsOf(const QStringList &guesses)
{
    QByteArray bytes;
    for (const QString &g : guesses) {
        history::Record record;
        for (int i = 0; i < history::fieldCount; ++i)
            record[i] = g.mid(i, 1);
        bytes += history::HistoryFile::encode(record);
    }
    return bytes;
}

// The board the player sees after `guesses` against `code`, as the player program draws it:
// one row per guess, B where the digit is right in its place, R where not.
QString boardOf(const QStringList &guesses, const QString &code)
{
    QStringList rows;
    for (int row = 0; row < 8; ++row) {
        QString cells;
        for (int i = 0; i < 10; ++i)
            cells += row >= guesses.size() ? u'.' : guesses[row][i] == code[i] ? u'B' : u'R';
        rows << cells;
    }
    return rows.join(u'/');
}

qint64 lockOwner(const QString &folder)
{
    // The lock file names its holder on its first line.
    QFile lock(folder + QStringLiteral("/owner.lock"));
    if (!lock.open(QIODevice::ReadOnly))
        return -1;
    bool number = false;
    const qint64 pid = lock.readLine().trimmed().toLongLong(&number);
    return number ? pid : -1;
}

QStringList namesIn(const QString &folder)
{
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// One game process with its own hidden code, driven a guess at a time.
class Player
{
public:
    struct Turn
    {
        int count = -1;
        bool ended = true;
        int wins = -1;
        QString board;
    };

    Player(const QString &home, const QString &code) : code_(code)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("HOME"), home);
        env.remove(QStringLiteral("XDG_CACHE_HOME"));
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QStringLiteral(PLAYER_BINARY), {code});
        const QString ready = line();
        if (ready.startsWith(QLatin1String("ready ")))
            folder_ = ready.sliced(6);
    }
    ~Player()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished();
        }
    }

    QString folder() const { return folder_; }
    QString scoreFile() const { return scoreFileIn(folder_); }
    qint64 pid() const { return process_.processId(); }
    const QString &code() const { return code_; }
    QStringList guesses;
    QString lastWin;

    Turn guess(const QString &digits)
    {
        guesses << digits;
        process_.write(("guess " + digits + "\n").toUtf8());
        const QStringList words = line().split(u' ');
        Turn turn;
        if (words.size() == 5 && words[0] == QLatin1String("turn")) {
            turn.count = words[1].toInt();
            turn.ended = words[2] == QLatin1String("1");
            turn.wins = words[3].toInt();
            turn.board = words[4];
        }
        if (turn.wins > 0)
            lastWin = line();
        return turn;
    }
    bool quit()
    {
        process_.write("quit\n");
        return line() == QLatin1String("closed") && process_.waitForFinished(hangGuardMs) &&
               process_.exitStatus() == QProcess::NormalExit && process_.exitCode() == 0;
    }
    void killHard()
    {
        ::kill(pid_t(process_.processId()), SIGKILL);
        // Reaped, as a launcher reaps its children, so the process is gone, not a zombie.
        process_.waitForFinished(hangGuardMs);
    }

private:
    QString line()
    {
        while (!process_.canReadLine()) {
            if (!process_.waitForReadyRead(hangGuardMs))
                return QString();
        }
        return QString::fromUtf8(process_.readLine()).trimmed();
    }

    QString code_;
    QProcess process_;
    QString folder_;
};

// A guess turn went through in `p`: counted as its own, nothing ended, and its board shows its
// own guesses only.
void verifyOwnTurn(Player &p, const Player::Turn &turn)
{
    QCOMPARE(turn.count, int(p.guesses.size()));
    QVERIFY(!turn.ended);
    QCOMPARE(turn.wins, 0);
    QCOMPARE(turn.board, boardOf(p.guesses, p.code()));
}

} // namespace

class TwoGamesTest : public QObject
{
    Q_OBJECT

private slots:
    void gamesSideBySideKeepApart();
    void realGamesStartAndEndSideBySide();
};

void TwoGamesTest::gamesSideBySideKeepApart()
{
    QTemporaryDir root;
    const QString home = root.filePath(QStringLiteral("home"));
    QVERIFY(QDir().mkpath(home));
    const QString cache = home + QStringLiteral("/.cache");
    const QString base = cache + QStringLiteral("/varnok");

    auto a = std::make_unique<Player>(home, QStringLiteral("1234567801"));
    QCOMPARE(a->folder(), base);
    Player b(home, QStringLiteral("8765432108"));
    QCOMPARE(b.folder(), base + QStringLiteral("-2"));
    QCOMPARE(lockOwner(base), a->pid());
    QCOMPARE(lockOwner(b.folder()), b.pid());

    // In turn; the fifth guess is the other game's code, which must end neither.
    const QStringList turnsA{"1111111111", "3333333333", b.code()};
    const QStringList turnsB{"2222222222", "4444444444", "5555555555"};
    for (int i = 0; i < 3; ++i) {
        verifyOwnTurn(*a, a->guess(turnsA[i]));
        if (QTest::currentTestFailed())
            return;
        verifyOwnTurn(b, b.guess(turnsB[i]));
        if (QTest::currentTestFailed())
            return;
    }
    QCOMPARE(fileBytes(a->scoreFile()), recordsOf(turnsA));
    QCOMPARE(fileBytes(b.scoreFile()), recordsOf(turnsB));

    // The first dies without its shutdown; a third takes over its folder and what it left.
    const QByteArray bBefore = fileBytes(b.scoreFile());
    a->killHard();
    QVERIFY(QFile::exists(base + QStringLiteral("/score.dat")));
    QVERIFY(QFile::exists(base + QStringLiteral("/owner.lock")));
    Player c(home, QStringLiteral("0123456780"));
    QCOMPARE(c.folder(), base);
    QVERIFY2(!QFile::exists(c.scoreFile()), "start-up deleted what the killed game left");
    QCOMPARE(lockOwner(base), c.pid());
    a.reset();
    verifyOwnTurn(c, c.guess(QStringLiteral("1111111111")));
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(fileBytes(c.scoreFile()), recordsOf(c.guesses));
    QCOMPARE(fileBytes(b.scoreFile()), bBefore);

    // The second wins by its own count: 500 - (3 * 4 + 1.5 * 300).
    const QString drawn = boardOf(b.guesses, b.code());
    const Player::Turn win = b.guess(b.code());
    QVERIFY(win.ended);
    QCOMPARE(win.wins, 1);
    QCOMPARE(win.count, 4);
    QCOMPARE(win.board, drawn);
    QCOMPARE(b.lastWin, QStringLiteral("won 38"));
    verifyOwnTurn(c, c.guess(QStringLiteral("2222222222")));
    if (QTest::currentTestFailed())
        return;

    QVERIFY(c.quit());
    QCOMPARE(namesIn(base), QStringList());
    QVERIFY(b.quit());
    // A win leaves its history on disk until a game starts again.
    QCOMPARE(namesIn(b.folder()), QStringList{"score.dat"});

    // The next game takes the first folder and frees the extra one nobody holds.
    Player d(home, QStringLiteral("0123456780"));
    QCOMPARE(d.folder(), base);
    QVERIFY(d.quit());
    QCOMPARE(namesIn(cache), QStringList{"varnok"});
    QCOMPARE(namesIn(base), QStringList());
}

void TwoGamesTest::realGamesStartAndEndSideBySide()
{
    QTemporaryDir cache;
    const QString base = cache.filePath(QStringLiteral("varnok"));
    const QString rava = base + QStringLiteral("/rava.exe");
    QVERIFY(QDir().mkpath(base));
    auto touch = [](const QString &path) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly);
    };
    QVERIFY(touch(rava));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), cache.path());
    QProcess first;
    QProcess second;
    for (QProcess *game : {&first, &second})
        game->setProcessEnvironment(env);

    first.start(QStringLiteral(VARNOK_BINARY), {});
    QVERIFY(first.waitForStarted());
    // Its start-up has run once its delete has: it now waits at the name prompt.
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(rava), hangGuardMs);
    QVERIFY(touch(rava));
    // A folder left free for the second game, with a file its start-up deletes: that delete
    // shows its start-up has run (and its signal handler is in place) whenever it runs.
    const QString extra = base + QStringLiteral("-2");
    QVERIFY(QDir().mkpath(extra));
    QVERIFY(touch(extra + QStringLiteral("/rava.exe")));

    second.start(QStringLiteral(VARNOK_BINARY), {});
    QVERIFY(second.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(extra + QStringLiteral("/rava.exe")), hangGuardMs);
    QCOMPARE(lockOwner(extra), second.processId());
    QVERIFY2(QFile::exists(rava), "the second start-up left the first game's files alone");
    QCOMPARE(lockOwner(base), first.processId());

    // Each signal is sent while that game's loop waits, so the loop answers it (status 0).
    QVERIFY(waitUntilIdle(second.processId()));
    ::kill(pid_t(second.processId()), SIGTERM);
    QVERIFY(second.waitForFinished(hangGuardMs));
    QCOMPARE(second.exitCode(), 0);
    QVERIFY2(!QFileInfo::exists(extra), "the extra folder went with its game");
    QVERIFY(QFile::exists(rava));
    QCOMPARE(lockOwner(base), first.processId());

    QVERIFY(waitUntilIdle(first.processId()));
    ::kill(pid_t(first.processId()), SIGTERM);
    QVERIFY(first.waitForFinished(hangGuardMs));
    QCOMPARE(first.exitCode(), 0);
    QCOMPARE(namesIn(base), QStringList());
    QCOMPARE(namesIn(cache.path()), QStringList{"varnok"});
}

QTEST_GUILESS_MAIN(TwoGamesTest)
#include "tst_twogames.moc"
