// The reference loaders of the database unit: each replaces its table with
// the records of one of the back office's DBF files, in one transaction.

#include "core/Errors.h"
#include "core/EventLog.h"
#include "core/Settings.h"
#include "data/DbUnit.h"
#include "data/DbfReader.h"
#include "data/DocWrite.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <functional>
#include <sqlite3.h>
#include <vector>

namespace {

// The database's last failure as the event log keeps it: in the operator's
// words, with the database's own text where that differs.
QString Utf8Message(sqlite3* db) {
    const QString own = QString::fromUtf8(sqlite3_errmsg(db));
    const QString reason = DatabaseFailureReason(sqlite3_errcode(db), own);
    return reason == own ? own : reason + QStringLiteral(" [") + own + QLatin1Char(']');
}

// A failure of the database that ends a load, as the operator reads it: the
// reason in words where there are words for it (a full disk, a lock); the
// database's own text then goes to the event log only.
ELotbookError DatabaseError(int code, const QString& own) {
    const QString reason = DatabaseFailureReason(code, own);
    if (reason == own) return ELotbookError(own);
    return ELotbookError(reason, own);
}

ELotbookError DatabaseError(sqlite3* db) {
    return DatabaseError(sqlite3_errcode(db), QString::fromUtf8(sqlite3_errmsg(db)));
}

// One insertion statement, prepared once per file and run for every record.
class TInsertStatement {
public:
    TInsertStatement(sqlite3* db, const QString& sql) {
        const QByteArray text = sql.toUtf8();
        if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &m_stmt, nullptr) !=
            SQLITE_OK)
            throw DatabaseError(db);
    }
    ~TInsertStatement() { sqlite3_finalize(m_stmt); }
    TInsertStatement(const TInsertStatement&) = delete;
    TInsertStatement& operator=(const TInsertStatement&) = delete;

    // Parameters are numbered in the order of their first appearance in the text.
    void Int(int param, qint32 v) { sqlite3_bind_int(m_stmt, param, v); }
    void Float(int param, double v) { sqlite3_bind_double(m_stmt, param, v); }
    void Text(int param, const QByteArray& utf8) {
        sqlite3_bind_text(m_stmt, param, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    }
    // Runs the statement: SQLITE_OK, or the failure's code (the database's
    // message stays readable on the connection).
    int Step() {
        const int rc = sqlite3_step(m_stmt);
        sqlite3_reset(m_stmt);
        return rc == SQLITE_DONE ? SQLITE_OK : rc;
    }
    void Clear() { sqlite3_clear_bindings(m_stmt); }

private:
    sqlite3_stmt* m_stmt = nullptr;
};

// Runs one statement on the connection: SQLITE_OK or the failure's code,
// with the database's message in `error`.
int RunSql(sqlite3* db, const QString& sql, QString& error) {
    const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) error = Utf8Message(db);
    return rc;
}

bool TransactionActive(sqlite3* db) {
    return sqlite3_get_autocommit(db) == 0;
}

// Whether a failed insertion loses only its own record: the table refused
// the values (a uniqueness rule, a value too large) and the load's
// transaction is still there. Anything else (a full disk, an input/output
// error, a lock, a transaction the database took back itself) ends the load.
bool LosesOnlyTheRecord(sqlite3* db, int rc) {
    const int primary = rc & 0xff;
    return (primary == SQLITE_CONSTRAINT || primary == SQLITE_MISMATCH ||
            primary == SQLITE_TOOBIG) &&
           TransactionActive(db);
}

// Whether a failed index creation may be passed over: a plain SQL error (a
// name already taken) with the transaction still there. A creation that
// fails for want of room or on a lock ends the load, so that the table is
// never committed without its indexes.
bool CreateErrorPassable(sqlite3* db, int rc) {
    return rc == SQLITE_ERROR && TransactionActive(db);
}

bool IndexExists(sqlite3* db, const QString& name) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db,
                           "SELECT 1 FROM sqlite_master WHERE type='index' AND name=?1 COLLATE "
                           "NOCASE",
                           -1, &st, nullptr) != SQLITE_OK)
        return false;
    const QByteArray n = name.toUtf8();
    sqlite3_bind_text(st, 1, n.constData(), int(n.size()), SQLITE_TRANSIENT);
    const bool found = sqlite3_step(st) == SQLITE_ROW;
    sqlite3_finalize(st);
    return found;
}

// The operator's note that a table was left as it was.
QString WithDataKept(const QString& message, const QString& displayName) {
    QString text = message;
    if (!text.isEmpty() && !text.endsWith(QLatin1Char('.')) && !text.endsWith(QLatin1Char('!')))
        text += QLatin1Char('.');
    if (!text.isEmpty()) text += QLatin1Char(' ');
    return text + QStringLiteral("Прежние данные справочника ") + displayName +
           QStringLiteral(" сохранены.");
}

// Record errors of one file written to the event log; the rest are counted.
constexpr int kLoggedRecordErrors = 100;

// The fields of the file, looked up once, in the order the loader lists them.
using TFields = std::vector<int>;

struct TIndexDef {
    QString name;
    QString drop;   // dropped before the records
    QString create; // created after them
};

} // namespace

struct TDBUnit::TLoaderDef {
    QString file;
    QString displayName;
    QString table;
    QString structureMessage;
    QString startText;
    QString progressText;
    QStringList required; // fields the file must have
    QStringList numbers;  // those of them that are read as numbers
    QList<TIndexDef> indexes;
    QStringList specialRow; // inserted again right after the clearing
    QString insertSql;
    bool countReadErrors = false; // a bad field value is counted, not fatal
    bool messageOnIndexError = false;
    std::function<void()> beforeLoad; // schema maintenance, committed on its own
    // Sets the parameters from the current record; false skips the record.
    std::function<bool(const TDbfReader&, const TFields&, TInsertStatement&)> bind;
};

std::unique_ptr<TDbfReader> TDBUnit::OpenDbf(const QString& fileName, const QString& folder) {
    // The reader always gets the full path: a path relative to the process's
    // current folder could name another file.
    auto reader = std::make_unique<TDbfReader>(folder, fileName);
    if (!reader->Open())
        throw ELotbookError(QStringLiteral("Не могу открыть ") + fileName + QStringLiteral("! ") +
                                reader->OpenError(),
                            QDir::toNativeSeparators(QDir(folder).filePath(fileName)));
    reader->First();
    return reader;
}

void TDBUnit::Progress(const QString& text) const {
    if (m_report && m_report->Progress) m_report->Progress(text);
}

void TDBUnit::Tell(const QString& text) const {
    if (m_report && m_report->Message) m_report->Message(text);
}

TLoadCounts TDBUnit::RunLoader(const TLoaderDef& def, const QString& folder,
                               const TLoadReport& report) {
    struct TReporting {
        const TLoadReport*& slot;
        const TLoadReport* saved;
        ~TReporting() { slot = saved; }
    } reporting{m_report, m_report};
    m_report = &report;
    TLoadCounts counts;
    if (!QFileInfo(QDir(folder).filePath(def.file)).isFile()) return counts;
    // A file that cannot be opened or does not have the table's structure is
    // not loaded: it stays for the operator to replace, the old table stays,
    // and the files whose records refer to this table wait with it.
    std::unique_ptr<TDbfReader> reader;
    try {
        reader = OpenDbf(def.file, folder);
    } catch (const ELotbookError& e) {
        RestoreIndexes(def);
        throw ELotbookError(WithDataKept(e.Message(), def.displayName), e.SystemText());
    }

    TFields fields;
    try {
        const QStringList names = reader->FieldNames();
        for (const QString& name : def.required) {
            const int field = reader->FieldIndex(name);
            fields.push_back(field);
            // A name twice leaves it open which field is meant.
            if (names
                    .filter(QRegularExpression(
                        QStringLiteral("^%1$").arg(QRegularExpression::escape(name)),
                        QRegularExpression::CaseInsensitiveOption))
                    .size() > 1)
                throw ELotbookError(
                    QStringLiteral("Поле %1 встречается в файле %2 дважды").arg(name, def.file));
            // A number is never read from a date, a logical or a memo field.
            if (def.numbers.contains(name) && !reader->IsNumeric(field))
                throw ELotbookError(
                    QStringLiteral("Поле %1 в файле %2 имеет тип %3, а нужно число")
                        .arg(name, def.file, QString(QLatin1Char(reader->FieldType(field)))));
            // Nor a text from a binary number, a time or a memo: its bytes
            // would reach the table as they are.
            if (!def.numbers.contains(name) && !reader->IsText(field))
                throw ELotbookError(
                    QStringLiteral("Поле %1 в файле %2 имеет тип %3, а нужен текст")
                        .arg(name, def.file, QString(QLatin1Char(reader->FieldType(field)))));
        }
    } catch (const ELotbookError& e) {
        RestoreIndexes(def);
        throw ELotbookError(WithDataKept(def.structureMessage + e.Message(), def.displayName));
    }
    if (def.beforeLoad) def.beforeLoad();

    try {
        counts = FillTable(def, *reader, fields);
    } catch (const ELotbookError& e) {
        AbandonLoad(def);
        reader->Close();
        Progress(QString());
        throw ELotbookError(WithDataKept(e.Message(), def.displayName), e.SystemText());
    } catch (...) {
        AbandonLoad(def);
        throw;
    }
    reader->Close();
    Progress(QString());
    return counts;
}

TLoadCounts TDBUnit::FillTable(const TLoaderDef& def, TDbfReader& reader, const TFields& fields) {
    sqlite3* db = Handle();
    if (!db) throw ELotbookError(QStringLiteral("Нет соединения с базой данных"));
    // The table is replaced in a transaction of its own, so that a failure
    // takes the clearing, the indexes and the records back together: what
    // the screens left in theirs is committed first.
    Commit();
    StartTransaction();

    QString error;
    for (const TIndexDef& index : def.indexes) {
        // An index that is not there (or is still read) is no reason to stop.
        if (RunSql(db, index.drop, error) == SQLITE_OK) continue;
        if (!TransactionActive(db)) throw DatabaseError(db);
        WriteLog(error);
    }
    Progress(QStringLiteral("Очистка справочника ") + def.displayName);
    if (RunSql(db, QStringLiteral("DELETE FROM ") + def.table, error) != SQLITE_OK)
        throw DatabaseError(db);
    if (!def.specialRow.isEmpty()) {
        const int rc = RunSql(db, def.specialRow.join(QLatin1Char('\n')), error);
        if (rc != SQLITE_OK) {
            if (!LosesOnlyTheRecord(db, rc)) throw DatabaseError(db);
            WriteLog(error);
        }
    }

    TLoadCounts counts;
    {
        TInsertStatement insert(db, def.insertSql);
        Progress(def.startText);
        int read = 0;
        int total = 0;
        while (!reader.Eof()) {
            error.clear();
            bool take = false;
            if (def.countReadErrors) {
                try {
                    take = def.bind(reader, fields, insert);
                } catch (const ELotbookError& e) {
                    error = e.Message();
                }
            } else {
                take = def.bind(reader, fields, insert);
            }
            if (take) {
                const int rc = insert.Step();
                if (rc == SQLITE_OK) {
                    ++counts.Records;
                } else {
                    if (!LosesOnlyTheRecord(db, rc)) {
                        const ELotbookError failure = DatabaseError(db);
                        throw ELotbookError(reader.RecordError(failure.Message()),
                                            failure.SystemText());
                    }
                    error = reader.RecordError(Utf8Message(db));
                }
            }
            if (!error.isEmpty()) {
                // The event log keeps the first errors of a file, then counts.
                if (counts.Errors < kLoggedRecordErrors) WriteLog(error);
                ++counts.Errors;
            }
            insert.Clear();
            reader.Next();
            if (++read == 1000) {
                total += read;
                read = 0;
                Progress(def.progressText + QString::number(total));
            }
        }
    }

    if (counts.Errors > kLoggedRecordErrors)
        WriteLog(QStringLiteral("Файл %1: ещё %2 ошибочных записей не записаны в журнал")
                     .arg(reader.FileName())
                     .arg(counts.Errors - kLoggedRecordErrors));
    // A file none of whose records could be taken is no new table.
    if (counts.Records == 0 && counts.Errors > 0)
        throw ELotbookError(QStringLiteral("Файл %1: ни одна запись не загружена (ошибочных %2)")
                                .arg(reader.FileName())
                                .arg(counts.Errors));

    for (const TIndexDef& index : def.indexes) {
        Progress(QStringLiteral("Создаем индексы"));
        const int rc = RunSql(db, index.create, error);
        if (rc == SQLITE_OK) continue;
        if (!CreateErrorPassable(db, rc)) throw DatabaseError(db);
        WriteLog(error);
        if (def.messageOnIndexError) Tell(QStringLiteral("Ошибка при создании индекса! ") + error);
    }
    try {
        Commit();
    } catch (const ELotbookError& e) {
        throw DatabaseError(sqlite3_errcode(db), e.Message());
    }
    return counts;
}

void TDBUnit::AbandonLoad(const TLoaderDef& def) {
    try {
        Rollback();
    } catch (const ELotbookError& e) {
        WriteLog(e.Message());
    }
    RestoreIndexes(def);
}

void TDBUnit::RestoreIndexes(const TLoaderDef& def) {
    sqlite3* db = Handle();
    if (!db) return;
    bool shown = false;
    for (const TIndexDef& index : def.indexes) {
        if (IndexExists(db, index.name)) continue;
        Progress(QStringLiteral("Создаем индексы"));
        shown = true;
        try {
            StartTransaction();
            QString error;
            if (RunSql(db, index.create, error) != SQLITE_OK) throw ELotbookError(error);
            Commit();
        } catch (const ELotbookError& e) {
            WriteLog(e.LogText());
            try {
                Rollback();
            } catch (const ELotbookError& again) {
                WriteLog(again.Message());
            }
        }
    }
    if (shown) Progress(QString());
}

TLoadCounts TDBUnit::LoadGoods(const QString& folder, const TLoadReport& report) {
    TLoaderDef def;
    def.file = kGoodsDbf;
    def.displayName = QStringLiteral("Номенклатура");
    def.table = QStringLiteral("GOODS");
    def.structureMessage = QStringLiteral("Структура GOODS.DBF отличается от требуемой! ");
    def.startText = QStringLiteral("Загрузка номенклатуры");
    def.progressText = QStringLiteral("Загрузка номенклатуры: ");
    def.numbers = {"KOD", "ISELEM", "PARENT", "PRICE", "ISDIV", "SROKHRAN"};
    def.required = {"KOD",   "ISELEM", "PARENT",   "NAME",   "PRICE",
                    "ISDIV", "EDUCH",  "SROKHRAN", "Articul"};
    // The article index is the program's own; it is rebuilt with the other.
    def.indexes = {
        {QStringLiteral("idx_Goods_Parent"), QStringLiteral("DROP index idx_goods_parent"),
         QStringLiteral("CREATE INDEX idx_Goods_Parent on GOODS(PARENT)")},
        {QStringLiteral("idx_Goods_Articul"), QStringLiteral("DROP index idx_Goods_Articul"),
         QStringLiteral("CREATE INDEX idx_Goods_Articul on GOODS(Articul)")}};
    def.specialRow = GoodsPlaceholderSql();
    def.insertSql = QStringLiteral(
        "INSERT INTO GOODS\n(KOD, ISELEM, PARENT, NAME, PRICE, IsDiv, EdUch, SrokHran, articul)\n"
        "VALUES(:pKOD, :pISELEM, :pPARENT, :pNAME, :pPRICE, :IsDiv, :EdUch, :SrokHran, :articul)");
    def.countReadErrors = true;
    // The article column must be there before the insertion is prepared.
    def.beforeLoad = [this] { PrepareGoods(); };
    def.bind = [](const TDbfReader& r, const TFields& f, TInsertStatement& s) {
        // Code 0 stands for no goods everywhere (an empty code field finds it):
        // goods without a code are refused.
        const qint32 kod = r.AsInteger(f[0]);
        if (kod == 0) throw ELotbookError(r.FieldError(f[0], QStringLiteral("нет кода товара")));
        s.Int(1, kod);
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
    return RunLoader(def, folder, report);
}

TLoadCounts TDBUnit::LoadShtrCodes(const QString& folder, const TLoadReport& report) {
    TLoaderDef def;
    def.file = kShtrKodDbf;
    def.displayName = QStringLiteral("Штрихкоды");
    def.table = QStringLiteral("ShtrCodes");
    def.structureMessage = QStringLiteral("Структура ShtrCodes.DBF отличается от требуемой! ");
    def.startText = QStringLiteral("Загрузка штрихкодов");
    def.progressText = QStringLiteral("Загрузка штрихкодов: ");
    def.required = {"KOD", "SHTRKOD"};
    def.numbers = {"KOD"};
    def.indexes = {
        {QStringLiteral("idx_ShtrCodes_ShtrCode"),
         QStringLiteral("DROP index idx_ShtrCodes_ShtrCode"),
         QStringLiteral(
             "CREATE index idx_ShtrCodes_ShtrCode on ShtrCodes(ShtrCode COLLATE NOCASE)")},
        {QStringLiteral("idx_ShtrCodes_Kod"), QStringLiteral("DROP index idx_ShtrCodes_Kod"),
         QStringLiteral("CREATE index idx_ShtrCodes_Kod on ShtrCodes(Kod COLLATE NOCASE)")}};
    def.insertSql =
        QStringLiteral("INSERT INTO ShtrCodes\n(Kod, ShtrCode)\nVALUES(:pKOD, :pShtrCode)");
    def.messageOnIndexError = true;
    def.bind = [](const TDbfReader& r, const TFields& f, TInsertStatement& s) {
        const QByteArray code = r.AsUtf8(f[1]);
        bool blank = true;
        for (char c : code)
            if (static_cast<unsigned char>(c) > ' ') blank = false;
        if (blank) return false;
        s.Int(1, r.AsInteger(f[0]));
        s.Text(2, code);
        return true;
    };
    return RunLoader(def, folder, report);
}

TLoadCounts TDBUnit::LoadTovKodPost(const QString& folder, const TLoadReport& report) {
    TLoaderDef def;
    def.file = kPGoodsDbf;
    def.displayName = QStringLiteral("Коды тов. поставщика");
    def.table = QStringLiteral("TovKodPost");
    def.structureMessage = QStringLiteral("Структура TovKodPost.DBF отличается от требуемой! ");
    def.startText = QStringLiteral("Загрузка кодов поставщика");
    def.progressText = QStringLiteral("Загрузка кодов пост-ка: ");
    def.required = {"TOVKOD", "POSTKOD", "POSTTOVKOD"};
    def.numbers = def.required;
    // The lookup index of supplier codes is the program's own; built once after the records.
    def.indexes = {
        {QStringLiteral("idx_TovKodPost_Post"), QStringLiteral("DROP index idx_TovKodPost_Post"),
         QStringLiteral("CREATE INDEX idx_TovKodPost_Post on TovKodPost(PostKod, TovKodPost)")}};
    def.insertSql = QStringLiteral("INSERT INTO TovKodPost\n(TovKod, PostKod, "
                                   "TovKodPost)\nVALUES(:pTovKod, :pPostKod, :pTovKodPost)");
    def.countReadErrors = true;
    def.bind = [](const TDbfReader& r, const TFields& f, TInsertStatement& s) {
        s.Int(1, r.AsInteger(f[0]));
        s.Int(2, r.AsInteger(f[1]));
        s.Int(3, r.AsInteger(f[2]));
        return true;
    };
    return RunLoader(def, folder, report);
}

TLoadCounts TDBUnit::LoadPostav(const QString& folder, const TLoadReport& report) {
    TLoaderDef def;
    def.file = kPostavDbf;
    def.displayName = QStringLiteral("Поставщики");
    def.table = QStringLiteral("Postav");
    def.structureMessage = QStringLiteral("Структура Postav.DBF отличается от требуемой! ");
    def.startText = QStringLiteral("Загрузка поставщиков");
    def.progressText = QStringLiteral("Загрузка поставщиков: ");
    def.required = {"KOD", "NAME", "ZAK", "UrName", "okpo"};
    def.numbers = {"KOD"};
    def.indexes = {{QStringLiteral("idx_postav_okpo"), QStringLiteral("DROP index idx_postav_okpo"),
                    QStringLiteral("CREATE INDEX idx_postav_okpo on postav(okpo)")}};
    def.specialRow = NoSupplierSql();
    def.insertSql = QStringLiteral("INSERT INTO Postav\n(Kod, Name, Zak, UrName, Okpo)\n"
                                   "VALUES(:pKod, :pName, :pZak, :pUrName, :pOkpo)");
    def.bind = [](const TDbfReader& r, const TFields& f, TInsertStatement& s) {
        s.Int(1, r.AsInteger(f[0]));
        s.Text(2, r.AsUtf8(f[1]));
        s.Text(3, r.AsUtf8(f[2]));
        s.Text(4, r.AsUtf8(f[3]));
        s.Text(5, r.AsUtf8(f[4]));
        return true;
    };
    return RunLoader(def, folder, report);
}

TLoadCounts TDBUnit::LoadZakazi(const QString& folder, const TLoadReport& report) {
    TLoaderDef def;
    def.file = kZakaziDbf;
    def.displayName = QStringLiteral("Заказы");
    def.table = QStringLiteral("Zakazi");
    def.structureMessage = QStringLiteral("Структура Zakazi.DBF отличается от требуемой! ");
    def.startText = QStringLiteral("Загрузка заказов");
    def.progressText = QStringLiteral("Загрузка заказов: ");
    def.required = {"POSTKOD", "TOVKOD", "KVO", "PRICE"};
    def.numbers = def.required;
    def.indexes = {{QStringLiteral("idx_zakazi_postkod"),
                    QStringLiteral("DROP index idx_zakazi_postkod"),
                    QStringLiteral("CREATE INDEX idx_zakazi_postkod on zakazi(postkod)")}};
    def.insertSql = QStringLiteral("INSERT INTO Zakazi\n(PostKod, TovKod, Kvo, KvoPrih, Price)\n"
                                   "VALUES(:pPostKod, :pTovKod, :pKvo, :pKvoPrih, :pPrice)");
    def.bind = [](const TDbfReader& r, const TFields& f, TInsertStatement& s) {
        s.Int(1, r.AsInteger(f[0]));
        s.Int(2, r.AsInteger(f[1]));
        s.Float(3, r.AsFloat(f[2]));
        s.Float(4, 0);
        s.Float(5, r.AsFloat(f[3]));
        return true;
    };
    return RunLoader(def, folder, report);
}
