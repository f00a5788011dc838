/*
 * Reads the Postav table by name on a new statement that the caller receives.
 */
#include "data/Suppliers.h"

#include "data/DbUnit.h"

QSqlQuery TSuppliers::OpenList() const {
    QSqlQuery q(m_db.Connection());
    m_db.Exec(q, {QStringLiteral("SELECT Kod, Name, Zak, UrName, Okpo From Postav"),
                  QStringLiteral("ORDER BY Name")});
    return q;
}
