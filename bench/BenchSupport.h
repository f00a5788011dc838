#pragma once

// Shared pieces of the benchmarks.

#include "ui/Messages.h"

#include <QFile>
#include <QStringList>
#include <sqlite3.h>

// Makes a database file from the project's schema.
inline bool MakeDatabase(const QString& file) {
    QFile schema(QStringLiteral(LOTBOOK_SOURCE_DIR "/src/db/schema.sql"));
    if (!schema.open(QIODevice::ReadOnly)) return false;
    sqlite3* db = nullptr;
    if (sqlite3_open(file.toUtf8().constData(), &db) != SQLITE_OK) return false;
    const bool ok =
        sqlite3_exec(db, schema.readAll().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// Keeps the messages a run shows instead of showing them; answers No.
class TSilent : public IMessageResponder {
public:
    void Message(const QString& text) override { Shown << text; }
    bool YesNo(const QString&) override { return false; }
    bool Password(const QString&, const QString&, QString&) override { return false; }
    QStringList Shown;
};
