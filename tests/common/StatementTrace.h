#pragma once

#include <QStringList>

struct sqlite3;

// The statements the program runs on a connection while this lives: their
// SQL texts as prepared, each once, in the order first run.
class TStatementTrace {
public:
    explicit TStatementTrace(sqlite3* db);
    ~TStatementTrace();
    TStatementTrace(const TStatementTrace&) = delete;
    TStatementTrace& operator=(const TStatementTrace&) = delete;

    QStringList Statements() const { return m_statements; }

    // The steps of SQLite's query plan for `sql` on `db` (its parameters
    // unbound); empty with `error` set when it cannot be planned.
    static QStringList Plan(sqlite3* db, const QString& sql, QString* error);

    // Of the traced lookups (SELECT statements with a WHERE), those that read
    // a whole table, each with its plan, or that cannot be planned; `lookups`
    // gets how many lookups there were.
    QStringList TableScans(int* lookups) const;

private:
    static int Traced(unsigned type, void* self, void* statement, void*);

    sqlite3* m_db;
    QStringList m_statements;
};
