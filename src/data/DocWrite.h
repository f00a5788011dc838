#pragma once

#include <QString>
#include <functional>

// The first words of the message when a line cannot be saved.
inline const QString kLineNotSaved = QStringLiteral("Строка не записана");
inline const QString kLineNotDeleted = QStringLiteral("Строка не удалена");
inline const QString kDocumentNotSaved = QStringLiteral("Документ не записан");
inline const QString kDocumentNotCreated = QStringLiteral("Документ не создан");
inline const QString kDocumentNotDeleted = QStringLiteral("Документ не удален");
inline const QString kSupplierCodeNotSaved = QStringLiteral("Код поставщика не запомнен");
inline const QString kBarcodeNotSaved = QStringLiteral("Штрихкод не запомнен");

class TDBUnit;

// Runs `write` (the statements of one change of a document) on `db` and
// commits it as one unit. When the database refuses (read-only, disk full, in
// use), all of it is taken back, the reason is written to the event log, and
// the operator's text "<what>: <reason>" is returned; empty when written. The
// screen shows the text and keeps what the operator entered for another try.
QString WriteUnit(TDBUnit& db, const QString& what, const std::function<void()>& write);

// The operator's words for the last failure of `db`'s connection: its kind
// (a full disk, a lock, damage), or a text of the program's own, else
// "ошибка базы данных". The database's own text (English) is for the event
// log only.
QString DatabaseFailureReason(const TDBUnit& db, const QString& databaseText);
// The same for a failure's SQLite result code.
QString DatabaseFailureReason(int sqliteCode, const QString& databaseText);
