// Unloading benchmark and kill check.
//
// Timing: a fresh run folder gets 2,000 documents of 50 lines (receipts and
// transfers mostly, receipts from suppliers with open orders, some issues,
// inventories and quality controls), and the operator's unloading
// (UnloadDocuments, ASync mode, into run/Out) is timed. Beside it two plain
// writers put exactly the files the unloading wrote (same names, same bytes)
// into fresh folders with POSIX calls: the one-sync writer writes each file
// under a temporary name and closes it, makes them all durable with one
// syncfs, renames each without replacing and fsyncs the folder (the limit
// for the files alone; the unloading also reads the documents and deletes
// them); the per-file writer fsyncs each file before its rename instead.
// Odd rounds run the one-sync writer first and the unloading last, even
// rounds the other way round. Each round checks that the unloading
// wrote one file per document plus the supplier files, that the files hold
// every line inserted, and that no document is left in the database.
//
//   bench_unload [--rounds N] [--docs N] [--lines N]
//
// Kill check: the unloading runs in a child process (this program again, on a
// prepared run folder) and is killed with SIGKILL at moments spread over its
// duration and at moments timed from the start of the deletion. After each
// kill no document file may be partial or foreign (each *.txt present equals
// the reference unloading's file of that name), no
// temporary file may end in .txt, and no document may be lost or be in two
// places: either the database still holds all documents and no file has its
// name, or the database holds none and every file is present, under its
// name or under a temporary name that the unloading's list names. A clean
// unloading of the killed folder must then give exactly the reference files.
// Last, a temporary file left by a killed run whose process number comes
// round again (as after a restart of the terminal) must not stop an unloading.
//
//   bench_unload --kill-check [--moments N] [--docs N] [--lines N]

#include "data/Unload.h"
#include "BenchSupport.h"
#include "core/Errors.h"
#include "core/Messages.h"
#include "core/Numbers.h"
#include "core/Settings.h"
#include "core/Status.h"
#include "data/DbUnit.h"
#include "platform/DurableFile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <random>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using TFiles = QMap<QString, QByteArray>; // file name -> content

const QString kDbName = QStringLiteral("dbLotbook.s3db");
constexpr int kSuppliers = 300;
constexpr int kOrderLines = 40; // per supplier

struct TShape {
    int Docs = 2000;
    int Lines = 50;
};

// What the filled database must unload to.
struct TExpected {
    int Docs = 0;
    qint64 Lines = 0;
    int SupplierFiles = 0;
};

int OrderedGoods(int supplier, int j) {
    return 1 + (supplier * 131 + j * 17) % 100000;
}

bool Exec(sqlite3* db, const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) == SQLITE_OK) return true;
    std::fprintf(stderr, "SQL failed: %s: %s\n", sql, error ? error : "?");
    sqlite3_free(error);
    return false;
}

void BindText(sqlite3_stmt* st, int i, const QString& text) {
    if (text.isNull()) {
        sqlite3_bind_null(st, i);
        return;
    }
    const QByteArray utf8 = text.toUtf8();
    sqlite3_bind_text(st, i, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

bool Step(sqlite3* db, sqlite3_stmt* st) {
    const int rc = sqlite3_step(st);
    sqlite3_reset(st);
    if (rc == SQLITE_DONE) return true;
    std::fprintf(stderr, "insert failed: %s\n", sqlite3_errmsg(db));
    return false;
}

// Suppliers with open orders (some goods ordered twice, as two order rows)
// and the documents, in one transaction.
bool Fill(const QString& dbFile, const TShape& shape, TExpected* expected) {
    sqlite3* db = nullptr;
    if (sqlite3_open(dbFile.toUtf8().constData(), &db) != SQLITE_OK) return false;
    bool ok = Exec(db, "BEGIN");
    sqlite3_stmt* postav = nullptr;
    sqlite3_stmt* zakaz = nullptr;
    sqlite3_stmt* head = nullptr;
    sqlite3_stmt* line = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO Postav VALUES(?,?,?,?,?)", -1, &postav, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO Zakazi VALUES(?,?,?,0,?)", -1, &zakaz, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO DocsHead VALUES(?,?,?,?,?,?)", -1, &head, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO DocsStr VALUES(?,?,?,?,?,?,?,?,?,?)", -1, &line, nullptr);
    std::mt19937 rng(20261215);
    for (int s = 1; ok && s <= kSuppliers; ++s) {
        sqlite3_bind_int(postav, 1, s);
        BindText(postav, 2, QStringLiteral("ООО «Поставщик %1»").arg(s));
        BindText(postav, 3, QStringLiteral("Договор %1/26 от 12.01.2026").arg(s));
        BindText(postav, 4,
                 QStringLiteral("Общество с ограниченной ответственностью «Поставщик %1»").arg(s));
        BindText(postav, 5, QString::number(30000000 + s * 7));
        ok = Step(db, postav);
        for (int j = 0; ok && j < kOrderLines; ++j) {
            const int rows = j % 8 == 0 ? 2 : 1;
            for (int r = 0; ok && r < rows; ++r) {
                sqlite3_bind_int(zakaz, 1, s);
                sqlite3_bind_int(zakaz, 2, OrderedGoods(s, j));
                sqlite3_bind_double(zakaz, 3, double(1 + rng() % 500));
                sqlite3_bind_double(zakaz, 4, double(rng() % 100000) / 100.0);
                ok = Step(db, zakaz);
            }
        }
    }
    const double start = DateTimeToJulian(QDateTime(QDate(2026, 12, 1), QTime(8, 0, 0)));
    QSet<QString> supplierFiles;
    int supplier = 0;
    QString invoice;
    for (int id = 1; ok && id <= shape.Docs; ++id) {
        // Receipts and transfers mostly; one receipt in eight has no supplier,
        // and every tenth continues the previous receipt's invoice.
        const int r = id % 20;
        const int kind = r < 8 ? 1 : r < 16 ? 2 : r < 18 ? 3 : r == 18 ? 4 : 5;
        QString comment;
        if (kind == 1) {
            if (id % 10 != 0 || invoice.isEmpty()) {
                supplier = id % 8 == 1 ? 0 : 1 + int(rng() % kSuppliers);
                invoice = QStringLiteral("Н-%1").arg(4000 + id);
            }
            comment = invoice;
            if (supplier != 0)
                supplierFiles.insert(QString::number(supplier) + QLatin1Char('-') + invoice);
        } else if (kind == 2) {
            comment = id % 3 == 0 ? QString() : QStringLiteral("Склад %1").arg(1 + id % 7);
        } else if (kind == 4) {
            comment = QStringLiteral("Зона %1").arg(QChar(u'A' + id % 5));
        } else if (id % 4 == 0) {
            comment = QStringLiteral("смена %1").arg(1 + id % 3);
        }
        sqlite3_bind_int(head, 1, id);
        sqlite3_bind_int(head, 2, kind);
        sqlite3_bind_double(head, 3, start + double(id) * 97.0 / 86400.0); // 97 s apart
        sqlite3_bind_int(head, 4, shape.Lines);
        BindText(head, 5, comment);
        if (kind == 1)
            sqlite3_bind_int(head, 6, supplier);
        else
            sqlite3_bind_null(head, 6);
        ok = Step(db, head);
        for (int n = 1; ok && n <= shape.Lines; ++n) {
            // A receipt's lines are grouped by goods, code, order line and
            // comment: each line has its own order line number, so no two merge.
            const int goods = kind == 1 && supplier != 0 && n <= kOrderLines
                                  ? OrderedGoods(supplier, n - 1)
                                  : 1 + int(rng() % 100000);
            sqlite3_bind_int(line, 1, id);
            sqlite3_bind_int(line, 2, n);
            sqlite3_bind_int(line, 3, goods);
            sqlite3_bind_double(
                line, 4, n % 5 == 0 ? double(rng() % 100000) / 1000.0 : double(1 + rng() % 40));
            BindText(line, 5, QStringLiteral("46%1").arg(goods, 11, 10, QLatin1Char('0')));
            if (kind == 1)
                sqlite3_bind_null(line, 6);
            else
                sqlite3_bind_int(line, 6, n % 17 == 0 ? 1 : 0);
            BindText(line, 7, n % 13 == 0 ? QStringLiteral("пересорт") : QString());
            if (kind == 1 || kind == 4)
                sqlite3_bind_double(line, 8, double(rng() % 100000) / 100.0);
            else
                sqlite3_bind_null(line, 8);
            if (kind == 1)
                sqlite3_bind_int(line, 9, n);
            else
                sqlite3_bind_null(line, 9);
            if (kind == 1 && n % 3 != 0)
                sqlite3_bind_double(line, 10, start + 30 + double(rng() % 700));
            else
                sqlite3_bind_null(line, 10);
            ok = Step(db, line);
        }
    }
    sqlite3_finalize(postav);
    sqlite3_finalize(zakaz);
    sqlite3_finalize(head);
    sqlite3_finalize(line);
    ok = ok && Exec(db, "COMMIT");
    sqlite3_close(db);
    expected->Docs = shape.Docs;
    expected->Lines = qint64(shape.Docs) * shape.Lines;
    expected->SupplierFiles = int(supplierFiles.size());
    return ok;
}

// Every file of a folder, hidden ones too.
TFiles ReadFolder(const QString& folder) {
    TFiles files;
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        QFile f(dir.filePath(name));
        files.insert(name, f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray());
    }
    return files;
}

qint64 LineCount(const QByteArray& bytes) {
    return bytes.count("\r\n");
}

// Documents and lines left in a database (-1: it cannot be read). A
// read-write connection rolls back a transaction that a killed process left.
QPair<qint64, qint64> DocumentsIn(const QString& dbFile) {
    sqlite3* db = nullptr;
    QPair<qint64, qint64> counts(-1, -1);
    if (sqlite3_open_v2(dbFile.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db,
                               "SELECT (SELECT count(*) FROM DocsHead), (SELECT count(*) FROM "
                               "DocsStr)",
                               -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            counts = {sqlite3_column_int64(st, 0), sqlite3_column_int64(st, 1)};
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return counts;
}

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The part of CpuSeconds() spent in the kernel.
double SystemSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_stime.tv_sec) + double(u.ru_stime.tv_usec) / 1e6;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// ---------------------------------------------------------------- timing

struct TRound {
    double Unload = 0;
    double OneSync = 0;
    double Plain = 0;
    double UnloadCpu = 0; // user + system time of the process
    double PlainCpu = 0;
    double UnloadSys = 0; // of which in the kernel
    double PlainSys = 0;
    int Refreshes = 0;
    bool Ok = true;
};

// The same files, the same syncing, nothing else.
double PlainWrite(const QString& folder, const TFiles& files) {
    const QByteArray dir = QFile::encodeName(folder);
    std::vector<std::pair<QByteArray, const QByteArray*>> work;
    for (auto it = files.constBegin(); it != files.constEnd(); ++it)
        work.emplace_back(QFile::encodeName(folder + QLatin1Char('/') + it.key()), &it.value());
    QElapsedTimer t;
    t.start();
    int n = 0;
    for (const auto& [path, bytes] : work) {
        const QByteArray part = dir + "/.plain-" + QByteArray::number(n++) + ".part";
        const int fd = ::open(part.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd < 0) qFatal("open %s: %s", part.constData(), std::strerror(errno));
        const char* p = bytes->constData();
        qint64 left = bytes->size();
        while (left > 0) {
            const ssize_t w = ::write(fd, p, size_t(left));
            if (w <= 0) qFatal("write: %s", std::strerror(errno));
            p += w;
            left -= w;
        }
        if (::fsync(fd) != 0 || ::close(fd) != 0) qFatal("fsync: %s", std::strerror(errno));
        if (::rename(part.constData(), path.constData()) != 0)
            qFatal("rename: %s", std::strerror(errno));
    }
    const int fd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0 || ::fsync(fd) != 0) qFatal("folder fsync: %s", std::strerror(errno));
    ::close(fd);
    return double(t.nsecsElapsed()) / 1e9;
}

// The same files, written with one sync of the file system for all.
double OneSyncWrite(const QString& folder, const TFiles& files) {
    std::vector<std::pair<QByteArray, const QByteArray*>> work;
    for (auto it = files.constBegin(); it != files.constEnd(); ++it)
        work.emplace_back(QFile::encodeName(it.key()), &it.value());
    const QByteArray dirName = QFile::encodeName(folder);
    QElapsedTimer t;
    t.start();
    const int dir = ::open(dirName.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) qFatal("open %s: %s", dirName.constData(), std::strerror(errno));
    char part[32];
    for (size_t n = 0; n < work.size(); ++n) {
        std::snprintf(part, sizeof part, ".one-%zu.part", n);
        const int fd = ::openat(dir, part, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) qFatal("open %s: %s", part, std::strerror(errno));
        const char* p = work[n].second->constData();
        qint64 left = work[n].second->size();
        while (left > 0) {
            const ssize_t w = ::write(fd, p, size_t(left));
            if (w <= 0) qFatal("write: %s", std::strerror(errno));
            p += w;
            left -= w;
        }
        if (::close(fd) != 0) qFatal("close: %s", std::strerror(errno));
    }
    if (::syncfs(dir) != 0) qFatal("syncfs: %s", std::strerror(errno));
    for (size_t n = 0; n < work.size(); ++n) {
        std::snprintf(part, sizeof part, ".one-%zu.part", n);
        if (::renameat2(dir, part, dir, work[n].first.constData(), RENAME_NOREPLACE) != 0)
            qFatal("rename: %s", std::strerror(errno));
    }
    if (::fsync(dir) != 0) qFatal("folder fsync: %s", std::strerror(errno));
    ::close(dir);
    return double(t.nsecsElapsed()) / 1e9;
}

// One round in the folder `runPath`. `earlier`: the files of the first round
// (the fill is the same each time); when given, the plain writer writes them
// before the unloading runs, so that neither side always goes first.
TRound RunRound(const TShape& shape, const QString& runPath, TFiles* earlier) {
    TRound round;
    const QDir dir(runPath);
    dir.mkpath(QStringLiteral("Out"));
    dir.mkpath(QStringLiteral("LOG"));
    dir.mkpath(QStringLiteral("Plain"));
    dir.mkpath(QStringLiteral("OneSync"));
    TExpected expected;
    if (!MakeDatabase(dir.filePath(kDbName)) || !Fill(dir.filePath(kDbName), shape, &expected))
        qFatal("cannot make the database");
    const TSettings settings = LoadSettings(runPath);
    QStringList problems;
    const auto plainWrite = [&](const TFiles& files) {
        ::sync();
        const double cpu = CpuSeconds(), sys = SystemSeconds();
        round.Plain = PlainWrite(dir.filePath(QStringLiteral("Plain")), files);
        round.PlainCpu = CpuSeconds() - cpu;
        round.PlainSys = SystemSeconds() - sys;
        if (ReadFolder(dir.filePath(QStringLiteral("Plain"))) != files)
            problems << QStringLiteral("the plain writer's files differ");
    };
    const auto oneSyncWrite = [&](const TFiles& files) {
        ::sync();
        round.OneSync = OneSyncWrite(dir.filePath(QStringLiteral("OneSync")), files);
        if (ReadFolder(dir.filePath(QStringLiteral("OneSync"))) != files)
            problems << QStringLiteral("the one-sync writer's files differ");
    };
    const bool plainFirst = !earlier->isEmpty();
    if (plainFirst) {
        oneSyncWrite(*earlier);
        plainWrite(*earlier);
    }
    {
        TDBUnit db(dir.filePath(kDbName));
        ::sync(); // the fill's pages reach the disk now, not inside the timed syncs
        const double cpu = CpuSeconds(), sys = SystemSeconds();
        QElapsedTimer t;
        t.start();
        const QString message =
            UnloadDocuments(db, settings, [&](const QString&) { ++round.Refreshes; });
        round.Unload = double(t.nsecsElapsed()) / 1e9;
        round.UnloadCpu = CpuSeconds() - cpu;
        round.UnloadSys = SystemSeconds() - sys;
        const QString done = QStringLiteral("Выгружено документов: %1").arg(expected.Docs);
        if (message != done) problems << QStringLiteral("message: ") + message;
    }
    const auto left = DocumentsIn(dir.filePath(kDbName));
    if (left != qMakePair(qint64(0), qint64(0)))
        problems << QStringLiteral("documents left in the database: %1 headers, %2 lines")
                        .arg(left.first)
                        .arg(left.second);
    const TFiles files = ReadFolder(dir.filePath(QStringLiteral("Out")));
    int docFiles = 0, supplierFiles = 0, other = 0;
    qint64 docLines = 0, supplierLines = 0;
    for (auto it = files.constBegin(); it != files.constEnd(); ++it) {
        if (!it.key().endsWith(QLatin1String(".txt"))) {
            ++other;
        } else if (it.key().startsWith(QLatin1String("ZP@"))) {
            ++supplierFiles;
            supplierLines += LineCount(it.value());
        } else {
            ++docFiles;
            docLines += LineCount(it.value());
        }
    }
    if (docFiles != expected.Docs || supplierFiles != expected.SupplierFiles || other != 0)
        problems << QStringLiteral("files: %1 documents (expected %2), %3 supplier files "
                                   "(expected %4), %5 others")
                        .arg(docFiles)
                        .arg(expected.Docs)
                        .arg(supplierFiles)
                        .arg(expected.SupplierFiles)
                        .arg(other);
    if (docLines != expected.Lines || supplierLines != supplierFiles)
        problems << QStringLiteral("lines: %1 in the document files (expected %2), %3 in the "
                                   "supplier files (expected one each)")
                        .arg(docLines)
                        .arg(expected.Lines)
                        .arg(supplierLines);
    if (plainFirst) {
        if (files != *earlier)
            problems << QStringLiteral("the files differ from the first round's");
    } else {
        oneSyncWrite(files);
        plainWrite(files);
        *earlier = files;
    }
    std::printf("  %s: unloading %.3f s (CPU %.3f s, %.3f s of it in the kernel, status bar "
                "refreshed %d times), one-sync writer %.3f s, ratio %.2f; per-file writer %.3f s "
                "(CPU %.3f s, %.3f s in the kernel), ratio %.2f; %d document files + %d supplier "
                "files, %lld lines, %.1f MB\n",
                plainFirst ? "writers first" : "unloading first", round.Unload, round.UnloadCpu,
                round.UnloadSys, round.Refreshes, round.OneSync, round.Unload / round.OneSync,
                round.Plain, round.PlainCpu, round.PlainSys, round.Unload / round.Plain, docFiles,
                supplierFiles, static_cast<long long>(docLines), [&] {
                    qint64 bytes = 0;
                    for (const QByteArray& b : files)
                        bytes += b.size();
                    return double(bytes) / 1048576.0;
                }());
    for (const QString& p : problems)
        std::printf("  FAULT: %s\n", qPrintable(p));
    round.Ok = problems.isEmpty();
    return round;
}

// "median (lowest–highest)".
QString Spread(const std::vector<double>& v) {
    if (v.empty()) return QStringLiteral("-");
    return QStringLiteral("%1 (%2–%3)")
        .arg(Median(v), 0, 'f', 2)
        .arg(*std::min_element(v.begin(), v.end()), 0, 'f', 2)
        .arg(*std::max_element(v.begin(), v.end()), 0, 'f', 2);
}

int Timing(const TShape& shape, int rounds) {
    std::printf("%d documents x %d lines, %d rounds\n", shape.Docs, shape.Lines, rounds);
    std::vector<double> unload, oneSync, plain, unloadCpu, plainCpu;
    // [0]: the unloading went first, [1]: the writers did
    std::vector<double> toOneSync[2], toPlain[2];
    bool ok = true;
    // The folders stay until the end: files deleted just before would make
    // the file system skip their freed slots while the next round creates files.
    std::vector<std::unique_ptr<QTemporaryDir>> folders;
    TFiles first;
    for (int i = 0; i < rounds; ++i) {
        folders.push_back(std::make_unique<QTemporaryDir>());
        TFiles none;
        const TRound r = RunRound(shape, folders.back()->path(), i % 2 ? &first : &none);
        if (first.isEmpty()) first = none;
        unload.push_back(r.Unload);
        oneSync.push_back(r.OneSync);
        plain.push_back(r.Plain);
        toOneSync[i % 2].push_back(r.Unload / r.OneSync);
        toPlain[i % 2].push_back(r.Unload / r.Plain);
        unloadCpu.push_back(r.UnloadCpu);
        plainCpu.push_back(r.PlainCpu);
        ok = ok && r.Ok;
    }
    std::vector<double> allOneSync = toOneSync[0], allPlain = toPlain[0];
    allOneSync.insert(allOneSync.end(), toOneSync[1].begin(), toOneSync[1].end());
    allPlain.insert(allPlain.end(), toPlain[1].begin(), toPlain[1].end());
    std::printf("medians: unloading %.3f s (CPU %.3f s), one-sync writer %.3f s, per-file "
                "writer %.3f s (CPU %.3f s)\n",
                Median(unload), Median(unloadCpu), Median(oneSync), Median(plain),
                Median(plainCpu));
    std::printf("unloading / one-sync writer, median (range): unloading first %s, writers first "
                "%s, all rounds %s (goal: at most 2)\n",
                qPrintable(Spread(toOneSync[0])), qPrintable(Spread(toOneSync[1])),
                qPrintable(Spread(allOneSync)));
    std::printf("unloading / per-file writer: unloading first %s, writers first %s, all rounds "
                "%s\n",
                qPrintable(Spread(toPlain[0])), qPrintable(Spread(toPlain[1])),
                qPrintable(Spread(allPlain)));
    const bool met = Median(allOneSync) <= 2;
    std::printf("%s\n",
                ok ? (met ? "all checks passed, goal met" : "all checks passed, goal NOT met")
                   : "CHECKS FAILED");
    return ok ? 0 : 1;
}

// ---------------------------------------------------------------- kill check

// The child side: unloads a prepared run folder; says "ready" on its
// standard output just before the unloading starts.
int UnloadRun(const QString& runDir) {
    const TSettings settings = LoadSettings(runDir);
    try {
        TDBUnit db(QDir(runDir).filePath(kDbName));
        std::printf("ready\n");
        std::fflush(stdout);
        const QString shown = UnloadDocuments(db, settings);
        std::printf("%s\n", qPrintable(shown));
        return shown.startsWith(QStringLiteral("Выгружено документов: ")) ||
                       shown == QStringLiteral("Нет данных для выгрузки!")
                   ? 0
                   : 3;
    } catch (const ELotbookError& e) {
        std::printf("%s\n", qPrintable(e.Message()));
        return 4;
    }
}

// A child unloading `runDir`. It waits for a go-ahead before it starts, so
// that the parent can act knowing its process number.
class TChild {
public:
    explicit TChild(const QString& runDir) {
        int out[2], go[2];
        if (::pipe(out) != 0 || ::pipe(go) != 0) qFatal("pipe");
        const QByteArray exe = QFile::encodeName(QCoreApplication::applicationFilePath());
        const QByteArray dir = QFile::encodeName(runDir);
        m_pid = ::fork();
        if (m_pid < 0) qFatal("fork");
        if (m_pid == 0) {
            ::dup2(out[1], 1);
            ::close(out[0]);
            ::close(out[1]);
            ::close(go[1]);
            char c;
            if (::read(go[0], &c, 1) != 1) ::_exit(9);
            ::close(go[0]);
            ::execl(exe.constData(), exe.constData(), "--unload-run", dir.constData(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(out[1]);
        ::close(go[0]);
        m_out = out[0];
        m_go = go[1];
    }
    ~TChild() {
        if (m_pid > 0 && !m_reaped) {
            ::kill(m_pid, SIGKILL);
            Wait();
        }
        ::close(m_out);
        if (m_go >= 0) ::close(m_go);
    }
    pid_t Pid() const { return m_pid; }
    // Lets it run and returns once it is about to unload.
    bool Go() {
        const char c = 'g';
        if (::write(m_go, &c, 1) != 1) return false;
        ::close(m_go);
        m_go = -1;
        return ReadLine() == "ready";
    }
    void Kill() { ::kill(m_pid, SIGKILL); }
    // The exit status; the rest of its output in `output`.
    int Wait(QByteArray* output = nullptr) {
        QByteArray rest;
        char buf[4096];
        for (ssize_t n; (n = ::read(m_out, buf, sizeof buf)) > 0;)
            rest.append(buf, n);
        if (output) *output = rest.trimmed();
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        m_reaped = true;
        return status;
    }

private:
    QByteArray ReadLine() {
        QByteArray line;
        char c;
        while (::read(m_out, &c, 1) == 1 && c != '\n')
            line += c;
        return line;
    }
    pid_t m_pid = -1;
    int m_out = -1;
    int m_go = -1;
    bool m_reaped = false;
};

bool Finished(int status) {
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A copy of the prepared run folder: the database only, empty Out and LOG.
QString CopyRun(const QString& prepared, const QString& to) {
    QDir().mkpath(to + QStringLiteral("/Out"));
    QDir().mkpath(to + QStringLiteral("/LOG"));
    QFile::copy(QDir(prepared).filePath(kDbName), QDir(to).filePath(kDbName));
    return to;
}

// Compares the *.txt files of a folder with the reference; `complete`: all
// must be there. Temporaries may stay. Returns the problems found.
QStringList CompareWithReference(const TFiles& found, const TFiles& reference, bool complete,
                                 int* documents, int* temporaries) {
    static const QRegularExpression temporary(
        QStringLiteral("^\\.lotbook-\\w+-\\d+-[0-9a-f]+\\.part$"));
    QStringList problems;
    *documents = 0;
    *temporaries = 0;
    for (auto it = found.constBegin(); it != found.constEnd(); ++it) {
        if (temporary.match(it.key()).hasMatch()) {
            ++*temporaries;
        } else if (it.key().endsWith(QLatin1String(".unloading"))) {
            // the list of an unloading whose files wait for their names
        } else if (!it.key().endsWith(QLatin1String(".txt"))) {
            problems << QStringLiteral("unexpected file %1").arg(it.key());
        } else if (!reference.contains(it.key())) {
            problems << QStringLiteral("file %1 is not in the reference").arg(it.key());
        } else if (reference.value(it.key()) != it.value()) {
            problems << QStringLiteral("file %1 differs from the reference (%2 bytes, expected %3)")
                            .arg(it.key())
                            .arg(it.value().size())
                            .arg(reference.value(it.key()).size());
        } else {
            ++*documents;
        }
    }
    if (complete && *documents != reference.size())
        problems << QStringLiteral("%1 of %2 files present").arg(*documents).arg(reference.size());
    return problems;
}

// A clean unloading of a folder must end with exactly the reference files.
QStringList CleanUnload(const QString& runDir, const TFiles& reference, int* temporaries) {
    QStringList problems;
    TChild child(runDir);
    QByteArray output;
    if (!child.Go() || !Finished(child.Wait(&output)))
        problems << QStringLiteral("the clean unloading failed: ") + QString::fromUtf8(output);
    const auto left = DocumentsIn(QDir(runDir).filePath(kDbName));
    if (left != qMakePair(qint64(0), qint64(0)))
        problems << QStringLiteral("%1 documents left after the clean unloading").arg(left.first);
    int documents = 0;
    problems << CompareWithReference(ReadFolder(runDir + QStringLiteral("/Out")), reference, true,
                                     &documents, temporaries);
    return problems;
}

// A run folder in `base` whose database is made and filled to `shape`.
QString PrepareRun(const QTemporaryDir& base, const TShape& shape, TExpected* expected) {
    const QString prepared = base.filePath(QStringLiteral("prepared"));
    QDir().mkpath(prepared);
    if (!MakeDatabase(QDir(prepared).filePath(kDbName)) ||
        !Fill(QDir(prepared).filePath(kDbName), shape, expected))
        qFatal("cannot make the database");
    return prepared;
}

int KillCheck(const TShape& shape, int moments) {
    QTemporaryDir base;
    TExpected expected;
    const QString prepared = PrepareRun(base, shape, &expected);
    const auto all = DocumentsIn(QDir(prepared).filePath(kDbName));

    // The reference: a whole unloading of a copy.
    const QString refDir = CopyRun(prepared, base.filePath(QStringLiteral("reference")));
    double duration = 0;
    {
        TChild child(refDir);
        QElapsedTimer t;
        if (!child.Go()) qFatal("the reference unloading did not start");
        t.start();
        QByteArray output;
        const int status = child.Wait(&output);
        duration = double(t.nsecsElapsed()) / 1e9;
        if (!Finished(status)) {
            std::printf("FAULT: the reference unloading failed: %s\n", output.constData());
            return 1;
        }
    }
    TFiles reference = ReadFolder(refDir + QStringLiteral("/Out"));
    for (auto it = reference.begin(); it != reference.end();)
        it = it.key().endsWith(QLatin1String(".txt")) ? std::next(it) : reference.erase(it);
    if (reference.size() != expected.Docs + expected.SupplierFiles) {
        std::printf("FAULT: the reference unloading wrote %lld files, expected %d\n",
                    static_cast<long long>(reference.size()),
                    expected.Docs + expected.SupplierFiles);
        return 1;
    }
    std::printf("%d documents x %d lines: %lld reference files; an unloading takes %.3f s from "
                "its start\n",
                shape.Docs, shape.Lines, static_cast<long long>(reference.size()), duration);

    int violations = 0, beforeAny = 0, listed = 0, deletedUnnamed = 0, finished = 0;
    // The moments spread over the measured run; then, since the disk's speed
    // varies, kills timed from the deletion's start (the database's journal
    // appearing), after every file is written and the unloading's list made.
    const std::vector<double> afterJournal = {0, 0.005, 0.02, 0.05};
    const int kills = moments + int(afterJournal.size());
    for (int k = 0; k < kills; ++k) {
        const bool timed = k < moments;
        const double at = timed ? duration * (double(k) + 0.5) / double(moments)
                                : afterJournal[size_t(k - moments)];
        const QString runDir = CopyRun(prepared, base.filePath(QStringLiteral("kill%1").arg(k)));
        const QByteArray journal = QFile::encodeName(QDir(runDir).filePath(kDbName) + "-journal");
        QStringList problems;
        bool killed = false;
        {
            TChild child(runDir);
            if (!child.Go()) qFatal("the unloading did not start");
            if (!timed) {
                if (::access(journal.constData(), F_OK) == 0)
                    problems << QStringLiteral("a journal before the unloading started");
                QElapsedTimer limit;
                limit.start();
                while (::access(journal.constData(), F_OK) != 0 && limit.elapsed() < 120000)
                    QThread::usleep(100);
            }
            QThread::usleep(static_cast<unsigned long>(at * 1e6));
            child.Kill();
            const int status = child.Wait();
            killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
            if (!killed && !Finished(status))
                problems << QStringLiteral("the unloading failed (status %1)").arg(status);
        }
        const auto left = DocumentsIn(QDir(runDir).filePath(kDbName));
        int documents = 0, temporaries = 0;
        const TFiles found = ReadFolder(runDir + QStringLiteral("/Out"));
        problems << CompareWithReference(found, reference, false, &documents, &temporaries);
        QString state;
        // The temporary files that the unloading's list names: documents
        // already deleted whose files wait for their names.
        QByteArray list;
        for (auto it = found.constBegin(); it != found.constEnd(); ++it)
            if (it.key().endsWith(QLatin1String(".unloading"))) list += it.value();
        int waiting = 0;
        for (auto it = found.constBegin(); it != found.constEnd(); ++it)
            if (it.key().endsWith(QLatin1String(".part")) && list.contains(it.key().toLatin1()))
                ++waiting;
        if (left == all) {
            state = QStringLiteral("all documents kept");
            if (documents != 0)
                problems << QStringLiteral("%1 files named while their documents are kept")
                                .arg(documents);
            if (list.isEmpty())
                ++beforeAny;
            else
                ++listed;
        } else if (left == qMakePair(qint64(0), qint64(0))) {
            state = QStringLiteral("documents deleted");
            if (documents + waiting != reference.size())
                problems << QStringLiteral("documents deleted with %1 of %2 files named and %3 "
                                           "waiting under listed temporary names")
                                .arg(documents)
                                .arg(reference.size())
                                .arg(waiting);
            if (waiting > 0)
                ++deletedUnnamed;
            else
                ++finished;
        } else {
            state = QStringLiteral("database holds %1 of %2 documents, %3 of %4 lines")
                        .arg(left.first)
                        .arg(all.first)
                        .arg(left.second)
                        .arg(all.second);
            problems << state;
        }
        int leftover = 0;
        problems << CleanUnload(runDir, reference, &leftover);
        std::printf("  kill %.3f s after %s (%s): %d of %lld files complete, %d temporaries, "
                    "%s; clean unloading %s\n",
                    at, timed ? "the start" : "the journal appeared",
                    killed ? "killed" : "had finished", documents,
                    static_cast<long long>(reference.size()), temporaries, qPrintable(state),
                    problems.isEmpty() ? "gave the reference files" : "FAILED");
        for (const QString& p : problems)
            std::printf("    VIOLATION: %s\n", qPrintable(p));
        violations += int(problems.size());
        QDir(runDir).removeRecursively();
    }
    std::printf("%d kills: %d with the documents kept and no list, %d kept with the list "
                "made, %d after the deletion with files waiting for their names, %d with "
                "every file named\n",
                kills, beforeAny, listed, deletedUnnamed, finished);

    // A killed run leaves its temporary; after a restart the next run may get
    // the same process number and so the same temporary names.
    {
        const QString runDir = CopyRun(prepared, base.filePath(QStringLiteral("reused")));
        TChild child(runDir);
        QFile stale(QString(TemporaryFileName(runDir + QStringLiteral("/Out")))
                        .replace(QRegularExpression(QStringLiteral("-\\d+-[0-9a-f]+\\.part$")),
                                 QStringLiteral("-%1-0.part").arg(child.Pid())));
        if (!stale.open(QIODevice::WriteOnly) || stale.write(reference.first().left(100)) != 100)
            qFatal("cannot write the stale temporary");
        stale.close();
        QStringList problems;
        QByteArray output;
        if (!child.Go() || !Finished(child.Wait(&output)))
            problems << QStringLiteral("the unloading failed: ") + QString::fromUtf8(output);
        int documents = 0, temporaries = 0;
        problems << CompareWithReference(ReadFolder(runDir + QStringLiteral("/Out")), reference,
                                         true, &documents, &temporaries);
        std::printf("  a temporary left by an earlier run of the same process number: %s\n",
                    problems.isEmpty() ? "the unloading gave the reference files" : "FAILED");
        for (const QString& p : problems)
            std::printf("    VIOLATION: %s\n", qPrintable(p));
        violations += int(problems.size());
    }
    std::printf("%s\n", violations == 0 ? "kill check passed"
                                        : qPrintable(QStringLiteral("KILL CHECK FAILED: %1 "
                                                                    "violations")
                                                         .arg(violations)));
    return violations == 0 ? 0 : 1;
}

} // namespace

// Two terminals unload into one shared folder at once, round after round:
// their documents have the same names (the same comments and times) but
// other contents. Every file of either terminal must be in the folder once,
// whatever suffix it got, and both databases must be empty afterwards.
int SharedCheck(const TShape& shape, int rounds) {
    QTemporaryDir base;
    TExpected expected;
    const QString prepared = PrepareRun(base, shape, &expected);
    // The second terminal's documents: the same names, other quantities.
    const QString preparedB = CopyRun(prepared, base.filePath(QStringLiteral("preparedB")));
    {
        sqlite3* db = nullptr;
        if (sqlite3_open(QFile::encodeName(QDir(preparedB).filePath(kDbName)).constData(), &db) !=
                SQLITE_OK ||
            !Exec(db, "UPDATE DocsStr SET Kvo = Kvo + 1000"))
            qFatal("cannot change the second database");
        sqlite3_close(db);
    }
    // What each writes alone: names and contents (a supplier file of the
    // same supplier and invoice is one file for both).
    QSet<QPair<QString, QByteArray>> wanted;
    for (const QString& from : {prepared, preparedB}) {
        const QString alone = CopyRun(from, base.filePath(QStringLiteral("alone")));
        QDir(alone + QStringLiteral("/Out")).removeRecursively();
        QDir().mkpath(alone + QStringLiteral("/Out"));
        TChild child(alone);
        if (!child.Go() || !Finished(child.Wait())) qFatal("a reference unloading failed");
        const TFiles files = ReadFolder(alone + QStringLiteral("/Out"));
        for (auto it = files.constBegin(); it != files.constEnd(); ++it)
            if (it.key().endsWith(QLatin1String(".txt"))) wanted.insert({it.key(), it.value()});
        QDir(alone).removeRecursively();
    }
    // A file's name without the suffix a taken name got.
    static const QRegularExpression suffix(QStringLiteral("_\\d+\\.txt$"));
    int faults = 0;
    for (int round = 1; round <= rounds; ++round) {
        const QString shared = base.filePath(QStringLiteral("shared"));
        QDir(shared).removeRecursively();
        QDir().mkpath(shared);
        const QString a = CopyRun(prepared, base.filePath(QStringLiteral("a")));
        const QString b = CopyRun(preparedB, base.filePath(QStringLiteral("b")));
        for (const QString& dir : {a, b}) {
            QDir(dir + QStringLiteral("/Out")).removeRecursively();
            if (!QFile::link(shared, dir + QStringLiteral("/Out"))) qFatal("cannot link Out");
        }
        QStringList problems;
        {
            TChild first(a), second(b);
            if (!first.Go() || !second.Go()) problems << QStringLiteral("a run did not start");
            QByteArray out1, out2;
            if (!Finished(first.Wait(&out1)))
                problems << QStringLiteral("the first failed: ") + QString::fromUtf8(out1);
            if (!Finished(second.Wait(&out2)))
                problems << QStringLiteral("the second failed: ") + QString::fromUtf8(out2);
        }
        QSet<QPair<QString, QByteArray>> found;
        int txt = 0;
        const TFiles files = ReadFolder(shared);
        for (auto it = files.constBegin(); it != files.constEnd(); ++it) {
            if (!it.key().endsWith(QLatin1String(".txt"))) continue;
            ++txt;
            const QString name = QString(it.key()).replace(suffix, QStringLiteral(".txt"));
            if (!wanted.contains({name, it.value()}))
                problems
                    << QStringLiteral("%1 holds what neither wrote under that name").arg(it.key());
            else if (found.contains({name, it.value()}))
                problems << QStringLiteral("%1 is a second copy").arg(it.key());
            found.insert({name, it.value()});
        }
        if (found.size() != wanted.size() || txt != wanted.size())
            problems << QStringLiteral("%1 of %2 files in the folder").arg(txt).arg(wanted.size());
        for (const QString& dir : {a, b})
            if (DocumentsIn(QDir(dir).filePath(kDbName)).first != 0)
                problems << QStringLiteral("documents left in %1").arg(dir);
        if (!problems.isEmpty()) {
            ++faults;
            std::printf("round %d: %s\n", round, qPrintable(problems.join(QStringLiteral("; "))));
        }
        QDir(a).removeRecursively();
        QDir(b).removeRecursively();
    }
    std::printf("two terminals into one folder: %d rounds of %lld files each, %d with a fault\n",
                rounds, static_cast<long long>(wanted.size()), faults);
    return faults == 0 ? 0 : 1;
}

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc == 3 && std::strcmp(argv[1], "--unload-run") == 0) {
        QCoreApplication app(argc, argv);
        return UnloadRun(QString::fromLocal8Bit(argv[2]));
    }
    if (argc == 3 && std::strcmp(argv[1], "--prepare") == 0) {
        // A run folder to profile the unloading alone: bench_unload --unload-run DIR.
        QCoreApplication app(argc, argv);
        const QString to = QString::fromLocal8Bit(argv[2]);
        QDir().mkpath(to + QStringLiteral("/Out"));
        QDir().mkpath(to + QStringLiteral("/LOG"));
        TExpected expected;
        return MakeDatabase(QDir(to).filePath(kDbName)) &&
                       Fill(QDir(to).filePath(kDbName), TShape(), &expected)
                   ? 0
                   : 1;
    }
    QCoreApplication app(argc, argv);
    TShape shape;
    int rounds = 6, moments = 20;
    bool kill = false, shared = false;
    for (int i = 1; i < argc; ++i) {
        const QByteArray a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--kill-check")
            kill = true;
        else if (a == "--shared-check")
            shared = true;
        else if (a == "--rounds" && hasValue)
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (a == "--moments" && hasValue)
            moments = std::max(1, std::atoi(argv[++i]));
        else if (a == "--docs" && hasValue)
            shape.Docs = std::max(1, std::atoi(argv[++i]));
        else if (a == "--lines" && hasValue)
            shape.Lines = std::max(1, std::atoi(argv[++i]));
        else {
            std::fprintf(stderr, "usage: bench_unload [--rounds N] [--docs N] [--lines N]\n"
                                 "       bench_unload --prepare DIR (then --unload-run DIR)\n"
                                 "       bench_unload --kill-check [--moments N] [--docs N] "
                                 "[--lines N]\n"
                                 "       bench_unload --shared-check [--rounds N] [--docs N] "
                                 "[--lines N]\n");
            return 2;
        }
    }
    if (shared) return SharedCheck(shape, rounds);
    return kill ? KillCheck(shape, moments) : Timing(shape, rounds);
}
