#pragma once

#include <QSqlQuery>

class TDBUnit;

// The suppliers' list (Postav) in a database.
class TSuppliers {
public:
    explicit TSuppliers(TDBUnit& db) : m_db(db) {}

    // Every supplier: Kod, Name, Zak, UrName, Okpo, by name. Runs on a
    // statement of its own, for a grid to show. Throws ELotbookError when the
    // database refuses.
    QSqlQuery OpenList() const;

private:
    TDBUnit& m_db;
};
