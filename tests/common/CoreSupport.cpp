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

QString CreateDatabaseFromSchema(const QString& file) {
    QFile schema(QStringLiteral(LOTBOOK_SOURCE_DIR "/src/data/schema.sql"));
    if (!schema.open(QIODevice::ReadOnly)) return schema.errorString();
    // One transaction: one sync of the file rather than one a statement.
    return ExecOnFile(file, QStringLiteral("BEGIN;\n") + QString::fromUtf8(schema.readAll()) +
                                QStringLiteral("\nCOMMIT;"));
}

QStringList ReadLogLines(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return {};
    QStringList lines;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (!line.isEmpty()) lines << Cp1251ToUtf8(line.endsWith('\r') ? line.chopped(1) : line);
    return lines;
}

QList<TSound>& TSoundLog::Heard() {
    static QList<TSound> heard;
    return heard;
}

void TSoundLog::Install() {
    SoundOutput() = [](TSound sound) { Heard() << sound; };
}
