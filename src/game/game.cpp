#include "game/game.h"

#include "game/addedtexts.h"
#include "game/texts.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cmath>
#include <system_error>

namespace game {

using values::numberReading;
using values::Value;

namespace {

const QString crlf = QStringLiteral("\r\n");
// The last seconds of the countdown, which the window may say aloud.
constexpr int fewSeconds = 10;

const QString scoreName = QStringLiteral("score.dat");
const QString ravaName = QStringLiteral("rava.exe");

QString reasonOf(const history::FileError &e)
{
    using Cause = history::FileError::Cause;
    switch (e.cause()) {
    case Cause::System:
        break;
    case Cause::NotAFile:
        return added::notAFileReason();
    case Cause::Link:
        return added::linkReason();
    case Cause::Malformed:
        return added::malformedReason();
    case Cause::Open:
        return added::stillOpenReason();
    case Cause::NotOpen:
        return added::notOpenReason();
    case Cause::Linked:
        return added::hardLinkReason();
    case Cause::Lost:
        return added::lostRecordsReason();
    case Cause::Added:
        return added::addedRecordsReason();
    case Cause::FolderLost:
        return added::folderLostReason();
    case Cause::NotYours:
        return added::notYoursReason();
    case Cause::FolderTaken:
        return added::folderTakenReason();
    }
    for (const added::SystemReason &r : added::systemReasons()) {
        if (r.error == e.systemError())
            return r.text;
    }
    return qt_error_string(e.systemError());
}

QString errorReport(const QString &report, const history::FileError &e)
{
    return report.arg(QDir::toNativeSeparators(e.path()), reasonOf(e));
}

} // namespace

int characterCount(QStringView text)
{
    int count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!(text[i].isLowSurrogate() && i > 0 && text[i - 1].isHighSurrogate()))
            ++count;
    }
    return count;
}

QString latinDigits(QString text)
{
    for (QChar &c : text) {
        if (c >= u'\u06f0' && c <= u'\u06f9')
            c = QChar(u'0' + (c.unicode() - 0x06f0));
        else if (c >= u'\u0660' && c <= u'\u0669')
            c = QChar(u'0' + (c.unicode() - 0x0660));
    }
    return text;
}

Game::Game(Screen &screen, Surroundings surroundings, const FolderPath &folder,
           values::Locale locale)
    : screen_(screen), surroundings_(std::move(surroundings)), locale_(locale),
      scratch_(folder, {scoreName, ravaName}), history_(QString())
{
    // Making and locking the folder takes the file system a few milliseconds, which the
    // window can be built in meanwhile.
    scratch_.claimInBackground();
}

void Game::useFolder()
{
    history_.setPlace(scratch_.fd(), QFile::encodeName(scoreName),
                      scratch_.path() + u'/' + scoreName);
}

int Game::digitDraw(float r)
{
    // A float draw may round up to 1; the code never holds a 9.
    const int digit = static_cast<int>(std::floor(static_cast<double>(r) * 9.0));
    return std::clamp(digit, 0, 8);
}

// Every step may fail; a failing one is skipped and the next runs.
void Game::load()
{
    measureBoard();
    // Without a folder both deletes fail, as a delete may; the first guess says why.
    if (scratch_.settle()) {
        useFolder();
        history_.remove();
        scratch_.remove(ravaName);
    }
    written_ = 0;
    if (surroundings_.seed)
        surroundings_.seed();
    for (int i = 0; i < boxCount; ++i) {
        vars_.a[i] =
            static_cast<float>(digitDraw(surroundings_.draw ? surroundings_.draw() : 0.0f));
        // Each match compares with the reading of the digit's text; the code never changes.
        codeReadings_[i] = numberReading(Value::single(vars_.a[i]), locale_);
    }

    QString defaultName;
    const QString profile = surroundings_.environment
                                ? surroundings_.environment(QStringLiteral("userprofile"))
                                : QString();
    if (profile.size() >= 9)
        defaultName = profile.sliced(9);

    QString name;
    while (name.isEmpty() && !ended_)
        name = screen_.inputBox(texts::namePrompt(), texts::title(), defaultName);
    vars_.player = name;

    QString limit;
    while (!ended_) {
        // A limit typed on a Persian or Arabic layout is the number it shows; zmn and zaman
        // hold it in Latin digits, as the record and the captions read it.
        limit =
            latinDigits(screen_.inputBox(texts::timePrompt(), texts::title(), QStringLiteral("60")));
        if (limit.isEmpty())
            continue;
        const double seconds = numberReading(limit);
        if (seconds >= 10 && seconds <= 300 && seconds == std::floor(seconds))
            break;
    }
    if (ended_)
        return;

    vars_.zaman = Value::text(limit);
    vars_.zmn = Value::text(limit);
    if (const auto left = values::numberText(vars_.zaman, locale_))
        screen_.setCaption(Label::Label3, texts::timeLeft() + *left, {});
    screen_.setCaption(Label::Label1, texts::playerName() + vars_.player,
                       {texts::playerName().size(), vars_.player.size()});
    screen_.setLineColour(Line::Line3, red);
    screen_.setTimerEnabled(true);
}

void Game::shutdown()
{
    ended_ = true;
    if (shutDown_)
        return;
    shutDown_ = true;
    scratch_.settle();
    // A folder another game took since the last turn is that game's: nothing of it goes.
    if (scratch_.held() && !scratch_.keepHold())
        useFolder();
    // After a win the history is still open and stays on disk until the next start.
    history_.remove();
    scratch_.remove(ravaName);
    scratch_.release();
}

void Game::end()
{
    ended_ = true;
    screen_.unload();
}

bool Game::matches(int box, const QString &field) const
{
    return codeReadings_[box] == numberReading(field);
}

BoardGeometry boardGeometry(const Screen &screen)
{
    BoardGeometry g;
    g.top = screen.lineY1(Line::Line1);
    g.bottom = screen.lineY1(Line::Line2);
    g.rowStep = static_cast<float>(g.bottom - g.top) / 10.0f;
    for (int i = 0; i < boxCount; ++i)
        g.boxLefts[std::size_t(i)] = screen.boxLeft(i);
    return g;
}

void Game::measureBoard()
{
    board_.geometry = boardGeometry(screen_);
}

void Game::drawRow(int row, const history::Record &record)
{
    measureBoard();
    const BoardGeometry &g = board_.geometry;
    BoardRow cells;
    for (int i = 0; i < boxCount; ++i) {
        cells[std::size_t(i)] = {record[i], matches(i, record[i])};
        screen_.setCurrentX(g.printLeft(i));
        screen_.setCurrentY(g.rowTop(row));
        screen_.setForeColour(cells[std::size_t(i)].right ? blue : red);
        screen_.print(record[i]);
    }
    // Each turn draws every row again; only the new one adds to the model.
    if (std::size_t(row) > board_.rows.size())
        board_.rows.push_back(std::move(cells));
    else
        board_.rows[std::size_t(row) - 1] = std::move(cells);
}

void Game::clearBoard()
{
    screen_.cls();
    board_.rows.clear();
}

void Game::guessTurn()
{
    if (ended_)
        return;
    vars_.tdd = vars_.tdd.plusOne();
    const QString guesses = values::numberText(vars_.tdd, locale_).value_or(QString());
    screen_.setCaption(Label::Label2, texts::guessCount() + guesses, {});
    if (!folderReady())
        return;
    try {
        history::Record guess;
        for (int i = 0; i < boxCount; ++i)
            guess[i] = screen_.boxText(i);
        history_.appendRecord(guess);
        ++written_;
        TurnResult turn{TurnResult::Change::rowAdded, guesses};
        for (;;) {
            // The whole history is read before a row is drawn or played: one the game did not
            // write is never shown, nor won with.
            const std::vector<history::Record> records = readHistory();
            for (std::size_t i = 0; i < records.size(); ++i) {
                bool all = true;
                for (int k = 0; k < boxCount && all; ++k)
                    all = matches(k, records[i][k]);
                if (all) {
                    // With the history still open, which keeps it on disk past the shutdown.
                    win();
                    return;
                }
                const int row = int(i) + 1;
                if (row > boardRows)
                    break;
                drawRow(row, records[i]);
            }
            history_.closeAll();
            if (int(records.size()) <= boardRows) {
                for (int i = 0; i < boxCount; ++i)
                    screen_.setBoxText(i, QString());
                screen_.focusBox(0);
                screen_.turnPlayed(turn);
                return;
            }
            // The board is full: start it and the history again with this guess, still in the
            // boxes.
            clearBoard();
            turn.change = TurnResult::Change::restarted;
            history_.startOver(guess);
            written_ = 1;
        }
    } catch (const history::FileError &e) {
        history_.closeAll();
        ended_ = true;
        screen_.fail(errorReport(added::fileErrorReport(), e));
    }
}

std::vector<history::Record> Game::readHistory()
{
    std::vector<history::Record> records;
    history_.openForReading();
    while (!history_.atEnd()) {
        if (int(records.size()) == written_) {
            history_.closeAll();
            throw history::FileError(history_.path(), history::FileError::Cause::Added);
        }
        records.push_back(history_.readRecord());
    }
    // Emptied or cut short by another program: the board would show rows the history no
    // longer holds.
    if (int(records.size()) < written_)
        throw history::FileError(history_.path(), history::FileError::Cause::Lost);
    return records;
}

bool Game::folderReady()
{
    scratch_.settle();
    QString report;
    if (!scratch_.hasBase()) {
        report = added::noHomeReport();
    } else {
        try {
            // A folder made anew or taken in place of a lost one holds nothing of this game's;
            // whatever a dead game left there goes, as at start-up. Only where nothing of
            // this game's was lost with the old one.
            if (scratch_.ensure(written_ > 0)) {
                useFolder();
                history_.remove();
                scratch_.remove(ravaName);
            }
            return true;
        } catch (const history::FileError &e) {
            using Cause = history::FileError::Cause;
            // A folder let go of is touched no more, not even at shutdown.
            if (!scratch_.held())
                useFolder();
            report = errorReport(e.cause() == Cause::FolderLost || e.cause() == Cause::FolderTaken
                                     ? added::fileErrorReport()
                                     : added::folderErrorReport(),
                                 e);
        }
    }
    ended_ = true;
    screen_.fail(report);
    return false;
}

void Game::win()
{
    // Each sum goes through its implicit text and back, a rounding kept so that the score comes
    // out as it does: in a locale that writes a decimal comma the reading stops at the comma,
    // so 420.5 comes out as 421.
    const double t1 = numberReading(vars_.zmn, locale_) * 1.5;
    const double t2 = numberReading(vars_.tdd, locale_) * 3;
    const double s =
        numberReading(Value::real(t2), locale_) + numberReading(Value::real(t1), locale_);
    vars_.scr = Value::real(500 - numberReading(Value::real(s), locale_));

    screen_.setTimerEnabled(false);
    const double used = numberReading(vars_.zmn, locale_) - numberReading(vars_.zaman, locale_);
    const QString text = vars_.player + texts::winDear() + crlf + texts::winCould() +
                         values::numberText(vars_.tdd, locale_).value_or(QString()) +
                         texts::winTries() + values::numberText(used) + texts::winSeconds() + crlf +
                         texts::winCongratulations() + crlf + crlf + texts::winScore() +
                         values::numberText(vars_.scr, locale_).value_or(QString());
    screen_.messageBox(text, Icon::Information, texts::winTitle(), {0, vars_.player.size()});
    end();
}

void Game::countdownStep()
{
    if (ended_)
        return;
    const double left = numberReading(vars_.zaman, locale_);
    if (left > 0) {
        vars_.zaman = Value::real(left - 1);
        const QString caption =
            texts::timeLeft() + values::numberText(vars_.zaman, locale_).value_or(QString());
        screen_.setCaption(Label::Label3, caption, {});
        if (numberReading(vars_.zaman, locale_) == fewSeconds)
            screen_.fewSecondsLeft(int(fewSeconds));
        return;
    }
    screen_.setTimerEnabled(false);
    screen_.messageBox(texts::timeUp(), Icon::Exclamation, texts::title(), {});
    end();
}

void Game::boxChanged(int box)
{
    if (ended_ || box < 0 || box >= boxCount)
        return;
    if (characterCount(screen_.boxText(box)) != 1)
        return;
    if (box + 1 < boxCount)
        screen_.focusBox(box + 1);
    else
        guessTurn();
}

} // namespace game
