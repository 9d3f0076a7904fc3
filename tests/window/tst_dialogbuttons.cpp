#include "support/modal.h"

#include "game/texts.h"
#include "window/application.h"
#include "window/dialogs.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QIcon>
#include <QImage>
#include <QPushButton>
#include <QStyle>
#include <QTest>

#include <cmath>
#include <functional>

// Where the dialogs' buttons draw their icon and label: centred together in the real dialogs,
// clear of both borders, at the scale the test runs at (QT_SCALE_FACTOR). The application is
// set up as the game's is (right to left), which is what moved the labels on Qt 6.4.
class DialogButtonsTest : public QObject
{
    Q_OBJECT

private slots:
    void iconAndLabelAreCentred_data();
    void iconAndLabelAreCentred();
    void gnomeKeepsItsOrder();
};

namespace {

// The columns a button's icon and label cover: where its picture differs from the same button
// drawn with neither, at the same size. In device pixels, [first, last]; first > last: none.
struct Ink
{
    int width = 0;
    int first = 0;
    int last = -1;
};

QImage picture(QPushButton &button)
{
    return button.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

Ink inkOf(QPushButton &button)
{
    const QImage full = picture(button);
    const QString text = button.text();
    const QIcon icon = button.icon();
    button.setText(QString());
    button.setIcon(QIcon());
    const QImage bare = picture(button);
    button.setText(text);
    button.setIcon(icon);

    Ink ink{full.width(), full.width(), -1};
    if (bare.size() != full.size())
        return ink;
    for (int x = 0; x < full.width(); ++x) {
        for (int y = 0; y < full.height(); ++y) {
            const QRgb a = full.pixel(x, y);
            const QRgb b = bare.pixel(x, y);
            const int diff = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                       std::abs(qBlue(a) - qBlue(b))});
            if (diff > 48) {
                ink.first = std::min(ink.first, x);
                ink.last = std::max(ink.last, x);
            }
        }
    }
    return ink;
}

using Open = std::function<void(window::QtDialogs &)>;

} // namespace

void DialogButtonsTest::iconAndLabelAreCentred_data()
{
    QTest::addColumn<Open>("open");
    QTest::newRow("name prompt") << Open([](window::QtDialogs &d) {
        d.inputBox(nullptr, game::texts::namePrompt(), game::texts::title(), QString());
    });
    QTest::newRow("time prompt") << Open([](window::QtDialogs &d) {
        d.inputBox(nullptr, game::texts::timePrompt(), game::texts::title(),
                   QStringLiteral("60"));
    });
    QTest::newRow("win box") << Open([](window::QtDialogs &d) {
        const QString name = QStringLiteral("علی");
        const QString text = name + game::texts::winDear() + QStringLiteral("\r\n") +
                             game::texts::winCould() + QStringLiteral("3") +
                             game::texts::winTries() + QStringLiteral("12") +
                             game::texts::winSeconds() + QStringLiteral("\r\n") +
                             game::texts::winCongratulations() + QStringLiteral("\r\n\r\n") +
                             game::texts::winScore() + QStringLiteral("457");
        d.messageBox(nullptr, text, {0, name.size()}, game::Icon::Information,
                     game::texts::winTitle());
    });
    QTest::newRow("time-up box") << Open([](window::QtDialogs &d) {
        d.messageBox(nullptr, game::texts::timeUp(), {}, game::Icon::Exclamation,
                     game::texts::title());
    });
}

void DialogButtonsTest::iconAndLabelAreCentred()
{
    QFETCH(Open, open);
    window::QtDialogs dialogs;
    struct Seen
    {
        QString text;
        bool hasIcon;
        qreal ratio;
        Ink ink;
    };
    QList<Seen> seen;
    whenShown([&](QDialog &dialog) {
        const auto buttons = dialog.findChild<QDialogButtonBox *>()->findChildren<QPushButton *>();
        for (QPushButton *b : buttons)
            seen.append({b->text(), !b->icon().isNull(), b->devicePixelRatioF(), inkOf(*b)});
    });
    open(dialogs);
    QVERIFY(!seen.isEmpty());
    for (const Seen &s : seen) {
        const int left = s.ink.first;
        const int right = s.ink.width - 1 - s.ink.last;
        qInfo("%s: %s, scale %.2f, %d device pixels wide: gaps left %d, right %d",
              qPrintable(s.text), s.hasIcon ? "icon and label" : "label only", s.ratio,
              s.ink.width, left, right);
        QVERIFY2(s.ink.first <= s.ink.last, qPrintable(s.text));
        // The frame, and clear space as wide again, on either side.
        const int least = int(std::ceil(4 * s.ratio));
        QVERIFY2(left >= least && right >= least,
                 qPrintable(QStringLiteral("%1: gaps %2 and %3, less than %4")
                                .arg(s.text)
                                .arg(left)
                                .arg(right)
                                .arg(least)));
        // The ink's middle within 3 pixels of the button's. Qt centres the text's measured box
        // (2 pixels wider than the text here) and the icon's whole square, not their ink: 2.5
        // to 2.75 pixels off on Qt 6.8 too. Text against one border is 9 off.
        const int slack = int(6 * s.ratio);
        QVERIFY2(std::abs(left - right) <= slack,
                 qPrintable(QStringLiteral("%1: gaps %2 and %3 differ by more than %4")
                                .arg(s.text)
                                .arg(left)
                                .arg(right)
                                .arg(slack)));
    }
}

void DialogButtonsTest::gnomeKeepsItsOrder()
{
    if (qgetenv("XDG_CURRENT_DESKTOP") != "GNOME" || qgetenv("QT_QPA_PLATFORMTHEME") != "gtk3")
        QSKIP("only under GNOME's platform theme");
    QCOMPARE(QApplication::style()->styleHint(QStyle::SH_DialogButtonLayout),
             int(QDialogButtonBox::GnomeLayout));
    window::QtDialogs dialogs;
    int ok = -1;
    int cancel = -1;
    whenShown([&](QDialog &dialog) {
        auto *box = dialog.findChild<QDialogButtonBox *>();
        ok = box->button(QDialogButtonBox::Ok)->mapToGlobal(QPoint()).x();
        cancel = box->button(QDialogButtonBox::Cancel)->mapToGlobal(QPoint()).x();
    });
    dialogs.inputBox(nullptr, game::texts::namePrompt(), game::texts::title(), QString());
    // GNOME puts the accepting button last: right to left, that is the left end.
    QVERIFY2(ok >= 0 && ok < cancel, qPrintable(QStringLiteral("OK at %1, Cancel at %2")
                                                     .arg(ok)
                                                     .arg(cancel)));
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    window::prepareApplication(app);
    DialogButtonsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dialogbuttons.moc"
