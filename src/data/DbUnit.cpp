#include "data/DbUnit.h"

#include "core/Errors.h"
#include "core/EventLog.h"
#include "core/Numbers.h"

#include <QFileInfo>
#include <QLocale>
#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <sqlite3.h>

namespace {

int g_connectionCounter = 0;

// How long the check at opening waits for a lock that another program holds
// on the file, and how long every later statement waits (the driver's own).
constexpr int kOpenLockWaitMs = 2000;
constexpr int kLockWaitMs = 5000;

// The most of the file that is read through a memory map. SQLite maps no more
// than the file's size, so the map follows the file as the loads grow it, up
// to this; a catalogue of 100,000 goods with 300,000 barcodes takes some 40 MB.
constexpr qint64 kMapBytes = 256LL * 1024 * 1024;

// Whether a failed statement failed on another connection's lock.
bool LockedOut(const QSqlError& e) {
    bool ok = false;
    const int code = e.nativeErrorCode().toInt(&ok) & 0xff;
    return ok && (code == SQLITE_BUSY || code == SQLITE_LOCKED);
}

const QStringList kTables = {QStringLiteral("GOODS"),  QStringLiteral("ShtrCodes"),
                             QStringLiteral("Postav"), QStringLiteral("TovKodPost"),
                             QStringLiteral("Zakazi"), QStringLiteral("DocsHead"),
                             QStringLiteral("DocsStr")};

QString Joined(const QStringList& lines) {
    return lines.join(QLatin1Char('\n'));
}

} // namespace

QString SqlErrorText(const QSqlQuery& q) {
    const QSqlError e = q.lastError();
    QString text = e.databaseText();
    if (text.isEmpty()) text = e.text();
    return text;
}

TDBUnit::TDBUnit(const QString& fileName) : m_fileName(fileName) {
    // From here on every conversion between text and numbers uses ".".
    QLocale::setDefault(NumberLocale());

    if (!QFileInfo(fileName).isFile())
        throw ELotbookError(QStringLiteral("Файл базы данных не найден: %1").arg(fileName));

    m_connectionName = QStringLiteral("Lotbook%1").arg(++g_connectionCounter);
    const QString error = OpenAndCheck();
    if (!error.isEmpty()) {
        CloseConnection();
        throw ELotbookError(error);
    }
}

QString TDBUnit::OpenAndCheck() {
    m_connection = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    m_connection.setDatabaseName(m_fileName);
    if (!m_connection.open())
        return QStringLiteral("Не удается открыть базу данных %1: %2")
            .arg(m_fileName, m_connection.lastError().text());
    m_query = std::make_unique<QSqlQuery>(m_connection);
    // Every lookup asks for the handle (its transaction state); the driver
    // hands it out wrapped in a QVariant, so it is taken once.
    const QVariant handle = m_connection.driver()->handle();
    if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0)
        m_handle = *static_cast<sqlite3* const*>(handle.constData());

    // A file that is not a database, or one without the program's tables,
    // is refused now rather than on every later command. A file that another
    // program holds locked is waited for a moment, then reported as busy.
    sqlite3* h = Handle();
    if (h) sqlite3_busy_timeout(h, kOpenLockWaitMs);
    QSqlQuery q(m_connection);
    if (!q.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table'"))) {
        if (LockedOut(q.lastError()))
            return QStringLiteral("База данных %1 используется другой программой: %2")
                .arg(m_fileName, SqlErrorText(q));
        return QStringLiteral("Файл %1 поврежден или не является базой данных: %2")
            .arg(m_fileName, SqlErrorText(q));
    }
    if (h) sqlite3_busy_timeout(h, kLockWaitMs);
    // Some builds of SQLite overwrite every freed page with zeros by default:
    // deleting the unloaded documents or replacing a reference table would
    // then write and journal each page it frees. Freed content is still
    // cleared wherever that costs no extra writing.
    QSqlQuery(m_connection).exec(QStringLiteral("PRAGMA secure_delete = FAST"));
    // A commit is the removal of the rollback journal; until the folder that
    // held it is synced, a power cut can bring the journal back and the next
    // start rolls the commit back: a line the screen showed as saved, a
    // deletion of unloaded documents, a loaded table. EXTRA syncs the folder
    // before the commit returns (in WAL mode, should the file be in it, the
    // commit is durable at this level too).
    QSqlQuery durable(m_connection);
    if (!durable.exec(QStringLiteral("PRAGMA synchronous = EXTRA")))
        return QStringLiteral("Не удается настроить базу данных %1: %2")
            .arg(m_fileName, SqlErrorText(durable));
    // A scan's lookups read their index and table pages straight from the
    // mapped file instead of copying them into SQLite's own cache of 2 MB,
    // which a large catalogue does not fit; the pages are the system's file
    // cache, shared and given back under memory pressure. Writes still go
    // through the journal as before.
    QSqlQuery(m_connection).exec(QStringLiteral("PRAGMA mmap_size = %1").arg(kMapBytes));
    QSet<QString> present;
    while (q.next())
        present.insert(q.value(0).toString().toUpper());
    QStringList missing;
    for (const QString& t : kTables)
        if (!present.contains(t.toUpper())) missing << t;
    if (!missing.isEmpty())
        return QStringLiteral("В базе данных %1 нет таблиц: %2")
            .arg(m_fileName, missing.join(QStringLiteral(", ")));
    return QString();
}

void TDBUnit::CloseConnection() {
    // The connection closes only when none of its statements is left.
    for (const auto& [sql, statement] : m_cached)
        sqlite3_finalize(statement);
    m_cached.clear();
    m_query.reset();
    m_handle = nullptr;
    if (m_connection.isOpen()) {
        if (InTransaction()) m_connection.commit();
        m_connection.close();
    }
    m_connection = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connectionName);
}

TDBUnit::~TDBUnit() {
    CloseConnection();
}

sqlite3* TDBUnit::Handle() const {
    return m_handle;
}

sqlite3_stmt* TDBUnit::Cached(const char* sql) {
    for (const auto& [key, statement] : m_cached)
        if (key == sql) return statement;
    sqlite3* h = Handle();
    sqlite3_stmt* statement = nullptr;
    if (!h || sqlite3_prepare_v3(h, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) !=
                  SQLITE_OK) {
        const QString error =
            h ? QString::fromUtf8(sqlite3_errmsg(h)) : m_connection.lastError().text();
        sqlite3_finalize(statement);
        throw ELotbookError(error);
    }
    m_cached.emplace_back(sql, statement);
    return statement;
}

bool TDBUnit::InTransaction() const {
    sqlite3* h = Handle();
    return h && sqlite3_get_autocommit(h) == 0;
}

void TDBUnit::StartTransaction() {
    if (InTransaction()) return;
    if (!m_connection.transaction()) throw ELotbookError(m_connection.lastError().text());
}

void TDBUnit::CommitRetaining() {
    Commit();
    StartTransaction();
}

void TDBUnit::Commit() {
    if (!InTransaction()) return;
    if (!m_connection.commit()) throw ELotbookError(m_connection.lastError().text());
}

void TDBUnit::Rollback() {
    if (!InTransaction()) return;
    if (!m_connection.rollback()) throw ELotbookError(m_connection.lastError().text());
}

void TDBUnit::RollbackRetaining() {
    try {
        Rollback();
        StartTransaction();
    } catch (const ELotbookError& e) {
        WriteLog(e.Message());
    }
}

void TDBUnit::Exec(QSqlQuery& q, const QStringList& lines, SqlParams params) {
    StartTransaction();
    if (!q.prepare(Joined(lines))) throw ELotbookError(SqlErrorText(q));
    for (const auto& [name, value] : params)
        q.bindValue(QLatin1Char(':') + QLatin1String(name), value);
    if (!q.exec()) throw ELotbookError(SqlErrorText(q));
}

bool TDBUnit::TryExec(const QStringList& lines) {
    try {
        ExecQuery(lines);
        return true;
    } catch (const ELotbookError& e) {
        WriteLog(e.Message());
        return false;
    }
}

QString TDBUnit::GetName(const QStringList& sql, int kod, QString* notFound, const QString& what) {
    if (notFound) notFound->clear();
    if (kod == 0) return QString();
    QString result;
    {
        QSqlQuery q = NewQuery();
        Exec(q, sql, {{"pKod", kod}});
        if (q.next())
            result = q.value(0).toString();
        else if (notFound)
            *notFound = what + QString::number(kod) + QStringLiteral(" не найден!");
    }
    return result.isEmpty() ? kUnknownName : result;
}

QString TDBUnit::GetPostavName(int kod, QString* notFound) {
    return GetName({QStringLiteral("SELECT Name From Postav"), QStringLiteral("WHERE Kod=:pKod")},
                   kod, notFound, QStringLiteral("Поставщик с кодом "));
}

QString TDBUnit::GetGoodsName(int kod, QString* notFound) {
    return GetName({QStringLiteral("SELECT Name From Goods"), QStringLiteral("WHERE Kod=:pKod")},
                   kod, notFound, QStringLiteral("Товар с кодом "));
}

QStringList TDBUnit::GoodsPlaceholderSql() {
    return {QStringLiteral("INSERT INTO GOODS"),
            QStringLiteral("(KOD, ISELEM, PARENT, NAME, PRICE, IsDiv, EdUch, SrokHran)"),
            QStringLiteral("VALUES(999999999, 1, 0, 'Нов.тов.', 0, 0, 0, 0)")};
}

QStringList TDBUnit::NoSupplierSql() {
    return {QStringLiteral("INSERT INTO Postav"), QStringLiteral("(Kod, Name, Zak, UrName, Okpo)"),
            QStringLiteral("VALUES(999999999, '0-<Без поставщика>', '', '<Без поставщика>', '')")};
}

void TDBUnit::PrepareGoods() {
    if (!TryExec({QStringLiteral("Select Articul From GOODS")})) {
        TryExec({QStringLiteral("ALTER TABLE GOODS ADD COLUMN Articul VARCHAR(40)")});
        Commit();
    }
    if (GetGoodsName(kPlaceholderKod) == kUnknownName) {
        if (TryExec(GoodsPlaceholderSql()))
            Commit();
        else
            Rollback();
    }
}

void TDBUnit::EnsureNoSupplierRow() {
    if (GetPostavName(kPlaceholderKod) != kUnknownName) return;
    if (TryExec(NoSupplierSql()))
        Commit();
    else
        Rollback();
}

void TDBUnit::ShrinkDatabase() {
    // VACUUM needs the file to itself: end this connection's transaction
    // first (every write of the screens is committed already), or the
    // compaction would always fail on our own lock.
    Commit();
    const QString name = m_connectionName + QStringLiteral("_shrink");
    QString prepareError;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(m_fileName);
        if (!db.open()) {
            WriteLog(QStringLiteral("VACUUM: ") + db.lastError().text());
        } else {
            QSqlQuery q(db);
            if (!q.prepare(QStringLiteral("VACUUM;")))
                prepareError = SqlErrorText(q);
            else if (!q.exec())
                WriteLog(QStringLiteral("VACUUM: ") + SqlErrorText(q));
        }
    }
    QSqlDatabase::removeDatabase(name);
    if (!prepareError.isEmpty()) throw ELotbookError(prepareError);
}
