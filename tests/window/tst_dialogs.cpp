#include "support/modal.h"

#include "game/addedtexts.h"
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
    QCOMPARE(seen, QStringList{game::added::okButton()});
    QCOMPARE(game::added::okButton(), QStringLiteral("تأیید"));

    seen.clear();
    whenShown(buttonsOf);
    dialogs.errorBox(nullptr, QStringLiteral("خطا"), game::texts::title());
    QCOMPARE(seen, QStringList{game::added::okButton()});

    seen.clear();
    QString answer;
    whenShown(buttonsOf);
    answer = dialogs.inputBox(nullptr, game::texts::namePrompt(), game::texts::title(),
                              QStringLiteral("Ali"));
    seen.sort();
    QStringList expected{game::added::okButton(), game::added::cancelButton()};
    expected.sort();
    QCOMPARE(seen, expected);
    QCOMPARE(game::added::cancelButton(), QStringLiteral("انصراف"));
    QCOMPARE(answer, QStringLiteral("Ali"));
}

QTEST_MAIN(DialogsTest)
#include "tst_dialogs.moc"
