/*
 * Records the distinct SQL texts a SQLite connection runs while the object lives, then finds the
 * lookups that walk a whole table. SQLite calls Traced as statements start; TableScans later has
 * Plan explain each recorded SELECT with a WHERE and returns those with a scan step.
 */
#include "StatementTrace.h"

#include <sqlite3.h>

TStatementTrace::TStatementTrace(sqlite3* db) : m_db(db) {
    // SQLite keeps this raw pointer and one trace callback per connection, so the object must stay
    // in place, and the connection open, until the destructor unhooks it.
    sqlite3_trace_v2(m_db, SQLITE_TRACE_STMT, &TStatementTrace::Traced, this);
}

TStatementTrace::~TStatementTrace() {
    sqlite3_trace_v2(m_db, 0, nullptr, nullptr);
}

int TStatementTrace::Traced(unsigned type, void* self, void* statement, void*) {
    if (type != SQLITE_TRACE_STMT) return 0;
    auto* trace = static_cast<TStatementTrace*>(self);
    const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
    if (!sql) return 0;
    // The text keeps its parameter placeholders, so a statement run with different bound values is
    // recorded once.
    const QString text = QString::fromUtf8(sql).trimmed();
    if (!trace->m_statements.contains(text)) trace->m_statements << text;
    return 0;
}

QStringList TStatementTrace::Plan(sqlite3* db, const QString& sql, QString* error) {
    QStringList steps;
    sqlite3_stmt* plan = nullptr;
    const QByteArray text = ("EXPLAIN QUERY PLAN " + sql).toUtf8();
    if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &plan, nullptr) != SQLITE_OK) {
        *error = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_finalize(plan);
        return steps;
    }
    // The columns are id, parent, notused and detail.
    while (sqlite3_step(plan) == SQLITE_ROW)
        steps << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(plan, 3)));
    sqlite3_finalize(plan);
    return steps;
}

QStringList TStatementTrace::TableScans(int* lookups) const {
    QStringList faults;
    *lookups = 0;
    for (const QString& sql : m_statements) {
        if (!sql.startsWith(QLatin1String("SELECT"), Qt::CaseInsensitive) ||
            !sql.contains(QLatin1String("WHERE"), Qt::CaseInsensitive))
            continue;
        ++*lookups;
        QString error;
        const QStringList plan = Plan(m_db, sql, &error);
        if (plan.isEmpty()) faults << sql + QStringLiteral(": ") + error;
        // A step such as "SCAN goods" is a fault, "SEARCH goods USING INDEX" is not; one is
        // enough, as the fault carries the whole plan.
        for (const QString& step : plan)
            if (step.startsWith(QLatin1String("SCAN"))) {
                faults << sql + QStringLiteral("\n  ") + plan.join(QStringLiteral(" | "));
                break;
            }
    }
    return faults;
}
