#pragma once

#include "game/boardmodel.h"
#include "window/board.h"

#include <QAccessibleObject>
#include <QString>

#include <vector>

class QWidget;

namespace window {

// A cell's accessible name: its character (or "empty") and its verdict.
QString cellName(const game::BoardCell &cell);

// The board as an accessible table: one row per board row now drawn, ten columns, read from the
// game's board, which the pixels show. It neither takes the focus nor stands in the way of the
// mouse: it has no widget of its own.
class BoardTable : public QAccessibleObject, public QAccessibleTableInterface
{
public:
    BoardTable(Board *board, const game::BoardModel &model);
    ~BoardTable() override;

    const std::vector<game::BoardRow> &rows() const { return model_.rows; }
    // The screen rectangle of a cell.
    QRect cellRect(int row, int column) const;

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
    const game::BoardModel &model_;
    // Cells are made when first asked for and kept, registered, as long as the table.
    mutable std::vector<QAccessible::Id> cells_;
};

} // namespace window
