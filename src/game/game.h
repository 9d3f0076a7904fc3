#pragma once

#include "game/scratchfolder.h"
#include "game/screen.h"
#include "game/surroundings.h"
#include "history/historyfile.h"
#include "values/conversions.h"
#include "values/value.h"

#include <array>
#include <vector>

namespace game {

// Characters as the boxes count them: code points, so a character beyond the Basic
// Multilingual Plane is one.
int characterCount(QStringView text);
// The text with each Persian (U+06F0..U+06F9) and Arabic-Indic (U+0660..U+0669) digit made the
// Latin digit it stands for; every other character as it is.
QString latinDigits(QString text);

// The game's variables, by the names the design and docs/design.md give them.
struct Variables
{
    QString player;
    values::Value zmn;               // the time limit as typed
    values::Value zaman;             // seconds left: the typed text, then a double
    values::Value tdd;               // guesses made
    std::array<float, boxCount> a{}; // the hidden code; a[0] is a1, paired with Text1
    values::Value scr;               // the score
};

// One game: its variables and the logic of the window's handlers. It reaches the window only
// through Screen. Its scratch files live in `folder`, or, while another game holds that, in a
// folder of its own beside it; an empty `folder` means there is no home to keep them in.
class Game
{
public:
    Game(Screen &screen, Surroundings surroundings, const FolderPath &folder,
         values::Locale locale);

    // Load of the window: clears the scratch files, draws the code, asks for the name and the
    // time limit, fills the labels and starts the countdown.
    void load();
    // Unload of the window, whatever closed it: clears the scratch files and lets the folder
    // go. Runs once.
    void shutdown();
    // Click of Command1, Enter, or the tenth box filled.
    void guessTurn();
    // Timer1, once a second.
    void countdownStep();
    // Change of a box: a full box moves the focus on; the tenth submits.
    void boxChanged(int box);

    bool ended() const { return ended_; }
    // For the tests, which check the variables by their names.
    const Variables &variables() const { return vars_; }
    // The rows now on the board and where they stand.
    const BoardModel &board() const { return board_; }
    // The folder in use, as shown; waits for the claim.
    QString folder()
    {
        scratch_.settle();
        return scratch_.path();
    }

    // floor(r * 9): one of 0 to 8, never 9.
    static int digitDraw(float r);

private:
    // Points the scratch files into the folder in use.
    void useFolder();
    // Makes sure the folder stands before a write; false when it cannot, the fault reported.
    bool folderReady();
    // The history's records, each one this game wrote, the last its newest guess: more or
    // fewer is a FileError. The file is left open for reading.
    std::vector<history::Record> readHistory();
    bool matches(int box, const QString &field) const;
    void measureBoard();
    void drawRow(int row, const history::Record &record);
    void clearBoard();
    void win();
    void end();

    Screen &screen_;
    Surroundings surroundings_;
    values::Locale locale_;
    ScratchFolder scratch_;
    history::HistoryFile history_;
    // Records this game wrote since the history was last started: the file holds at least
    // these, or another program took them.
    int written_ = 0;
    Variables vars_;
    BoardModel board_;
    std::array<double, boxCount> codeReadings_{};
    bool ended_ = false;
    bool shutDown_ = false;
};

} // namespace game
