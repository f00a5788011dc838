/*
 * Runs a change of a document as one transaction and turns a database failure into a short Russian
 * text for the operator. WriteUnit gets the reason from the connection's last SQLite code. A code
 * with a wording of its own decides first, and the exception's text counts only for other codes.
 */
#include "data/DocWrite.h"

#include "core/Errors.h"
#include "core/EventLog.h"
#include "data/DbUnit.h"

#include <QRegularExpression>
#include <sqlite3.h>

QString DatabaseFailureReason(const TDBUnit& db, const QString& databaseText) {
    sqlite3* handle = db.Handle();
    return DatabaseFailureReason(handle ? sqlite3_errcode(handle) : 0, databaseText);
}

QString DatabaseFailureReason(int sqliteCode, const QString& databaseText) {
    QString reason;
    // The low byte is the primary result code; an extended code carries detail above it.
    // SQLITE_BUSY_SNAPSHOT, 517, gives 517 & 0xff = 5, which is SQLITE_BUSY.
    switch (sqliteCode & 0xff) {
    case SQLITE_READONLY:
        reason = QStringLiteral("база данных открыта только для чтения");
        break;
    case SQLITE_FULL:
        reason = QStringLiteral("нет места на диске");
        break;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        reason = QStringLiteral("база данных занята другой программой");
        break;
    case SQLITE_IOERR:
        reason = QStringLiteral("ошибка записи на диск");
        break;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        reason = QStringLiteral("база данных повреждена");
        break;
    case SQLITE_CANTOPEN:
        reason = QStringLiteral("файл базы данных не открывается");
        break;
    case SQLITE_PERM:
    case SQLITE_AUTH:
        reason = QStringLiteral("нет доступа к базе данных");
        break;
    case SQLITE_NOMEM:
        reason = QStringLiteral("не хватает памяти");
        break;
    default:
        break;
    }
    if (!reason.isEmpty()) return reason;
    // The program's own words are Russian; the database's own (English) are
    // for the event log only.
    static const QRegularExpression cyrillic(QStringLiteral("[\\x{0400}-\\x{04FF}]"));
    return databaseText.contains(cyrillic) ? databaseText : QStringLiteral("ошибка базы данных");
}

QString WriteUnit(TDBUnit& db, const QString& what, const std::function<void()>& write) {
    try {
        db.StartTransaction();
        write();
        db.CommitRetaining();
        return QString();
    } catch (const ELotbookError& e) {
        // Taken before the rollback, whose own statements could replace the connection's last
        // error code.
        const QString reason = DatabaseFailureReason(db, e.Message());
        const QString text = what + QStringLiteral(": ") + reason;
        db.RollbackRetaining();
        // The exception's text is added in brackets only when the reason differs from it, so the
        // log does not say the same thing twice.
        WriteLog(reason == e.Message()
                     ? text
                     : text + QStringLiteral(" [") + e.Message() + QLatin1Char(']'));
        return text;
    }
}
