/*
 * Presents the printed board to assistive technology as a table of rows and boxes. Data runs from
 * the board's prints through boardRows(), which sorts them into rows and columns, to the list that
 * rows() holds and that counts, names and rectangles are read from. Cell objects store only a
 * table pointer and a position, so they ask the table again at each call. cellAt() creates and
 * registers them on demand, and dropCells() deletes them on a model reset and before the table
 * itself goes.
 */
#include "window/boardaccessible.h"

#include "game/addedtexts.h"
#include "window/design.h"

#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace window {

namespace {

constexpr double rowStep = (design::lines[1].y1 - design::lines[0].y1) / 10.0;

// In twips: the ten box pitches across, from the first row down to Line2, the board's bottom.
constexpr double boardLeft = design::firstBoxLeft;
// One step below the first line, which leaves nine of the ten steps for boardHeight.
constexpr double boardTop = design::lines[0].y1 + rowStep;
constexpr double boardWidth = design::boxPitch * game::boxCount;
constexpr double boardHeight = design::lines[1].y1 - boardTop;

// Position and size are rounded separately, so neighbouring cells may overlap or part by a pixel
// where a pitch is not a whole number of pixels.
QRect pixels(double left, double top, double width, double height)
{
    const auto px = [](double twips) { return int(std::lround(twips / design::twipsPerPixel)); };
    return QRect(px(left), px(top), px(width), px(height));
}

// One cell. It has no object of its own: the table makes it, registers it and deletes it.
class CellAccessible : public QAccessibleInterface, public QAccessibleTableCellInterface
{
public:
    CellAccessible(BoardTable *table, int row, int column)
        : table_(table), row_(row), column_(column)
    {
    }

    // A cell can outlive its row: after the board shrinks from five rows to two, a cell of row 3
    // still exists but gives no name, an empty rectangle and an invisible state.
    bool isValid() const override { return table_->isValid() && row_ < table_->rowCount(); }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return table_->window(); }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *parent() const override { return table_; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QString text(QAccessible::Text t) const override
    {
        if (t != QAccessible::Name || !isValid())
            return QString();
        return cellName(table_->rows()[std::size_t(row_)].cells[std::size_t(column_)]);
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override { return isValid() ? table_->cellRect(row_, column_) : QRect(); }
    QAccessible::Role role() const override { return QAccessible::Cell; }
    QAccessible::State state() const override
    {
        QAccessible::State s = table_->state();
        s.invisible = s.invisible || !isValid();
        return s;
    }
    // The caller gets a bare void pointer, so the cast must pick the table-cell base first; that
    // base does not start at the object's own address.
    void *interface_cast(QAccessible::InterfaceType t) override
    {
        return t == QAccessible::TableCellInterface
                   ? static_cast<QAccessibleTableCellInterface *>(this)
                   : nullptr;
    }

    // QAccessibleTableCellInterface
    bool isSelected() const override { return false; }
    QList<QAccessibleInterface *> columnHeaderCells() const override { return {}; }
    QList<QAccessibleInterface *> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return column_; }
    int rowIndex() const override { return row_; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface *table() const override { return table_; }

private:
    BoardTable *table_;
    int row_;
    int column_;
};

} // namespace

// Prints are taken in the order given, so a later one in the same cell replaces the earlier text
// and verdict. Rows come out sorted by their top, whatever the print order.
std::vector<BoardRow> boardRows(const std::vector<Board::Print> &prints)
{
    std::vector<BoardRow> rows;
    for (const Board::Print &p : prints) {
        const double across = p.at.x() - design::firstBoxLeft;
        // Skips prints outside the boxes and also keeps the column index below boxCount: 2.5
        // pitches across gives column 2.
        if (across < 0 || across >= boardWidth)
            continue;
        const auto column = std::size_t(across / design::boxPitch);
        auto row = std::lower_bound(rows.begin(), rows.end(), p.at.y(),
                                    [](const BoardRow &r, double top) { return r.top < top; });
        // Tops must match exactly to share a row. With rows at 100 and 300, a print at 200 goes in
        // between; insert() returns the new position because the old iterator is no longer valid.
        if (row == rows.end() || row->top != p.at.y())
            row = rows.insert(row, BoardRow{p.at.y(), {}});
        BoardCell &cell = row->cells[column];
        cell.printed = true;
        cell.text = p.text;
        cell.verdict = p.colour == game::blue  ? BoardCell::Verdict::right
                       : p.colour == game::red ? BoardCell::Verdict::wrong
                                               : BoardCell::Verdict::none;
    }
    return rows;
}

QString cellName(const BoardCell &cell)
{
    if (!cell.printed)
        return QString();
    const QString shown = cell.text.isEmpty() ? game::added::emptyCell() : cell.text;
    switch (cell.verdict) {
    case BoardCell::Verdict::right:
        // Both values go in with one arg() call, so a percent sign in the shown text is not taken
        // for a placeholder.
        return game::added::cellName().arg(shown, game::added::rightCell());
    case BoardCell::Verdict::wrong:
        return game::added::cellName().arg(shown, game::added::wrongCell());
    case BoardCell::Verdict::none:
        break;
    }
    return shown;
}

BoardTable::BoardTable(Board *board) : QAccessibleObject(board)
{
    // The table is no QObject, so Qt cannot end this connection when the table dies; the handle is
    // kept for the destructor to do it.
    watch_ = QObject::connect(board, &Board::changed, board, [this] { invalidate(); });
}

BoardTable::~BoardTable()
{
    QObject::disconnect(watch_);
    // Cells hold a plain pointer to this table and must be gone before it is.
    dropCells();
}

void BoardTable::dropCells()
{
    for (QAccessible::Id id : cells_) {
        // An id of 0 marks a slot whose cell was not asked for.
        if (id)
            QAccessible::deleteAccessibleInterface(id);
    }
    cells_.clear();
}

Board *BoardTable::board() const
{
    // The constructor accepts only a Board, so the cast holds; object() turns null once the board
    // is destroyed, hence the checks in the callers.
    return static_cast<Board *>(object());
}

QWidget *BoardTable::surface() const
{
    return board() ? qobject_cast<QWidget *>(board()->parent()) : nullptr;
}

const std::vector<BoardRow> &BoardTable::rows() const
{
    // Built at the first request and then reused, so a reference taken from here should not be
    // held across a change of the board.
    if (!rows_)
        rows_ = board() ? boardRows(board()->prints()) : std::vector<BoardRow>();
    return *rows_;
}

QRect BoardTable::cellRect(int row, int column) const
{
    const QWidget *s = surface();
    if (!s || row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
        return QRect();
    const QRect local =
        pixels(design::boxLeft(column), rows()[std::size_t(row)].top, design::boxPitch, rowStep);
    return local.translated(s->mapToGlobal(QPoint(0, 0)));
}

QWindow *BoardTable::window() const
{
    const QWidget *s = surface();
    return s ? s->window()->windowHandle() : nullptr;
}

QAccessibleInterface *BoardTable::parent() const
{
    return QAccessible::queryAccessibleInterface(surface());
}

QAccessibleInterface *BoardTable::cellAt(int row, int column) const
{
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
        return nullptr;
    // Row by row: with ten boxes, row 2, column 3 is slot 23, and child() splits 23 back the same
    // way.
    const std::size_t index = std::size_t(row) * game::boxCount + std::size_t(column);
    if (cells_.size() <= index)
        cells_.resize(index + 1, 0);
    if (!cells_[index]) {
        // Registering hands the cell to Qt's accessibility cache; later calls find the id and
        // return the same object.
        cells_[index] = QAccessible::registerAccessibleInterface(
            new CellAccessible(const_cast<BoardTable *>(this), row, column));
    }
    return QAccessible::accessibleInterface(cells_[index]);
}

QAccessibleInterface *BoardTable::child(int index) const
{
    return index < 0 ? nullptr : cellAt(index / game::boxCount, index % game::boxCount);
}

int BoardTable::childCount() const
{
    return rowCount() * columnCount();
}

int BoardTable::indexOfChild(const QAccessibleInterface *child) const
{
    // A null pointer or another kind of interface fails the cast and yields -1, as does a cell of
    // another table or of a row that is gone.
    const auto *cell = dynamic_cast<const CellAccessible *>(child);
    if (!cell || cell->table() != this || !cell->isValid())
        return -1;
    return cell->rowIndex() * game::boxCount + cell->columnIndex();
}

QAccessibleInterface *BoardTable::childAt(int x, int y) const
{
    // The point is in screen coordinates, as cellRect() returns them; a point between rows hits no
    // cell.
    for (int r = 0; r < rowCount(); ++r) {
        for (int c = 0; c < columnCount(); ++c) {
            if (cellRect(r, c).contains(x, y))
                return cellAt(r, c);
        }
    }
    return nullptr;
}

QString BoardTable::text(QAccessible::Text t) const
{
    switch (t) {
    case QAccessible::Name:
        return game::added::boardName();
    case QAccessible::Description:
        return game::added::boardDescription();
    default:
        return QString();
    }
}

QRect BoardTable::rect() const
{
    // The area is fixed by the design, not by the rows printed, so an empty board keeps its full
    // rectangle.
    const QWidget *s = surface();
    if (!s)
        return QRect();
    return pixels(boardLeft, boardTop, boardWidth, boardHeight)
        .translated(s->mapToGlobal(QPoint(0, 0)));
}

QAccessible::Role BoardTable::role() const
{
    return QAccessible::Table;
}

QAccessible::State BoardTable::state() const
{
    QAccessible::State s;
    s.readOnly = true;
    const QWidget *w = surface();
    s.invisible = !w || !w->isVisible();
    return s;
}

void *BoardTable::interface_cast(QAccessible::InterfaceType t)
{
    return t == QAccessible::TableInterface ? static_cast<QAccessibleTableInterface *>(this)
                                            : nullptr;
}

QString BoardTable::columnDescription(int column) const
{
    if (column < 0 || column >= columnCount())
        return QString();
    return game::added::boxName().arg(game::added::boxOrdinals()[std::size_t(column)]);
}

QString BoardTable::rowDescription(int row) const
{
    if (row < 0 || row >= rowCount())
        return QString();
    // Rows count from 0 here but are announced from 1.
    return game::added::rowName().arg(row + 1);
}

int BoardTable::rowCount() const
{
    return int(rows().size());
}

void BoardTable::modelChange(QAccessibleTableModelChangeEvent *event)
{
    // Other kinds of change keep the cell objects, which read the new rows through the table.
    // After a reset, pointers obtained earlier from cellAt() must not be used.
    invalidate();
    // New cells for new content, so that no screen reader keeps a cell's old name.
    if (event->modelChangeType() == QAccessibleTableModelChangeEvent::ModelReset)
        dropCells();
}

} // namespace window
