// The reference loaders of the database unit: each empties its table and
// fills it from one of the back office's DBF files.

#include "app/Errors.h"
#include "app/EventLog.h"
#include "app/Settings.h"
#include "db/DbfReader.h"
#include "db/dbUnit.h"
#include "ui/Messages.h"
#include "ui/Status.h"

#include <QDir>
#include <QFileInfo>
#include <functional>
#include <sqlite3.h>
#include <vector>

namespace {

// One insertion statement, prepared once per file and run for every record.
class TInsertStatement {
public:
    // Compiles the SQL at once, so a mistake in it is thrown as ELotbookError before a record is
    // read. The destructor does not run after such a throw, but SQLite leaves the statement
    // pointer null when preparing fails, so there is nothing to finalize.
    TInsertStatement(sqlite3* db, const QString& sql) : m_db(db) {
        const QByteArray text = sql.toUtf8();
        if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &m_stmt, nullptr) !=
            SQLITE_OK)
            throw ELotbookError(QString::fromUtf8(sqlite3_errmsg(db)));
    }
    ~TInsertStatement() { sqlite3_finalize(m_stmt); }
    // Two copies would finalize the same sqlite3_stmt twice, so copying is ruled out.
    TInsertStatement(const TInsertStatement&) = delete;
    TInsertStatement& operator=(const TInsertStatement&) = delete;

    // Parameters are numbered in the order of their first appearance in the text.
    void Int(int param, qint32 v) { sqlite3_bind_int(m_stmt, param, v); }
    void Float(int param, double v) { sqlite3_bind_double(m_stmt, param, v); }
    void Text(int param, const QByteArray& utf8) {
        // SQLITE_TRANSIENT makes SQLite take its own copy of the bytes. The loaders pass temporary
        // QByteArrays that are gone by the time Step runs, so SQLITE_STATIC would leave a dangling
        // pointer here.
        sqlite3_bind_text(m_stmt, param, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    }
    // Runs the statement; on failure `error` receives the database's message.
    bool Step(QString& error) {
        const int rc = sqlite3_step(m_stmt);
        // The reset is needed after success and failure alike: without it the next record could
        // not bind its parameters. The result is judged by the code saved from sqlite3_step, and
        // the connection's message still describes that failure after the reset.
        sqlite3_reset(m_stmt);
        if (rc == SQLITE_DONE) return true;
        error = QString::fromUtf8(sqlite3_errmsg(m_db));
        return false;
    }
    // A reset alone keeps the bound values. Clearing turns them into NULL, so nothing from one
    // record, even a half-bound one, reaches the next.
    void Clear() { sqlite3_clear_bindings(m_stmt); }

private:
    // Borrowed from the database unit and never closed here; it is kept for reading error
    // messages.
    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
};

// The fields of the file, looked up once, in the order the loader lists them.
using TFields = std::vector<int>;

} // namespace

// Everything in which one reference loader differs from another. A Load method fills it in and
// passes it to RunLoader, which holds the common sequence of steps.
struct TDBUnit::TLoaderDef {
    QString file;
    QString displayName;
    QString table;
    QString structureMessage;
    QString startText;
    QString progressText;
    // The order matters: the position of a name here is the index by which `bind` finds that field
    // in TFields. Inserting or moving a name means renumbering `bind` as well.
    QStringList required;  // fields the file must have
    QStringList dropFirst; // indexes dropped before the file is opened
    QStringList create;    // indexes created after the records
    QString insertSql;
    // Concerns only errors thrown by `bind`. An insertion that the database refuses is logged and
    // counted whatever the flag says.
    bool countReadErrors = false;          // a bad field value is counted, not fatal
    bool logWholeStructureMessage = false; // the structure message goes to the log as well
    bool messageOnIndexError = false;
    // Runs after the table has been emptied and the fields found, but before the transaction of
    // the records begins, so it may commit work of its own.
    std::function<void()> beforeRecords;
    // Sets the parameters from the current record; false skips the record.
    std::function<bool(const TDbfReader&, const TFields&, TInsertStatement&)> bind;
};

// Each statement is committed or rolled back by itself. A failure, such as an index that does not
// exist yet, is only logged, and the next statement still runs.
void TDBUnit::DropIndexes(const QStringList& statements) {
    for (const QString& sql : statements) {
        try {
            ExecQuery({sql});
            Query().finish();
            Commit();
        } catch (const ELotbookError& e) {
            WriteLog(e.Message());
            Rollback();
        }
    }
}

// Returns an open reader standing on the first record, owned by the caller, or null when there is
// nothing to load. Opening comes before the DELETE, so a file that is absent or cannot be opened
// leaves the table's old rows in place.
std::unique_ptr<TDbfReader> TDBUnit::OpenDbfAndClear(const QString& fileName, const QString& folder,
                                                     const QString& displayName,
                                                     const QString& table) {
    // An absent file is not treated as an error: null is returned with no message and no log
    // entry. A folder of the same name counts as absent too.
    if (!QFileInfo(QDir(folder).filePath(fileName)).isFile()) return nullptr;
    // The reader always gets the full path: a path relative to the process's
    // current folder could name another file.
    auto reader = std::make_unique<TDbfReader>(folder, fileName);
    if (!reader->Open()) {
        const QString message = QStringLiteral("Не могу открыть ") + fileName + QStringLiteral("!");
        WriteLog(message + QStringLiteral(" (") + QDir(folder).filePath(fileName) +
                 QStringLiteral(")"));
        ShowMessage(message);
        return nullptr;
    }
    reader->First();
    ShowStatus(QStringLiteral("Очистка справочника ") + displayName);
    // The table name is joined into the text because SQL parameters can stand for values only, not
    // for names. It comes from the loaders' own constants.
    ExecQuery({QStringLiteral("DELETE FROM ") + table});
    Query().finish();
    Commit();
    return reader;
}

// The sequence shared by the loaders: drop indexes, open the file and empty the table, find the
// fields, insert the records in one transaction, then build the indexes. Without a usable file, or
// with a field missing, it returns early with the counts untouched.
TLoadCounts TDBUnit::RunLoader(const TLoaderDef& def, const QString& folder) {
    TLoadCounts counts;
    DropIndexes(def.dropFirst);
    std::unique_ptr<TDbfReader> reader =
        OpenDbfAndClear(def.file, folder, def.displayName, def.table);
    if (!reader) return counts;

    TFields fields;
    try {
        // The first name that cannot be found ends the loop by an exception, so the operator's
        // message tells of one field even if several are missing.
        for (const QString& name : def.required)
            fields.push_back(reader->FieldIndex(name));
    } catch (const ELotbookError& e) {
        WriteLog(def.logWholeStructureMessage ? def.structureMessage + e.Message() : e.Message());
        ShowMessage(def.structureMessage + e.Message());
        return counts;
    }
    if (def.beforeRecords) def.beforeRecords();

    // One transaction spans all the insertions; otherwise SQLite would commit every row
    // separately, which is far slower on a large file.
    StartTransaction();
    TInsertStatement insert(Handle(), def.insertSql);
    ShowStatus(def.startText);
    // `read` counts records since the last status text and `total` grows in steps of 1000, so a
    // file of 2500 records last shows 2000. Skipped and failed records are included.
    int read = 0;
    int total = 0;
    while (!reader->Eof()) {
        // Fresh for each record: a non-empty text after the insertion marks this record as failed.
        QString error;
        bool take = false;
        if (def.countReadErrors) {
            try {
                take = def.bind(*reader, fields, insert);
            } catch (const ELotbookError& e) {
                // `take` is still false here, so the partly bound statement is not run, and the
                // record is counted once, as an error.
                error = e.Message();
            }
        } else {
            take = def.bind(*reader, fields, insert);
        }
        // A record that `bind` declines has neither `take` nor an error and enters neither count.
        // Of three records, one taken, one declined and one refused by the database, the result is
        // Records 1 and Errors 1.
        if (take && insert.Step(error)) ++counts.Records;
        if (!error.isEmpty()) {
            WriteLog(error);
            ++counts.Errors;
        }
        insert.Clear();
        reader->Next();
        if (++read == 1000) {
            total += read;
            read = 0;
            ShowStatus(def.progressText + QString::number(total));
        }
    }
    // Rows that went in are kept even if other records failed.
    Commit();

    // Building an index once over the finished table is cheaper than updating it at every
    // insertion. Each has its own transaction, so a failure undoes that index alone and leaves the
    // records, already committed, as they are.
    for (const QString& sql : def.create) {
        try {
            StartTransaction();
            ShowStatus(QStringLiteral("Создаем индексы"));
            ExecQuery({sql});
            Query().finish();
            Commit();
        } catch (const ELotbookError& e) {
            WriteLog(e.Message());
            Rollback();
            if (def.messageOnIndexError)
                ShowMessage(QStringLiteral("Ошибка при создании индекса! ") + e.Message());
        }
    }
    reader->Close();
    ShowStatus(QString());
    return counts;
}

TLoadCounts TDBUnit::LoadGoods(const QString& folder) {
    TLoaderDef def;
    def.file = kGoodsDbf;
    def.displayName = QStringLiteral("Номенклатура");
    def.table = QStringLiteral("GOODS");
    def.structureMessage = QStringLiteral("Структура GOODS.DBF отличается от требуемой! ");
    def.startText = QStringLiteral("Загрузка номенклатуры");
    def.progressText = QStringLiteral("Загрузка номенклатуры: ");
    def.required = {"KOD",   "ISELEM", "PARENT",   "NAME",   "PRICE",
                    "ISDIV", "EDUCH",  "SROKHRAN", "Articul"};
    // The article index is the program's own; it is rebuilt with the other.
    def.dropFirst = {QStringLiteral("DROP index idx_goods_parent"),
                     QStringLiteral("DROP index idx_Goods_Articul")};
    // SQLite compares index names without regard to case, so this is the same index as the
    // idx_goods_parent dropped above.
    def.create = {QStringLiteral("CREATE INDEX idx_Goods_Parent on GOODS(PARENT)"),
                  QStringLiteral("CREATE INDEX idx_Goods_Articul on GOODS(Articul)")};
    def.insertSql = QStringLiteral(
        "INSERT INTO GOODS\n(KOD, ISELEM, PARENT, NAME, PRICE, IsDiv, EdUch, SrokHran, articul)\n"
        "VALUES(:pKOD, :pISELEM, :pPARENT, :pNAME, :pPRICE, :IsDiv, :EdUch, :SrokHran, :articul)");
    def.countReadErrors = true;
    def.beforeRecords = [this] { PrepareGoods(); };
    // Field f[i] goes to parameter i + 1: PRICE, the fifth name in `required`, is f[4] and
    // parameter 5. The field list, the VALUES list and these calls must change together.
    def.bind = [](const TDbfReader& r, const TFields& f, TInsertStatement& s) {
        s.Int(1, r.AsInteger(f[0]));
        s.Int(2, r.AsInteger(f[1]));
        s.Int(3, r.AsInteger(f[2]));
        s.Text(4, r.AsUtf8(f[3]));
        s.Float(5, r.AsFloat(f[4]));
        s.Int(6, r.AsInteger(f[5]));
        s.Text(7, r.AsUtf8(f[6]));
        s.Int(8, r.AsInteger(f[7]));
        s.Text(9, r.AsUtf8(f[8]));
        return true;
    };
    return RunLoader(def, folder);
}

TLoadCounts TDBUnit::LoadShtrCodes(const QString& folder) {
    TLoaderDef def;
    def.file = kShtrKodDbf;
    def.displayName = QStringLiteral("Штрихкоды");
    def.table = QStringLiteral("ShtrCodes");
    def.structureMessage = QStringLiteral("Структура ShtrCodes.DBF отличается от требуемой! ");
    def.startText = QStringLiteral("Загрузка штрихкодов");
    def.progressText = QStringLiteral("Загрузка штрихкодов: ");
    def.required = {"KOD", "SHTRKOD"};
    def.dropFirst = {QStringLiteral("DROP index idx_ShtrCodes_ShtrCode"),
                     QStringLiteral("DROP index idx_ShtrCodes_Kod")};
    // A query can use these indexes for a comparison only if it compares with NOCASE too. That
    // collation folds ASCII letters only, not Cyrillic ones.
    def.create = {
        QStringLiteral("CREATE index idx_ShtrCodes_ShtrCode on ShtrCodes(ShtrCode COLLATE NOCASE)"),
        QStringLiteral("CREATE index idx_ShtrCodes_Kod on ShtrCodes(Kod COLLATE NOCASE)")};
    def.insertSql =
        QStringLiteral("INSERT INTO ShtrCodes\n(Kod, ShtrCode)\nVALUES(:pKOD, :pShtrCode)");
    def.messageOnIndexError = true;
    def.bind = [](const TDbfReader& r, const TFields& f, TInsertStatement& s) {
        const QByteArray code = r.AsUtf8(f[1]);
        // A code that is empty or holds only spaces and control characters is skipped without
        // being counted. The cast matters where char is signed: UTF-8 bytes from 0x80 up would be
        // negative there and pass for blanks. A code that is kept is stored as read, with any
        // spaces around it.
        bool blank = true;
        for (char c : code)
            if (static_cast<unsigned char>(c) > ' ') blank = false;
        if (blank) return false;
        s.Int(1, r.AsInteger(f[0]));
        s.Text(2, code);
        return true;
    };
    return RunLoader(def, folder);
}

TLoadCounts TDBUnit::LoadTovKodPost(const QString& folder) {
    TLoaderDef def;
    def.file = kPGoodsDbf;
    def.displayName = QStringLiteral("Коды тов. поставщика");
    def.table = QStringLiteral("TovKodPost");
    def.structureMessage = QStringLiteral("Структура TovKodPost.DBF отличается от требуемой! ");
    def.startText = QStringLiteral("Загрузка кодов поставщика");
    def.progressText = QStringLiteral("Загрузка кодов пост-ка: ");
    def.required = {"TOVKOD", "POSTKOD", "POSTTOVKOD"};
    // The lookup index of supplier codes is the program's own; built once after the records.
    def.dropFirst = {QStringLiteral("DROP index idx_TovKodPost_Post")};
    // With PostKod first, the index serves a search by supplier and code together, or by supplier
    // alone, but not a direct search by code alone.
    def.create = {
        QStringLiteral("CREATE INDEX idx_TovKodPost_Post on TovKodPost(PostKod, TovKodPost)")};
    def.insertSql = QStringLiteral("INSERT INTO TovKodPost\n(TovKod, PostKod, "
                                   "TovKodPost)\nVALUES(:pTovKod, :pPostKod, :pTovKodPost)");
    def.countReadErrors = true;
    def.bind = [](const TDbfReader& r, const TFields& f, TInsertStatement& s) {
        s.Int(1, r.AsInteger(f[0]));
        s.Int(2, r.AsInteger(f[1]));
        s.Int(3, r.AsInteger(f[2]));
        return true;
    };
    return RunLoader(def, folder);
}

TLoadCounts TDBUnit::LoadPostav(const QString& folder) {
    TLoaderDef def;
    def.file = kPostavDbf;
    def.displayName = QStringLiteral("Поставщики");
    def.table = QStringLiteral("Postav");
    def.structureMessage = QStringLiteral("Структура Postav.DBF отличается от требуемой! ");
    def.startText = QStringLiteral("Загрузка поставщиков");
    def.progressText = QStringLiteral("Загрузка поставщиков: ");
    def.required = {"KOD", "NAME", "ZAK", "UrName", "okpo"};
    def.create = {QStringLiteral("CREATE INDEX idx_postav_okpo on postav(okpo)")};
    def.insertSql = QStringLiteral("INSERT INTO Postav\n(Kod, Name, Zak, UrName, Okpo)\n"
                                   "VALUES(:pKod, :pName, :pZak, :pUrName, :pOkpo)");
    def.logWholeStructureMessage = true;
    // The index is dropped here rather than through `dropFirst`, so it goes only once the file is
    // open and its fields are found. EnsureNoSupplierRow has to follow the emptying of the table,
    // since that DELETE has no condition and would remove any row added earlier.
    def.beforeRecords = [this] {
        DropIndexes({QStringLiteral("DROP index idx_postav_okpo")});
        EnsureNoSupplierRow();
    };
    def.bind = [](const TDbfReader& r, const TFields& f, TInsertStatement& s) {
        s.Int(1, r.AsInteger(f[0]));
        s.Text(2, r.AsUtf8(f[1]));
        s.Text(3, r.AsUtf8(f[2]));
        s.Text(4, r.AsUtf8(f[3]));
        s.Text(5, r.AsUtf8(f[4]));
        return true;
    };
    return RunLoader(def, folder);
}

TLoadCounts TDBUnit::LoadZakazi(const QString& folder) {
    TLoaderDef def;
    def.file = kZakaziDbf;
    def.displayName = QStringLiteral("Заказы");
    def.table = QStringLiteral("Zakazi");
    def.structureMessage = QStringLiteral("Структура Zakazi.DBF отличается от требуемой! ");
    def.startText = QStringLiteral("Загрузка заказов");
    def.progressText = QStringLiteral("Загрузка заказов: ");
    def.required = {"POSTKOD", "TOVKOD", "KVO", "PRICE"};
    def.dropFirst = {QStringLiteral("DROP index idx_zakazi_postkod")};
    def.create = {QStringLiteral("CREATE INDEX idx_zakazi_postkod on zakazi(postkod)")};
    def.insertSql = QStringLiteral("INSERT INTO Zakazi\n(PostKod, TovKod, Kvo, KvoPrih, Price)\n"
                                   "VALUES(:pPostKod, :pTovKod, :pKvo, :pKvoPrih, :pPrice)");
    // Four fields fill five parameters, so the numbering shifts at the end: KvoPrih, parameter 4,
    // has no field in the file and starts at 0 for every order, and PRICE, f[3], goes to parameter
    // 5.
    def.bind = [](const TDbfReader& r, const TFields& f, TInsertStatement& s) {
        s.Int(1, r.AsInteger(f[0]));
        s.Int(2, r.AsInteger(f[1]));
        s.Float(3, r.AsFloat(f[2]));
        s.Float(4, 0);
        s.Float(5, r.AsFloat(f[3]));
        return true;
    };
    return RunLoader(def, folder);
}
