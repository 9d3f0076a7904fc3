/*
 * Opens the message box, the error box and the input box of window::QtDialogs one after another
 * and reads the labels of their buttons while each is on screen. One callback collects the labels
 * into a shared list, so the list is cleared between dialogs and the callback is handed to
 * whenShown again before each call that opens one.
 */
#include "support/modal.h"

#include "game/texts.h"
#include "window/dialogs.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTest>

class DialogsTest : public QObject
{
    Q_OBJECT

private slots:
    void buttonsArePersianWithoutQtsTranslation();
};

void DialogsTest::buttonsArePersianWithoutQtsTranslation()
{
    // Nothing here loads Qt's translation: its own words are the English ones.
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "OK"), QStringLiteral("OK"));

    window::QtDialogs dialogs;
    QStringList seen;
    auto buttonsOf = [&](QDialog &dialog) {
        const auto buttons = dialog.findChild<QDialogButtonBox *>()->findChildren<QPushButton *>();
        for (QPushButton *b : buttons)
            seen << b->text();
    };
    whenShown(buttonsOf);
    dialogs.messageBox(nullptr, game::texts::timeUp(), {}, game::Icon::Exclamation,
                       game::texts::title());
    // What the player reads on the buttons of the real dialog.
    const QString ok = QStringLiteral("تأیید");
    const QString cancel = QStringLiteral("انصراف");
    QCOMPARE(seen, QStringList{ok});

    seen.clear();
    whenShown(buttonsOf);
    dialogs.errorBox(nullptr, QStringLiteral("خطا"), game::texts::title());
    QCOMPARE(seen, QStringList{ok});

    seen.clear();
    QString answer;
    whenShown(buttonsOf);
    answer = dialogs.inputBox(nullptr, game::texts::namePrompt(), game::texts::title(),
                              QStringLiteral("Ali"));
    // Both lists are sorted before they are compared, so the check is on which two labels appear
    // and not on the order in which findChildren returns the buttons.
    seen.sort();
    QStringList expected{ok, cancel};
    expected.sort();
    QCOMPARE(seen, expected);
    QCOMPARE(answer, QStringLiteral("Ali"));
}

QTEST_MAIN(DialogsTest)
#include "tst_dialogs.moc"
