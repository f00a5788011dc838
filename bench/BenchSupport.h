#pragma once

// Shared pieces of the benchmarks.

#include "core/Messages.h"

#include <QDir>
#include <QFile>
#include <QLatin1String>
#include <QObject>
#include <QStringList>
#include <QtGlobal>
#include <sqlite3.h>

// Makes a database file from the project's schema.
inline bool MakeDatabase(const QString& file) {
    QFile schema(QStringLiteral(LOTBOOK_SOURCE_DIR "/src/data/schema.sql"));
    if (!schema.open(QIODevice::ReadOnly)) return false;
    sqlite3* db = nullptr;
    if (sqlite3_open(file.toUtf8().constData(), &db) != SQLITE_OK) return false;
    const bool ok =
        sqlite3_exec(db, schema.readAll().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// The five reference files of a set made by tools/gendbf.
inline const QStringList kReferenceFiles = {"goods.dbf", "shtrkod.dbf", "pgoods.dbf", "postav.dbf",
                                            "zakazi.dbf"};

// Lays out a run folder in `runPath`: In with the reference files of
// `setDir`, LOG, and a database made from the schema. Returns the database
// file, or an empty text when it cannot be made.
inline QString LayOutRunFolder(const QString& runPath, const QString& setDir) {
    const QDir run(runPath);
    run.mkpath(QStringLiteral("In"));
    run.mkpath(QStringLiteral("LOG"));
    for (const QString& f : kReferenceFiles)
        QFile::copy(QDir(setDir).filePath(f), run.filePath("In/" + f));
    const QString file = run.filePath(QStringLiteral("dbLotbook.s3db"));
    return MakeDatabase(file) ? file : QString();
}

// Keeps the messages a run shows instead of showing them; answers No.
class TSilent : public IMessageResponder {
public:
    void Message(const QString& text) override { Shown << text; }
    bool YesNo(const QString&) override { return false; }
    bool Password(const QString&, const QString&, QString&) override { return false; }
    QStringList Shown;
};
