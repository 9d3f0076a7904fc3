/*
 * Plays the game's screen without a window: calls from the game are stored in plain fields, and
 * many also add a line to one shared log, which keeps their order across different kinds of call.
 * Box changes and unloading call back into the game, but only while one is attached.
 */
#include "fakescreen.h"

#include "game/texts.h"

FakeScreen::FakeScreen()
    : captions{game::texts::playerNameDesign(), game::texts::guessCountDesign(),
               game::texts::timeLeftDesign()}
{
}

void FakeScreen::typeGuess(const QString &guess)
{
    // A surrogate pair fills one box: i moves on twice, box once.
    int box = 0;
    for (qsizetype i = 0; i < guess.size(); ++i) {
        QString c = guess.mid(i, 1);
        if (guess[i].isHighSurrogate() && i + 1 < guess.size())
            c = guess.mid(i++, 2);
        focused = box;
        type(box++, c);
    }
}

std::vector<FakeScreen::Printed> FakeScreen::board() const
{
    // Prints from before the last cls stay in printed but are left out here: after five prints, a
    // cls and two more, this returns two.
    return {printed.begin() + static_cast<std::ptrdiff_t>(boardStart_), printed.end()};
}

void FakeScreen::setCaption(game::Label label, const QString &caption, game::NamePart name)
{
    captions.at(static_cast<std::size_t>(label)) = caption;
    if (label == game::Label::Label1)
        nameInLabel1 = name;
    log << QStringLiteral("caption %1").arg(static_cast<int>(label) + 1);
}

void FakeScreen::setBoxText(int box, const QString &text)
{
    // Stored and logged before the game hears of it, because the handler runs inside this call and
    // may set further boxes.
    boxes.at(box) = text;
    log << QStringLiteral("text %1").arg(box + 1);
    if (game)
        game->boxChanged(box);
}

void FakeScreen::focusBox(int box)
{
    focused = box;
    log << QStringLiteral("focus %1").arg(box + 1);
}

int FakeScreen::lineY1(game::Line line) const
{
    return window::design::lines[static_cast<std::size_t>(line)].y1;
}

void FakeScreen::setLineColour(game::Line line, game::Colour colour)
{
    if (line == game::Line::Line3)
        line3Colour = colour;
    log << QStringLiteral("line colour");
}

void FakeScreen::setTimerEnabled(bool enabled)
{
    timerEnabled = enabled;
    log << (enabled ? QStringLiteral("timer on") : QStringLiteral("timer off"));
}

void FakeScreen::print(const QString &text)
{
    printed.push_back({currentX, currentY, foreColour, text});
}

void FakeScreen::cls()
{
    ++clsCount;
    boardStart_ = printed.size();
    log << QStringLiteral("cls");
}

QString FakeScreen::inputBox(const QString &prompt, const QString &title,
                             const QString &defaultText)
{
    // Recorded before the answer is taken, so the prompt can still be checked when running out of
    // answers throws.
    prompts.push_back({prompt, title, defaultText});
    log << QStringLiteral("input box");
    if (answers.isEmpty())
        throw OutOfAnswers();
    return answers.takeFirst();
}

void FakeScreen::messageBox(const QString &text, game::Icon icon, const QString &title,
                            game::NamePart name)
{
    // Keeps the timer's state as it was when the message came up.
    messages.push_back({text, icon, title, timerEnabled, name});
    log << QStringLiteral("message box");
}

void FakeScreen::turnPlayed(const game::TurnResult &turn)
{
    turns.push_back(turn);
}

void FakeScreen::fewSecondsLeft(int seconds)
{
    warnings.push_back(seconds);
}

void FakeScreen::unload()
{
    unloaded = true;
    log << QStringLiteral("unload");
    if (game)
        game->shutdown();
}

void FakeScreen::fail(const QString &report)
{
    failure = report;
    log << QStringLiteral("fail");
}
