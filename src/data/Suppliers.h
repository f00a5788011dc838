#pragma once

#include <QSqlQuery>

// The statements of the suppliers' list (Postav).

// Every supplier: Kod, Name, Zak, UrName, Okpo, by name. Runs on a statement
// of its own, for a grid to show. Throws ELotbookError when the database refuses.
QSqlQuery OpenSupplierList();
