/*
 * Looks up the goods table by parent or by code. A level for a grid gets its own query object,
 * which the caller goes on reading, while the short lookups run through TCachedQuery and are read
 * out before they return. Parent climbs one step per call.
 */
#include "data/GoodsTree.h"

#include "data/CachedQuery.h"
#include "data/DbUnit.h"

namespace {

const char* const kParent = "SELECT Parent FROM goods\nWHERE Kod=:pKod";
const char* const kGroup = "SELECT Parent, Name FROM goods\nWHERE Kod=:pKod";
const char* const kBarcodes = "SELECT ShtrCode From ShtrCodes\nWHERE Kod= :pKod";

} // namespace

QSqlQuery TGoodsTree::OpenLevel(int parent) const {
    QSqlQuery q(m_db.Connection());
    m_db.Exec(q,
              {QStringLiteral("SELECT IsElem, Kod, Name, Price, EdUch, isdiv, srokHran, "
                              "Articul From goods"),
               QStringLiteral("WHERE Parent= :pPar"), QStringLiteral("ORDER BY IsElem, Name")},
              {{"pPar", parent}});
    return q;
}

std::optional<int> TGoodsTree::Parent(int kod) const {
    TCachedQuery q(m_db, kParent);
    q.Bind(1, kod);
    // No row means an unknown code; goods at the top level give 0 instead.
    if (!q.Next()) return std::nullopt;
    return q.Int(0);
}

std::optional<TGoodsGroup> TGoodsTree::Group(int kod) const {
    TCachedQuery q(m_db, kGroup);
    q.Bind(1, kod);
    if (!q.Next()) return std::nullopt;
    return TGoodsGroup{q.Int(0), q.Text(1)};
}

QStringList TGoodsTree::Barcodes(int kod) const {
    TCachedQuery q(m_db, kBarcodes);
    q.Bind(1, kod);
    QStringList codes;
    while (q.Next())
        codes << q.Text(0);
    return codes;
}
