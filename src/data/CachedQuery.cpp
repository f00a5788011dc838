/*
 * Runs a prepared statement owned by the database unit: the constructor fetches it and opens the
 * transaction, then come the binds, then Next() for each row with column reads in between, and the
 * destructor resets it for the next run. Texts are bound without a copy by SQLite, so this
 * object's buffers must stay unchanged while the statement uses them. Because the statement is
 * shared between runs, two runs of the same SQL must not overlap.
 */
#include "data/CachedQuery.h"

#include "core/Errors.h"
#include "data/DbUnit.h"
#include "data/DocWrite.h"

#include <sqlite3.h>

TCachedQuery::TCachedQuery(TDBUnit& db, const char* sql) : m_statement(db.Cached(sql)) {
    db.StartTransaction();
}

TCachedQuery::~TCachedQuery() {
    // A reset ends the read but keeps the bindings, so pointers into m_ascii and m_text would
    // outlive this object without the clearing below.
    sqlite3_reset(m_statement);
    // The texts were bound in place, from this run's own buffers.
    if (m_boundText) sqlite3_clear_bindings(m_statement);
}

void TCachedQuery::Bind(int param, int value) {
    sqlite3_bind_int(m_statement, param, value);
}

void TCachedQuery::Bind(int param, qint64 value) {
    sqlite3_bind_int64(m_statement, param, value);
}

void TCachedQuery::Bind(int param, const QString& value) {
    if (value.isNull()) {
        sqlite3_bind_null(m_statement, param);
        return;
    }
    m_boundText = true;
    // There are two text buffers, for parameters 1 and 2, so a text can be bound only to these;
    // numbers have no such limit.
    Q_ASSERT(param >= 1 && param <= 2);
    char* ascii = m_ascii[param - 1];
    const qsizetype size = value.size();
    // Copies and checks in one pass: up to 48 characters, all below 0x80, are bound from the fixed
    // buffer. A longer text, or the first other character, ends the copying and the UTF-8
    // conversion below takes over.
    bool plain = size <= kAsciiBytes;
    for (qsizetype i = 0; plain && i < size; ++i) {
        const char16_t c = value[i].unicode();
        plain = c < 0x80;
        ascii[i] = char(c);
    }
    if (plain) {
        sqlite3_bind_text(m_statement, param, ascii, int(size), SQLITE_STATIC);
        return;
    }
    // Kept in a member because SQLITE_STATIC makes SQLite read these bytes later, during the
    // steps.
    m_text[param - 1] = value.toUtf8();
    sqlite3_bind_text(m_statement, param, m_text[param - 1].constData(),
                      int(m_text[param - 1].size()), SQLITE_STATIC);
}

// False means either the end of the rows or a failure after the first step, so a caller that must
// have all rows checks Failed() after its loop.
bool TCachedQuery::Next() {
    const int rc = sqlite3_step(m_statement);
    const bool first = !m_stepped;
    m_stepped = true;
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) {
        // Fetched at once, since a later call on the same connection can replace the message.
        const QString error = QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(m_statement)));
        if (first) throw ELotbookError(DatabaseFailureReason(rc, error), error);
        m_failure = error;
        m_failureReason = DatabaseFailureReason(rc, error);
    }
    return false;
}

// Each read takes the column's value once and reads its type and contents
// from it, at a third of the calls. SQLite leaves such a value outside the
// connection's lock; the connection serves one thread only, so it is as safe
// to read as the column itself.
bool TCachedQuery::IsNull(int col) const {
    return sqlite3_column_type(m_statement, col) == SQLITE_NULL;
}

int TCachedQuery::Int(int col) const {
    sqlite3_value* v = sqlite3_column_value(m_statement, col);
    // Integers take the short way; the other types go through QVariant, so a text "12" gives 12
    // and a NULL gives 0.
    if (sqlite3_value_type(v) == SQLITE_INTEGER) return int(sqlite3_value_int64(v));
    return Value(col).toInt();
}

double TCachedQuery::Double(int col) const {
    sqlite3_value* v = sqlite3_column_value(m_statement, col);
    const int type = sqlite3_value_type(v);
    if (type == SQLITE_FLOAT || type == SQLITE_INTEGER) return sqlite3_value_double(v);
    return Value(col).toDouble();
}

QString TCachedQuery::Text(int col) const {
    sqlite3_value* v = sqlite3_column_value(m_statement, col);
    switch (sqlite3_value_type(v)) {
    case SQLITE_TEXT: {
        // The text is requested before its size, so that the byte count is that of the UTF-8 form.
        const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(v));
        return QString::fromUtf8(text, sqlite3_value_bytes(v));
    }
    case SQLITE_INTEGER:
        return QString::number(sqlite3_value_int64(v));
    default:
        return Value(col).toString();
    }
}

QVariant TCachedQuery::Value(int col) const {
    switch (sqlite3_column_type(m_statement, col)) {
    case SQLITE_INTEGER:
        return QVariant(qint64(sqlite3_column_int64(m_statement, col)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(m_statement, col));
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char*>(sqlite3_column_blob(m_statement, col)),
                                   sqlite3_column_bytes(m_statement, col)));
    case SQLITE_NULL:
        // A null that still has the type QString: isNull() is true and toString() gives an empty
        // text.
        return QVariant(QMetaType::fromType<QString>());
    default:
        // As the driver reads a text: through the database's UTF-16.
        return QVariant(
            QString(reinterpret_cast<const QChar*>(sqlite3_column_text16(m_statement, col)),
                    sqlite3_column_bytes16(m_statement, col) / qsizetype(sizeof(QChar))));
    }
}
