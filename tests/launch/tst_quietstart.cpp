/*
 * Checks that the game gets a UTF-8 character type from any of the listed locale settings, and
 * does so silently. The first test calls window::chooseUtf8CharacterType inside the test process,
 * with LocaleEnvironment staging the variables and restoring them. The second starts the real game
 * with a prepared environment, waits for its name prompt, ends it with SIGTERM and expects nothing
 * on standard error. Both clear every name in localeVariables before setting a row's own.
 */
#include "support/hangguard.h"
#include "window/utf8locale.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <clocale>
#include <csignal>
#include <cstdlib>

#include <langinfo.h>

namespace {

// A name missing here would let the tester's own setting leak into the rows, and would not be put
// back if the call under test changed it.
const QStringList localeVariables = {
    "LANG", "LANGUAGE", "LC_ALL", "LC_CTYPE", "LC_COLLATE", "LC_MESSAGES", "LC_MONETARY",
    "LC_NUMERIC", "LC_TIME", "LC_ADDRESS", "LC_IDENTIFICATION", "LC_MEASUREMENT", "LC_NAME",
    "LC_PAPER", "LC_TELEPHONE"};

// Sets the locale variables to `set` alone for the scope, and puts them back after.
class LocaleEnvironment
{
public:
    // Changes the environment of the whole test process, so only one may be alive at a time; a
    // second would save the first one's values as the originals.
    explicit LocaleEnvironment(const QStringList &set)
    {
        for (const QString &name : localeVariables) {
            const QByteArray key = name.toLatin1();
            // Only variables that were set are saved, so that one set to an empty value can be
            // told from one not set at all.
            if (qEnvironmentVariableIsSet(key.constData()))
                saved_.insert(name, qgetenv(key.constData()));
            qunsetenv(key.constData());
        }
        for (const QString &pair : set)
            qputenv(pair.section(u'=', 0, 0).toLatin1().constData(),
                    pair.section(u'=', 1).toLatin1());
        // As a program starts, before anything set its locale.
        std::setlocale(LC_ALL, "C");
    }
    ~LocaleEnvironment()
    {
        // Goes through the whole list, not just the saved names, so variables added by the row or
        // by the call under test disappear too.
        for (const QString &name : localeVariables) {
            const QByteArray key = name.toLatin1();
            if (saved_.contains(name))
                qputenv(key.constData(), saved_.value(name));
            else
                qunsetenv(key.constData());
        }
        // Must follow the restored variables, because the empty name makes setlocale read them.
        std::setlocale(LC_ALL, "");
    }

private:
    // Values from before the scope, by variable name; a name not found here was unset.
    QHash<QString, QByteArray> saved_;
};

} // namespace

// A start in any locale says nothing on standard error: where the environment gives no UTF-8
// character type, the game chooses one the way Qt would, without Qt's warning.
class QuietStartTest : public QObject
{
    Q_OBJECT

private slots:
    void theCharacterTypeIsUtf8AndTheRestAsGiven_data();
    void theCharacterTypeIsUtf8AndTheRestAsGiven();
    void anOrdinaryStartSaysNothing_data();
    void anOrdinaryStartSaysNothing();
};

void QuietStartTest::theCharacterTypeIsUtf8AndTheRestAsGiven_data()
{
    QTest::addColumn<QStringList>("set");
    QTest::addColumn<QByteArray>("chosen"); // empty: nothing needed choosing
    QTest::addColumn<QByteArray>("numeric"); // LC_NUMERIC in the environment afterwards
    QTest::newRow("no locale at all") << QStringList{} << QByteArray("C.UTF-8") << QByteArray();
    QTest::newRow("LANG=C") << QStringList{"LANG=C"} << QByteArray("C.UTF-8") << QByteArray();
    // LC_ALL outranks LC_CTYPE, so it has to go for the choice to count. Its value moves to the
    // other categories: LC_NUMERIC becomes C, or LANG=C.UTF-8 would take over there.
    QTest::newRow("LC_ALL=C: spread over the other categories")
        << QStringList{"LC_ALL=C", "LANG=C.UTF-8"} << QByteArray("C.UTF-8") << QByteArray("C");
    // LC_ALL=POSIX was in force over LC_NUMERIC, so POSIX is what must remain; keeping C.UTF-8
    // would bring to life a setting that had no effect.
    QTest::newRow("LC_ALL=POSIX, LC_NUMERIC that it hid")
        << QStringList{"LC_ALL=POSIX", "LC_NUMERIC=C.UTF-8"} << QByteArray("C.UTF-8")
        << QByteArray("POSIX");
    // Only the character type is chosen anew. LC_NUMERIC stays unset, since there was no LC_ALL to
    // spread.
    QTest::newRow("a locale that is not installed")
        << QStringList{"LANG=xx_YY.ISO-8859-1"} << QByteArray("C.UTF-8") << QByteArray();
    QTest::newRow("LANG=C.UTF-8: left alone") << QStringList{"LANG=C.UTF-8"} << QByteArray()
                                              << QByteArray();
    // LC_CTYPE outranks LANG, so the character type is already UTF-8.
    QTest::newRow("LC_CTYPE=C.UTF-8 under LANG=C: left alone")
        << QStringList{"LANG=C", "LC_CTYPE=C.UTF-8"} << QByteArray() << QByteArray();
}

void QuietStartTest::theCharacterTypeIsUtf8AndTheRestAsGiven()
{
    QFETCH(QStringList, set);
    QFETCH(QByteArray, chosen);
    QFETCH(QByteArray, numeric);
    // Has to come before the call, and its destructor restores the variables even when a failed
    // comparison returns early.
    LocaleEnvironment scope(set);
    const QByteArray got = window::chooseUtf8CharacterType();
    // Whether a choice was made is compared apart from its name, since the same locale may be
    // spelt C.UTF-8 or C.utf8.
    QCOMPARE(got.isEmpty(), chosen.isEmpty());
    if (!chosen.isEmpty())
        QVERIFY2(got.compare(chosen, Qt::CaseInsensitive) == 0 ||
                     got.compare("C.utf8", Qt::CaseInsensitive) == 0,
                 got.constData());
    // What Qt does first when it starts: it must find UTF-8 there.
    std::setlocale(LC_ALL, "");
    // nl_langinfo answers for the locale in force, so it tells about the environment only after
    // the setlocale above.
    QCOMPARE(QByteArray(nl_langinfo(CODESET)), QByteArray("UTF-8"));
    QCOMPARE(qgetenv("LC_NUMERIC"), numeric);
    if (!chosen.isEmpty())
        QVERIFY(!qEnvironmentVariableIsSet("LC_ALL"));
}

void QuietStartTest::anOrdinaryStartSaysNothing_data()
{
    QTest::addColumn<QStringList>("set");
    QTest::newRow("no locale at all") << QStringList{};
    QTest::newRow("LC_ALL=C") << QStringList{"LC_ALL=C"};
    QTest::newRow("a locale that is not installed") << QStringList{"LANG=xx_YY.UTF-8"};
    QTest::newRow("LANG=C.UTF-8") << QStringList{"LANG=C.UTF-8"};
}

void QuietStartTest::anOrdinaryStartSaysNothing()
{
    QFETCH(QStringList, set);
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("needs a display (tests/window/onx.sh gives one)");
    QTemporaryDir cache;
    // DISPLAY and the rest pass through unchanged; only the locale variables and the cache folder
    // differ from the tester's own.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString &name : localeVariables)
        env.remove(name);
    for (const QString &pair : set)
        env.insert(pair.section(u'=', 0, 0), pair.section(u'=', 1));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), cache.path());
    const QString rava = cache.filePath(QStringLiteral("varnok/rava.exe"));
    QVERIFY(QDir().mkpath(cache.filePath(QStringLiteral("varnok"))));
    // An empty file is enough: only its disappearance is watched, as the sign that start-up has
    // got that far.
    QFile mark(rava);
    QVERIFY(mark.open(QIODevice::WriteOnly));
    mark.close();

    QProcess game;
    game.setProcessEnvironment(env);
    game.start(QStringLiteral(VARNOK_BINARY), {});
    QVERIFY(game.waitForStarted());
    // The start deletes rava.exe, then asks for the name: the loop waits at the prompt.
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(rava), hangGuardMs);
    QVERIFY(waitUntilIdle(game.processId()));
    ::kill(pid_t(game.processId()), SIGTERM);
    QVERIFY(game.waitForFinished(hangGuardMs));
    QCOMPARE(game.exitStatus(), QProcess::NormalExit);
    QCOMPARE(game.exitCode(), 0);
    // Exactly empty, and read after the exit, so messages printed while closing count as well.
    QCOMPARE(game.readAllStandardError(), QByteArray());
}

QTEST_GUILESS_MAIN(QuietStartTest)
#include "tst_quietstart.moc"
