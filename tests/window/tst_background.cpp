#include "support/boardprobe.h"
#include "support/formfixture.h"

#include "window/board.h"

#include <QPainter>
#include <QBackingStore>
#include <QTest>

#include <cmath>

class BackgroundTest : public QObject
{
    Q_OBJECT

private slots:
    void backgroundIsTheRenderingForTheScale();
    void twiceTheRenderingIsTheSamePicture();
    void everyPaintShowsThePictureAndThePrints_data();
    void everyPaintShowsThePictureAndThePrints();
    void theWindowShowsWhatTheBoardHoldsAfterEachTurn();
};

namespace {

// What the board paints under `area` (in window pixels), as the window's paint asks for it.
QImage paintedBy(window::Board &board, const QRect &area, qreal ratio)
{
    QImage out((QSizeF(area.size()) * ratio).toSize(), QImage::Format_RGB32);
    out.setDevicePixelRatio(ratio);
    out.fill(Qt::magenta);
    QPainter painter(&out);
    painter.translate(-area.topLeft());
    painter.setClipRect(area);
    board.paint(painter, QRegion(area));
    return out;
}

// `r` shrunk to even window pixels, which are whole device pixels at 1.5 as well.
QRect evenInside(const QRect &r)
{
    const int left = (r.left() + 1) & ~1, top = (r.top() + 1) & ~1;
    const int right = (r.right() + 1) & ~1, bottom = (r.bottom() + 1) & ~1;
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

} // namespace

void BackgroundTest::backgroundIsTheRenderingForTheScale()
{
    struct Case
    {
        qreal ratio;
        QSize pixels;
        qreal scale;
    };
    for (const Case &c : {Case{1, {666, 500}, 1}, Case{1.5, {1332, 1000}, 2},
                          Case{2, {1332, 1000}, 2}, Case{3, {1332, 1000}, 2}}) {
        const QImage picture = window::backgroundPicture(c.ratio);
        QCOMPARE(picture.size(), c.pixels);
        QCOMPARE(picture.devicePixelRatio(), c.scale);
        QCOMPARE(picture.deviceIndependentSize(), QSizeF(666, 500));
    }

    // The window's bare board is the rendering for its scale, pixel for pixel at 1x and 2x,
    // and scaled from the 2x one between.
    FormFixture f;
    QVERIFY(f.start());
    const QImage board = f.form->board().image();
    const qreal ratio = f.form->devicePixelRatioF();
    QCOMPARE(board.devicePixelRatio(), ratio);
    QImage picture = window::backgroundPicture(ratio);
    if (picture.devicePixelRatio() != ratio) {
        picture = picture.scaled((QSizeF(666, 500) * ratio).toSize(), Qt::IgnoreAspectRatio,
                                 Qt::SmoothTransformation);
        picture.setDevicePixelRatio(ratio);
    }
    const QRect window(QPoint(0, 0), board.size());
    QCOMPARE(board.convertToFormat(QImage::Format_RGB32),
             picture.copy(window).convertToFormat(QImage::Format_RGB32));
}

void BackgroundTest::twiceTheRenderingIsTheSamePicture()
{
    // Averaged down past the paper's grain, the 2x rendering and the 1x picture agree: the same
    // picture, placed alike, not a different one.
    const QImage one = window::backgroundPicture(1).scaled(166, 125, Qt::IgnoreAspectRatio,
                                                           Qt::SmoothTransformation);
    const QImage two = window::backgroundPicture(2).scaled(166, 125, Qt::IgnoreAspectRatio,
                                                           Qt::SmoothTransformation);
    double difference = 0;
    for (int y = 0; y < one.height(); ++y)
        for (int x = 0; x < one.width(); ++x) {
            const QRgb a = one.pixel(x, y);
            const QRgb b = two.pixel(x, y);
            difference += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
                          std::abs(qBlue(a) - qBlue(b));
        }
    difference /= 3.0 * one.width() * one.height();
    QVERIFY2(difference < 2.0, qPrintable(QString::number(difference)));
}

void BackgroundTest::everyPaintShowsThePictureAndThePrints_data()
{
    QTest::addColumn<QStringList>("guesses");
    QTest::newRow("before the first guess") << QStringList{};
    QTest::newRow("two rows") << QStringList{"1200000000", "8888888888"};
    // A letter is wider than any digit: its print lands where the board held no picture.
    QTest::newRow("a letter and a mark") << QStringList{QString::fromUtf16(u"\u06A9W00000000")};
    // The ninth guess clears the board down to its own row.
    QTest::newRow("cleared by the ninth")
        << QStringList{"1111111111", "2222222222", "3333333333", "4444444444", "5555555555",
                       "6666666666", "7777777777", "8888888888", "0000000000"};
}

void BackgroundTest::everyPaintShowsThePictureAndThePrints()
{
    QFETCH(QStringList, guesses);
    FormFixture f(QStringLiteral("1234567801"));
    QVERIFY(f.start());
    for (const QString &guess : guesses)
        f.type(guess);
    window::Board &board = f.form->board();
    const qreal ratio = f.form->devicePixelRatioF();
    // The picture and the prints as a whole; that this is the picture itself, to the pixel, is
    // what backgroundIsTheRenderingForTheScale shows.
    const QImage whole = board.image();
    const auto expected = [&](const QRect &area) {
        return whole.copy(QRect(QPoint(area.topLeft() * ratio), QSize(area.size() * ratio)));
    };
    const auto check = [&](const QRect &area) {
        const QImage painted = paintedBy(board, area, ratio);
        QVERIFY2(painted.convertToFormat(QImage::Format_RGB32) ==
                     expected(area).convertToFormat(QImage::Format_RGB32),
                 qPrintable(QStringLiteral("(%1, %2) %3 x %4")
                                .arg(area.x())
                                .arg(area.y())
                                .arg(area.width())
                                .arg(area.height())));
    };

    // The window holds much less than the whole picture decoded, and every print in it.
    const QRect window(0, 0, 664, 486);
    const auto holds = [&](const QRect &area) {
        return QRegion(area).subtracted(board.kept()).isEmpty();
    };
    QVERIFY(!holds(window));
    for (const window::Board::Print &p : board.prints())
        QVERIFY(holds(board.areaOf(p)));

    // Areas it does not hold, the whole window first; then every part it holds, which the
    // controls, the captions and the cells repaint, and an area across both.
    check(window);
    check(QRect(0, 440, 664, 46)); // the frame below the board
    for (const QRect &kept : board.kept())
        if (const QRect inside = evenInside(kept); !inside.isEmpty())
            check(inside);
    check(QRect(100, 160, 300, 100));
    for (const QRect &kept : board.kept())
        if (const QRect inside = evenInside(kept); !inside.isEmpty())
            check(inside);
}

void BackgroundTest::theWindowShowsWhatTheBoardHoldsAfterEachTurn()
{
    // What the window's backing store holds after each turn's repaint, which draws only the
    // areas that changed: no print missing, none left behind by Cls, the picture exact.
    FormFixture f(QStringLiteral("1234567801"));
    QVERIFY(f.start());
    // Digits, the ninth clearing the board, and then a letter, wider than any digit, and a
    // mark alone, which has no outline of its own.
    const QStringList guesses = {"1200000000", "2222222222", "3333333333",
                                 "4444444444", "5555555555", "6666666666",
                                 "7777777777", "8888888888", "1234567800",
                                 QString::fromUtf16(u"\u06A9W0000000\u064B")};
    const int decodes = f.form->board().decodes();
    const qreal ratio = f.form->devicePixelRatioF();
    const QRect top = boardCell(*f.form, 1, 0), bottom = boardCell(*f.form, 8, 9);
    // The rows, where no control stands, and the frame below them.
    const QRect rows(QPoint(0, top.top()), QPoint(663, 485));
    const QRect device(QPoint(rows.topLeft() * ratio), QSize(rows.size() * ratio));
    QVERIFY(rows.contains(bottom));
    for (const QString &guess : guesses) {
        f.type(guess);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        // The offscreen platform's backing store is an image.
        const auto *store = dynamic_cast<QImage *>(f.form->backingStore()->paintDevice());
        QVERIFY(store);
        const QImage shown = store->convertToFormat(QImage::Format_RGB32);
        QCOMPARE(shown.size(), f.form->size() * ratio);
        QVERIFY2(shown.copy(device) ==
                     f.form->board().image().copy(device).convertToFormat(QImage::Format_RGB32),
                 qPrintable(guess));
        // A turn of digits repaints only what the board holds decoded, Cls included.
        if (guess.front().isDigit())
            QCOMPARE(f.form->board().decodes(), decodes);
    }
    // The letter's and the mark's areas were not held: decoded once more, and held since.
    QVERIFY(f.form->board().decodes() > decodes);
    const int after = f.form->board().decodes();
    for (const window::Board::Print &p : f.form->board().prints())
        f.form->update(f.form->board().areaOf(p));
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QCOMPARE(f.form->board().decodes(), after);
}

QTEST_MAIN(BackgroundTest)
#include "tst_background.moc"
