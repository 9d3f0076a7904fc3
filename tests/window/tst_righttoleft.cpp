/*
 * Checks that Persian text in message boxes, prompts and the game window is laid out right to
 * left, stays on one line where it must, is cut short only when too long, and leaves the label's
 * own text whole. The tests read the layout through RightToLeftText::of() and
 * Paragraphs::pieces(), and two of them also compare grabbed pixels. A modal dialog blocks its
 * caller, so whenShown() must be armed before the call that opens it; its callback copies results
 * into the test's locals, which are checked once the dialog has closed. The last two tests compare
 * the background picture at different scales.
 */
#include "support/formfixture.h"

#include "game/addedtexts.h"
#include "game/texts.h"
#include "window/board.h"
#include "window/design.h"
#include "window/righttoleft.h"

#include <QAccessible>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <functional>

using window::Paragraphs;
using window::RightToLeftText;
using window::Span;

namespace {

// The game's own line break, two characters long, which matters wherever a Span counts characters.
const QString crlf = QStringLiteral("\r\n");
const QChar ellipsis(0x2026);

// The win message as the game words it.
QString winText(const QString &name)
{
    using namespace game::texts;
    return name + winDear() + crlf + winCould() + QStringLiteral(" 5") + winTries() +
           QStringLiteral(" 3") + winSeconds() + crlf + winCongratulations() + crlf + crlf + winScore() +
           QStringLiteral(" 395");
}

// The label holds a message with each CR LF turned into a single LF, so expected texts pass
// through here before they are compared with label->text().
QString withLineFeeds(QString text)
{
    return text.replace(crlf, QStringLiteral("\n"));
}

// Runs `look` on the next modal dialog once it is shown, then closes it as its OK button does,
// whatever `look` found.
void whenShown(std::function<void(QDialog &)> look)
{
    // Allocated on the heap because it must outlive this function: it fires later, inside the
    // event loop that the modal dialog runs. Each call serves one dialog, so a test that opens
    // three arms it three times. With no dialog up it keeps polling, and would then catch
    // whichever modal dialog comes next.
    auto *timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, look] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        // Stopped before `look` runs, so that events handled while `look` works cannot start it a
        // second time. The deletion is deferred because this code runs from the timer's own signal
        // and uses its captures afterwards.
        timer->stop();
        timer->deleteLater();
        look(*dialog);
        dialog->accept();
    });
    timer->start();
}

// A message box also has a label for its icon, so its text label is found by the object name Qt
// gives it; in the other dialogs the first label found is taken. The result is null if there is no
// such label.
QLabel *textOf(QDialog &dialog)
{
    if (auto *box = qobject_cast<QMessageBox *>(&dialog))
        return box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
    return dialog.findChild<QLabel *>();
}

// Two pieces share a line when their vertical centres differ by less than half the height of
// `first`. With a height of 20, a centre 3 away is on the line and one 20 away is on the next.
bool onLineOf(const Paragraphs::Piece &p, const Paragraphs::Piece &first)
{
    return std::abs(p.rect.center().y() - first.rect.center().y()) < first.rect.height() / 2;
}

// The pieces drawn on the first line, right to left.
std::vector<Paragraphs::Piece> firstLine(const std::vector<Paragraphs::Piece> &pieces)
{
    std::vector<Paragraphs::Piece> line;
    // The first piece sets the line that the others are measured against, and the order of
    // `pieces` is kept. No pieces give an empty line, so callers check for that before using
    // front().
    for (const auto &p : pieces)
        if (line.empty() || onLineOf(p, line.front()))
            line.push_back(p);
    return line;
}

// Answers the prompts from a script and shows the messages in Qt's dialogs, as the game does.
class RealMessages : public ScriptedDialogs
{
public:
    // The message is recorded by the base class first and then shown here, which blocks until the
    // dialog closes. Only messageBox is overridden, so prompts are still answered from the script
    // and open no dialog that whenShown() could catch by mistake.
    window::QtDialogs real;
    void messageBox(QWidget *parent, const QString &text, Span name, game::Icon icon,
                    const QString &title) override
    {
        ScriptedDialogs::messageBox(parent, text, name, icon, title);
        real.messageBox(parent, text, name, icon, title);
    }
};

// `shown` is `whole` cut short: a start of it, then the ellipsis. Qt may put a zero-width joiner
// before the ellipsis, so that a cut Persian letter keeps its joined form, and repeat after it
// the direction controls it cut off, so that they stay balanced.
bool shortenedFrom(const QString &shown, const QString &whole)
{
    // The last ellipsis is taken as the cut, since the name itself may contain one earlier. A text
    // as long as the whole, or longer, does not count as shortened even if it ends in an ellipsis.
    const qsizetype cut = shown.lastIndexOf(ellipsis);
    if (cut < 0 || shown.size() >= whole.size())
        return false;
    // Format characters, such as direction controls, are the only ones allowed after the ellipsis;
    // a visible character there means the text was not simply cut at the end.
    for (QChar c : shown.mid(cut + 1))
        if (c.category() != QChar::Other_Format)
            return false;
    QString kept = shown.left(cut);
    // The joiner is not part of the original name, so one is dropped before the prefix is
    // compared.
    if (kept.endsWith(QChar(0x200D)))
        kept.chop(1);
    return whole.startsWith(kept);
}

// Dark enough to be text: a grey level under 110 of 255, which leaves out the pale edges of
// smoothed glyphs. The position is in the image's own pixels and must lie inside it.
bool inked(const QImage &image, int x, int y)
{
    return qGray(image.pixel(x, y)) < 110;
}

} // namespace

// Qt Test runs each private slot as a test, calling it once for each row of the slot that has the
// same name with _data added. initTestCase() runs once before them all, so the layout direction
// and font substitutes it sets hold for every test.
class RightToLeftTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void lineBreaksAreShownAsSpaces_data();
    void lineBreaksAreShownAsSpaces();
    void everyParagraphReadsRightToLeft_data();
    void everyParagraphReadsRightToLeft();
    void winLineIsFlushRightWithItsPeriodLeftmost_data();
    void winLineIsFlushRightWithItsPeriodLeftmost();
    void otherParagraphsWrapButAreDrawnInFull();
    void winMessageFitsItsScreen_data();
    void winMessageFitsItsScreen();
    void label1IsOneLineWithinItsRoom_data();
    void label1IsOneLineWithinItsRoom();
    void theWindowTellsWhereTheNameIs();
    void buttonsArePersianWithoutQtsTranslation();
    void backgroundIsTheRenderingForTheScale();
    void twiceTheRenderingIsTheSamePicture();
};

void RightToLeftTest::initTestCase()
{
    // As the game starts, but without Qt's translation.
    QApplication::setLayoutDirection(Qt::RightToLeft);
    // A substitute is used when the named family is not installed, so the tests can run on a
    // machine without these fonts.
    QFont::insertSubstitutions(QStringLiteral("B Titr"), {QStringLiteral("Titr")});
    QFont::insertSubstitutions(QStringLiteral("B Tabassom"), {QStringLiteral("Homa")});
    QFont::insertSubstitutions(QStringLiteral("Tahoma"), {QStringLiteral("DejaVu Sans")});
}

void RightToLeftTest::lineBreaksAreShownAsSpaces_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    // The two characters of a CR LF pair become one space, so the shown text is one character
    // shorter than the given one.
    QTest::newRow("CR LF is one") << "Ali\r\nReza"
                                  << "Ali Reza";
    QTest::newRow("LF, CR, VT, FF") << "a\nb\rc\vd\fe"
                                    << "a b c d e";
    QTest::newRow("NEL, line and paragraph separators")
        << QString::fromUtf16(u"a\u0085b\u2028c\u2029d") << "a b c d";
    // In this order the two characters are not a pair, so each gives its own space.
    QTest::newRow("LF CR is two") << "a\n\rb"
                                  << "a  b";
    QTest::newRow("breaks only") << "\r\n\r\n"
                                 << "  ";
    QTest::newRow("tabs stay") << "a\tb"
                               << "a\tb";
}

void RightToLeftTest::lineBreaksAreShownAsSpaces()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    // The replacement is checked by itself first, and then through Paragraphs, which must give the
    // same text when it lays out a single line.
    QCOMPARE(window::onOneLine(text), shown);
    // Drawn as one line, the name's too.
    const Paragraphs one(text, {}, QFont(), 0, true);
    QCOMPARE(one.pieces().size(), 1u);
    QCOMPARE(one.pieces()[0].text, shown);
    const QString caption = game::texts::playerName() + text;
    // The span counts characters of the text as given, before breaks are replaced: "Ali\r\nReza"
    // has a length of 9, though 8 characters are shown. The width of 0 must not shorten a name
    // here, as the piece is expected whole.
    const Paragraphs named(caption, {game::texts::playerName().size(), text.size()}, QFont(), 0,
                           true);
    QCOMPARE(named.pieces().size(), 2u);
    QCOMPARE(named.pieces()[1].text, shown);
    QVERIFY(named.pieces()[1].isName);
}

void RightToLeftTest::everyParagraphReadsRightToLeft_data()
{
    // Selects which dialog the test opens and which text it builds; `name` matters for "win"
    // alone.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("name");
    // The paragraphs expected to keep their own left-to-right direction.
    QTest::addColumn<QStringList>("leftToRight");
    QTest::newRow("win, Latin name") << "win"
                                     << "John Smith" << QStringList();
    QTest::newRow("win, Latin name with a closing mark") << "win"
                                                         << "J.R.R. Tolkien!" << QStringList();
    QTest::newRow("win, Persian name") << "win" << QStringLiteral("سارا") << QStringList();
    // Digits have no strong direction, so isRightToLeft() is false and the name's piece is
    // expected to be left to right.
    QTest::newRow("win, digits only") << "win"
                                      << "2024" << QStringList();
    QTest::newRow("time-out") << "timeUp" << QString() << QStringList();
    QTest::newRow("name prompt") << "namePrompt" << QString() << QStringList();
    QTest::newRow("time prompt") << "timePrompt" << QString() << QStringList();
    // The list has two uses: its entries fill the report's two places, path first and reason
    // second, and they name the paragraphs that must keep their own direction. This row therefore
    // needs both entries in this order.
    QTest::newRow("file error") << "error" << QString()
                                << QStringList{QStringLiteral("/home/john/.cache/varnok/score.dat"),
                                               QStringLiteral("Permission denied")};
}

void RightToLeftTest::everyParagraphReadsRightToLeft()
{
    QFETCH(QString, kind);
    QFETCH(QString, name);
    QFETCH(QStringList, leftToRight);

    QString text;
    Span span;
    window::QtDialogs dialogs;
    std::vector<Paragraphs::Piece> pieces;
    qreal boxWidth = 0;
    QString labelText;
    QString accessibleName;
    // Everything needed later is copied out here, because the dialog and its label are gone when
    // the call that opened it returns. The references stay valid because that call blocks within
    // this test.
    whenShown([&](QDialog &dialog) {
        QLabel *label = textOf(dialog);
        QVERIFY(label);
        RightToLeftText *drawn = RightToLeftText::of(*label);
        QVERIFY(drawn);
        pieces = drawn->paragraphs().pieces();
        boxWidth = drawn->paragraphs().size().width();
        labelText = label->text();
        accessibleName = QAccessible::queryAccessibleInterface(label)->text(QAccessible::Name);
    });
    if (kind == "win") {
        text = winText(name);
        // The win message starts with the name, so its span begins at 0 and is as long as the
        // name.
        span = {0, name.size()};
        dialogs.messageBox(nullptr, text, span, game::Icon::Information, game::texts::winTitle());
    } else if (kind == "timeUp") {
        text = game::texts::timeUp();
        dialogs.messageBox(nullptr, text, {}, game::Icon::Exclamation, game::texts::title());
    } else if (kind == "error") {
        text = game::added::fileErrorReport().arg(leftToRight[0], leftToRight[1]);
        dialogs.errorBox(nullptr, text, game::texts::title());
    } else {
        text = kind == "namePrompt" ? game::texts::namePrompt() : game::texts::timePrompt();
        dialogs.inputBox(nullptr, text, game::texts::title(), QStringLiteral("60"));
    }
    // A QVERIFY that fails in the callback leaves only the callback, so the test goes on to here
    // with no pieces. This stops it before front() is used on an empty list.
    QVERIFY(!pieces.empty());

    // The text itself is untouched: no mark added, nothing left out.
    QCOMPARE(labelText, withLineFeeds(text));
    QCOMPARE(accessibleName, withLineFeeds(text));

    for (const Paragraphs::Piece &p : pieces) {
        if (p.isName) {
            QCOMPARE(p.text, name);
            // The name keeps the direction of its own letters, whichever way the paragraph around
            // it reads.
            QCOMPARE(p.direction, name.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
            continue;
        }
        QVERIFY2(p.direction == (leftToRight.contains(p.text) ? Qt::LeftToRight : Qt::RightToLeft),
                 qPrintable(p.text));
    }
    // Flush right; in the name's line what comes first stands rightmost.
    const auto line = firstLine(pieces);
    // Each piece must end where the one before it starts, or further left; the 0.01 allows for
    // rounding.
    for (std::size_t i = 1; i < line.size(); ++i)
        QVERIFY(line[i].rect.right() <= line[i - 1].rect.left() + 0.01);
    // The right edge is checked for the very first piece and for each piece on a later line.
    // Further pieces on the first line are skipped, since they stand to the left of the name.
    for (const Paragraphs::Piece &p : pieces)
        if (!onLineOf(p, line.front()) || &p == &pieces.front())
            QVERIFY2(qFuzzyCompare(p.rect.right(), boxWidth), qPrintable(p.text));
    // The first line holds exactly the name and the words that follow it; a name broken into more
    // pieces would fail here.
    if (kind == "win") {
        QCOMPARE(line.size(), 2u);
        QVERIFY(line[0].isName);
        QCOMPARE(line[1].text, game::texts::winDear());
    }
}

void RightToLeftTest::winLineIsFlushRightWithItsPeriodLeftmost_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("Latin") << "John Smith";
    QTest::newRow("Persian") << QStringLiteral("سارا");
    // Mixed letters: the name runs in both directions within itself, and still the line must end
    // at the left with its period.
    QTest::newRow("Latin then Persian") << QStringLiteral("Ali علی");
}

void RightToLeftTest::winLineIsFlushRightWithItsPeriodLeftmost()
{
    QFETCH(QString, name);
    window::QtDialogs dialogs;
    QImage shot;
    QRect band;
    whenShown([&](QDialog &dialog) {
        QLabel *label = textOf(dialog);
        RightToLeftText *drawn = RightToLeftText::of(*label);
        // Joining the pieces' rectangles gives the box of the whole first line. It is in the
        // text's coordinates, so the label's place in the dialog and the text's origin in the
        // label are added, and the result is rounded outwards to whole pixels so no ink at the
        // edge is lost.
        QRectF line;
        for (const auto &p : firstLine(drawn->paragraphs().pieces()))
            line |= p.rect;
        const QPointF at = label->mapTo(&dialog, QPoint()) + drawn->origin();
        band = line.translated(at).toAlignedRect();
        shot = dialog.grab().toImage();
    });
    dialogs.messageBox(nullptr, winText(name), {0, name.size()}, game::Icon::Information,
                       game::texts::winTitle());
    QVERIFY(!shot.isNull());

    // What the player sees, in the dialog's own pixels.
    const qreal r = shot.devicePixelRatio();
    // The band is in logical pixels and the grabbed image in device pixels. At a ratio of 2, a
    // band at (10, 20) of 100 by 16 becomes (20, 40) of 200 by 32.
    const QRect area(band.topLeft() * r, band.size() * r);
    // One flag for each pixel column of the band, set when any pixel in that column is inked. Runs
    // of set flags are then marks, and clear ones are the gaps between them.
    std::vector<bool> column(area.width());
    for (int x = 0; x < area.width(); ++x)
        for (int y = area.top(); y <= area.bottom() && !column[x]; ++y)
            column[x] = inked(shot, area.left() + x, y);
    const auto first = std::find(column.begin(), column.end(), true);
    QVERIFY(first != column.end());
    const int left = int(first - column.begin());
    // Searching from the end finds the last inked column. With five columns and ink in 1 and 3,
    // the reverse search stops at 3, rend() is 4 steps on, and 4 - 1 gives 3. The check above
    // ensures there is some ink.
    const int right = int(column.rend() - std::find(column.rbegin(), column.rend(), true)) - 1;
    // Flush right, to within a glyph's side bearing.
    QVERIFY2(right >= area.width() - 1 - 3 * r, qPrintable(QString::number(right)));
    // The leftmost ink is the period: a dot, low in the line, with a gap after it.
    int dotRight = left;
    // Grows the mark until the first blank column. If the leftmost mark were a letter, or touched
    // its neighbour, the run would be too wide for the check below.
    while (dotRight + 1 < area.width() && column[dotRight + 1])
        ++dotRight;
    // Starts with the two limits crossed over, so the first inked pixel sets both. Column `left`
    // has ink, so at least one pixel is found.
    int top = area.bottom(), bottom = area.top();
    for (int x = left; x <= dotRight; ++x)
        for (int y = area.top(); y <= area.bottom(); ++y)
            if (inked(shot, area.left() + x, y)) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    // The sizes allow 3 logical pixels each way, scaled to device pixels. Together with the place
    // in the lower half of the line, they tell a period from a letter or from a mark high in the
    // line.
    QVERIFY2(dotRight - left + 1 <= 3 * r, "the leftmost mark is narrow");
    QVERIFY2(bottom - top + 1 <= 3 * r, "the leftmost mark is short");
    QVERIFY2(top > area.top() + area.height() / 2, "the leftmost mark sits on the baseline");
}

void RightToLeftTest::otherParagraphsWrapButAreDrawnInFull()
{
    // Two words of 40 and 60 letters with no place to break inside them, so fitting a width of 150
    // means breaking within a word, not just at the space.
    const QString long1 = QString(40, u'س') + QStringLiteral(" ") + QString(60, u'ش');
    const QString text = QStringLiteral("Ali") + game::texts::winDear() + crlf + long1 + crlf +
                         game::texts::winCongratulations();
    const Paragraphs p(text, {0, 3}, QFont(), 150, false);
    QString second;
    int lines = 0;
    // Pieces that are none of the three known texts must come from the long paragraph. Joined in
    // order they must give all 101 characters back, the space included, which shows that wrapping
    // drops nothing and adds no ellipsis.
    for (const auto &piece : p.pieces()) {
        if (piece.text != QStringLiteral("Ali") && piece.text != game::texts::winDear() &&
            piece.text != game::texts::winCongratulations()) {
            second += piece.text;
            ++lines;
            QVERIFY(piece.rect.width() <= 150.01);
            QCOMPARE(piece.direction, Qt::RightToLeft);
        }
    }
    QVERIFY(lines >= 3);
    QCOMPARE(second, long1);
    QVERIFY(p.size().width() <= 150.01);
}

void RightToLeftTest::winMessageFitsItsScreen_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("shortened");
    QTest::newRow("John Smith") << "John Smith" << false;
    QTest::newRow("10,000 Latin letters") << QString(10000, u'x') << true;
    QTest::newRow("10,000 Persian letters") << QString(10000, u'س') << true;
    // The breaks become spaces, so 2,500 characters turn into a single line of 2,000, which is
    // then shortened like any long name.
    QTest::newRow("500 lines") << QStringLiteral("Ali\r\n").repeated(500) << true;
    // Ends in 300 spaces, so a cut has to come from the width of the letters, with no space among
    // them to break at.
    QTest::newRow("one long word then spaces") << QString(300, u'W') + QString(300, u' ') << true;
}

void RightToLeftTest::winMessageFitsItsScreen()
{
    QFETCH(QString, name);
    QFETCH(bool, shortened);

    QTemporaryDir dir;
    RealMessages dialogs;
    window::Form1 form(dialogs, drawing(QStringLiteral("1234567801")), dir.path(),
                       values::Locale::period());
    // The callback refers to the form, so it is set after the form exists, and both it and the
    // answers are in place before start() asks for the name and the time.
    dialogs.outOfAnswers = [&] { form.requestClose(); };
    dialogs.answers = {name, QStringLiteral("60")};
    QVERIFY(form.start());

    QRect screen, box, ok;
    std::vector<Paragraphs::Piece> pieces;
    QString labelText;
    QSize labelSize;
    int lineHeight = 0;
    // Armed after start(), whose prompts come from the script, and before the boxes are filled, as
    // filling the last one opens the win message and blocks. The button's position is turned into
    // global coordinates so that it can be compared with the screen.
    whenShown([&](QDialog &dialog) {
        screen = dialog.screen()->availableGeometry();
        box = dialog.frameGeometry();
        auto *button = dialog.findChild<QPushButton *>();
        ok = QRect(button->mapToGlobal(QPoint()), button->size());
        QLabel *label = textOf(dialog);
        pieces = RightToLeftText::of(*label)->paragraphs().pieces();
        labelText = label->text();
        labelSize = label->size();
        lineHeight = label->fontMetrics().height();
    });
    // The code, one box after the other; the tenth wins.
    const QString code = QStringLiteral("1234567801");
    for (int i = 0; i < 10; ++i)
        form.box(i)->setText(code.mid(i, 1));
    QCOMPARE(dialogs.messages.size(), 1u);
    QVERIFY(!pieces.empty());

    // frameGeometry() includes the title bar and borders, so the whole window must fit, and the
    // button is checked on its own below because the player needs it to close the box.
    QVERIFY2(screen.contains(box), qPrintable(QStringLiteral("%1x%2+%3+%4 on %5x%6")
                                                  .arg(box.width())
                                                  .arg(box.height())
                                                  .arg(box.x())
                                                  .arg(box.y())
                                                  .arg(screen.width())
                                                  .arg(screen.height())));
    QVERIFY(screen.contains(ok));
    // Five paragraphs, the name's on one line; the others wrap only on a narrow screen.
    QVERIFY2(labelSize.height() <= 9 * lineHeight, qPrintable(QString::number(labelSize.height())));
    const QString text = dialogs.messages[0].text;
    QVERIFY(text.startsWith(name + game::texts::winDear()));
    QCOMPARE(labelText, withLineFeeds(text));

    // Sorts the drawn text into the name, which may be cut, and all the rest, which may not.
    QString shownName, rest;
    for (const auto &p : pieces)
        (p.isName ? shownName : rest) += p.text;
    const QString whole = window::onOneLine(name);
    if (shortened) {
        QVERIFY2(shortenedFrom(shownName, whole), qPrintable(shownName));
        // An upper bound on top of the prefix check, which a cut that barely shortens the name
        // would also pass.
        QVERIFY(shownName.size() < 200);
    } else {
        QCOMPARE(shownName, whole);
    }
    // Every other line drawn in full.
    QString expected = withLineFeeds(text.mid(name.size()));
    // The pieces carry no line breaks, so the breaks are removed here too before the joined texts
    // are compared; the blank paragraph adds nothing to either side.
    expected.remove(u'\n');
    QCOMPARE(rest, expected);
}

void RightToLeftTest::label1IsOneLineWithinItsRoom_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("shortened");
    QTest::newRow("Ali") << "Ali" << false;
    QTest::newRow("Sara Karimi") << "Sara Karimi" << false;
    QTest::newRow("line breaks") << "Ali\r\nReza\nKarimi" << false;
    QTest::newRow("a line separator") << QString::fromUtf16(u"Ali\u2028Reza") << false;
    QTest::newRow("spaces only") << "   " << false;
    QTest::newRow("10,000 letters") << QString(10000, u'x') << true;
    QTest::newRow("a long Persian name") << QStringLiteral("محمدرضا ").repeated(40) << true;
    QTest::newRow("many lines") << QStringLiteral("Ali\n").repeated(300) << true;
    // Each repeat opens an override that is not closed, so a cut leaves direction controls open.
    // This is the case where format characters may follow the ellipsis.
    QTest::newRow("a right-to-left override inside")
        << QString::fromUtf16(u"Ali \u202Eabc").repeated(30) << true;
}

void RightToLeftTest::label1IsOneLineWithinItsRoom()
{
    QFETCH(QString, name);
    QFETCH(bool, shortened);

    // A second window with a short name serves as the reference picture for the pixel comparison
    // at the end.
    FormFixture plain;
    QVERIFY(plain.start(QStringLiteral("Ali")));
    FormFixture f;
    QVERIFY(f.start(name));
    // Both countdowns are stopped so that neither window changes between the two grabs.
    plain.form->timer()->stop();
    f.form->timer()->stop();

    QLabel *label = f.form->label(game::Label::Label1);
    const QString caption = game::texts::playerName() + name;
    // The text, and what a screen reader hears, stay whole; a shortened name's caption is
    // whole in the tooltip too, and only then, or a screen reader would hear it twice (Qt
    // gives the tooltip as the description).
    QCOMPARE(label->text(), caption);
    QCOMPARE(label->toolTip(), shortened ? caption : QString());
    QAccessibleInterface *heard = QAccessible::queryAccessibleInterface(label);
    QCOMPARE(heard->text(QAccessible::Name), caption);
    QCOMPARE(heard->text(QAccessible::Description), shortened ? caption : QString());

    // One line, from the fixed right edge to no further than the rosette's left edge.
    const int leftmost = window::design::captionsLeftmost / 15;
    // QRect::right() is the last pixel inside, one less than x plus width, so 1 is added to get
    // the edge itself.
    QCOMPARE(label->geometry().right() + 1, 339);
    QVERIFY2(label->x() >= leftmost, qPrintable(QString::number(label->x())));
    const Paragraphs &drawn = RightToLeftText::of(*label)->paragraphs();
    // Less than two lines high, so the caption has not wrapped.
    QVERIFY(drawn.size().height() < 2 * label->fontMetrics().height());
    // The label is at least 29 high and grows with taller text, rounded up: a text height of 31.2
    // gives 32, and one of 20 gives 29.
    QCOMPARE(label->height(), std::max(29, int(std::ceil(drawn.size().height()))));
    const auto pieces = drawn.pieces();
    QCOMPARE(pieces.size(), 2u);
    QCOMPARE(pieces[0].text, game::texts::playerName());
    QCOMPARE(pieces[0].direction, Qt::RightToLeft);
    QVERIFY(pieces[1].isName);
    QVERIFY(pieces[1].rect.right() <= pieces[0].rect.left() + 0.01);
    const QString whole = window::onOneLine(name);
    if (shortened) {
        QVERIFY2(shortenedFrom(pieces[1].text, whole), qPrintable(pieces[1].text));
    } else {
        QCOMPARE(pieces[1].text, whole);
    }

    // What the player sees: outside Label1's room the window is as with a short name, so
    // nothing is drawn over the rosette's far side, the title area, or Label2 and Label3.
    const QImage shown = f.form->grab().toImage();
    const QImage short1 = plain.form->grab().toImage();
    const qreal r = shown.devicePixelRatio();
    // Takes logical pixels and compares the same area of both grabs in device pixels.
    auto same = [&](const QRect &logical) {
        const QRect area(logical.topLeft() * r, logical.size() * r);
        return shown.copy(area) == short1.copy(area);
    };
    // The areas checked are all that surrounds the caption's room: left and right of it in the
    // label's rows, and the full width below it. With a label bottom of 48, the last area covers
    // rows 49 to 134.
    const QRect row = label->geometry();
    QVERIFY2(same(QRect(0, row.top(), leftmost, row.height())), "left of the room");
    QVERIFY2(same(QRect(row.right() + 1, row.top(), 665 - row.right() - 1, row.height())),
             "right of the room");
    // Down to the panel, where the boxes begin.
    QVERIFY2(same(QRect(0, row.bottom() + 1, 665, 135 - row.bottom() - 1)), "below Label1");
}

void RightToLeftTest::theWindowTellsWhereTheNameIs()
{
    FormFixture f;
    QVERIFY(f.start(QStringLiteral("Ali\nReza")));
    f.type(f.code);
    QCOMPARE(f.dialogs.messages.size(), 1u);
    // The break counts as one character: 3 + 1 + 4 = 8.
    QCOMPARE(f.dialogs.messages[0].name, (Span{0, 8}));

    // A message that does not begin with the name has none.
    FormFixture late;
    QVERIFY(late.start(QStringLiteral("Ali"), QStringLiteral("10")));
    // Steps the countdown directly instead of waiting for the timer: eleven steps for a time of
    // 10, by the end of which the time-out message must have come exactly once.
    for (int i = 0; i <= 10; ++i)
        late.form->game().countdownStep();
    QCOMPARE(late.dialogs.messages.size(), 1u);
    QCOMPARE(late.dialogs.messages[0].text, game::texts::timeUp());
    QCOMPARE(late.dialogs.messages[0].name, Span{});
}

void RightToLeftTest::buttonsArePersianWithoutQtsTranslation()
{
    // Nothing here loads Qt's translation: its own words are the English ones.
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "OK"), QStringLiteral("OK"));

    window::QtDialogs dialogs;
    QStringList seen;
    // `seen` is captured by reference, so the copy of this function that whenShown() keeps still
    // fills the test's list. The list must be cleared, and whenShown() armed again, before each
    // dialog.
    auto buttonsOf = [&](QDialog &dialog) {
        const auto buttons = dialog.findChild<QDialogButtonBox *>()->findChildren<QPushButton *>();
        for (QPushButton *b : buttons)
            seen << b->text();
    };
    whenShown(buttonsOf);
    dialogs.messageBox(nullptr, game::texts::timeUp(), {}, game::Icon::Exclamation,
                       game::texts::title());
    // Comparing whole lists also checks the number of buttons: a second one would fail.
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
    // Which button comes first depends on the platform's layout, so both lists are sorted before
    // they are compared.
    seen.sort();
    QStringList expected{game::added::okButton(), game::added::cancelButton()};
    expected.sort();
    QCOMPARE(seen, expected);
    QCOMPARE(game::added::cancelButton(), QStringLiteral("انصراف"));
    // whenShown() accepts the dialog without typing, so the default text comes back as the answer.
    QCOMPARE(answer, QStringLiteral("Ali"));
}

void RightToLeftTest::backgroundIsTheRenderingForTheScale()
{
    struct Case
    {
        qreal ratio;
        QSize pixels;
        qreal scale;
    };
    // There are renderings for 1x and 2x: a ratio between them takes the larger, and one above 2
    // stays with it. The logical size is the same throughout, as 1332 by 1000 at a scale of 2 is
    // again 666 by 500.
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
    // Reached when the window's ratio has no rendering of its own. At 1.5, the 1332 by 1000
    // picture is scaled to 999 by 750 and then given that ratio.
    if (picture.devicePixelRatio() != ratio) {
        picture = picture.scaled((QSizeF(666, 500) * ratio).toSize(), Qt::IgnoreAspectRatio,
                                 Qt::SmoothTransformation);
        picture.setDevicePixelRatio(ratio);
    }
    // Starts at the top left corner and has the board's size, so a picture larger than the board
    // is compared only where the board shows it. Both are brought to one format, so that the
    // comparison is about colours.
    const QRect window(QPoint(0, 0), board.size());
    QCOMPARE(board.convertToFormat(QImage::Format_RGB32),
             picture.copy(window).convertToFormat(QImage::Format_RGB32));
}

void RightToLeftTest::twiceTheRenderingIsTheSamePicture()
{
    // Averaged down past the paper's grain, the 2x rendering and the 1x picture agree: the same
    // picture, placed alike, not a different one.
    const QImage one = window::backgroundPicture(1).scaled(166, 125, Qt::IgnoreAspectRatio,
                                                           Qt::SmoothTransformation);
    const QImage two = window::backgroundPicture(2).scaled(166, 125, Qt::IgnoreAspectRatio,
                                                           Qt::SmoothTransformation);
    // Sums the difference of the three colour channels over all pixels; dividing by the 62,250
    // values (166 x 125 x 3) gives the mean on a scale of 0 to 255. A picture that is off by 3 in
    // each channel would fail.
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

// Creates the application object and runs the tests. The class is declared in a .cpp file, so its
// generated moc code has to be included after it.
QTEST_MAIN(RightToLeftTest)
#include "tst_righttoleft.moc"
