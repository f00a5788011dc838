#include "data/Orders.h"

#include "data/DbUnit.h"

QStringList OrderListSql(std::optional<int> postKod) {
    return {QStringLiteral(
                "SELECT A.TovKod, B.Name, A.Kvo, A.KvoPrih, A.Price, B.Articul From Zakazi A"),
            QStringLiteral("LEFT JOIN Goods B ON A.TovKod=B.Kod"),
            QStringLiteral("where A.Kvo <> 0"),
            postKod ? QStringLiteral("and PostKod=") + QString::number(*postKod) : QString(),
            QStringLiteral("ORDER BY B.Name")};
}

QSqlQuery OpenOrderList(std::optional<int> postKod) {
    QSqlQuery q(DBUnit->Connection());
    DBUnit->Exec(q, OrderListSql(postKod));
    return q;
}

std::optional<TOrderLine> FindOrderLine(int postKod, int tov) {
    QSqlQuery& q = DBUnit->Query();
    DBUnit->ExecQuery({QStringLiteral("SELECT Kvo, KvoPrih, Price FROM Zakazi"),
                       QStringLiteral("WHERE TovKod=:pTovKod AND PostKod=:pPostKod")},
                      {{"pTovKod", tov}, {"pPostKod", postKod}});
    std::optional<TOrderLine> line;
    if (q.next())
        line = TOrderLine{q.value(0).toDouble(), q.value(1).toDouble(), q.value(2).toDouble()};
    q.finish();
    return line;
}
