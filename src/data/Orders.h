#pragma once

#include <QSqlQuery>
#include <QStringList>
#include <optional>

// The statements of the suppliers' open orders (Zakazi): the list of order
// lines and the order line of one goods item.

// The order lines still open (a quantity other than 0) with their goods'
// name and article: TovKod, Name, Kvo, KvoPrih, Price, Articul, by name; of
// supplier `postKod` only when one is given. Its fourth line is the
// supplier's condition, empty without one.
QStringList OrderListSql(std::optional<int> postKod);
// Runs that list on a statement of its own, for a grid to show. Throws
// ELotbookError when the database refuses.
QSqlQuery OpenOrderList(std::optional<int> postKod);

// An order line's figures: ordered, received so far, price.
struct TOrderLine {
    double Kvo = 0;
    double KvoPrih = 0;
    double Price = 0;
};
// The order line of goods `tov` at supplier `postKod`; none when not ordered.
std::optional<TOrderLine> FindOrderLine(int postKod, int tov);
