#pragma once

#include "game/game.h"
#include "game/screen.h"
#include "window/board.h"
#include "window/design.h"

#include <QWidget>

#include <array>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace window {

class Accessibility;
class Dialogs;
class LineControl;
class RightToLeftText;

using design::twipsPerPixel;

// The game's one window: a frameless picture with ten one-character boxes, a button, three
// labels, an accent line and the board that the guess turns print on.
class Form1 : public QWidget, public game::Screen
{
    Q_OBJECT

public:
    Form1(Dialogs &dialogs, game::Surroundings surroundings, const game::FolderPath &folder,
          values::Locale locale, QWidget *parent = nullptr);
    ~Form1() override;

    // Runs the game's start-up, then shows the window centred with the focus in Text1. False
    // when the game ended before its window was shown.
    bool start();
    // Closes the window as the system's close request does.
    void requestClose();

    bool failed() const { return failed_; }

    // The window's parts, for the tests and the benchmarks, which drive and read the window as
    // a player would; the window itself reaches them through its members.
    game::Game &game() { return *game_; }
    QLineEdit *box(int index) const { return boxes_.at(index); }
    QPushButton *button() const { return command1_; }
    QLabel *label(game::Label which) const;
    QTimer *timer() const { return timer1_; }
    // The picture and everything the game printed on it.
    Board &board() { return board_; }
    QPointF grabbedPoint() const { return {xx1_, yy1_}; }

    // game::Screen
    void setCaption(game::Label label, const QString &caption, game::NamePart name) override;
    QString boxText(int box) const override;
    void setBoxText(int box, const QString &text) override;
    int boxLeft(int box) const override;
    void focusBox(int box) override;
    int lineY1(game::Line line) const override;
    void setLineColour(game::Line line, game::Colour colour) override;
    void setTimerEnabled(bool enabled) override;
    void setForeColour(game::Colour colour) override;
    void setCurrentX(double x) override;
    void setCurrentY(double y) override;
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

protected:
    void paintEvent(QPaintEvent *event) override;
    void keepRepaintedAreas();
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void placeLabel(int index);

    Dialogs &dialogs_;
    std::unique_ptr<game::Game> game_;
    std::array<QLineEdit *, game::boxCount> boxes_{};
    QPushButton *command1_ = nullptr;
    std::array<QLabel *, 3> labels_{};
    std::array<RightToLeftText *, 3> captions_{}; // how each label draws its caption
    std::array<LineControl *, 3> lines_{};
    QTimer *timer1_ = nullptr;

    Board board_;
    // Made before the controls, so that none is described the plain way first.
    std::unique_ptr<Accessibility> accessibility_;
    // Where the last mouse press on the window's surface was, in twips: the grabbed point
    // that a drag keeps under the pointer.
    double xx1_ = 0;
    double yy1_ = 0;
    bool systemMove_ = false; // the window system took the last press's drag
    bool closed_ = false;
    bool warmedUp_ = false;
    bool failed_ = false;
};

} // namespace window
