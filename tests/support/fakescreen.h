#pragma once

#include "game/game.h"
#include "game/screen.h"
#include "window/design.h"

#include <QStringList>

#include <array>
#include <stdexcept>
#include <vector>

// A window for the game flow that records what the game does to it.
class FakeScreen : public game::Screen
{
public:
    struct Printed
    {
        double x;
        double y;
        game::Colour colour;
        QString text;
    };
    struct Prompt
    {
        QString prompt;
        QString title;
        QString defaultText;
    };
    struct Message
    {
        QString text;
        game::Icon icon;
        QString title;
        bool timerEnabled; // as it stood when the message was shown
        game::NamePart name;
    };
    // Thrown when the game asks more than the test scripted, so a prompt loop cannot spin.
    struct OutOfAnswers : std::runtime_error
    {
        OutOfAnswers() : std::runtime_error("no more scripted answers") {}
    };

    game::Game *game = nullptr;

    std::array<QString, 3> captions;
    game::NamePart nameInLabel1;
    std::array<QString, game::boxCount> boxes;
    int focused = -1;
    game::Colour line3Colour = game::activeTitle;
    bool timerEnabled = false;
    game::Colour foreColour = game::highlight;
    double currentX = 0;
    double currentY = 0;
    std::vector<Printed> printed;
    int clsCount = 0;
    QStringList answers;
    std::vector<Prompt> prompts;
    std::vector<Message> messages;
    bool unloaded = false;
    QString failure;
    std::vector<game::TurnResult> turns;
    std::vector<int> warnings; // the last seconds, each time the game said them
    QStringList log;

    FakeScreen();

    // Types one character into a box as a player would, raising its change handler.
    void type(int box, const QString &character) { setBoxText(box, character); }
    // Types a whole guess from Text1 on, the tenth character submitting it.
    void typeGuess(const QString &guess);
    // The prints since the board was last erased.
    std::vector<Printed> board() const;

    void setCaption(game::Label label, const QString &caption, game::NamePart name) override;
    QString boxText(int box) const override { return boxes.at(box); }
    void setBoxText(int box, const QString &text) override;
    int boxLeft(int box) const override { return window::design::boxLeft(box); }
    void focusBox(int box) override;
    int lineY1(game::Line line) const override;
    void setLineColour(game::Line line, game::Colour colour) override;
    void setTimerEnabled(bool enabled) override;
    void setForeColour(game::Colour colour) override { foreColour = colour; }
    void setCurrentX(double x) override { currentX = x; }
    void setCurrentY(double y) override { currentY = y; }
    void print(const QString &text) override;
    void cls() override;
    QString inputBox(const QString &prompt, const QString &title,
                     const QString &defaultText) override;
    void messageBox(const QString &text, game::Icon icon, const QString &title,
                    game::NamePart name) override;
    void turnPlayed(const game::TurnResult &turn) override;
    void fewSecondsLeft(int seconds) override;
    void unload() override;
    void fail(const QString &report) override;

private:
    std::size_t boardStart_ = 0;
};
