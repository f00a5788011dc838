/*
 * Builds run folders and SQLite files for the tests, spoils a table on request, and collects log
 * lines and sounds for checking. The database helpers open their own connection, close it before
 * returning and report errors as text, while TRunFolder stops the test run when its setup fails.
 */
#include "CoreSupport.h"

#include "core/CodePage.h"

#include <QDir>
#include <QFile>
#include <sqlite3.h>

TRunFolder::TRunFolder(bool withDatabase) {
    for (const char* d : {"In", "Out", "LOG"})
        QDir(m_dir.path()).mkdir(QLatin1String(d));
    if (withDatabase) {
        const QString error = CreateDatabaseFromSchema(DatabaseFile());
        if (!error.isEmpty()) qFatal("schema: %s", qPrintable(error));
    }
}

void TRunFolder::WriteFile(const QString& name, const QByteArray& content) const {
    QFile f(File(name));
    if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(f.fileName()));
}

QString ExecOnFile(const QString& file, const QString& sql) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr) != SQLITE_OK) {
        // The text is copied before the close because it belongs to the connection. A failed open
        // can still leave a handle, which has to be closed as well.
        const QString e = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_close(db);
        return e;
    }
    char* error = nullptr;
    QString result;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
        result = QString::fromUtf8(error ? error : "error");
        sqlite3_free(error);
    }
    sqlite3_close(db);
    return result;
}

// sqlite3_exec stops at the first failing statement, so COMMIT is not reached and closing the
// connection rolls the open transaction back.
QString CreateDatabaseFromSchema(const QString& file) {
    QFile schema(QStringLiteral(LOTBOOK_SOURCE_DIR "/src/data/schema.sql"));
    if (!schema.open(QIODevice::ReadOnly)) return schema.errorString();
    // One transaction: one sync of the file rather than one a statement.
    return ExecOnFile(file, QStringLiteral("BEGIN;\n") + QString::fromUtf8(schema.readAll()) +
                                QStringLiteral("\nCOMMIT;"));
}

QString DamageTable(const QString& file, const QString& table) {
    sqlite3* db = nullptr;
    int rootPage = 0, pageSize = 0;
    if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT rootpage FROM sqlite_master WHERE name = ?1", -1, &st,
                               nullptr) == SQLITE_OK) {
            const QByteArray name = table.toUtf8();
            sqlite3_bind_text(st, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
            if (sqlite3_step(st) == SQLITE_ROW) rootPage = sqlite3_column_int(st, 0);
        }
        sqlite3_finalize(st);
        if (sqlite3_prepare_v2(db, "PRAGMA page_size", -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            pageSize = sqlite3_column_int(st, 0);
        sqlite3_finalize(st);
    }
    // The connection is closed before the file is changed directly, beneath SQLite.
    sqlite3_close(db);
    if (rootPage <= 0 || pageSize <= 0) return QStringLiteral("no table ") + table;
    QFile f(file);
    // Pages count from 1. Root page 3 with pages of 4096 bytes starts at 8192; writing starts at
    // 8195 and covers 4093 bytes, exactly to the end of that page.
    if (!f.open(QIODevice::ReadWrite) || !f.seek(qint64(rootPage - 1) * pageSize + 3) ||
        f.write(QByteArray(pageSize - 3, '\xff')) != pageSize - 3)
        return f.errorString();
    return QString();
}

QStringList ReadLogLines(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return {};
    QStringList lines;
    // "a\r\nb\r\n" splits into "a\r", "b\r" and an empty tail, which is dropped. A blank line
    // still holds its "\r" and is kept as empty text.
    for (const QByteArray& line : f.readAll().split('\n'))
        if (!line.isEmpty()) lines << Cp1251ToUtf8(line.endsWith('\r') ? line.chopped(1) : line);
    return lines;
}

QList<TSound>& TSoundLog::Heard() {
    // One list for the whole process, shared by the handler and the tests.
    static QList<TSound> heard;
    return heard;
}

void TSoundLog::Install() {
    SoundOutput() = [](TSound sound) { Heard() << sound; };
}
