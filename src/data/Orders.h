#pragma once

#include <QSqlQuery>
#include <QStringList>
#include <optional>

class TDBUnit;

// An order line's figures: ordered, received so far, price.
struct TOrderLine {
    double Kvo = 0;
    double KvoPrih = 0;
    double Price = 0;
};

// The suppliers' open orders (Zakazi) in a database: the list of order lines
// and the order line of one goods item. Throws ELotbookError when the
// database refuses.
class TOrders {
public:
    explicit TOrders(TDBUnit& db) : m_db(db) {}

    // The order lines still open (a quantity other than 0) with their goods'
    // name and article: TovKod, Name, Kvo, KvoPrih, Price, Articul, by name;
    // of supplier `postKod` only when one is given. Its fourth line is the
    // supplier's condition (bound as :pPostKod), empty without one.
    static QStringList ListSql(std::optional<int> postKod);
    // Runs that list on a statement of its own, for a grid to show.
    QSqlQuery OpenList(std::optional<int> postKod) const;

    // The order line of goods `tov` at supplier `postKod`; none when not ordered.
    std::optional<TOrderLine> FindLine(int postKod, int tov) const;

private:
    TDBUnit& m_db;
};
