#include "support/formfixture.h"
#include "support/recordbytes.h"

#include <QTimer>

namespace {

constexpr int turns = 10000;
constexpr int measuredFrom = 1000;
// Every this many turns, and for the first turns, the guess goes through real key events;
// the rest set the box texts, which raises the same change handlers much faster.
constexpr int keyedEvery = 10;
constexpr int keyedFirst = 200;

// Resident memory in kB, or -1 when the system does not say.
long residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

// Never all of the code: it has no 9 and every guess has one, wandering across the boxes.
QString guessOf(int turn)
{
    QString g = QString::number(turn * 7919L % 1000000000L).rightJustified(10, u'0');
    g[turn % 10] = u'9';
    return g;
}

} // namespace

class SoakTest : public QObject
{
    Q_OBJECT

private slots:
    void tenThousandTurns();
};

void SoakTest::tenThousandTurns()
{
    FormFixture f(QStringLiteral("0123456780"));
    QVERIFY(f.start(QStringLiteral("Ali"), QStringLiteral("300")));
    // The countdown is not under test; stopped so that a slow build cannot run out of time.
    f.form->timer()->stop();

    long rssAtMeasureStart = -1;
    for (int turn = 1; turn <= turns; ++turn) {
        const QString guess = guessOf(turn);
        if (turn <= keyedFirst || turn % keyedEvery == 0) {
            f.type(guess);
        } else {
            for (int i = 0; i < game::boxCount; ++i)
                f.form->box(i)->setText(guess.mid(i, 1));
        }
        // Paint what the turn drew and run what it posted, as the event loop would.
        QCoreApplication::processEvents();

        const QByteArray bytes = f.scoreBytes();
        const qsizetype records = bytes.count("\r\n");
        // The board holds eight rows; the ninth guess starts it and the history again.
        if (records != (turn - 1) % 8 + 1 || !bytes.endsWith(recordBytes(recordOf(guess))))
            QFAIL(qPrintable(QStringLiteral("turn %1: %2 records, file ends %3")
                                 .arg(turn)
                                 .arg(records)
                                 .arg(QString::fromUtf8(bytes.right(60)))));
        if (f.form->isHidden() || !f.dialogs.errors.empty() || !f.dialogs.messages.empty())
            QFAIL(qPrintable(QStringLiteral("turn %1 ended the game").arg(turn)));
        if (turn == measuredFrom)
            rssAtMeasureStart = residentKb();
    }
    const long rssAtEnd = residentKb();

    QCOMPARE(f.form->game().variables().tdd, values::Value::integer(turns));
    QVERIFY(rssAtMeasureStart > 0 && rssAtEnd > 0);
    const long growth = rssAtEnd - rssAtMeasureStart;
    qInfo("VmRSS after turn %d: %ld kB; after turn %d: %ld kB; growth %ld kB", measuredFrom,
          rssAtMeasureStart, turns, rssAtEnd, growth);
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer holds freed memory in quarantine, so resident size says nothing here; its
    // leak check at exit does the work instead.
    qInfo("resident size not judged under AddressSanitizer");
#else
    // Measured here: 0 to 84 kB over several runs, from the allocator settling. A leak of
    // 240 bytes a turn would pass 2 MB over these 9,000 turns.
    QVERIFY2(growth < 2048, qPrintable(QStringLiteral("grew %1 kB").arg(growth)));
#endif
}

QTEST_MAIN(SoakTest)
#include "tst_soak.moc"
