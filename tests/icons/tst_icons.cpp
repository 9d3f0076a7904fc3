#include <QImage>
#include <QTest>

namespace {

QImage icon(int size)
{
    return QImage(QStringLiteral(VARNOK_ICONS "/%1x%1/io.github.varnok.Varnok.png").arg(size))
        .convertToFormat(QImage::Format_ARGB32);
}

bool clearRow(const QImage &image, int y)
{
    for (int x = 0; x < image.width(); ++x)
        if (qAlpha(image.pixel(x, y)))
            return false;
    return true;
}

} // namespace

class IconsTest : public QObject
{
    Q_OBJECT

private slots:
    void marginIsASixteenthEachSide_data();
    void marginIsASixteenthEachSide();
    void smallSizesSitOnWholePixels_data();
    void smallSizesSitOnWholePixels();
};

void IconsTest::marginIsASixteenthEachSide_data()
{
    QTest::addColumn<int>("size");
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        QTest::addRow("%d px", size) << size;
}

void IconsTest::marginIsASixteenthEachSide()
{
    QFETCH(int, size);
    const QImage image = icon(size);
    QCOMPARE(image.size(), QSize(size, size));
    // 24 px takes 2, the nearer whole pixel above its sixteenth.
    const int margin = size == 24 ? 2 : size / 16;
    // Every side, by turning the picture: clear up to the margin, drawn right after it.
    QTransform turn;
    for (int side = 0; side < 4; ++side, turn.rotate(90)) {
        const QImage turned = image.transformed(turn);
        for (int y = 0; y < margin; ++y)
            QVERIFY2(clearRow(turned, y),
                     qPrintable(QStringLiteral("side %1 row %2").arg(side).arg(y)));
        QVERIFY2(!clearRow(turned, margin), qPrintable(QStringLiteral("side %1").arg(side)));
    }
}

void IconsTest::smallSizesSitOnWholePixels_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("corner"); // the rounded corners' reach
    QTest::newRow("16 px") << 16 << 4;
    QTest::newRow("24 px") << 24 << 6;
}

void IconsTest::smallSizesSitOnWholePixels()
{
    QFETCH(int, size);
    QFETCH(int, corner);
    const QImage image = icon(size);
    // Drawn on the pixel grid, every pixel outside the rounded corners is clear or one of the
    // drawing's four colours: no edge is smeared across two pixels.
    const QList<QRgb> colours = {qRgb(0xe0, 0xb1, 0x3a), qRgb(0x1c, 0x3a, 0x94),
                                 qRgb(0x9f, 0xd2, 0xff), qRgb(0xff, 0x6f, 0x61)};
    const int near = size == 16 ? 1 : 2; // the margin
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const bool inCorner = (x < near + corner || x >= size - near - corner) &&
                                  (y < near + corner || y >= size - near - corner);
            const QRgb p = image.pixel(x, y);
            if (inCorner || qAlpha(p) == 0)
                continue;
            QVERIFY2(qAlpha(p) == 255 && colours.contains(p | 0xff000000),
                     qPrintable(QStringLiteral("(%1, %2) is %3").arg(x).arg(y).arg(p, 8, 16)));
        }
}

QTEST_APPLESS_MAIN(IconsTest)
#include "tst_icons.moc"
