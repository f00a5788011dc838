#include "data/GoodsTree.h"

#include "data/DbUnit.h"

QSqlQuery OpenGoodsLevel(int parent) {
    QSqlQuery q(DBUnit->Connection());
    DBUnit->Exec(q,
                 {QStringLiteral("SELECT IsElem, Kod, Name, Price, EdUch, isdiv, srokHran, "
                                 "Articul From goods"),
                  QStringLiteral("WHERE Parent= :pPar"), QStringLiteral("ORDER BY IsElem, Name")},
                 {{"pPar", parent}});
    return q;
}

std::optional<int> GoodsParent(int kod) {
    QSqlQuery q(DBUnit->Connection());
    DBUnit->Exec(q, {QStringLiteral("SELECT Parent FROM goods"), QStringLiteral("WHERE Kod=:pKOd")},
                 {{"pKOd", kod}});
    if (!q.next()) return std::nullopt;
    return q.value(0).toInt();
}

std::optional<TGoodsGroup> FindGoodsGroup(int kod) {
    QSqlQuery q(DBUnit->Connection());
    DBUnit->Exec(q, {QStringLiteral("SELECT Parent, Name FROM goods"),
                     QStringLiteral("WHERE Kod=") + QString::number(kod)});
    if (!q.next()) return std::nullopt;
    return TGoodsGroup{q.value(0).toInt(), q.value(1).toString()};
}

QStringList GoodsBarcodes(int kod) {
    QSqlQuery q(DBUnit->Connection());
    DBUnit->Exec(
        q, {QStringLiteral("SELECT ShtrCode From ShtrCodes"), QStringLiteral("WHERE Kod= :pKod")},
        {{"pKod", kod}});
    QStringList codes;
    while (q.next())
        codes << q.value(0).toString();
    return codes;
}
