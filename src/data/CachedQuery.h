#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

struct sqlite3_stmt;
class TDBUnit;

// One run of a statement that the database unit keeps prepared (the lookups
// of every scan, the lines of an unloading): texts go in as UTF-8, values come
// out as the Qt driver gives them (every column read as the type it holds,
// converted as QVariant converts), and the statement is reset when the run
// ends, so that no read stays open between runs. The run starts the database
// unit's transaction when none is open. A statement that fails on its first row throws, as a
// failed execution does (the reason in Russian, the database's own words for
// the log); later rows that fail end the rows, which Failed() then tells.
class TCachedQuery {
public:
    TCachedQuery(TDBUnit& db, const char* sql);
    ~TCachedQuery();
    TCachedQuery(const TCachedQuery&) = delete;
    TCachedQuery& operator=(const TCachedQuery&) = delete;

    // Each run binds every parameter: a number bound by an earlier run stays bound.
    void Bind(int param, int value);
    void Bind(int param, qint64 value);
    // A null text is bound as NULL, as the driver does.
    void Bind(int param, const QString& value);

    bool Next();
    // The database's message when a row after the first could not be read.
    QString Failed() const { return m_failure; }
    // The same in the operator's words.
    QString FailureReason() const { return m_failureReason; }

    bool IsNull(int col) const;
    int Int(int col) const;
    double Double(int col) const;
    QString Text(int col) const;
    // The column as the driver's QVariant.
    QVariant Value(int col) const;

    sqlite3_stmt* Statement() const { return m_statement; }

private:
    sqlite3_stmt* m_statement;
    bool m_stepped = false;
    bool m_boundText = false;
    QString m_failure;
    QString m_failureReason;
    // The bound texts, kept until the statement is reset: codes are short
    // and plain ASCII, and need no conversion.
    static constexpr qsizetype kAsciiBytes = 48;
    char m_ascii[2][kAsciiBytes];
    QByteArray m_text[2];
};
