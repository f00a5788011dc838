#include "data/Unload.h"

#include "core/CodePage.h"
#include "core/Errors.h"
#include "core/EventLog.h"
#include "core/Numbers.h"
#include "core/Settings.h"
#include "data/CachedQuery.h"
#include "data/DbUnit.h"
#include "data/DocWrite.h"
#include "platform/DurableFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace {

// The longest part of a file name taken from a document's comment.
constexpr int kMaxNamePartBytes = 2 * kCommentMaxLength;

// A whole number in decimal.
void AppendNumber(QByteArray& out, qint64 value) {
    char text[24];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    out.append(text, end - text);
}

// A real number with up to 15 significant digits, its trailing zeros dropped,
// in exponent form outside 1e-4 … 1e15 ("2.5", "3", "1e-05"), as Qt's
// QString::number(value, 'g', 15) writes it.
void AppendNumber(QByteArray& out, double value) {
    if (value == 0) {
        out += '0'; // and not "-0"
        return;
    }
    char text[40];
    const double magnitude = std::fabs(value);
    if (magnitude >= 1e-4 && magnitude < 1e15) {
        if (value == std::trunc(value)) {
            AppendNumber(out, qint64(value));
            return;
        }
        // The shortest digits that read back as the value: when there are
        // at most 15 of them, they are the value's one nearest 15-digit
        // decimal, which is what is written.
        const auto shortest =
            std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
        if (shortest.ec == std::errc()) {
            int digits = 0;
            bool significant = false;
            for (const char* c = text; c < shortest.ptr; ++c) {
                if (*c < '0' || *c > '9') continue;
                significant = significant || *c != '0';
                digits += significant ? 1 : 0;
            }
            if (digits <= 15) {
                out.append(text, shortest.ptr - text);
                return;
            }
        }
    }
    // When 15 digits read back as the value, no rounding can differ either.
    // Otherwise (a tie at the 15th digit, which Qt rounds away from zero;
    // infinities; NaN) Qt writes it.
    const auto written =
        std::to_chars(text, text + sizeof text, value, std::chars_format::general, 15);
    double back = 0;
    if (written.ec == std::errc() && std::from_chars(text, written.ptr, back).ec == std::errc() &&
        back == value) {
        out.append(text, written.ptr - text);
        return;
    }
    out += QString::number(value, 'g', 15).toLatin1();
}

void AddLine(QByteArray& bytes, const QByteArray& line) {
    bytes += line;
    bytes += "\r\n";
}

// A document's file as it is read: its bytes, except that each number is a
// mark and the number's own bytes, written out as text by the writer thread
// (`WrittenOut`) while the next document is read. No other byte of a file
// is a mark: every control character of a text becomes a blank.
constexpr char kWholeMark = 1;
constexpr char kRealMark = 2;

template <typename T> void AppendMarked(QByteArray& out, char mark, T value) {
    out += mark;
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

QByteArray WrittenOut(const QByteArray& marked) {
    QByteArray out;
    out.reserve(marked.size() + marked.size() / 2);
    const char* at = marked.constData();
    const char* const end = at + marked.size();
    while (at < end) {
        const char* mark =
            std::find_if(at, end, [](char c) { return c == kWholeMark || c == kRealMark; });
        out.append(at, mark - at);
        if (mark == end) break;
        if (*mark == kWholeMark) {
            qint64 value = 0;
            std::memcpy(&value, mark + 1, sizeof value);
            AppendNumber(out, value);
            at = mark + 1 + sizeof value;
        } else {
            double value = 0;
            std::memcpy(&value, mark + 1, sizeof value);
            AppendNumber(out, value);
            at = mark + 1 + sizeof value;
        }
    }
    return out;
}

// A document's file in the output folder: the name it wants, whether several
// documents may share it (the supplier file of two receipts of one invoice,
// written once), and what it holds.
struct TWantedFile {
    QString Name;
    bool Shared = false;
    qint64 Size = 0;
    QByteArray Digest; // ContentDigest of its bytes
};

QString PathIn(const QString& folder, const QString& name) {
    return QDir::toNativeSeparators(folder + QLatin1Char('/') + name);
}

ELotbookError FileWriteError(const QString& folder, const QString& name, const TFileError& error) {
    return ELotbookError(
        QStringLiteral("Ошибка записи в файл %1: %2").arg(PathIn(folder, name), error.Text),
        error.System);
}

ELotbookError FolderWriteError(const QString& folder, const TFileError& error) {
    return ELotbookError(QStringLiteral("Ошибка записи в каталог %1: %2")
                             .arg(QDir::toNativeSeparators(folder), error.Text),
                         error.System);
}

// The `n`th name a file may take: its own, then "_2", "_3" ... before ".txt".
QString Candidate(const QString& name, int n) {
    return n == 1
               ? name
               : name.chopped(4) + QLatin1Char('_') + QString::number(n) + QStringLiteral(".txt");
}
constexpr int kMaxCandidates = 999;

// Gives the files of a batch their names in the output folder. A file is
// never put over a different one: a name taken by another document of the
// run, by another terminal or by a file that the back office has not
// collected yet gets "_2", "_3" ... before ".txt"; a file already there with
// exactly the same content (the supplier file of the same invoice, or a
// file whose temporary copy a power cut brought back) is taken as written.
// The folder is read once: a name it holds costs no rename, and its file is
// looked at only when its size is ours.
class TNamer {
public:
    TNamer(TFileBatch& batch, const QString& outDir)
        : m_batch(batch), m_outDir(outDir), m_listing(outDir) {}

    // Gives file `index` of the batch the first free name.
    void Name(int index, const TWantedFile& file) {
        for (int n = 1; n <= kMaxCandidates; ++n) {
            const QString candidate = Candidate(file.Name, n);
            if (!file.Shared && m_used.contains(candidate)) continue;
            if (m_listing.Contains(candidate)) {
                if (!m_listing.Holds(candidate, file.Size, file.Digest)) continue;
                m_batch.Drop(index);
                m_used.insert(candidate);
                return;
            }
            TFileError error;
            switch (m_batch.Name(index, candidate, &error)) {
            case TNewFileResult::Written:
                m_listing.Add(candidate, file.Size, file.Digest);
                m_used.insert(candidate);
                return;
            case TNewFileResult::NameTaken:
                // Written by another terminal just now (the supplier file of
                // the same invoice, or a document of the same name).
                m_listing.Add(candidate);
                if (m_listing.Holds(candidate, file.Size, file.Digest) &&
                    m_batch.SameAs(index, candidate)) {
                    m_batch.Drop(index);
                    m_used.insert(candidate);
                    return;
                }
                continue;
            case TNewFileResult::Failed:
                throw FileWriteError(m_outDir, candidate, error);
            }
        }
        throw ELotbookError(
            QStringLiteral("Нет свободного имени для файла %1").arg(PathIn(m_outDir, file.Name)));
    }

    // A file of the same run that got its name before: the name of its
    // content it took is no other file's of the run.
    void Claim(const TWantedFile& file) {
        for (int n = 1; n <= kMaxCandidates; ++n) {
            const QString candidate = Candidate(file.Name, n);
            if (m_used.contains(candidate)) continue;
            // It would have taken this free name: it is not here (collected).
            if (!m_listing.Contains(candidate)) return;
            if (m_listing.Holds(candidate, file.Size, file.Digest)) {
                m_used.insert(candidate);
                return;
            }
        }
    }

    // Makes the names given durable.
    void SyncNames() {
        TFileError error;
        if (!m_batch.SyncNames(&error)) throw FolderWriteError(m_outDir, error);
    }

private:
    TFileBatch& m_batch;
    const QString m_outDir;
    TFolderListing m_listing;
    QSet<QString> m_used; // the names this run's files took
};

// The list of an unloading whose documents are deleted before their files
// get their names: the documents and, per file, its temporary name and the
// name it wants. It is made durable in the output folder before the
// deletion and removed once the files have their names, so that whatever
// ends the unloading (a failure, a power cut) the next unloading knows
// whether the documents went (then it names their files) or stayed (then it
// removes the files, and the documents are written again).
struct TListedFile {
    QString Part;
    TWantedFile File;
};
struct TUnloadingList {
    QList<qint64> Docs;
    std::vector<TListedFile> Files;
};

const QByteArray kListHeader = "lotbook unloading 1";

QByteArray ListBytes(const TUnloadingList& list) {
    QByteArray out = kListHeader + '\n';
    for (const qint64 id : list.Docs)
        out += "doc\t" + QByteArray::number(id) + '\n';
    for (const TListedFile& f : list.Files)
        out += "file\t" + f.Part.toLatin1() + '\t' + (f.File.Shared ? '1' : '0') + '\t' +
               QByteArray::number(f.File.Size) + '\t' + f.File.Digest.toHex() + '\t' +
               f.File.Name.toUtf8() + '\n';
    return out + "end\n";
}

// False when the bytes are not a whole list of this form.
bool ParseList(const QByteArray& bytes, TUnloadingList* list) {
    const QList<QByteArray> lines = bytes.split('\n');
    // The header, the entries, "end", and the empty rest after its line end.
    if (lines.size() < 3 || lines.first() != kListHeader || lines.last() != "" ||
        lines[lines.size() - 2] != "end")
        return false;
    for (int i = 1; i < lines.size() - 2; ++i) {
        const QList<QByteArray> fields = lines[i].split('\t');
        bool ok = false;
        if (fields.size() == 2 && fields[0] == "doc") {
            list->Docs << fields[1].toLongLong(&ok);
            if (!ok) return false;
            continue;
        }
        if (fields.size() != 6 || fields[0] != "file") return false;
        TListedFile f;
        f.Part = QString::fromLatin1(fields[1]);
        f.File.Shared = fields[2] == "1";
        f.File.Size = fields[3].toLongLong(&ok);
        f.File.Digest = QByteArray::fromHex(fields[4]);
        f.File.Name = QString::fromUtf8(fields[5]);
        // Only this program's temporary files, and names inside the folder.
        if (!ok || !IsTemporaryFileName(f.Part) || f.File.Name.size() < 5 ||
            !f.File.Name.endsWith(QLatin1String(".txt")) ||
            f.File.Name.contains(QLatin1Char('/')) || f.File.Name.contains(QLatin1Char('\\')))
            return false;
        list->Files.push_back(std::move(f));
    }
    return !list->Docs.isEmpty() && !list->Files.empty();
}

// The files of one unloading run, written by a thread of their own in the
// order they were made while the next documents are read from the database:
// the run then takes about as long as its disk work alone. Each file is
// written under a temporary name; when all are written they are made
// durable together, and they get their names only once the documents are
// deleted (TNamer). The first failure stops the writing; it is reported by
// Put or Finish. Files not named when the writer ends are removed, unless
// released for a later unloading to name.
class TExportWriter {
public:
    explicit TExportWriter(QString outDir)
        : m_outDir(std::move(outDir)), m_batch(m_outDir), m_thread([this] { Work(); }) {}

    ~TExportWriter() {
        {
            std::lock_guard lock(m_mutex);
            m_closed = true;
            m_stop = true;
        }
        m_work.notify_one();
        if (m_thread.joinable()) m_thread.join();
    }

    // Queues a file; `shared`: several documents may name the same file (the
    // supplier file of two receipts of one invoice, written once). Throws the
    // writer's failure as soon as there is one, so that no more documents are
    // read for nothing.
    void Put(QString name, QByteArray bytes, bool shared) {
        Queue(std::move(name), std::move(bytes), shared, false);
    }
    // Queues a document's file whose numbers are marked (LinesFile).
    void PutMarked(QString name, QByteArray marked) {
        Queue(std::move(name), std::move(marked), false, true);
    }

    // Waits until every file is written and makes them durable.
    void Finish() {
        {
            std::lock_guard lock(m_mutex);
            m_closed = true;
        }
        m_work.notify_one();
        m_thread.join();
        ThrowFailure();
        TFileError error;
        if (!m_batch.Sync(&error)) throw FolderWriteError(m_outDir, error);
    }

    // The files written, for the unloading's list (after Finish).
    std::vector<TListedFile> Files() const {
        std::vector<TListedFile> files;
        for (size_t i = 0; i < m_names.size(); ++i) {
            TWantedFile file = m_written[i];
            file.Name = m_names[i].Name;
            file.Shared = m_names[i].Shared;
            files.push_back({m_batch.PartName(int(i)), std::move(file)});
        }
        return files;
    }

    // Gives every file its name and makes the names durable.
    void NameAll() {
        TNamer namer(m_batch, m_outDir);
        const std::vector<TListedFile> files = Files();
        for (size_t i = 0; i < files.size(); ++i)
            namer.Name(int(i), files[i].File);
        namer.SyncNames();
    }

    // The files not named stay: the unloading's list names them.
    void Release() { m_batch.Release(); }

private:
    void Queue(QString name, QByteArray bytes, bool shared, bool marked) {
        if (shared) {
            const auto same = m_sharedBytes.constFind(name);
            if (same != m_sharedBytes.constEnd() && *same == bytes) return;
            m_sharedBytes.insert(name, bytes);
        }
        m_names.push_back({name, shared});
        std::unique_lock lock(m_mutex);
        if (!m_failed && m_queue.size() >= kMaxQueued) {
            m_putWaiting = true;
            m_room.wait(lock, [this] { return m_failed || m_queue.size() < kMaxQueued; });
            m_putWaiting = false;
        }
        ThrowFailure();
        m_queue.push_back({std::move(name), std::move(bytes), marked});
        // The writer is woken for several files at a time, and the reader
        // only when it sleeps for room: most files pass without a system call.
        const bool wake = m_workWaiting && m_queue.size() >= kWakeAt;
        lock.unlock();
        if (wake) m_work.notify_one();
    }

    struct TFile {
        QString Name;
        QByteArray Bytes;
        bool Marked = false; // its numbers are still to be written out
    };
    struct TName {
        QString Name;
        bool Shared;
    };
    // Enough to keep the disk busy, little enough for the terminal's memory.
    static constexpr size_t kMaxQueued = 32;
    static constexpr size_t kWakeAt = 8;

    void Work() {
        for (;;) {
            TFile file;
            {
                std::unique_lock lock(m_mutex);
                const auto ready = [this] { return m_stop || m_closed || !m_queue.empty(); };
                if (!ready()) {
                    m_workWaiting = true;
                    m_work.wait(lock, ready);
                    m_workWaiting = false;
                }
                if (m_stop || m_queue.empty()) return;
                file = std::move(m_queue.front());
                m_queue.pop_front();
                if (m_putWaiting) m_room.notify_one();
            }
            const QByteArray bytes = file.Marked ? WrittenOut(file.Bytes) : file.Bytes;
            TFileError error;
            if (m_batch.Add(bytes, &error)) {
                TWantedFile written;
                written.Size = bytes.size();
                written.Digest = ContentDigest(bytes);
                m_written.push_back(std::move(written));
                continue;
            }
            {
                std::lock_guard lock(m_mutex);
                m_failed = true;
                m_failure = FileWriteError(m_outDir, file.Name, error);
                m_queue.clear();
            }
            m_room.notify_one();
            return;
        }
    }

    // With the mutex held or the thread joined.
    void ThrowFailure() const {
        if (m_failed && m_failure) throw *m_failure;
    }

    const QString m_outDir;
    TFileBatch m_batch;
    // The main thread's: the files in the order they were queued.
    std::vector<TName> m_names;
    QHash<QString, QByteArray> m_sharedBytes;
    // The writer thread's until it is joined: each file's size and digest.
    std::vector<TWantedFile> m_written;
    std::mutex m_mutex;
    std::condition_variable m_work; // a file is queued, or the run ends
    std::condition_variable m_room; // the queue has room, or the writing failed
    bool m_workWaiting = false;
    bool m_putWaiting = false;
    std::deque<TFile> m_queue;
    bool m_closed = false; // no more files will come
    bool m_stop = false;   // leave the rest unwritten
    bool m_failed = false;
    std::optional<ELotbookError> m_failure;
    std::thread m_thread; // last: starts once everything above is ready
};

// A row after the first that could not be read ends the run.
void ThrowReadFailure(const TCachedQuery& q, const QString& what) {
    if (!q.Failed().isEmpty()) throw ELotbookError(what + q.FailureReason(), q.Failed());
}

const char* const kDocuments =
    "SELECT IdDoc, DocType, DocDate, Comment, IdObj1 FROM DocsHead\nORDER BY IdDoc";
const char* const kSupplierOrders =
    "SELECT TovKod, Sum(Kvo), Sum(Price) FROM Zakazi\nWHERE PostKod=:pPost GROUP BY TovKod";
const char* const kSupplierRow =
    "SELECT Kod, Name, Zak, UrName, OKPO FROM Postav\nWhere Kod = :pKod";

QByteArray SupplierFile(TCachedQuery& q) {
    QByteArray bytes;
    while (q.Next()) {
        QString line;
        for (int i = 0; i < 5; ++i)
            line += ExportField(q.Value(i)) + QLatin1Char('\t');
        AddLine(bytes, Utf8ToCp1251(TrimmedBlanks(line)));
    }
    ThrowReadFailure(q, QStringLiteral("Ошибка чтения поставщика: "));
    return bytes;
}

// A receipt's lines, those of one goods, key, supplier line and comment
// summed, by supplier line, then goods, key and comment; the lines of any
// other document as they are, by number.
const char* const kReceiptLines =
    "SELECT A.Tov, Sum(A.Kvo) Kvo, A.FindKey, Max(A.Price) Price, max(A.DateReal), "
    "A.NumStrPrih, A.Comment FROM DocsStr A\n"
    "WHERE IdDoc=:pIdDoc\n"
    "GROUP BY A.NumStrPrih, A.Tov, A.FindKey, A.Comment\n"
    "ORDER BY A.NumStrPrih, A.Tov, A.FindKey, A.Comment";
const char* const kOtherLines =
    "SELECT Tov, Kvo, FindKey, ErrorState, Comment, Price FROM DocsStr\n"
    "WHERE IdDoc=:pIdDoc\n"
    "ORDER BY NumStr";

// A supplier's open orders summed per goods: quantity and price, as their
// export fields.
using TOrderSums = QHash<qint64, QPair<QByteArray, QByteArray>>;

// The goods of a receipt line as a whole number that an order row could
// equal; none for NULL or a fraction.
std::optional<qint64> GoodsCodeOf(const TCachedQuery& q, int col) {
    sqlite3_stmt* st = q.Statement();
    switch (sqlite3_column_type(st, col)) {
    case SQLITE_INTEGER:
        return sqlite3_column_int64(st, col);
    case SQLITE_NULL:
        return std::nullopt;
    default:
        break;
    }
    const QVariant goods = q.Value(col);
    bool whole = false;
    const qint64 code = goods.toLongLong(&whole);
    if (!whole || (goods.typeId() == QMetaType::Double && double(code) != goods.toDouble()))
        return std::nullopt;
    return code;
}

// Appends column `col` of the current row as an export field; a number is
// written out, or only marked (`marked`).
void AppendColumn(QByteArray& out, const TCachedQuery& q, int col, bool marked) {
    sqlite3_stmt* st = q.Statement();
    switch (sqlite3_column_type(st, col)) {
    case SQLITE_NULL:
        return;
    case SQLITE_INTEGER: {
        const qint64 value = sqlite3_column_int64(st, col);
        if (marked)
            AppendMarked(out, kWholeMark, value);
        else
            AppendNumber(out, value);
        return;
    }
    case SQLITE_FLOAT: {
        const double value = sqlite3_column_double(st, col);
        if (marked)
            AppendMarked(out, kRealMark, value);
        else
            AppendNumber(out, value);
        return;
    }
    case SQLITE_TEXT: {
        // Plain printable ASCII (codes, barcodes) goes as it is stored.
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
        const int size = sqlite3_column_bytes(st, col);
        if (std::all_of(text, text + size, [](char c) { return c >= 0x20 && c < 0x7f; })) {
            out.append(text, size);
            return;
        }
        break;
    }
    default:
        break;
    }
    out += ExportField(q.Value(col)).toUtf8();
}

// Column `col` of the current row as an export field.
QByteArray ColumnField(const TCachedQuery& q, int col) {
    QByteArray out;
    AppendColumn(out, q, col, false);
    return out;
}

// The lines of a document, their numbers marked. `orders`: the receipt's
// supplier's orders (a receipt of a supplier).
QByteArray LinesFile(TCachedQuery& q, int kind, const TOrderSums* orders) {
    const bool withSupplier = orders != nullptr;
    QByteArray bytes;
    bytes.reserve(4096);
    const auto field = [&](int col) {
        AppendColumn(bytes, q, col, true);
        bytes += '\t';
    };
    while (q.Next()) {
        if (kind == 1) {
            // goods, key, ordered quantity and price, supplier line, quantity, price, expiry,
            // comment
            field(0);
            field(2);
            if (!withSupplier) {
                bytes += "0\t0\t";
            } else {
                const std::optional<qint64> goods = GoodsCodeOf(q, 0);
                const auto ordered = goods ? orders->constFind(*goods) : orders->constEnd();
                if (ordered != orders->constEnd()) {
                    bytes += ordered->first;
                    bytes += '\t';
                    bytes += ordered->second;
                    bytes += '\t';
                } else {
                    bytes += "\t\t";
                }
            }
            field(5);
            field(1);
            field(3);
            field(4);
            AppendColumn(bytes, q, 6, true);
        } else {
            field(0);
            field(1);
            field(2);
            field(3);
            AppendColumn(bytes, q, 4, true);
            if (kind == 4) {
                bytes += '\t';
                AppendColumn(bytes, q, 5, true);
            }
        }
        bytes += "\r\n";
    }
    ThrowReadFailure(q, QStringLiteral("Ошибка чтения строк документа: "));
    return bytes;
}

// The receipt's supplier as stored in the header: a whole number, 0 when empty.
qint64 SupplierOf(const QVariant& stored, int idDoc) {
    const QString text = stored.toString().trimmed();
    if (text.isEmpty()) return 0;
    bool ok = false;
    const qint64 code = text.toLongLong(&ok);
    if (!ok || code < 0)
        throw ELotbookError(
            QStringLiteral("Неверный код поставщика \"%1\" в документе %2").arg(text).arg(idDoc));
    return code;
}

// The status bar follows the run at the rate the eye needs, not per document.
class TProgress {
public:
    explicit TProgress(const std::function<void(const QString&)>& show) : m_show(show) {}
    void Show(const QString& text) {
        if (m_shown.isValid() && m_shown.elapsed() < 100) return;
        m_show(text);
        m_shown.start();
    }

private:
    const std::function<void(const QString&)>& m_show;
    QElapsedTimer m_shown;
};

// Writes every document into `run` and makes the files durable; gives the
// documents written.
QList<qint64> WriteAll(TDBUnit& db, const TSettings& settings, TExportWriter& run,
                       const std::function<void(const QString&)>& show) {
    TCachedQuery docs(db, kDocuments);
    TProgress progress(show);
    // The orders are summed per goods before they meet the lines, so that
    // neither side is counted once for each row of the other; each supplier's
    // sums are read once per run.
    QHash<qint64, TOrderSums> ordersOf;
    QHash<qint64, QByteArray> supplierFiles; // each supplier's file, read once per run
    QList<qint64> written;
    while (docs.Next()) {
        const int idDoc = docs.Int(0);
        const int kind = docs.Int(1);
        const QString stamp = DocStamp(JulianToStoredDateTime(docs.Double(2)));
        const QString comment = FileNamePartOf(docs.Text(3));
        const QString code =
            kind >= 1 && kind <= 5 ? settings.TypeDocs[kind].Code : QString::number(kind);
        QString name;
        const TOrderSums* orders = nullptr;
        if (kind == 1) {
            const qint64 supplier = SupplierOf(docs.Value(4), idDoc);
            name = QStringLiteral("pr@") + QString::number(supplier) + QLatin1Char('-') + comment +
                   QLatin1Char('-') + stamp + QStringLiteral(".txt");
            if (supplier != 0) {
                auto supplierFile = supplierFiles.find(supplier);
                if (supplierFile == supplierFiles.end()) {
                    TCachedQuery row(db, kSupplierRow);
                    row.Bind(1, QString::number(supplier));
                    supplierFile = supplierFiles.insert(supplier, SupplierFile(row));
                }
                run.Put(QStringLiteral("ZP@") + QString::number(supplier) + QLatin1Char('-') +
                            comment + QStringLiteral(".txt"),
                        *supplierFile, true);
                auto known = ordersOf.find(supplier);
                if (known == ordersOf.end()) {
                    known = ordersOf.insert(supplier, {});
                    TCachedQuery sums(db, kSupplierOrders);
                    sums.Bind(1, supplier);
                    while (sums.Next())
                        if (!sums.IsNull(0))
                            known->insert(sums.Value(0).toLongLong(),
                                          {ColumnField(sums, 1), ColumnField(sums, 2)});
                    ThrowReadFailure(sums, QStringLiteral("Ошибка чтения заказов: "));
                }
                orders = &*known;
            }
        } else {
            const QString id =
                (kind == 2 || kind == 4) && !comment.isEmpty() ? comment : QString::number(idDoc);
            name = code + QLatin1Char('@') + id + QLatin1Char('-') + stamp + QStringLiteral(".txt");
        }
        progress.Show(QStringLiteral("Выгрузка ") + name);
        TCachedQuery lines(db, kind == 1 ? kReceiptLines : kOtherLines);
        lines.Bind(1, idDoc);
        run.PutMarked(name, LinesFile(lines, kind, orders));
        written << idDoc;
    }
    ThrowReadFailure(docs, QStringLiteral("Ошибка чтения документов: "));
    run.Finish();
    return written;
}

// Whether any of `ids` is still on the terminal. The documents of a list go
// in one commit, and their numbers are never given out again.
bool AnyStillThere(TDBUnit& db, const QList<qint64>& ids) {
    for (const qint64 id : ids) {
        TCachedQuery q(db, "SELECT 1 FROM DocsHead WHERE IdDoc=:pIdDoc");
        q.Bind(1, id);
        if (q.Next()) return true;
        ThrowReadFailure(q, QStringLiteral("Ошибка чтения документов: "));
    }
    return false;
}

// This terminal's list for the database `db` in `outDir`.
QString ListPath(const TDBUnit& db, const QString& outDir) {
    return QDir(outDir).filePath(UnloadingListName(db.FileName()));
}

// Removes the list once what it stood for is done or undone.
void RemoveList(const QString& path) {
    QFile list(path);
    if (!list.remove() && list.exists())
        throw ELotbookError(
            QStringLiteral("Не удаляется список выгрузки %1: %2")
                .arg(QDir::toNativeSeparators(list.fileName()), FileError(list).Text),
            list.errorString());
}

// An unloading that ended after its list was made (a failure, a power cut)
// is finished: when its documents are still on the terminal, their files
// are removed and the documents go again with this unloading; when they
// were deleted, their files that still wait get their names. Throws when
// that cannot be done, and then the list stays for the next unloading.
void FinishEarlierUnloading(TDBUnit& db, const QString& outDir) {
    QFile file(ListPath(db, outDir));
    if (!file.exists()) return;
    const auto unreadable = [&](const QString& why, const QString& system) {
        return ELotbookError(QStringLiteral("Не читается список прерванной выгрузки %1: %2")
                                 .arg(QDir::toNativeSeparators(file.fileName()), why),
                             system);
    };
    if (!file.open(QIODevice::ReadOnly)) throw unreadable(FileError(file).Text, file.errorString());
    TUnloadingList list;
    if (!ParseList(file.readAll(), &list))
        throw unreadable(QStringLiteral("файл повреждён"), QString());
    file.close();
    const QDir folder(outDir);
    if (AnyStillThere(db, list.Docs)) {
        for (const TListedFile& f : list.Files)
            QFile::remove(folder.filePath(f.Part));
        RemoveList(file.fileName());
        WriteLog(QStringLiteral("Прерванная выгрузка отменена: документы остались на терминале"));
        return;
    }
    // Each file asked for on its own: a folder that could not be read must
    // not make a waiting file look named (and then lose it).
    std::vector<const TListedFile*> waiting;
    QSet<QString> wanted;
    for (const TListedFile& f : list.Files)
        if (QFileInfo::exists(folder.filePath(f.Part))) {
            waiting.push_back(&f);
            wanted.insert(f.File.Name);
        }
    if (!waiting.empty()) {
        TFileBatch batch(outDir);
        // The files are the list's: they stay whatever happens here.
        struct TRelease {
            TFileBatch& batch;
            ~TRelease() { batch.Release(); }
        } release{batch};
        TNamer namer(batch, outDir);
        // The names the others took first, as they took them.
        for (const TListedFile& f : list.Files)
            if (!f.File.Shared && wanted.contains(f.File.Name) &&
                std::find(waiting.begin(), waiting.end(), &f) == waiting.end())
                namer.Claim(f.File);
        for (const TListedFile* f : waiting)
            namer.Name(batch.Adopt(f->Part), f->File);
        namer.SyncNames();
    }
    RemoveList(file.fileName());
    WriteLog(QStringLiteral("Закончена прерванная выгрузка: файлов получили имена: ") +
             QString::number(waiting.size()));
}

} // namespace

QString DocStamp(const QDateTime& d) {
    return d.toString(QStringLiteral("ddMMyy-hhmmss"));
}

QString SafeFileNamePart(const QString& text) {
    QString out = text;
    for (QChar& c : out)
        if (c.unicode() < 32 || QStringLiteral("/\\:*?\"<>|").contains(c)) c = QLatin1Char('_');
    if (out.startsWith(QLatin1String(".."))) out.replace(0, 2, QStringLiteral("__"));
    return out;
}

QString FileNamePartOf(const QString& comment) {
    QString part = SafeFileNamePart(comment).left(kCommentMaxLength);
    while (part.toUtf8().size() > kMaxNamePartBytes)
        part.chop(1);
    // Never half of a surrogate pair at the cut.
    if (!part.isEmpty() && part.back().isHighSurrogate()) part.chop(1);
    return part;
}

QString ExportField(const QVariant& value) {
    if (value.isNull() || !value.isValid()) return QString();
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        QByteArray text;
        AppendNumber(text, value.toDouble());
        return QString::fromLatin1(text);
    }
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return QString::number(value.toLongLong());
    default:
        break;
    }
    // A TAB or a line break inside a value (a supplier's name from postav.dbf)
    // would split the back office's line: control characters become blanks.
    QString text = value.toString();
    bool replaced = false;
    for (QChar& c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
            c = QLatin1Char(' ');
            replaced = true;
        }
    if (replaced)
        WriteLog(QStringLiteral("Управляющие символы заменены пробелами: \"") + text +
                 QLatin1Char('"'));
    return text;
}

QString UnloadDocuments(TDBUnit& db, const TSettings& s,
                        const std::function<void(const QString&)>& progress) {
    const auto show = [&](const QString& text) {
        if (progress) progress(text);
    };
    QString outDir;
    if (s.ExchangeMode == 1) {
        if (!QFileInfo(s.OutDir).isDir())
            return QStringLiteral("Каталог обмена ") + QDir::toNativeSeparators(s.OutDir) +
                   QStringLiteral(" недоступен. Проверьте настройки подключения.");
        outDir = s.OutDir;
    } else if (s.ExchangeMode == 0) {
        outDir = s.LocalOutDir;
    } else {
        return {};
    }
    show(QStringLiteral("Идет выгрузка"));
    const auto stopped = [&](const ELotbookError& e) {
        show(QString());
        WriteLog(e.LogText());
        return QStringLiteral("Выгрузка прервана, документы не удалены. ") + e.Message();
    };
    try {
        FinishEarlierUnloading(db, outDir);
    } catch (const ELotbookError& e) {
        return stopped(e);
    }
    if (const int removed = RemoveLeftoverParts(outDir))
        WriteLog(QStringLiteral("Удалено незаконченных файлов прежней выгрузки: ") +
                 QString::number(removed));
    db.StartTransaction();
    // The documents go before their files get their names: a document is on
    // the terminal or in the output folder, never both. The list of this
    // unloading in the folder carries that across whatever ends it.
    TExportWriter run(outDir);
    TUnloadingList list;
    const QString listPath = ListPath(db, outDir);
    try {
        list.Docs = WriteAll(db, s, run, show);
        if (list.Docs.isEmpty()) {
            show(QString());
            return QStringLiteral("Нет данных для выгрузки!");
        }
        list.Files = run.Files();
        TFileError error;
        if (!WriteFileDurably(outDir, QFileInfo(listPath).fileName(), ListBytes(list), &error)) {
            // A list renamed into place but not made durable goes too.
            QFile::remove(listPath);
            throw FileWriteError(outDir, QFileInfo(listPath).fileName(), error);
        }
    } catch (const ELotbookError& e) {
        return stopped(e);
    }
    const QString count = QString::number(list.Docs.size());
    try {
        db.ExecQuery({QStringLiteral("DELETE FROM DocsStr")});
        db.ExecQuery({QStringLiteral("DELETE FROM DocsHead")});
        db.CommitRetaining();
    } catch (const ELotbookError& e) {
        // The rollback clears the connection's error: its reason is taken first.
        const QString reason =
            QStringLiteral("Ошибка удаления документов: ") + DatabaseFailureReason(db, e.Message());
        db.RollbackRetaining();
        const QString logged = QStringLiteral(" [") + e.Message() + QLatin1Char(']');
        bool stayed = true;
        try {
            // A commit may fail after it is done (its last sync): the
            // documents then went, and their files get their names below.
            stayed = AnyStillThere(db, list.Docs);
        } catch (const ELotbookError&) {
            // Whether they went the next unloading tells by the list.
            run.Release();
            show(QString());
            const QString text = QStringLiteral("Выгрузка не закончена. ") + reason +
                                 QStringLiteral(". Она будет закончена при следующей выгрузке.");
            WriteLog(text + logged);
            return text;
        }
        if (stayed) {
            show(QString());
            QString text = QStringLiteral("Выгрузка прервана, документы не удалены. ") + reason;
            try {
                RemoveList(listPath);
            } catch (const ELotbookError& removal) {
                WriteLog(removal.LogText());
            }
            WriteLog(text + logged);
            return text;
        }
        WriteLog(QStringLiteral("Документы удалены, хотя удаление сообщило об ошибке:") + logged);
    }
    try {
        run.NameAll();
    } catch (const ELotbookError& e) {
        // The documents are off the terminal; their files are durable under
        // the names the list gives, and the next unloading names them.
        run.Release();
        show(QString());
        const QString text =
            QStringLiteral("Документы удалены с терминала (%1), но не все их файлы получили "
                           "имена: %2. Имена будут даны при следующей выгрузке.")
                .arg(count, e.Message());
        WriteLog(ELotbookError(text, e.SystemText()).LogText());
        return text;
    }
    try {
        RemoveList(listPath);
    } catch (const ELotbookError& e) {
        // The next unloading finds the documents gone and the files named.
        WriteLog(e.LogText());
    }
    show(QString());
    WriteLog(QStringLiteral("Выгружено документов: ") + count);
    return QStringLiteral("Выгружено документов: ") + count;
}
