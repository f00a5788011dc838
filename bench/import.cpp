// Reference import benchmark: a whole ASync load of a large generated set,
// beside the same records inserted by the plainest loop over the same reader
// (one prepared statement per table, one transaction, indexes afterwards),
// which is the practical limit. Each run gets a fresh database.
//
//   bench_import SETDIR      (SETDIR holds the five DBF files, e.g. from `gendbf DIR --large`)
//                            (then the same load again over the loaded tables)
//   bench_import SETDIR --plain-only | --load-only   (one side, for its own peak memory)

#include "BenchSupport.h"
#include "LoadShown.h"
#include "core/Messages.h"
#include "core/Settings.h"
#include "core/Status.h"
#include "data/DbUnit.h"
#include "data/DbfReader.h"
#include "data/LoadData.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <sqlite3.h>
#include <sys/resource.h>

namespace {

// The five files of a set, in the order of the table names in RunLoad and of the table list in
// RunPlain. A file added here needs an entry in both of those as well, or it is copied and counted
// but gets no figures of its own.
const QStringList kFiles = {"goods.dbf", "shtrkod.dbf", "pgoods.dbf", "postav.dbf", "zakazi.dbf"};

// On Linux ru_maxrss is in kilobytes and is the high-water mark of the whole process. It does not
// fall when memory is freed, so a reading taken after a step also covers the steps before it.
double PeakMb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0;
}

// Reads a table's count out of the load's summary text: finds "Заказы: ", skips the name and the
// two characters after it, and takes the digits up to the next space, so "Заказы: 1200 ..." gives
// 1200. A name that is absent, or followed by no number, gives 0.
int Records(const QString& summary, const QString& table) {
    const int at = summary.indexOf(table + QStringLiteral(": "));
    return at < 0 ? 0 : summary.mid(at + table.size() + 2).section(QLatin1Char(' '), 0, 0).toInt();
}

// The whole load as the operator starts it, on a fresh run folder; with
// `overLoaded`, the set is loaded once before, untimed, so that the timed load
// replaces full tables.
double RunLoad(const QString& setDir, QStringList* perTable, bool overLoaded = false) {
    // Declared before the database object, so it is destroyed after it: the database is closed by
    // the time the folder is removed.
    QTemporaryDir run;
    QDir(run.path()).mkpath(QStringLiteral("In"));
    QDir(run.path()).mkpath(QStringLiteral("LOG"));
    // Called a second time for a load over full tables. QFile::copy does not overwrite, so the
    // second call puts back just the files that the first load took out of In.
    const auto copySet = [&] {
        for (const QString& f : kFiles)
            QFile::copy(QDir(setDir).filePath(f), QDir(run.path()).filePath("In/" + f));
    };
    copySet();
    MakeDatabase(QDir(run.path()).filePath(QStringLiteral("dbLotbook.s3db")));
    const TSettings settings = LoadSettings(run.path());
    TDBUnit db(QDir(run.path()).filePath(QStringLiteral("dbLotbook.s3db")));
    TSilent ui;
    // The responder is a pointer to a local object, so it has to be taken away again before this
    // function returns. Until then the messages of the load gather in ui.Shown.
    SetMessageResponder(&ui);
    if (overLoaded) {
        LoadShown(db, settings, 0);
        copySet();
        // Drops the messages of the untimed load, so that the first one read below is the summary
        // of the timed load.
        ui.Shown.clear();
    }
    QElapsedTimer phase;
    QString current;
    QList<QPair<QString, qint64>> phases;
    int refreshes = 0;
    // Set after the untimed load, so the refreshes and phases counted belong to the timed one. The
    // sink holds references to locals and must be removed before they go out of scope.
    SetStatusSink([&](const QString& text) {
        ++refreshes;
        // A table's phase starts at its "Очистка справочника" text.
        if (text.startsWith(QStringLiteral("Очистка справочника "))) {
            // The start of one table closes the phase of the table before it. The last table has
            // no successor, so its phase is closed after the load returns and includes whatever
            // the load does at its end.
            if (!current.isEmpty()) phases << qMakePair(current, phase.nsecsElapsed());
            // The prefix "Очистка справочника " is 20 characters long with its trailing space;
            // what follows it is kept. A non-empty value also marks that a phase is open.
            current = text.mid(20);
            phase.restart();
        }
    });
    QElapsedTimer total;
    total.start();
    phase.start();
    LoadShown(db, settings, 0);
    const double seconds = double(total.nsecsElapsed()) / 1e9;
    if (!current.isEmpty()) phases << qMakePair(current, phase.nsecsElapsed());
    SetStatusSink(nullptr);
    SetMessageResponder(nullptr);
    const QString summary = ui.Shown.value(0);
    const QStringList names = {"Номенклатура", "Штрихкода", "Коды товаров поставщика", "Поставщики",
                               "Заказы"};
    // Phases are paired with names by position, not by the text from the status bar, so the names
    // must stand in the order in which the load clears its tables. 50000 records in 0.250 s print
    // as 200000 records/s.
    for (int i = 0; i < phases.size() && i < names.size(); ++i) {
        const int n = Records(summary, names[i]);
        perTable->append(QStringLiteral("%1: %2 records, %3 s, %4 records/s")
                             .arg(names[i])
                             .arg(n)
                             .arg(double(phases[i].second) / 1e9, 0, 'f', 3)
                             .arg(qint64(n / (double(phases[i].second) / 1e9))));
    }
    perTable->append(QStringLiteral("status bar refreshed %1 times").arg(refreshes));
    if (!summary.startsWith(QStringLiteral("Состояние загрузки:")))
        perTable->append(QStringLiteral("UNEXPECTED: ") + ui.Shown.join(QStringLiteral(" / ")));
    return seconds;
}

// The plainest loop: the same reader, one statement per table, one
// transaction, the indexes afterwards.
double RunPlain(const QString& setDir) {
    QTemporaryDir run;
    const QString file = QDir(run.path()).filePath(QStringLiteral("plain.s3db"));
    MakeDatabase(file);
    sqlite3* db = nullptr;
    sqlite3_open(file.toUtf8().constData(), &db);
    QElapsedTimer t;
    t.start();
    // sqlite3_exec stops at the first statement that fails, so every index named here must exist
    // in the new database, or BEGIN is not reached and each insert becomes its own transaction.
    // Dropping the indexes is inside the timed span, as is building them again.
    sqlite3_exec(
        db,
        "DROP INDEX idx_Goods_Parent; DROP INDEX idx_Goods_Articul; DROP INDEX "
        "idx_ShtrCodes_ShtrCode;"
        "DROP INDEX idx_ShtrCodes_Kod; DROP INDEX idx_TovKodPost_Post; DROP INDEX idx_postav_okpo;"
        "DROP INDEX idx_zakazi_postkod; DELETE FROM GOODS; DELETE FROM Postav; BEGIN",
        nullptr, nullptr, nullptr);
    struct Table {
        const char* file;
        const char* sql;
        QList<QPair<QString, char>> fields; // 'i' integer, 'f' floating, 't' text
    };
    // Field i is bound to placeholder i + 1, so each field list must follow the order of its
    // VALUES. In Zakazi the fourth column is a literal 0: PRICE is the fourth placeholder but goes
    // into the fifth column.
    const Table tables[] = {
        {"goods.dbf",
         "INSERT INTO GOODS VALUES(?,?,?,?,?,?,?,?,?)",
         {{"KOD", 'i'},
          {"ISELEM", 'i'},
          {"PARENT", 'i'},
          {"NAME", 't'},
          {"PRICE", 'f'},
          {"ISDIV", 'i'},
          {"EDUCH", 't'},
          {"SROKHRAN", 'i'},
          {"Articul", 't'}}},
        {"shtrkod.dbf", "INSERT INTO ShtrCodes VALUES(?,?)", {{"KOD", 'i'}, {"SHTRKOD", 't'}}},
        {"pgoods.dbf",
         "INSERT INTO TovKodPost VALUES(?,?,?)",
         {{"TOVKOD", 'i'}, {"POSTKOD", 'i'}, {"POSTTOVKOD", 'i'}}},
        {"postav.dbf",
         "INSERT INTO Postav VALUES(?,?,?,?,?)",
         {{"KOD", 'i'}, {"NAME", 't'}, {"ZAK", 't'}, {"UrName", 't'}, {"okpo", 't'}}},
        {"zakazi.dbf",
         "INSERT INTO Zakazi VALUES(?,?,?,0,?)",
         {{"POSTKOD", 'i'}, {"TOVKOD", 'i'}, {"KVO", 'f'}, {"PRICE", 'f'}}},
    };
    for (const Table& table : tables) {
        TDbfReader reader(setDir, QString::fromLatin1(table.file));
        if (!reader.Open()) continue;
        // Field positions are looked up once per file, so the record loop does no search by name.
        QList<int> index;
        for (const auto& f : table.fields)
            index << reader.FieldIndex(f.first);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, table.sql, -1, &st, nullptr);
        for (; !reader.Eof(); reader.Next()) {
            for (int i = 0; i < index.size(); ++i) {
                const char kind = table.fields[i].second;
                if (kind == 'i')
                    sqlite3_bind_int(st, i + 1, reader.AsInteger(index[i]));
                else if (kind == 'f')
                    sqlite3_bind_double(st, i + 1, reader.AsFloat(index[i]));
                else {
                    const QByteArray text = reader.AsUtf8(index[i]);
                    // SQLITE_TRANSIENT makes SQLite take its own copy: the byte array is gone at
                    // the end of this block, before the statement is stepped.
                    sqlite3_bind_text(st, i + 1, text.constData(), int(text.size()),
                                      SQLITE_TRANSIENT);
                }
            }
            sqlite3_step(st);
            // A statement must be reset before it can be bound and run again. Reset keeps the old
            // bindings, but the next record overwrites each of them.
            sqlite3_reset(st);
        }
        // An unfinalized statement would make sqlite3_close below refuse with SQLITE_BUSY and
        // leave the database open.
        sqlite3_finalize(st);
    }
    // COMMIT comes first, so each index is then built over the full table in a transaction of its
    // own.
    sqlite3_exec(db,
                 "COMMIT; CREATE INDEX idx_Goods_Parent on GOODS(PARENT); CREATE INDEX "
                 "idx_Goods_Articul on GOODS(Articul);"
                 "CREATE INDEX idx_ShtrCodes_ShtrCode on ShtrCodes(ShtrCode COLLATE NOCASE);"
                 "CREATE INDEX idx_ShtrCodes_Kod on ShtrCodes(Kod COLLATE NOCASE);"
                 "CREATE INDEX idx_TovKodPost_Post on TovKodPost(PostKod, TovKodPost);"
                 "CREATE INDEX idx_postav_okpo on postav(okpo); CREATE INDEX idx_zakazi_postkod on "
                 "zakazi(postkod)",
                 nullptr, nullptr, nullptr);
    const double seconds = double(t.nsecsElapsed()) / 1e9;
    sqlite3_close(db);
    return seconds;
}

// Reading and converting every field of every record, nothing stored.
double RunReadOnly(const QString& setDir, qint64* checksum) {
    QElapsedTimer t;
    t.start();
    for (const QString& f : kFiles) {
        TDbfReader reader(setDir, f);
        if (!reader.Open()) continue;
        const int fields = reader.FieldNames().size();
        // Field kinds are settled once per file. A number adds its whole part to the checksum and
        // a text its UTF-8 length, so 12.75 adds 12 and "Чай" adds 6.
        QList<bool> numeric;
        for (int i = 0; i < fields; ++i)
            numeric << reader.IsNumberField(i);
        for (; !reader.Eof(); reader.Next())
            for (int i = 0; i < fields; ++i)
                *checksum += numeric[i] ? qint64(reader.AsFloat(i)) : reader.AsUtf8(i).size();
    }
    return double(t.nsecsElapsed()) / 1e9;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_import SETDIR [--plain-only|--load-only]\n");
        return 2;
    }
    const QString setDir = QString::fromLocal8Bit(argv[1]);
    // Empty means all three runs. Any second argument, even an unknown one, leaves out the reload
    // at the end.
    const QString only = argc > 2 ? QString::fromLatin1(argv[2]) : QString();
    qint64 records = 0;
    for (const QString& f : kFiles) {
        TDbfReader r(setDir, f);
        if (r.Open()) records += r.RecordCount();
    }
    std::printf("set: %s, %lld records in the five files\n", qPrintable(setDir), records);
    qint64 checksum = 0;
    const double read = RunReadOnly(setDir, &checksum);
    std::printf("reading and converting every field: %.3f s, %.0f records/s\n", read,
                double(records) / read);
    // Taken after the reading pass, so the load's peak can be compared with what the process had
    // already reached.
    const double before = PeakMb();
    double load = 0, plain = 0;
    if (only != QLatin1String("--plain-only")) {
        QStringList perTable;
        load = RunLoad(setDir, &perTable);
        std::printf(
            "ASync load: %.3f s, %.0f records/s; peak memory %.1f MB (%.1f MB before the load)\n",
            load, double(records) / load, PeakMb(), before);
        for (const QString& line : perTable)
            std::printf("  %s\n", qPrintable(line));
    }
    if (only != QLatin1String("--load-only")) {
        plain = RunPlain(setDir);
        std::printf("plain loop: %.3f s, %.0f records/s\n", plain, double(records) / plain);
    }
    // A side that was left out keeps its 0, so the ratio is printed just when both ran; 2.6 s
    // against 2.0 s gives 1.30.
    if (load > 0 && plain > 0)
        std::printf("load / plain loop: %.2f (goal: at most 1.30)\n", load / plain);
    if (only.isEmpty()) {
        QStringList perTable;
        const double reload = RunLoad(setDir, &perTable, true);
        std::printf("ASync load over the loaded tables: %.3f s, %.0f records/s\n", reload,
                    double(records) / reload);
        for (const QString& line : perTable)
            std::printf("  %s\n", qPrintable(line));
    }
    return 0;
}
