#include "data/Suppliers.h"

#include "data/DbUnit.h"

QSqlQuery OpenSupplierList() {
    QSqlQuery q(DBUnit->Connection());
    DBUnit->Exec(q, {QStringLiteral("SELECT Kod, Name, Zak, UrName, Okpo From Postav"),
                     QStringLiteral("ORDER BY Name")});
    return q;
}
