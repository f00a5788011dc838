#pragma once

#include <QTableView>
#include <functional>

class QSqlQueryModel;

// The data grid of the list screens: read-only, whole rows selected, fixed
// row height, a narrow row indicator column when asked for.
QTableView* MakeGrid(QWidget* parent, QAbstractItemModel* model, int rowHeight, bool rowIndicator);

// Makes the first row for which `matches` holds the current one (scrolled into
// view), reading further rows from the model as needed; false when none does.
bool LocateRow(QTableView* grid, QSqlQueryModel* model, int visibleColumn,
               const std::function<bool(int row)>& matches);

// The width a grid's column needs to show every whole number up to `highest`
// in the grid's font, and a title of one character in its header's.
int NumberColumnWidth(const QTableView* grid, int highest);

// Runs `act` on a double click anywhere on the grid, rows or not (an empty
// grid included).
void OnDoubleClick(QTableView* grid, std::function<void()> act);
