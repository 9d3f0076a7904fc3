#include "support/formfixture.h"

#include "window/board.h"

#include <QTest>

#include <cmath>

class BackgroundTest : public QObject
{
    Q_OBJECT

private slots:
    void backgroundIsTheRenderingForTheScale();
    void twiceTheRenderingIsTheSamePicture();
};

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

QTEST_MAIN(BackgroundTest)
#include "tst_background.moc"
