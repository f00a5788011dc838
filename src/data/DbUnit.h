#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;
class TDbfReader;

// What a reference loader did: records inserted and records whose insertion failed.
struct TLoadCounts {
    qint32 Records = 0;
    qint32 Errors = 0;
};

// Where a load reports as it goes: the status bar's text (empty when done),
// and what the operator must read (a file that cannot be opened, a table of
// the wrong structure, an index that could not be made, a file in use).
// Either may be left empty: nothing is then reported.
struct TLoadReport {
    std::function<void(const QString&)> Progress;
    std::function<void(const QString&)> Message;
};

// Names of the reference files and the marker of an unknown code.
inline const QString kGoodsDbf = QStringLiteral("goods.dbf");
inline const QString kShtrKodDbf = QStringLiteral("shtrkod.dbf");
inline const QString kPostavDbf = QStringLiteral("postav.dbf");
inline const QString kPGoodsDbf = QStringLiteral("pgoods.dbf");
inline const QString kZakaziDbf = QStringLiteral("zakazi.dbf");
inline const QString kUnknownName = QStringLiteral("<..>");
constexpr int kPlaceholderKod = 999999999;
inline const QString kDatabaseFileName = QStringLiteral("dbLotbook.s3db");

// Named parameter values in the order of their first appearance in the text.
using SqlParams = std::initializer_list<std::pair<const char*, QVariant>>;

// The database of the run: one connection to dbLotbook.s3db, one transaction
// in which every statement runs, and one shared statement object.
class TDBUnit {
public:
    // Opens the database file. Throws ELotbookError with a message naming the
    // file when it is missing, is not a database, or lacks the program's tables.
    explicit TDBUnit(const QString& fileName);
    ~TDBUnit();
    TDBUnit(const TDBUnit&) = delete;
    TDBUnit& operator=(const TDBUnit&) = delete;

    QString FileName() const { return m_fileName; }
    QSqlDatabase Connection() const { return m_connection; }
    sqlite3* Handle() const;

    // A statement prepared on the connection at its first use and kept until
    // the connection closes, for the lookups made on every scan. `sql` is its
    // key: always pass the same constant text. The caller binds every
    // parameter before each step and resets the statement when done. Throws
    // ELotbookError with the database's message when it cannot be prepared.
    sqlite3_stmt* Cached(const char* sql);

    // A statement object of its own on the connection (for grids, lookups and
    // any statement whose rows or inserted key are read).
    QSqlQuery NewQuery() const { return QSqlQuery(m_connection); }

    // Transaction discipline.
    bool InTransaction() const;
    void StartTransaction(); // BEGIN when none is active
    void CommitRetaining();  // COMMIT and at once BEGIN again
    void Commit();           // COMMIT: no transaction afterwards
    void Rollback();
    // Takes back everything since the last commit and begins again, after a
    // statement failed; a failure here is only written to the event log.
    void RollbackRetaining();

    // Prepares `lines` joined by line breaks, binds the parameters and executes,
    // starting the transaction first when needed. Throws ELotbookError with the
    // database's message on failure.
    void Exec(QSqlQuery& q, const QStringList& lines, SqlParams params = {});
    // The same for a statement whose rows nobody reads (a change, a pragma):
    // run on the connection's shared statement and let go at once.
    void ExecQuery(const QStringList& lines, SqlParams params = {}) {
        Exec(Query(), lines, params);
        Query().finish();
    }

    // Names of a supplier or goods code: "" for 0, "<..>" when unknown or empty;
    // when there is no such code, `notFound` (if given) gets the operator's
    // text for it, else it is emptied.
    QString GetPostavName(int kod, QString* notFound = nullptr);
    QString GetGoodsName(int kod, QString* notFound = nullptr);

    // Schema maintenance: the GOODS.Articul column and the two placeholder rows.
    void PrepareGoods();
    void EnsureNoSupplierRow();

    // Compacts the database file through a second connection (the screen
    // asks the operator first).
    void ShrinkDatabase();

    // Reference loaders: each replaces its table with the records of its DBF
    // file in `folder`, reporting its progress and messages to `report`. A
    // table is replaced whole or not at all: when the file cannot be opened,
    // lacks a field, or its load stops (a record that cannot be read or
    // converted where that ends the table, a database failure), the table
    // keeps its previous rows, special row and indexes, no transaction is left
    // open, and the operator is told so. The latter case throws
    // ELotbookError. Records that only lose themselves (a refused insertion;
    // goods and supplier codes: a bad value) are counted in Errors.
    TLoadCounts LoadGoods(const QString& folder, const TLoadReport& report);
    TLoadCounts LoadShtrCodes(const QString& folder, const TLoadReport& report);
    TLoadCounts LoadTovKodPost(const QString& folder, const TLoadReport& report);
    TLoadCounts LoadPostav(const QString& folder, const TLoadReport& report);
    TLoadCounts LoadZakazi(const QString& folder, const TLoadReport& report);

private:
    // The shared statement of ExecQuery.
    QSqlQuery& Query() { return *m_query; }
    struct TLoaderDef;
    TLoadCounts RunLoader(const TLoaderDef& def, const QString& folder, const TLoadReport& report);
    // Opens `fileName` in `folder` at its first record. Throws ELotbookError
    // (the path as its system text) when it cannot be opened or is cut short.
    std::unique_ptr<TDbfReader> OpenDbf(const QString& fileName, const QString& folder);
    // What the load under way reports (RunLoader).
    void Progress(const QString& text) const;
    void Tell(const QString& text) const;
    TLoadCounts FillTable(const TLoaderDef& def, TDbfReader& reader,
                          const std::vector<int>& fields);
    void AbandonLoad(const TLoaderDef& def);
    void RestoreIndexes(const TLoaderDef& def);
    // The insertions of the two special rows (999999999).
    static QStringList GoodsPlaceholderSql();
    static QStringList NoSupplierSql();
    QString OpenAndCheck(); // the error text, or "" when the file is usable
    void CloseConnection();
    QString GetName(const QStringList& sql, int kod, QString* notFound, const QString& what);
    bool TryExec(const QStringList& lines); // logs the error and returns false

    QString m_fileName;
    QString m_connectionName;
    QSqlDatabase m_connection;
    std::unique_ptr<QSqlQuery> m_query;
    std::vector<std::pair<const char*, sqlite3_stmt*>> m_cached;
    sqlite3* m_handle = nullptr;
    const TLoadReport* m_report = nullptr; // the load under way
};

// The text of a failed statement's error.
QString SqlErrorText(const QSqlQuery& q);
