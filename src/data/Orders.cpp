/*
 * Reads the suppliers' order rows two ways, as a joined list for a grid and as one goods item's
 * figures at one supplier, whose received quantities TReceiptLines books.
 */
#include "data/Orders.h"

#include "data/CachedQuery.h"
#include "data/DbUnit.h"

namespace {

const char* const kOrderLine =
    "SELECT Kvo, KvoPrih, Price FROM Zakazi\nWHERE TovKod=:pTovKod AND PostKod=:pPostKod";

} // namespace

QStringList TOrders::ListSql(std::optional<int> postKod) {
    return {QStringLiteral(
                "SELECT A.TovKod, B.Name, A.Kvo, A.KvoPrih, A.Price, B.Articul From Zakazi A"),
            QStringLiteral("LEFT JOIN Goods B ON A.TovKod=B.Kod"),
            QStringLiteral("where A.Kvo <> 0"),
            postKod ? QStringLiteral("and PostKod=:pPostKod") : QString(),
            QStringLiteral("ORDER BY B.Name")};
}

QSqlQuery TOrders::OpenList(std::optional<int> postKod) const {
    QSqlQuery q(m_db.Connection());
    if (postKod)
        m_db.Exec(q, ListSql(postKod), {{"pPostKod", *postKod}});
    else
        m_db.Exec(q, ListSql(postKod));
    return q;
}

std::optional<TOrderLine> TOrders::FindLine(int postKod, int tov) const {
    // The binds go by position: 1 is :pTovKod and 2 is :pPostKod, the order in which kOrderLine
    // names them, so swapping its conditions would swap goods and supplier.
    TCachedQuery q(m_db, kOrderLine);
    q.Bind(1, tov);
    q.Bind(2, postKod);
    if (!q.Next()) return std::nullopt;
    return TOrderLine{q.Double(0), q.Double(1), q.Double(2)};
}
