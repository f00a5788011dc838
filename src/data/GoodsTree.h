#pragma once

#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <optional>

// The statements of the goods catalogue as a tree (GOODS.PARENT): one level
// for a grid, the way up from goods to the top, and the barcodes of goods.
// They run on the program's connection inside its transaction.

// The rows of level `parent` (0 the top): IsElem, Kod, Name, Price, EdUch,
// isdiv, srokHran, Articul; groups first, then by name. Runs on a statement
// of its own, for a grid to show. Throws ELotbookError when the database refuses.
QSqlQuery OpenGoodsLevel(int parent);

// The group that holds goods or group `kod`; none when there is no such code.
std::optional<int> GoodsParent(int kod);

// A group of the catalogue: its name and the group above it.
struct TGoodsGroup {
    int Parent = 0;
    QString Name;
};
// Group `kod`; none when there is no such code.
std::optional<TGoodsGroup> FindGoodsGroup(int kod);

// The barcodes of goods `kod` as stored.
QStringList GoodsBarcodes(int kod);
