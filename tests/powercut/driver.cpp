// The program's side of the power-cut check (run.sh, rebuild.py): lays out a
// run folder, runs one of the operator's saves on it through the program's
// own code, and checks the folders that a power cut during that run could
// leave, as the program would find them at its next start.
//
//   powercut_driver prepare SCENARIO RUNDIR EXPECTDIR
//   powercut_driver run SCENARIO RUNDIR [--synchronous LEVEL] [--sync-each-file] [--lines N]
//   powercut_driver verify SCENARIO EXPECTDIR LISTFILE RUNDIR
//
// Scenarios:
//   lines   a document and its lines, each line one WriteUnit as a line entry
//           writes it; marked "doc ID" and "line N" once WriteUnit returned
//           no error (the screen then shows the line as saved);
//   load    the ASync load of the small reference set over older tables;
//           marked "loaded" when LoadData returned its summary;
//   unload  the unloading of three documents into Out (ASync); marked
//           "unloaded N" when it returned "Выгружено документов: N".
//
// `run` marks through lotbook_powercut_mark of the recorder when the
// recorder is loaded, so that the mark lands between the file-system calls
// before and after it. `--synchronous LEVEL` sets the database's sync level
// after the program set its own (to show what the check finds when a commit
// is not durable); `--sync-each-file` makes the unloading sync each file
// instead of the file system once.
//
// `verify` reads LISTFILE: one state a line, "FOLDER<TAB>MARKS" with the
// marks recorded before the crash joined by '|'. Each state is checked where
// the run was (RUNDIR, which must not exist), and the driver prints
// "OK FOLDER" or "FAIL FOLDER<TAB>why". What it checks:
//   every state: the database opens as at the program's start (a hot journal
//   rolled back) and passes SQLite's integrity check;
//   lines: the lines there are 1..m without gaps or doubles, each as written,
//   the header's line count is m, and m is at least the last line marked;
//   load: each table is either all old or all new, never a mix; a table still
//   old has its source file whole in In; new barcodes, supplier codes and
//   orders only beside the new tables they refer to; after "loaded" every
//   table is new; and the next load then gets every table;
//   unload: every file under a final name in Out is one document's whole
//   file, no document is in two files nor lost, none is back in the database
//   after "unloaded"; then the next unloading runs on the state, and each
//   document is in exactly one file and none in the database.

#include "CoreSupport.h"
#include "core/Errors.h"
#include "core/Settings.h"
#include "data/DbUnit.h"
#include "data/DocLines.h"
#include "data/DocWrite.h"
#include "data/LoadData.h"
#include "data/Unload.h"
#include "platform/DurableFile.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <dlfcn.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <optional>

namespace {

// What a check found wrong: the state fails with this text.
struct TFault {
    QString Why;
};

[[noreturn]] void Fail(const QString& why) {
    throw TFault{why};
}

void Say(const QString& text) {
    std::printf("%s\n", text.toUtf8().constData());
    std::fflush(stdout);
}

[[noreturn]] void Die(const QString& text) {
    std::fprintf(stderr, "powercut_driver: %s\n", text.toUtf8().constData());
    std::exit(2);
}

// Tells the recorder (when it is loaded) that the operator was just told of a
// success.
void Mark(const QString& text) {
    using TMark = void (*)(const char*);
    static const auto mark = reinterpret_cast<TMark>(dlsym(RTLD_DEFAULT, "lotbook_powercut_mark"));
    if (mark) mark(text.toUtf8().constData());
    Say(QStringLiteral("mark: ") + text);
}

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        Die(QStringLiteral("cannot write ") + path);
}

QString DatabaseOf(const QString& folder) {
    return QDir(folder).filePath(kDatabaseFileName);
}

TSettings SettingsOf(const QString& folder) {
    TSettings s;
    SetDefaults(s, folder);
    FillTypeDocs(s);
    s.ExchangeMode = 0;
    return s;
}

void LayOut(const QString& folder) {
    for (const char* d : {"In", "Out", "LOG"})
        if (!QDir().mkpath(QDir(folder).filePath(QLatin1String(d))))
            Die(QStringLiteral("cannot make ") + folder);
    const QString error = CreateDatabaseFromSchema(DatabaseOf(folder));
    if (!error.isEmpty()) Die(QStringLiteral("schema: ") + error);
}

// The database as the program opens it at its start; its refusal fails the
// state.
std::unique_ptr<TDBUnit> OpenAsAtStart(const QString& folder) {
    try {
        return std::make_unique<TDBUnit>(DatabaseOf(folder));
    } catch (const ELotbookError& e) {
        Fail(QStringLiteral("the database does not open: ") + e.Message());
    }
}

void CheckIntegrity(TDBUnit& db) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db.Handle(), "PRAGMA integrity_check", -1, &st, nullptr) != SQLITE_OK)
        Fail(QStringLiteral("integrity check: ") + QString::fromUtf8(sqlite3_errmsg(db.Handle())));
    QStringList problems;
    while (sqlite3_step(st) == SQLITE_ROW)
        problems << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    if (problems != QStringList{QStringLiteral("ok")})
        Fail(QStringLiteral("the database is damaged: ") + problems.join(QStringLiteral("; ")));
}

// The rows of `sql` on the handle, each as its columns' text (with their
// types), in the order the statement gives.
QStringList Rows(TDBUnit& db, const char* sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db.Handle(), sql, -1, &st, nullptr) != SQLITE_OK)
        Fail(QStringLiteral("cannot read: ") + QString::fromUtf8(sqlite3_errmsg(db.Handle())));
    QStringList rows;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        QString row;
        for (int c = 0; c < sqlite3_column_count(st); ++c) {
            if (c > 0) row += QLatin1Char('\t');
            row += QString::number(sqlite3_column_type(st, c)) + QLatin1Char(':') +
                   QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c)));
        }
        rows << row;
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE)
        Fail(QStringLiteral("cannot read: ") + QString::fromUtf8(sqlite3_errmsg(db.Handle())));
    return rows;
}

int Count(TDBUnit& db, const char* sql) {
    const QStringList rows = Rows(db, sql);
    return rows.isEmpty() ? 0 : rows[0].section(QLatin1Char(':'), 1).toInt();
}

void SetLevel(TDBUnit& db, const QString& level) {
    if (level.isEmpty()) return;
    db.Commit();
    const QByteArray pragma = "PRAGMA synchronous = " + level.toLatin1();
    if (sqlite3_exec(db.Handle(), pragma.constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        Die(QStringLiteral("cannot set ") + QString::fromLatin1(pragma));
}

// ---------------------------------------------------------------- lines

const QDateTime kDocDate(QDate(2024, 5, 6), QTime(10, 20, 30));

TDocLine LineNumber(int n) {
    TDocLine line;
    line.Tov = 1000 + n;
    line.Kvo = n;
    line.FindKey = QStringLiteral("L%1").arg(n);
    return line;
}

int RunLines(const QString& folder, const QString& level, int lines) {
    TDBUnit db(DatabaseOf(folder));
    SetLevel(db, level);
    TDocLines doc(db);
    int idDoc = 0;
    QString error =
        WriteUnit(db, kDocumentNotCreated, [&] { idDoc = doc.InsertHead(3, kDocDate); });
    if (!error.isEmpty()) Die(error);
    Mark(QStringLiteral("doc %1").arg(idDoc));
    for (int n = 1; n <= lines; ++n) {
        error = WriteUnit(db, kLineNotSaved, [&] {
            doc.InsertLine(idDoc, n, LineNumber(n));
            doc.SaveHead(idDoc, n, QString());
        });
        if (!error.isEmpty()) Die(error);
        Mark(QStringLiteral("line %1").arg(n));
    }
    return 0;
}

void VerifyLines(const QString& folder, const QStringList& marks) {
    std::optional<int> markedDoc;
    int markedLines = 0;
    for (const QString& m : marks) {
        if (m.startsWith(QLatin1String("doc "))) markedDoc = m.mid(4).toInt();
        if (m.startsWith(QLatin1String("line "))) markedLines = m.mid(5).toInt();
    }
    const auto db = OpenAsAtStart(folder);
    CheckIntegrity(*db);
    const QStringList heads = Rows(*db, "SELECT IdDoc, StringCnt FROM DocsHead ORDER BY IdDoc");
    if (heads.size() > 1)
        Fail(QStringLiteral("%1 document headers where one was written").arg(heads.size()));
    if (markedDoc && heads.isEmpty())
        Fail(QStringLiteral("document %1 was reported created and is gone").arg(*markedDoc));
    const QStringList lines =
        Rows(*db, "SELECT IdDoc, NumStr, Tov, Kvo, FindKey FROM DocsStr ORDER BY NumStr");
    if (heads.isEmpty()) {
        if (!lines.isEmpty()) Fail(QStringLiteral("lines without their document"));
        return;
    }
    const QString id = heads[0].section(QLatin1Char('\t'), 0, 0).section(QLatin1Char(':'), 1);
    const int count =
        heads[0].section(QLatin1Char('\t'), 1, 1).section(QLatin1Char(':'), 1).toInt();
    for (int i = 0; i < lines.size(); ++i) {
        const TDocLine want = LineNumber(i + 1);
        const QString expected = QStringLiteral("1:%1\t1:%2\t1:%3\t2:%4\t3:%5")
                                     .arg(id)
                                     .arg(i + 1)
                                     .arg(want.Tov)
                                     .arg(QString::number(want.Kvo, 'f', 1), want.FindKey);
        if (lines[i] != expected)
            Fail(QStringLiteral("line %1 is not as written: %2").arg(i + 1).arg(lines[i]));
    }
    if (lines.size() < markedLines)
        Fail(QStringLiteral("line %1 was reported saved; the database has %2 lines")
                 .arg(markedLines)
                 .arg(lines.size()));
    if (count != lines.size())
        Fail(QStringLiteral("the header counts %1 lines, the document has %2")
                 .arg(count)
                 .arg(lines.size()));
}

// ---------------------------------------------------------------- load

struct TTable {
    const char* name;
    QString file;
    QList<int> refersTo; // indexes of the tables its codes name
};

const QList<TTable>& Tables() {
    static const QList<TTable> tables = {{"GOODS", kGoodsDbf, {}},
                                         {"ShtrCodes", kShtrKodDbf, {0}},
                                         {"TovKodPost", kPGoodsDbf, {0}},
                                         {"Postav", kPostavDbf, {}},
                                         {"Zakazi", kZakaziDbf, {0, 3}}};
    return tables;
}

// Changes every row of the loaded tables, so that the rows a load leaves
// tell which load they came from.
const char* const kMakeOld = "UPDATE GOODS SET NAME = NAME || ' прежн.' WHERE KOD <> 999999999;"
                             "UPDATE ShtrCodes SET ShtrCode = ShtrCode || '9';"
                             "UPDATE TovKodPost SET TovKodPost = TovKodPost + 1000;"
                             "UPDATE Postav SET Name = Name || ' прежн.' WHERE Kod <> 999999999;"
                             "UPDATE Zakazi SET Kvo = Kvo + 1000;";

// The table's rows in a fixed order, hashed.
QString Fingerprint(TDBUnit& db, const TTable& t) {
    QStringList rows = Rows(db, QByteArray("SELECT * FROM ").append(t.name).constData());
    rows.sort();
    return QString::fromLatin1(
        QCryptographicHash::hash(rows.join(QLatin1Char('\n')).toUtf8(), QCryptographicHash::Sha1)
            .toHex());
}

QStringList Fingerprints(TDBUnit& db) {
    QStringList prints;
    for (const TTable& t : Tables())
        prints << Fingerprint(db, t);
    return prints;
}

void CopySet(const QString& setDir, const QString& inDir) {
    for (const TTable& t : Tables()) {
        const QString target = QDir(inDir).filePath(t.file);
        QFile::remove(target);
        if (!QFile::copy(QDir(setDir).filePath(t.file), target))
            Die(QStringLiteral("cannot copy ") + t.file);
    }
}

QString LoadAll(TDBUnit& db, const QString& folder) {
    return LoadData(db, SettingsOf(folder), 0, TLoadReport{});
}

bool LoadedWhole(const QString& summary) {
    return summary.startsWith(QStringLiteral("Состояние загрузки:")) &&
           !summary.contains(QStringLiteral("не загружен")) &&
           !summary.contains(QStringLiteral("пропущен")) &&
           !summary.contains(QStringLiteral(": 0 записей"));
}

int PrepareLoad(const QString& folder, const QString& expect) {
    LayOut(folder);
    const QString set = QDir(expect).filePath(QStringLiteral("set"));
    if (QProcess::execute(QStringLiteral(LOTBOOK_GENDBF), {set, QStringLiteral("--fixture")}) != 0)
        Die(QStringLiteral("gendbf failed"));
    const QString in = QDir(folder).filePath(QStringLiteral("In"));
    CopySet(set, in);
    {
        TDBUnit db(DatabaseOf(folder));
        const QString summary = LoadAll(db, folder);
        if (!LoadedWhole(summary)) Die(QStringLiteral("the first load: ") + summary);
        WriteAll(QDir(expect).filePath(QStringLiteral("new")),
                 Fingerprints(db).join(QLatin1Char('\n')).toUtf8());
        db.Commit();
        if (sqlite3_exec(db.Handle(), kMakeOld, nullptr, nullptr, nullptr) != SQLITE_OK)
            Die(QStringLiteral("cannot age the tables"));
        const QStringList old = Fingerprints(db);
        WriteAll(QDir(expect).filePath(QStringLiteral("old")),
                 old.join(QLatin1Char('\n')).toUtf8());
    }
    CopySet(set, in);
    return 0;
}

int RunLoad(const QString& folder, const QString& level) {
    TDBUnit db(DatabaseOf(folder));
    SetLevel(db, level);
    const QString summary = LoadAll(db, folder);
    if (!LoadedWhole(summary)) Die(QStringLiteral("the load: ") + summary);
    Mark(QStringLiteral("loaded"));
    return 0;
}

void VerifyLoad(const QString& folder, const QString& expect, const QStringList& marks) {
    const QStringList oldPrints =
        QString::fromUtf8(ReadAll(QDir(expect).filePath(QStringLiteral("old")))).split('\n');
    const QStringList newPrints =
        QString::fromUtf8(ReadAll(QDir(expect).filePath(QStringLiteral("new")))).split('\n');
    const QString set = QDir(expect).filePath(QStringLiteral("set"));
    const QString in = QDir(folder).filePath(QStringLiteral("In"));
    const auto db = OpenAsAtStart(folder);
    CheckIntegrity(*db);
    const QStringList prints = Fingerprints(*db);
    QList<bool> loaded;
    for (int i = 0; i < Tables().size(); ++i) {
        const TTable& t = Tables()[i];
        const QString name = QString::fromLatin1(t.name);
        if (prints[i] != oldPrints[i] && prints[i] != newPrints[i])
            Fail(name + QStringLiteral(" is neither the old table nor the new one (%1 rows)")
                            .arg(Rows(*db, QByteArray("SELECT 1 FROM ").append(t.name)).size()));
        loaded << (prints[i] == newPrints[i]);
        if (!loaded[i] && marks.contains(QStringLiteral("loaded")))
            Fail(name + QStringLiteral(" was reported loaded and has its old rows"));
        if (!loaded[i] && ReadAll(QDir(in).filePath(t.file)) != ReadAll(QDir(set).filePath(t.file)))
            Fail(name + QStringLiteral(" has its old rows and ") + t.file +
                 (QFile::exists(QDir(in).filePath(t.file)) ? QStringLiteral(" in In is damaged")
                                                           : QStringLiteral(" is gone from In")));
    }
    for (int i = 0; i < Tables().size(); ++i)
        for (int referred : Tables()[i].refersTo)
            if (loaded[i] && !loaded[referred])
                Fail(QStringLiteral("new %1 beside the old %2")
                         .arg(QLatin1String(Tables()[i].name),
                              QLatin1String(Tables()[referred].name)));
    if (!loaded.contains(false)) return;
    // A table already new whose file is gone shows zeros: the file is not
    // there to load, and the table keeps its rows.
    const QString summary = LoadAll(*db, folder);
    if (Fingerprints(*db) != newPrints)
        Fail(QStringLiteral("the next load does not bring every table: ") +
             QString(summary).replace(QStringLiteral("\r\n"), QStringLiteral(" / ")));
}

// ---------------------------------------------------------------- unload

struct TDoc {
    int kind;
    QString comment;
    QDateTime date;
    int lines;
};

// Two of them have the same name: a comment and a second of creation alike.
const QList<TDoc>& Docs() {
    static const QList<TDoc> docs = {
        {2, QStringLiteral("Склад 2"), QDateTime(QDate(2024, 5, 6), QTime(9, 0, 1)), 2},
        {3, QString(), QDateTime(QDate(2024, 5, 6), QTime(9, 5, 0)), 3},
        {2, QStringLiteral("Склад 2"), QDateTime(QDate(2024, 5, 6), QTime(9, 0, 1)), 1}};
    return docs;
}

QString DocKey(int idDoc, int n) {
    return QStringLiteral("D%1L%2").arg(idDoc).arg(n);
}

QStringList FinalNames(const QString& out) {
    // A name starting with a dot is a file still being written.
    return QDir(out).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
}

// The "_2" ... "_999" of a taken name, and the extension.
const QRegularExpression kNumbered(QStringLiteral("(_[0-9]+)?\\.txt$"));

QString OutOf(const QString& folder) {
    return QDir(folder).filePath(QStringLiteral("Out"));
}

int PrepareUnload(const QString& folder, const QString& expect) {
    LayOut(folder);
    {
        TDBUnit db(DatabaseOf(folder));
        TDocLines lines(db);
        for (const TDoc& d : Docs()) {
            const QString error = WriteUnit(db, kDocumentNotCreated, [&] {
                const int id = lines.InsertHead(d.kind, d.date);
                for (int n = 1; n <= d.lines; ++n) {
                    TDocLine line = LineNumber(n);
                    line.FindKey = DocKey(id, n);
                    lines.InsertLine(id, n, line);
                }
                lines.SaveHead(id, d.lines, d.comment);
            });
            if (!error.isEmpty()) Die(error);
        }
    }
    // What each document's file holds, from an unloading of a copy.
    QTemporaryDir copy;
    LayOut(copy.path());
    QFile::remove(DatabaseOf(copy.path()));
    if (!QFile::copy(DatabaseOf(folder), DatabaseOf(copy.path())))
        Die(QStringLiteral("cannot copy the database"));
    {
        TDBUnit db(DatabaseOf(copy.path()));
        const QString result = UnloadDocuments(db, SettingsOf(copy.path()));
        if (result != QStringLiteral("Выгружено документов: %1").arg(Docs().size()))
            Die(QStringLiteral("the unloading of the copy: ") + result);
    }
    const QString out = OutOf(copy.path());
    for (int id = 1; id <= Docs().size(); ++id) {
        int found = 0;
        for (const QString& name : FinalNames(out)) {
            const QByteArray bytes = ReadAll(QDir(out).filePath(name));
            if (!bytes.contains('\t' + DocKey(id, 1).toUtf8() + '\t')) continue;
            ++found;
            WriteAll(QDir(expect).filePath(QStringLiteral("doc%1.txt").arg(id)), bytes);
            // The name without the "_2" that a name taken by another document gives.
            WriteAll(QDir(expect).filePath(QStringLiteral("doc%1.name").arg(id)),
                     QString(name).remove(kNumbered).toUtf8());
        }
        if (found != 1) Die(QStringLiteral("document %1 is in %2 files").arg(id).arg(found));
    }
    return 0;
}

int RunUnload(const QString& folder, const QString& level, bool syncEachFile) {
    TDBUnit db(DatabaseOf(folder));
    SetLevel(db, level);
    SetSyncEachFileForTests(syncEachFile);
    const QString result = UnloadDocuments(db, SettingsOf(folder));
    const QString done = QStringLiteral("Выгружено документов: ");
    if (!result.startsWith(done)) Die(QStringLiteral("the unloading: ") + result);
    Mark(QStringLiteral("unloaded ") + result.mid(done.size()));
    return 0;
}

// Adds to `files` the documents whose whole file each file of `folder` is;
// a file that is no document's whole file fails the state.
void AddFilesOfDocs(const QString& folder, const QString& expect, QMap<int, QStringList>& files) {
    for (const QString& name : FinalNames(folder)) {
        const QByteArray bytes = ReadAll(QDir(folder).filePath(name));
        int doc = 0;
        for (int id = 1; id <= Docs().size() && doc == 0; ++id)
            if (bytes == ReadAll(QDir(expect).filePath(QStringLiteral("doc%1.txt").arg(id))))
                doc = id;
        if (doc == 0)
            Fail(QStringLiteral("%1 in Out is no document's whole file (%2 bytes)")
                     .arg(name)
                     .arg(bytes.size()));
        const QString stem = QString::fromUtf8(
            ReadAll(QDir(expect).filePath(QStringLiteral("doc%1.name").arg(doc))));
        if (QString(name).remove(kNumbered) != stem)
            Fail(QStringLiteral("%1 holds document %2, whose name is %3")
                     .arg(name)
                     .arg(doc)
                     .arg(stem));
        files[doc] << name;
    }
}

QList<int> DocsInDatabase(TDBUnit& db) {
    QList<int> ids;
    for (const QString& row : Rows(db, "SELECT IdDoc FROM DocsHead ORDER BY IdDoc"))
        ids << row.section(QLatin1Char(':'), 1).toInt();
    for (int id : ids) {
        const QByteArray sql =
            "SELECT count(*) FROM DocsStr WHERE IdDoc = " + QByteArray::number(id);
        const int lines = Count(db, sql.constData());
        if (id < 1 || id > Docs().size() || lines != Docs()[id - 1].lines)
            Fail(QStringLiteral("document %1 is in the database with %2 lines").arg(id).arg(lines));
    }
    if (Count(db, "SELECT count(*) FROM DocsStr WHERE IdDoc NOT IN (SELECT IdDoc FROM DocsHead)"))
        Fail(QStringLiteral("lines without their document"));
    return ids;
}

void VerifyUnload(const QString& folder, const QString& expect, const QStringList& marks) {
    const QString out = OutOf(folder);
    const bool reported = std::any_of(marks.begin(), marks.end(), [](const QString& m) {
        return m.startsWith(QLatin1String("unloaded "));
    });
    const auto db = OpenAsAtStart(folder);
    CheckIntegrity(*db);
    const QList<int> inDatabase = DocsInDatabase(*db);
    QMap<int, QStringList> files;
    AddFilesOfDocs(out, expect, files);
    for (int id = 1; id <= Docs().size(); ++id) {
        if (files[id].size() > 1)
            Fail(QStringLiteral("document %1 is in %2 files: %3")
                     .arg(id)
                     .arg(files[id].size())
                     .arg(files[id].join(QStringLiteral(", "))));
        if (!files[id].isEmpty() && inDatabase.contains(id))
            Fail(QStringLiteral("document %1 is both in the database and in %2")
                     .arg(id)
                     .arg(files[id][0]));
        if (reported && inDatabase.contains(id))
            Fail(QStringLiteral("document %1 is back in the database after it was reported "
                                "unloaded")
                     .arg(id));
    }
    // The back office takes every file under its name, then the program
    // starts again and the operator unloads: the unloading finishes or takes
    // back whatever the power cut interrupted. A document gone from the
    // database only into a temporary file comes out now.
    const QString collected = QDir(folder).filePath(QStringLiteral("Collected"));
    QDir().mkpath(collected);
    for (const QString& name : FinalNames(out))
        if (!QFile::rename(QDir(out).filePath(name), QDir(collected).filePath(name)))
            Die(QStringLiteral("cannot collect ") + name);
    const QString result = UnloadDocuments(*db, SettingsOf(folder));
    if (!result.startsWith(QStringLiteral("Выгружено документов: ")) &&
        result != QStringLiteral("Нет данных для выгрузки!"))
        Fail(QStringLiteral("the next unloading says: ") + result);
    const QList<int> left = DocsInDatabase(*db);
    if (!left.isEmpty())
        Fail(QStringLiteral("%1 documents stay in the database after the next unloading")
                 .arg(left.size()));
    files.clear();
    AddFilesOfDocs(collected, expect, files);
    AddFilesOfDocs(out, expect, files);
    for (int id = 1; id <= Docs().size(); ++id)
        if (files[id].size() != 1)
            Fail(QStringLiteral("after the next unloading document %1 is in %2 files%3")
                     .arg(id)
                     .arg(files[id].size())
                     .arg(files[id].isEmpty()
                              ? QString()
                              : QStringLiteral(": ") + files[id].join(QStringLiteral(", "))));
}

// ---------------------------------------------------------------- main

// Checks each state of `listFile` in the run folder `at`, where the run was
// recorded: the program finds its files by their paths (the unloading's list
// is named for its database's path), so each state is moved there for its
// check and back after it.
int Verify(const QString& scenario, const QString& expect, const QString& listFile,
           const QString& at) {
    if (QFileInfo::exists(at)) Die(at + QStringLiteral(" is in the way of the states"));
    const QList<QByteArray> entries = ReadAll(listFile).split('\n');
    for (const QByteArray& entry : entries) {
        if (entry.isEmpty()) continue;
        const QString line = QString::fromUtf8(entry);
        const QString state = line.section(QLatin1Char('\t'), 0, 0);
        const QString joined = line.section(QLatin1Char('\t'), 1);
        const QStringList marks = joined.isEmpty() ? QStringList() : joined.split(QLatin1Char('|'));
        if (!QDir().rename(state, at)) Die(QStringLiteral("cannot move ") + state);
        QString why;
        try {
            if (scenario == QLatin1String("lines"))
                VerifyLines(at, marks);
            else if (scenario == QLatin1String("load"))
                VerifyLoad(at, expect, marks);
            else
                VerifyUnload(at, expect, marks);
        } catch (const TFault& f) {
            why = f.Why;
        } catch (const ELotbookError& e) {
            why = e.Message();
        }
        if (!QDir().rename(at, state)) Die(QStringLiteral("cannot move back ") + state);
        Say(why.isEmpty() ? QStringLiteral("OK ") + state
                          : QStringLiteral("FAIL ") + state + QLatin1Char('\t') + why);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 4)
        Die(QStringLiteral("usage: powercut_driver prepare|run|verify SCENARIO FOLDER ..."));
    const QString& mode = args[1];
    const QString& scenario = args[2];
    if (!QStringList{"lines", "load", "unload"}.contains(scenario))
        Die(QStringLiteral("unknown scenario ") + scenario);
    const QString folder = QDir(args[3]).absolutePath();
    // The messages a load or an unloading shows go nowhere.
    TScriptedResponder answers;
    if (mode == QLatin1String("prepare")) {
        if (args.size() < 5) Die(QStringLiteral("prepare needs the folder of expectations"));
        QDir().mkpath(args[4]);
        if (scenario == QLatin1String("lines")) {
            LayOut(folder);
            return 0;
        }
        return scenario == QLatin1String("load") ? PrepareLoad(folder, args[4])
                                                 : PrepareUnload(folder, args[4]);
    }
    if (mode == QLatin1String("run")) {
        QString level;
        bool syncEachFile = false;
        int lines = 5;
        for (int i = 4; i < args.size(); ++i) {
            if (args[i] == QLatin1String("--synchronous") && i + 1 < args.size())
                level = args[++i];
            else if (args[i] == QLatin1String("--sync-each-file"))
                syncEachFile = true;
            else if (args[i] == QLatin1String("--lines") && i + 1 < args.size())
                lines = args[++i].toInt();
            else
                Die(QStringLiteral("unknown option ") + args[i]);
        }
        try {
            if (scenario == QLatin1String("lines")) return RunLines(folder, level, lines);
            if (scenario == QLatin1String("load")) return RunLoad(folder, level);
            return RunUnload(folder, level, syncEachFile);
        } catch (const ELotbookError& e) {
            Die(e.Message());
        }
    }
    if (mode == QLatin1String("verify")) {
        if (args.size() < 6)
            Die(QStringLiteral("verify needs the list of states and the run folder"));
        return Verify(scenario, folder, args[4], QDir(args[5]).absolutePath());
    }
    Die(QStringLiteral("unknown mode ") + mode);
}
