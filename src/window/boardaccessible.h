#pragma once

#include "game/screen.h"
#include "window/board.h"

#include <QAccessibleObject>
#include <QString>

#include <array>
#include <optional>
#include <vector>

class QWidget;

namespace window {

// One cell of the board as a screen reader reads it: what stands over one box in one row.
struct BoardCell
{
    enum class Verdict { none, right, wrong };
    bool printed = false; // false where the row has no print over this box
    QString text;
    Verdict verdict = Verdict::none; // blue is right, red is wrong
};

struct BoardRow
{
    double top = 0; // the prints' top edge, in twips
    std::array<BoardCell, game::boxCount> cells;
};

// The board's rows, top first, read from what it printed: a print belongs to the row of its
// top edge and to the box whose pitch holds its left edge. Where two prints share a cell, the
// later one is what shows.
std::vector<BoardRow> boardRows(const std::vector<Board::Print> &prints);

// A cell's accessible name: its character (or "empty") and its verdict.
QString cellName(const BoardCell &cell);

// The board as an accessible table: one row per board row now drawn, ten columns. It reads the
// board's prints whenever they changed, so it says what the pixels show. It neither takes the
// focus nor stands in the way of the mouse: it has no widget of its own.
class BoardTable : public QAccessibleObject, public QAccessibleTableInterface
{
public:
    explicit BoardTable(Board *board);
    ~BoardTable() override;

    const std::vector<BoardRow> &rows() const;
    // The screen rectangle of a cell.
    QRect cellRect(int row, int column) const;
    // Forgets the rows read so far; the next question reads the board again.
    void invalidate() { rows_.reset(); }

    // QAccessibleInterface
    QWindow *window() const override;
    QAccessibleInterface *parent() const override;
    QAccessibleInterface *child(int index) const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;
    QString text(QAccessible::Text t) const override;
    QRect rect() const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    void *interface_cast(QAccessible::InterfaceType t) override;

    // QAccessibleTableInterface
    QAccessibleInterface *caption() const override { return nullptr; }
    QAccessibleInterface *summary() const override { return nullptr; }
    QAccessibleInterface *cellAt(int row, int column) const override;
    int selectedCellCount() const override { return 0; }
    QList<QAccessibleInterface *> selectedCells() const override { return {}; }
    QString columnDescription(int column) const override;
    QString rowDescription(int row) const override;
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return 0; }
    int columnCount() const override { return game::boxCount; }
    int rowCount() const override;
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override { return {}; }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int) const override { return false; }
    bool selectRow(int) override { return false; }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    // A reset also makes new cells.
    void modelChange(QAccessibleTableModelChangeEvent *event) override;

private:
    Board *board() const;
    QWidget *surface() const;
    void dropCells();
    // Cells are made when first asked for and kept, registered, as long as the table.
    mutable std::vector<QAccessible::Id> cells_;
    mutable std::optional<std::vector<BoardRow>> rows_;
    QMetaObject::Connection watch_;
};

} // namespace window
