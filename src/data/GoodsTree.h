#pragma once

#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <optional>

class TDBUnit;

// A group of the catalogue: its name and the group above it.
struct TGoodsGroup {
    int Parent = 0;
    QString Name;
};

// The goods catalogue of a database as a tree (GOODS.PARENT): one level for
// a grid, the way up from goods to the top, and the barcodes of goods. Its
// statements run on the database's connection inside its transaction, every
// value bound. Throws ELotbookError when the database refuses.
class TGoodsTree {
public:
    explicit TGoodsTree(TDBUnit& db) : m_db(db) {}

    // The rows of level `parent` (0 the top): IsElem, Kod, Name, Price,
    // EdUch, isdiv, srokHran, Articul; groups first, then by name. Runs on a
    // statement of its own, for a grid to show.
    QSqlQuery OpenLevel(int parent) const;
    // The group that holds goods or group `kod`; none when there is no such code.
    std::optional<int> Parent(int kod) const;
    // Group `kod`; none when there is no such code.
    std::optional<TGoodsGroup> Group(int kod) const;
    // The barcodes of goods `kod` as stored.
    QStringList Barcodes(int kod) const;

private:
    TDBUnit& m_db;
};
