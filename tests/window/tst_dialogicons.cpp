#include "window/dialogs.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QStyle>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// The OK and Cancel icons of the dialogs' buttons: a desktop's own icon theme still gives them;
// with only the fallback theme they are the pictures Fusion falls back to, pixel for pixel.
// The two cases run in this order: the first dialogs made decide the application's style.
class DialogIconsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void aDesktopThemeGivesTheIcons();
    void theFallbackThemeGivesFusionsOwnPictures();
    void theFallbackThemeIsNotSearched();

private:
    // An icon theme NAME in the folder, with a 16-pixel dialog-ok of `colour` if it is valid.
    void writeTheme(const QString &name, QColor colour);
    QTemporaryDir dir_;
};

void DialogIconsTest::initTestCase()
{
    QVERIFY(dir_.isValid());
    QIcon::setThemeSearchPaths({dir_.path()});
    QIcon::setFallbackThemeName(QStringLiteral("hicolor"));
    writeTheme(QStringLiteral("hicolor"), QColor());
    writeTheme(QStringLiteral("desktop"), QColor(255, 0, 255));
}

void DialogIconsTest::writeTheme(const QString &name, QColor colour)
{
    const QString folder = dir_.filePath(name);
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/16x16/actions")));
    QFile index(folder + QStringLiteral("/index.theme"));
    QVERIFY(index.open(QIODevice::WriteOnly));
    index.write("[Icon Theme]\nName=" + name.toUtf8() +
                "\nInherits=hicolor\nDirectories=16x16/actions\n\n"
                "[16x16/actions]\nSize=16\nType=Fixed\n");
    index.close();
    if (colour.isValid()) {
        QImage icon(16, 16, QImage::Format_ARGB32);
        icon.fill(colour);
        QVERIFY(icon.save(folder + QStringLiteral("/16x16/actions/dialog-ok.png")));
    }
}

void DialogIconsTest::aDesktopThemeGivesTheIcons()
{
    QIcon::setThemeName(QStringLiteral("desktop"));
    window::QtDialogs dialogs;
    const QImage ok = QApplication::style()
                          ->standardIcon(QStyle::SP_DialogOkButton)
                          .pixmap(16, 16)
                          .toImage()
                          .convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(ok.size(), QSize(16, 16));
    QCOMPARE(ok.pixelColor(8, 8), QColor(255, 0, 255));
}

void DialogIconsTest::theFallbackThemeGivesFusionsOwnPictures()
{
    QIcon::setThemeName(QStringLiteral("hicolor"));
    window::QtDialogs dialogs;
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    for (const QStyle::StandardPixmap which :
         {QStyle::SP_DialogOkButton, QStyle::SP_DialogCancelButton}) {
        const QIcon ours = QApplication::style()->standardIcon(which);
        const QIcon theirs = fusion->standardIcon(which);
        QVERIFY(!theirs.isNull());
        QCOMPARE(ours.availableSizes(), theirs.availableSizes());
        for (const int size : {16, 32, 128}) {
            QCOMPARE(ours.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32),
                     theirs.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32));
        }
    }
    // The themed icon is not what the proxy hands out here: the two cases differ.
    const QImage ok =
        QApplication::style()->standardIcon(QStyle::SP_DialogOkButton).pixmap(16, 16).toImage();
    QVERIFY(ok.pixelColor(8, 8) != QColor(255, 0, 255));
}

// A dialog-ok put into the fallback theme is not found: the theme is never searched for it.
void DialogIconsTest::theFallbackThemeIsNotSearched()
{
    writeTheme(QStringLiteral("hicolor"), QColor(0, 255, 0));
    QIcon::setThemeName(QStringLiteral("hicolor"));
    // What a search of the theme finds, as Fusion itself makes it: the planted icon on Qt 6.4;
    // Qt 6.8's Fusion does not take it, and the game must not either.
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    const QColor searched =
        fusion->standardIcon(QStyle::SP_DialogOkButton).pixmap(16, 16).toImage().pixelColor(8, 8);
    if (QT_VERSION < QT_VERSION_CHECK(6, 8, 0))
        QCOMPARE(searched, QColor(0, 255, 0));
    window::QtDialogs dialogs;
    const QImage ok =
        QApplication::style()->standardIcon(QStyle::SP_DialogOkButton).pixmap(16, 16).toImage();
    QCOMPARE(ok.size(), QSize(16, 16));
    QVERIFY(ok.pixelColor(8, 8) != QColor(0, 255, 0));
}

QTEST_MAIN(DialogIconsTest)
#include "tst_dialogicons.moc"
