// The guess turn of a real Form1 on the offscreen platform, and its parts: the history file,
// the drawing and the boxes. Each benchmark also reports the median of its single iterations
// (median_ms), since a mean hides the outliers of a shared machine.
#include "support/codedraws.h"
#include "support/scripteddialogs.h"

#include "history/historyfile.h"
#include "window/application.h"
#include "window/form1.h"

#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Matches none of the guesses below: they all end in 9, which the code never holds.
const QString hiddenCode = QStringLiteral("1234567801");

// Guess number `n` (1-based): a different row each time, some of its digits in place.
history::Record guess(int n)
{
    history::Record r;
    for (int i = 0; i < history::fieldCount; ++i)
        r[i] =
            i + 1 == history::fieldCount ? QStringLiteral("9") : QString(QChar(u'0' + (n + i) % 9));
    return r;
}

QByteArray historyBytes(int records)
{
    QByteArray bytes;
    for (int n = 1; n <= records; ++n)
        bytes += history::HistoryFile::encode(guess(n));
    return bytes;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// Collects the time of each timed iteration.
class Samples
{
public:
    void begin() { start_ = Clock::now(); }
    void end()
    {
        ms_.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start_).count());
    }
    void report(benchmark::State &state)
    {
        if (ms_.empty())
            return;
        std::sort(ms_.begin(), ms_.end());
        state.counters["median_ms"] = ms_[ms_.size() / 2];
        state.counters["p90_ms"] = ms_[ms_.size() * 9 / 10];
    }

private:
    Clock::time_point start_;
    std::vector<double> ms_;
};

// The one skeleton of every benchmark here: `setUp` untimed, `timed` timed and sampled, then
// `after` untimed again.
void measure(benchmark::State &state, const std::function<void()> &setUp,
             const std::function<void()> &timed, const std::function<void()> &after = {})
{
    Samples samples;
    for (auto _ : state) {
        if (setUp) {
            state.PauseTiming();
            setUp();
            state.ResumeTiming();
        }
        samples.begin();
        timed();
        samples.end();
        if (after) {
            state.PauseTiming();
            after();
            state.ResumeTiming();
        }
    }
    samples.report(state);
}

// Form1 with the time of its screen calls summed by kind, while `on`; the call that types the
// tenth box holds the whole turn, so only the calls made inside it count.
class ProfiledForm : public window::Form1
{
public:
    using Form1::Form1;

    enum Kind { Print, Cls, Boxes, Caption, Kinds };
    bool on = false;
    double ms[Kinds] = {};

    void print(const QString &text) override
    {
        timed(Print, [&] { Form1::print(text); });
    }
    void cls() override
    {
        timed(Cls, [&] { Form1::cls(); });
    }
    void setBoxText(int box, const QString &text) override
    {
        timed(Boxes, [&] { Form1::setBoxText(box, text); });
    }
    void focusBox(int box) override
    {
        timed(Boxes, [&] { Form1::focusBox(box); });
    }
    void setCaption(game::Label label, const QString &caption) override
    {
        timed(Caption, [&] { Form1::setCaption(label, caption); });
    }

private:
    template <typename F> void timed(Kind kind, F &&call)
    {
        if (!on || depth_++ == 0) {
            call();
            if (on)
                --depth_;
            return;
        }
        const auto start = Clock::now();
        call();
        ms[kind] += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        --depth_;
    }
    int depth_ = 0;
};

// A started game at its board, with the countdown stopped so that no step lands in a turn.
struct Board
{
    QTemporaryDir dir;
    ScriptedDialogs dialogs;
    std::unique_ptr<ProfiledForm> form;

    Board()
    {
        form = std::make_unique<ProfiledForm>(
            dialogs, drawing(hiddenCode, QStringLiteral("C:\\Users\\Sara")), dir.path(),
            values::Locale::period());
        dialogs.answers = {QStringLiteral("Ali"), QStringLiteral("300")};
        dialogs.outOfAnswers = [this] { form->requestClose(); };
        if (!form->start())
            qFatal("the game did not start");
        form->timer()->stop();
        settle();
    }
    ~Board() { form->timer()->stop(); }

    QString historyPath() const { return dir.filePath(QStringLiteral("score.dat")); }
    static void settle() { QCoreApplication::processEvents(); }

    // Types the first nine characters of guess `n`, the tenth is left to the timed part.
    void fillNine(int n)
    {
        const history::Record g = guess(n);
        for (int i = 0; i + 1 < game::boxCount; ++i)
            form->setBoxText(i, g[i]);
    }
    void typeTenth(int n) { form->setBoxText(game::boxCount - 1, guess(n)[game::boxCount - 1]); }

    // Leaves the board as the game has it after `records` turns since its last restart: the
    // history holds them and the board shows them.
    void playUpTo(int records)
    {
        form->cls();
        writeFile(historyPath(), historyBytes(records - 1));
        fillNine(records);
        typeTenth(records);
        settle();
    }
};

// Tells the game that an assistive technology listens, as the platform's bridge does when a
// screen reader is on, for as long as it lives.
struct Listened
{
    Listened() { QAccessible::setActive(true); }
    ~Listened() { QAccessible::setActive(false); }
};

// One turn from the tenth box typed; `painted` adds what the event loop does after it (the
// repaint, and with `listened` the board's news for the screen reader).
void turn(benchmark::State &state, int recordsBefore, bool painted, bool listened = false)
{
    std::optional<Listened> on;
    if (listened)
        on.emplace();
    Board board;
    measure(
        state,
        [&] {
            board.playUpTo(recordsBefore);
            board.fillNine(recordsBefore + 1);
        },
        [&] {
            board.typeTenth(recordsBefore + 1);
            if (painted)
                Board::settle();
        });
}

// Where one turn's time goes, by the kind of screen call; `rest_ms` is the game's own work
// and the history file.
void turnBreakdown(benchmark::State &state, int recordsBefore)
{
    Board board;
    double sums[ProfiledForm::Kinds] = {};
    double total = 0;
    measure(
        state,
        [&] {
            board.playUpTo(recordsBefore);
            board.fillNine(recordsBefore + 1);
            std::fill(std::begin(board.form->ms), std::end(board.form->ms), 0.0);
            board.form->on = true;
        },
        [&] {
            const auto start = Clock::now();
            board.typeTenth(recordsBefore + 1);
            total += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        },
        [&] {
            board.form->on = false;
            for (int k = 0; k < ProfiledForm::Kinds; ++k)
                sums[k] += board.form->ms[k];
        });
    const double n = double(state.iterations());
    const char *names[] = {"print_ms", "cls_ms", "boxes_ms", "caption_ms"};
    double parts = 0;
    for (int k = 0; k < ProfiledForm::Kinds; ++k) {
        state.counters[names[k]] = sums[k] / n;
        parts += sums[k];
    }
    state.counters["rest_ms"] = (total - parts) / n;
}

void BM_TurnEighthRowBreakdown(benchmark::State &state)
{
    turnBreakdown(state, 7);
}
void BM_TurnRestartBreakdown(benchmark::State &state)
{
    turnBreakdown(state, 8);
}

void BM_TurnEighthRow(benchmark::State &state)
{
    turn(state, 7, false);
}
void BM_TurnEighthRowPainted(benchmark::State &state)
{
    turn(state, 7, true);
}
void BM_TurnRestart(benchmark::State &state)
{
    turn(state, 8, false);
}
void BM_TurnRestartPainted(benchmark::State &state)
{
    turn(state, 8, true);
}

void BM_TurnEighthRowListened(benchmark::State &state)
{
    turn(state, 7, true, true);
}
void BM_TurnRestartListened(benchmark::State &state)
{
    turn(state, 8, true, true);
}

// What a screen reader reads of a full board: every cell's name, the cells made afresh as
// after each turn.
void BM_ReadBoard(benchmark::State &state)
{
    Listened on;
    Board board;
    QAccessibleInterface *table = QAccessible::queryAccessibleInterface(&board.form->board());
    QAccessibleTableInterface *cells = table->tableInterface();
    measure(
        state,
        [&] {
            board.playUpTo(8);
            QAccessibleTableModelChangeEvent reset(table,
                                                   QAccessibleTableModelChangeEvent::ModelReset);
            cells->modelChange(&reset);
        },
        [&] {
            for (int r = 0; r < cells->rowCount(); ++r) {
                for (int c = 0; c < cells->columnCount(); ++c)
                    benchmark::DoNotOptimize(cells->cellAt(r, c)->text(QAccessible::Name));
            }
        });
}

// The history's share of a turn: append one record to `records - 1`, then read all back.
void BM_HistoryAppendRead(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("score.dat"));
    const int records = int(state.range(0));
    const QByteArray before = historyBytes(records - 1);
    const history::Record last = guess(records);
    measure(
        state, [&] { writeFile(path, before); },
        [&] {
            history::HistoryFile h(path);
            h.appendRecord(last);
            h.openForReading();
            while (!h.atEnd())
                benchmark::DoNotOptimize(h.readRecord());
            h.closeAll();
        });
}

// The history's share of the restart: the ninth appended and read, the file deleted, the
// ninth appended again and read.
void BM_HistoryRestart(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("score.dat"));
    const QByteArray before = historyBytes(8);
    const history::Record ninth = guess(9);
    measure(
        state, [&] { writeFile(path, before); },
        [&] {
            history::HistoryFile h(path);
            h.appendRecord(ninth);
            for (int pass = 0; pass < 2; ++pass) {
                h.openForReading();
                while (!h.atEnd())
                    benchmark::DoNotOptimize(h.readRecord());
                h.closeAll();
                if (pass == 0)
                    h.startOver(ninth);
            }
        });
}

// Prints row `row` as the game does: ten characters at the boxes' columns.
void printRow(window::Form1 &form, int row)
{
    const int top = form.lineY1(game::Line::Line1);
    const double step = (form.lineY1(game::Line::Line2) - top) / 10.0;
    const history::Record g = guess(row);
    for (int i = 0; i < game::boxCount; ++i) {
        form.setCurrentX(form.boxLeft(i) + 111);
        form.setCurrentY(top + row * step);
        form.setForeColour(i % 2 ? game::blue : game::red);
        form.print(g[i]);
    }
}

// The board cleared and the first seven rows printed again.
void printSevenRows(Board &board)
{
    board.form->cls();
    for (int row = 1; row < 8; ++row)
        printRow(*board.form, row);
}

// Drawing alone: ten new characters on the board.
void BM_PrintTen(benchmark::State &state)
{
    Board board;
    measure(state, [&] { printSevenRows(board); }, [&] { printRow(*board.form, 8); });
}

// Drawing as the eighth turn asks for it: seven rows again, then the new one.
void BM_PrintEightRows(benchmark::State &state)
{
    Board board;
    measure(state, [&] { printSevenRows(board); },
            [&] {
                for (int row = 1; row <= 8; ++row)
                    printRow(*board.form, row);
            });
}

void BM_Cls(benchmark::State &state)
{
    Board board;
    measure(state, {}, [&] { board.form->cls(); });
}

// The repaint after a row is printed, as the event loop does it.
void BM_PaintAfterRow(benchmark::State &state)
{
    Board board;
    measure(
        state,
        [&] {
            printSevenRows(board);
            Board::settle();
            printRow(*board.form, 8);
        },
        [&] { Board::settle(); });
}

// Widget work alone: the ten boxes emptied and the focus back in the first, as a turn ends.
void BM_ClearBoxes(benchmark::State &state)
{
    Board board;
    QLineEdit *last = board.form->box(game::boxCount - 1);
    measure(
        state,
        [&] {
            board.fillNine(1);
            last->blockSignals(true);
            last->setText(QStringLiteral("9"));
            last->blockSignals(false);
        },
        [&] {
            for (int i = 0; i < game::boxCount; ++i)
                board.form->setBoxText(i, QString());
            board.form->focusBox(0);
        });
}

// Widget work alone: nine characters typed, each moving the focus on.
void BM_FillNineBoxes(benchmark::State &state)
{
    Board board;
    measure(
        state,
        [&] {
            for (int i = 0; i < game::boxCount; ++i)
                board.form->box(i)->clear();
        },
        [&] { board.fillNine(1); });
}

// The guess count caption the turn sets, with the label's resize.
void BM_Caption(benchmark::State &state)
{
    Board board;
    int n = 0;
    measure(state, {}, [&] {
        board.form->setCaption(game::Label::Label2,
                               QStringLiteral("تعداد دفعات: %1").arg(++n % 100));
    });
}

} // namespace

// A fixed count where the state is set up per iteration, which would otherwise take most of
// the run's time.
BENCHMARK(BM_TurnEighthRow)->Unit(benchmark::kMillisecond)->Iterations(1000);
BENCHMARK(BM_TurnEighthRowPainted)->Unit(benchmark::kMillisecond)->Iterations(1000);
BENCHMARK(BM_TurnRestart)->Unit(benchmark::kMillisecond)->Iterations(1000);
BENCHMARK(BM_TurnRestartPainted)->Unit(benchmark::kMillisecond)->Iterations(1000);
BENCHMARK(BM_TurnEighthRowListened)->Unit(benchmark::kMillisecond)->Iterations(1000);
BENCHMARK(BM_TurnRestartListened)->Unit(benchmark::kMillisecond)->Iterations(1000);
BENCHMARK(BM_ReadBoard)->Unit(benchmark::kMillisecond)->Iterations(1000);
BENCHMARK(BM_TurnEighthRowBreakdown)->Unit(benchmark::kMillisecond)->Iterations(1000);
BENCHMARK(BM_TurnRestartBreakdown)->Unit(benchmark::kMillisecond)->Iterations(1000);
BENCHMARK(BM_HistoryAppendRead)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(2000);
BENCHMARK(BM_HistoryRestart)->Unit(benchmark::kMillisecond)->Iterations(2000);
BENCHMARK(BM_PrintTen)->Unit(benchmark::kMillisecond)->Iterations(2000);
BENCHMARK(BM_PrintEightRows)->Unit(benchmark::kMillisecond)->Iterations(2000);
BENCHMARK(BM_Cls)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintAfterRow)->Unit(benchmark::kMillisecond)->Iterations(1000);
BENCHMARK(BM_ClearBoxes)->Unit(benchmark::kMillisecond)->Iterations(2000);
BENCHMARK(BM_FillNineBoxes)->Unit(benchmark::kMillisecond)->Iterations(2000);
BENCHMARK(BM_Caption)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    window::prepareApplication(app);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
