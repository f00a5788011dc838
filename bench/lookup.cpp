// Goods lookups and the goods browser on a large catalogue. Loads the five
// DBF files of SETDIR as the ASync load does, then:
//  - times one TTovar's FindByText for 20,000 scans of each kind a line entry
//    sees: plain barcodes, weight barcodes, goods codes, supplier codes and
//    GS1-128 carton labels (the whole string missed first, then the GTIN),
//    and FindByArticul for 20,000 articles, checking that each finds the
//    goods it was taken from;
//  - runs the same statements straight on the sqlite3 handle, as a plain C
//    program would (the label's event-log line too), in rounds interleaved
//    with the program's, for plain barcodes, goods codes, articles and labels;
//  - times the receipt line entry showing a scanned barcode of ordered goods
//    with its order line (lookup, order query and the screen's fields);
//  - adds a group of 5,000 goods items and times the goods browser opening
//    that level at its first and at its last goods item by name, painted.
//
//   bench_lookup SETDIR      (SETDIR holds the five DBF files, e.g. from `gendbf DIR --large`)

#include "BenchSupport.h"
#include "Controls.h"
#include "LoadShown.h"
#include "app/Application.h"
#include "app/ScanInput.h"
#include "app/Session.h"
#include "core/Errors.h"
#include "core/Gs1Code.h"
#include "core/Messages.h"
#include "core/Settings.h"
#include "data/DbUnit.h"
#include "data/LoadData.h"
#include "data/Tovar.h"
#include "platform/KeyCodes.h"
#include "screens/GoodsScreen.h"
#include "screens/PrihDocStrScreen.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QTableView>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sqlite3.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The run's database, for the helpers that read it.
TDBUnit* g_db = nullptr;
TSession* g_session = nullptr; // the screens' session

constexpr int kLookups = 20000;
constexpr int kRound = 1000; // lookups per round; the program and its C peer take turns
constexpr int kLevelSize = 5000;
constexpr int kBrowserRuns = 20;

// Fixed-seed shuffle, so that every run looks the codes up in the same order
// and neighbouring lookups do not share index pages the way sorted keys would.
template <typename T> void Shuffle(std::vector<T>& v) {
    std::uint64_t state = 0x5EED;
    const auto next = [&state] {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    };
    for (std::size_t i = v.size(); i > 1; --i)
        std::swap(v[i - 1], v[next() % i]);
}

// `count` rows spread evenly over `rows` (repeating rows when there are fewer).
template <typename T> std::vector<T> Spread(const std::vector<T>& rows, int count) {
    std::vector<T> out;
    if (rows.empty()) return out;
    for (int i = 0; i < count; ++i)
        out.push_back(
            rows[std::size_t(std::int64_t(i) * std::int64_t(rows.size()) / count) % rows.size()]);
    return out;
}

// Nearest-rank percentile of sorted values.
double Percentile(const std::vector<qint64>& sorted, double p) {
    if (sorted.empty()) return 0;
    const auto rank = std::size_t(std::max(1.0, std::ceil(p / 100.0 * double(sorted.size()))));
    return double(sorted[std::min(rank, sorted.size()) - 1]);
}

double Median(std::vector<qint64> values) {
    std::sort(values.begin(), values.end());
    return Percentile(values, 50);
}

// One scan: the text as typed, the document kind and supplier it is entered
// for, and what it must find.
struct TScan {
    QString text;
    int docKind = 2;
    int postKod = 0;
    int kod = 0;
    int kvoVes = -1;        // the quantity a weight barcode carries; -1: none
    bool byArticul = false; // FindByArticul in place of FindByText
};

struct TLookupFigures {
    double median = 0, p99 = 0, max = 0, mean = 0; // microseconds
    int misses = 0, wrong = 0, errors = 0;
    QStringList examples; // the first few faults, for the report
};

qint64 NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void Summarise(std::vector<qint64> ns, TLookupFigures* f) {
    if (ns.empty()) return;
    qint64 sum = 0;
    for (qint64 v : ns)
        sum += v;
    std::sort(ns.begin(), ns.end());
    f->median = Percentile(ns, 50) / 1000.0;
    f->p99 = Percentile(ns, 99) / 1000.0;
    f->max = double(ns.back()) / 1000.0;
    f->mean = double(sum) / double(ns.size()) / 1000.0;
}

// The machine's own spread at a given length: a loop of arithmetic alone,
// as long as a lookup's median, timed as many times. Interrupts and the
// host's other work fall into it as into a lookup, so its 99th percentile
// over its median is the least a lookup of that length can show here.
double MachineSpread(double medianUs, int runs) {
    volatile std::uint32_t x = 1;
    const auto spin = [&x](qint64 iterations) {
        for (qint64 i = 0; i < iterations; ++i)
            x = x * 1664525u + 1013904223u;
    };
    constexpr qint64 kCalibration = 2000000;
    qint64 best = 0;
    for (int i = 0; i < 5; ++i) {
        const qint64 start = NowNs();
        spin(kCalibration);
        const qint64 took = NowNs() - start;
        if (best == 0 || took < best) best = took;
    }
    const auto iterations = qint64(medianUs * 1000.0 * double(kCalibration) / double(best));
    std::vector<qint64> ns;
    ns.reserve(std::size_t(runs));
    for (int i = 0; i < runs; ++i) {
        const qint64 start = NowNs();
        spin(iterations);
        ns.push_back(NowNs() - start);
    }
    std::sort(ns.begin(), ns.end());
    const double median = Percentile(ns, 50);
    return median > 0 ? Percentile(ns, 99) / median : 0;
}

// The machine's pauses: a second of reading the clock back to back, each
// gap of over 5 us between two readings being a time the program did not
// run (an interrupt, the host's own work).
struct TPauses {
    double perSecond = 0;
    double medianUs = 0;
};
TPauses MachinePauses() {
    constexpr qint64 kWatchNs = 1000000000, kPauseNs = 5000;
    std::vector<qint64> gaps;
    const qint64 start = NowNs();
    qint64 previous = start;
    while (previous - start < kWatchNs) {
        const qint64 now = NowNs();
        if (now - previous > kPauseNs) gaps.push_back(now - previous);
        previous = now;
    }
    TPauses p;
    p.perSecond = double(gaps.size()) * 1e9 / double(previous - start);
    if (!gaps.empty()) {
        std::sort(gaps.begin(), gaps.end());
        p.medianUs = Percentile(gaps, 50) / 1000.0;
    }
    return p;
}

// Looks up scans [from, to), adding each time to `ns` and each fault to `f`.
void LookUp(TTovar& tovar, const std::vector<TScan>& scans, std::size_t from, std::size_t to,
            std::vector<qint64>* ns, TLookupFigures* f) {
    for (std::size_t i = from; i < to; ++i) {
        const TScan& s = scans[i];
        bool found = false;
        const qint64 start = NowNs();
        try {
            if (s.byArticul) {
                tovar.FindByArticul(s.text);
                found = tovar.Found;
            } else {
                found = tovar.FindByText(s.text, s.docKind, s.postKod);
            }
        } catch (const ELotbookError& e) {
            ++f->errors;
            if (f->examples.size() < 3) f->examples << s.text + QStringLiteral(": ") + e.Message();
        }
        ns->push_back(NowNs() - start);
        if (!found || !tovar.Found) {
            ++f->misses;
            if (f->examples.size() < 3) f->examples << s.text + QStringLiteral(": not found");
        } else if (tovar.Kod != s.kod || (s.kvoVes >= 0 && tovar.KvoVes != s.kvoVes)) {
            ++f->wrong;
            if (f->examples.size() < 3)
                f->examples << QStringLiteral("%1: goods %2 (%3), expected %4 (%5)")
                                   .arg(s.text)
                                   .arg(tovar.Kod)
                                   .arg(tovar.KvoVes)
                                   .arg(s.kod)
                                   .arg(s.kvoVes);
        }
    }
}

TLookupFigures TimeLookups(TTovar& tovar, const std::vector<TScan>& scans) {
    TLookupFigures f;
    std::vector<qint64> ns;
    ns.reserve(scans.size());
    LookUp(tovar, scans, 0, scans.size(), &ns, &f);
    Summarise(std::move(ns), &f);
    return f;
}

// The plain C peer: the program's statements prepared once on the sqlite3
// handle, UTF-8 texts bound, the goods row read into fixed buffers, and for a
// label one event-log line (localtime and snprintf, one write to a file kept
// open with O_APPEND).
class TCPeer {
public:
    enum TKind { Barcode, GoodsCode, Articul, Gs1Label };

    TCPeer(sqlite3* db, const QString& logFile) : m_db(db) {
        Prepare(&m_goods, "SELECT Kod, Name, IsElem, IsDiv, EdUch, Price, Articul, SrokHran "
                          "FROM goods\nWHERE Kod=:pKod");
        Prepare(&m_articul, "SELECT Kod, Name, IsElem, IsDiv, EdUch, Price, Articul, SrokHran "
                            "FROM goods\nWHERE Articul=:pKod");
        Prepare(&m_shtrCode, "SELECT Kod From ShtrCodes\nWHERE ShtrCode= :pSC");
        Prepare(&m_findKey, "SELECT Tov, comment From docsstr\nWHERE FindKey=:pFindKey");
        m_log = ::open(logFile.toLocal8Bit().constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC,
                       0666);
    }
    ~TCPeer() {
        for (sqlite3_stmt* st : {m_goods, m_articul, m_shtrCode, m_findKey})
            sqlite3_finalize(st);
        if (m_log >= 0) ::close(m_log);
    }
    TCPeer(const TCPeer&) = delete;
    TCPeer& operator=(const TCPeer&) = delete;

    bool Ok() const { return m_goods && m_articul && m_shtrCode && m_findKey && m_log >= 0; }

    // The goods found by a scan's text, 0 when none.
    int Find(TKind kind, const std::string& text) {
        switch (kind) {
        case Barcode:
            return GoodsOf(Barcodes(text.data(), int(text.size())));
        case GoodsCode:
            return Goods(m_goods, [&](sqlite3_stmt* st) {
                sqlite3_bind_int(st, 1, std::atoi(text.c_str()));
            });
        case Articul:
            return Goods(m_articul, [&](sqlite3_stmt* st) {
                sqlite3_bind_text(st, 1, text.data(), int(text.size()), SQLITE_STATIC);
            });
        case Gs1Label: {
            // The whole string as a barcode and as an earlier line's key, then
            // the GTIN after "]C101" and its EAN-13.
            Barcodes(text.data(), int(text.size()));
            sqlite3_bind_text(m_findKey, 1, text.data(), int(text.size()), SQLITE_STATIC);
            while (sqlite3_step(m_findKey) == SQLITE_ROW) {
            }
            sqlite3_reset(m_findKey);
            const char* gtin = text.data() + 5;
            int kod = 0;
            if (Barcodes(gtin, 14) == 0) kod = GoodsOf(Barcodes(gtin + 1, 13));
            char line[300];
            const int n = StampLine(line, sizeof line, "GS1: GTIN %.14s: %d", gtin, kod);
            if (::write(m_log, line, std::size_t(n)) != n) return 0;
            return kod;
        }
        }
        return 0;
    }

private:
    void Prepare(sqlite3_stmt** st, const char* sql) {
        if (sqlite3_prepare_v2(m_db, sql, -1, st, nullptr) != SQLITE_OK) *st = nullptr;
    }

    // The number of barcode rows; the last goods code in m_kod.
    int Barcodes(const char* code, int size) {
        sqlite3_bind_text(m_shtrCode, 1, code, size, SQLITE_STATIC);
        int rows = 0;
        while (sqlite3_step(m_shtrCode) == SQLITE_ROW) {
            m_kod = sqlite3_column_int(m_shtrCode, 0);
            ++rows;
        }
        sqlite3_reset(m_shtrCode);
        return rows;
    }
    int GoodsOf(int rows) {
        if (rows != 1) return 0;
        const int kod = m_kod;
        return Goods(m_goods, [&](sqlite3_stmt* st) { sqlite3_bind_int(st, 1, kod); });
    }
    template <typename Bind> int Goods(sqlite3_stmt* st, Bind bind) {
        bind(st);
        int kod = 0;
        if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_int(st, 2) != 0) {
            kod = sqlite3_column_int(st, 0);
            CopyText(st, 1, m_name, sizeof m_name);
            m_isDiv = sqlite3_column_int(st, 3);
            CopyText(st, 4, m_edUch, sizeof m_edUch);
            m_price = sqlite3_column_double(st, 5);
            CopyText(st, 6, m_articulText, sizeof m_articulText);
            m_srokHran = sqlite3_column_int(st, 7);
        }
        sqlite3_reset(st);
        return kod;
    }
    static void CopyText(sqlite3_stmt* st, int col, char* to, std::size_t size) {
        const unsigned char* text = sqlite3_column_text(st, col);
        const std::size_t n = std::min(size - 1, std::size_t(sqlite3_column_bytes(st, col)));
        if (text) std::memcpy(to, text, n);
        to[text ? n : 0] = 0;
    }
    template <typename... Args>
    static int StampLine(char* line, std::size_t size, const char* format, Args... args) {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        tm local{};
        localtime_r(&now.tv_sec, &local);
        int n = int(std::strftime(line, size, "%d.%m.%Y %H:%M:%S", &local));
        n += std::snprintf(line + n, size - std::size_t(n), " [%ld] ", now.tv_nsec / 1000000);
        n += std::snprintf(line + n, size - std::size_t(n), format, args...);
        n = std::min(n, 255);
        line[n++] = '\r';
        line[n++] = '\n';
        return n;
    }

    sqlite3* m_db;
    sqlite3_stmt* m_goods = nullptr;
    sqlite3_stmt* m_articul = nullptr;
    sqlite3_stmt* m_shtrCode = nullptr;
    sqlite3_stmt* m_findKey = nullptr;
    int m_log = -1;
    int m_kod = 0;
    char m_name[256] = {}, m_edUch[64] = {}, m_articulText[128] = {};
    int m_isDiv = 0, m_srokHran = 0;
    double m_price = 0;
};

// The program and the C peer on the same scans, in rounds of kRound: the
// program first in even rounds, the peer first in odd ones.
void TimeBesidePeer(TTovar& tovar, TCPeer& peer, TCPeer::TKind kind,
                    const std::vector<TScan>& scans, TLookupFigures* program,
                    TLookupFigures* plain) {
    std::vector<std::string> texts;
    for (const TScan& s : scans)
        texts.push_back(s.text.toStdString());
    std::vector<qint64> programNs, plainNs;
    const auto runPeer = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
            const qint64 start = NowNs();
            const int kod = peer.Find(kind, texts[i]);
            plainNs.push_back(NowNs() - start);
            if (kod == 0)
                ++plain->misses;
            else if (kod != scans[i].kod)
                ++plain->wrong;
        }
    };
    for (std::size_t from = 0, round = 0; from < scans.size(); from += kRound, ++round) {
        const std::size_t to = std::min(scans.size(), from + kRound);
        if (round % 2 == 0) {
            LookUp(tovar, scans, from, to, &programNs, program);
            runPeer(from, to);
        } else {
            runPeer(from, to);
            LookUp(tovar, scans, from, to, &programNs, program);
        }
    }
    Summarise(std::move(programNs), program);
    Summarise(std::move(plainNs), plain);
}

// Resident memory of the process from /proc/self/status, in MB: all of it
// and the part that maps files (the database's mapped pages among them).
void Resident(double* total, double* files) {
    *total = *files = 0;
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return;
    for (const QByteArray& line : status.readAll().split('\n')) {
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() < 2) continue;
        if (parts[0] == "VmRSS:") *total = parts[1].toDouble() / 1024;
        if (parts[0] == "RssFile:") *files = parts[1].toDouble() / 1024;
    }
}

QSqlQuery Select(const QString& sql) {
    QSqlQuery q(g_db->Connection());
    q.setForwardOnly(true);
    if (!q.exec(sql)) throw ELotbookError(SqlErrorText(q));
    return q;
}

// GS1-128 carton labels of the plain EAN-13 barcodes with a valid check
// digit: ]C1 (01) the GTIN (17) expiry (10) lot GS (37) count. Each is first
// looked up whole and as a code of an earlier line, then by its GTIN as
// given and as the EAN-13.
std::vector<TScan> Gs1Labels(const std::vector<TScan>& plain) {
    std::vector<TScan> rows;
    const QString gs = QString(QChar(kGroupSeparator));
    for (const TScan& p : plain)
        if (p.text.size() == 13 && Gs1CheckDigitOk(p.text))
            rows.push_back({QStringLiteral("]C1010") + p.text + QStringLiteral("1730123110L-7") +
                                gs + QStringLiteral("375"),
                            2, 0, p.kod});
    std::printf("  GS1 labels made of %lld EAN-13 barcodes\n", qlonglong(rows.size()));
    return Spread(rows, kLookups);
}

// Articles of exactly one goods item, looked up with FindByArticul.
std::vector<TScan> Articles() {
    std::vector<TScan> rows;
    QSqlQuery q = Select(
        QStringLiteral("SELECT Articul, MIN(Kod) FROM GOODS WHERE IsElem = 1 AND Articul <> '' "
                       "GROUP BY Articul HAVING COUNT(*) = 1 ORDER BY MIN(Kod)"));
    while (q.next()) {
        TScan scan{q.value(0).toString(), 2, 0, q.value(1).toInt()};
        scan.byArticul = true;
        rows.push_back(scan);
    }
    return Spread(rows, kLookups);
}

// Barcodes of exactly one goods item and one row: a barcode of several rows
// opens the operator's choice among them.
std::vector<TScan> PlainBarcodes() {
    std::vector<TScan> rows;
    QSqlQuery q = Select(QStringLiteral("SELECT ShtrCode, MIN(Kod) FROM ShtrCodes "
                                        "WHERE length(ShtrCode) > 6 GROUP BY ShtrCode "
                                        "HAVING COUNT(*) = 1 ORDER BY MIN(rowid)"));
    while (q.next())
        rows.push_back({q.value(0).toString(), 2, 0, q.value(1).toInt()});
    QSqlQuery left = Select(QStringLiteral(
        "SELECT SUM(k > 1), SUM(n > 1 AND k = 1) FROM (SELECT COUNT(*) n, COUNT(DISTINCT Kod) k "
        "FROM ShtrCodes WHERE length(ShtrCode) > 6 GROUP BY ShtrCode)"));
    left.next();
    std::printf("  plain barcodes taken from %lld; left out: %d of several goods, %d repeated "
                "for one goods item\n",
                qlonglong(rows.size()), left.value(0).toInt(), left.value(1).toInt());
    return Spread(rows, kLookups);
}

// "20" + five digits of the goods code + five digits of grams + a check
// digit, for the default mask 20NNNNNQQQQQ.
std::vector<TScan> WeightBarcodes() {
    std::vector<int> codes;
    QSqlQuery q = Select(QStringLiteral(
        "SELECT Kod FROM GOODS WHERE IsDiv = 1 AND IsElem = 1 AND Kod <= 99999 ORDER BY Kod"));
    while (q.next())
        codes.push_back(q.value(0).toInt());
    std::vector<TScan> scans;
    const std::vector<int> picked = Spread(codes, kLookups);
    for (int i = 0; i < int(picked.size()); ++i) {
        const int grams = int((std::int64_t(i) * 7919 + 137) % 100000);
        const QString text = QStringLiteral("20%1%2%3")
                                 .arg(picked[i], 5, 10, QLatin1Char('0'))
                                 .arg(grams, 5, 10, QLatin1Char('0'))
                                 .arg(i % 10);
        scans.push_back({text, 2, 0, picked[i], grams});
    }
    return scans;
}

std::vector<TScan> GoodsCodes() {
    std::vector<TScan> rows;
    QSqlQuery q = Select(
        QStringLiteral("SELECT Kod FROM GOODS WHERE IsElem = 1 AND Kod <= 999999 ORDER BY Kod"));
    while (q.next())
        rows.push_back({q.value(0).toString(), 2, 0, q.value(0).toInt()});
    return Spread(rows, kLookups);
}

// A supplier's own code, entered in a receipt (document kind 1) from that supplier.
std::vector<TScan> SupplierCodes() {
    std::vector<TScan> rows;
    QSqlQuery q =
        Select(QStringLiteral("SELECT TovKodPost, PostKod, TovKod FROM TovKodPost ORDER BY rowid"));
    while (q.next())
        rows.push_back({q.value(0).toString(), 1, q.value(1).toInt(), q.value(2).toInt()});
    return Spread(rows, kLookups);
}

// Barcodes of one goods item that its supplier has on order, with that supplier.
std::vector<TScan> OrderedBarcodes() {
    std::vector<TScan> rows;
    QSqlQuery q = Select(QStringLiteral(
        "SELECT S.ShtrCode, Z.PostKod, Z.TovKod FROM Zakazi Z JOIN ShtrCodes S ON S.Kod=Z.TovKod "
        "WHERE length(S.ShtrCode) > 6 AND S.ShtrCode IN (SELECT ShtrCode FROM ShtrCodes GROUP BY "
        "ShtrCode HAVING COUNT(*) = 1) ORDER BY Z.rowid"));
    while (q.next())
        rows.push_back({q.value(0).toString(), 1, q.value(1).toInt(), q.value(2).toInt()});
    return Spread(rows, kLookups / 4);
}

// Each scan as the receipt line entry takes it: a new line, the code, Enter.
TLookupFigures TimeReceiptLines(const std::vector<TScan>& scans) {
    TLookupFigures f;
    std::vector<qint64> ns;
    TfmPrihDocStr ds(*g_session);
    ds.SetDocType(1);
    QElapsedTimer t;
    for (const TScan& s : scans) {
        ds.InitStr(0, s.postKod, 0);
        Ctl<QLineEdit>(ds, "edShtrCode")->setText(s.text);
        t.start();
        SendWinKey(Ctl<QLineEdit>(ds, "edShtrCode"), VK::Enter);
        ns.push_back(t.nsecsElapsed());
        if (ds.Tov() != s.kod || Ctl<QLabel>(ds, "lbKvoZak")->text().isEmpty()) {
            ++f.wrong;
            if (f.examples.size() < 3)
                f.examples << QStringLiteral("%1: goods %2, order '%3'")
                                  .arg(s.text)
                                  .arg(ds.Tov())
                                  .arg(Ctl<QLabel>(ds, "lbKvoZak")->text());
        }
    }
    if (ns.empty()) return f;
    qint64 sum = 0;
    for (qint64 v : ns)
        sum += v;
    std::sort(ns.begin(), ns.end());
    f.median = Percentile(ns, 50) / 1000.0;
    f.p99 = Percentile(ns, 99) / 1000.0;
    f.max = double(ns.back()) / 1000.0;
    f.mean = double(sum) / double(ns.size()) / 1000.0;
    return f;
}

// Counts the paints of a widget, to be sure a timed paint really happened.
class TPaintCounter : public QObject {
public:
    using QObject::QObject;
    int Paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++Paints;
        return false;
    }
};

struct TLevelFigures {
    std::vector<qint64> locate, paint, total;
    int faults = 0;
};

// Adds a top-level group holding kLevelSize goods items named "Товар 0001"
// and on, in an order unlike their codes. Returns the group's code.
int AddBigLevel(int* firstByName, int* lastByName) {
    QSqlQuery q = Select(QStringLiteral("SELECT MAX(Kod) FROM GOODS WHERE Kod < 999999999"));
    q.next();
    const int group = (q.value(0).toInt() / 1000 + 1) * 1000;
    q.finish();
    g_db->ExecQuery(
        {QStringLiteral("INSERT INTO GOODS (Kod, IsElem, Parent, Name, Price, IsDiv, EdUch, "
                        "SrokHran, Articul)"),
         QStringLiteral("VALUES (:pKod, 0, 0, :pName, 0, 0, '', 0, '')")},
        {{"pKod", group}, {"pName", QStringLiteral("Пять тысяч товаров")}});
    std::vector<int> numbers(kLevelSize);
    for (int i = 0; i < kLevelSize; ++i)
        numbers[std::size_t(i)] = i + 1;
    Shuffle(numbers);
    for (int i = 0; i < kLevelSize; ++i) {
        const int kod = group + 1 + i, number = numbers[std::size_t(i)];
        g_db->ExecQuery(
            {QStringLiteral("INSERT INTO GOODS (Kod, IsElem, Parent, Name, Price, IsDiv, EdUch, "
                            "SrokHran, Articul)"),
             QStringLiteral("VALUES (:pKod, 1, :pPar, :pName, :pPrice, 0, 'шт', 30, :pArt)")},
            {{"pKod", kod},
             {"pPar", group},
             {"pName", QStringLiteral("Товар %1").arg(number, 4, 10, QLatin1Char('0'))},
             {"pPrice", 10.0 + number % 500},
             {"pArt", QStringLiteral("Б-%1").arg(number)}});
        if (number == 1) *firstByName = kod;
        if (number == kLevelSize) *lastByName = kod;
    }
    g_db->Commit();
    return group;
}

// The level's own statement alone: to its first row and through all rows.
void TimeLevelSql(int group, double* firstRowMs, double* allRowsMs) {
    std::vector<qint64> first, all;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(
        g_db->Handle(),
        "SELECT IsElem, Kod, Name, Price, EdUch, isdiv, srokHran, Articul From goods "
        "WHERE Parent= ? ORDER BY IsElem, Name",
        -1, &st, nullptr);
    for (int run = 0; run < kBrowserRuns; ++run) {
        QElapsedTimer t;
        t.start();
        sqlite3_bind_int(st, 1, group);
        int rows = sqlite3_step(st) == SQLITE_ROW ? 1 : 0;
        first.push_back(t.nsecsElapsed());
        while (sqlite3_step(st) == SQLITE_ROW)
            ++rows;
        all.push_back(t.nsecsElapsed());
        sqlite3_reset(st);
        if (rows != kLevelSize) std::printf("  UNEXPECTED: the level has %d rows\n", rows);
    }
    sqlite3_finalize(st);
    *firstRowMs = Median(first) / 1e6;
    *allRowsMs = Median(all) / 1e6;
}

void TimeLocate(TfmGoods& w, TPaintCounter& painted, int kod, int group, TLevelFigures* f) {
    QElapsedTimer t;
    t.start();
    const bool located = w.LocateTovar(kod);
    const qint64 locate = t.nsecsElapsed();
    const int before = painted.Paints;
    QCoreApplication::processEvents();
    w.repaint();
    const qint64 total = t.nsecsElapsed();
    f->locate.push_back(locate);
    f->paint.push_back(total - locate);
    f->total.push_back(total);
    // The located row must be current, and in view from its top to its bottom.
    const QRect row =
        Ctl<QTableView>(w, "gr")->visualRect(Ctl<QTableView>(w, "gr")->currentIndex());
    const QRect view = Ctl<QTableView>(w, "gr")->viewport()->rect();
    const QList<int> path = w.PathCodes();
    if (!located || w.CurrentKod() != kod || path.value(1) != group || painted.Paints == before ||
        row.isEmpty() || row.top() < view.top() || row.bottom() > view.bottom())
        ++f->faults;
}

void PrintLevel(const char* what, const TLevelFigures& f) {
    std::printf("  %-34s %9.2f %9.2f %9.2f %9.2f   %d\n", what, Median(f.locate) / 1e6,
                Median(f.paint) / 1e6, Median(f.total) / 1e6,
                double(*std::max_element(f.total.begin(), f.total.end())) / 1e6, f.faults);
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_lookup SETDIR\n");
        return 2;
    }
    const QString setDir = QString::fromLocal8Bit(argv[1]);

    QTemporaryDir run;
    const QString file = LayOutRunFolder(run.path(), setDir);
    if (file.isEmpty()) {
        std::fprintf(stderr, "bench_lookup: cannot make the database\n");
        return 1;
    }
    TSettings settings = LoadSettings(run.path());
    TDBUnit db(file);
    g_db = &db;
    // The screens' run, as the run's services build it.
    TScanInput input(settings.ScanInterval, settings.Sound);
    app.SetScanInput(&input);
    const auto detach = qScopeGuard([&app] { app.SetScanInput(nullptr); });
    TSession session(db, std::move(settings), input);
    g_session = &session;
    TSilent ui;
    SetMessageResponder(&ui);

    QElapsedTimer load;
    load.start();
    LoadShown(*g_db, session.Settings(), 0);
    std::printf("set: %s, loaded in %.3f s\n", qPrintable(setDir),
                double(load.nsecsElapsed()) / 1e9);
    if (!ui.Shown.value(0).startsWith(QStringLiteral("Состояние загрузки:"))) {
        std::printf("UNEXPECTED: %s\n", qPrintable(ui.Shown.join(QStringLiteral(" / "))));
        return 1;
    }
    ui.Shown.clear();

    int exitCode = 0;
    {
        struct TKind {
            const char* name;
            std::vector<TScan> scans;
            int peer; // a TCPeer::TKind, or -1: the program alone
        };
        std::printf("\ngoods lookups, one TTovar, FindByText or FindByArticul (goal: median < "
                    "50 us, 99th percentile < 500 us), beside the same statements run straight "
                    "on the sqlite3 handle in interleaved rounds of %d\n",
                    kRound);
        std::vector<TKind> kinds = {
            {"plain barcodes", PlainBarcodes(), TCPeer::Barcode},
            {"weight barcodes (20NNNNNQQQQQ)", WeightBarcodes(), -1},
            {"goods codes (document kind 2)", GoodsCodes(), TCPeer::GoodsCode},
            {"articles (FindByArticul)", Articles(), TCPeer::Articul},
            {"supplier codes (document kind 1)", SupplierCodes(), -1}};
        kinds.push_back(
            {"GS1-128 labels (01)(17)(10)(37)", Gs1Labels(kinds[0].scans), TCPeer::Gs1Label});
        const QString dbFile = g_db->FileName();
        double rssBefore = 0, rssFileBefore = 0;
        Resident(&rssBefore, &rssFileBefore);
        sqlite3_stmt* mmap = nullptr;
        qint64 mmapSize = -1;
        if (sqlite3_prepare_v2(g_db->Handle(), "PRAGMA mmap_size", -1, &mmap, nullptr) ==
                SQLITE_OK &&
            sqlite3_step(mmap) == SQLITE_ROW)
            mmapSize = sqlite3_column_int64(mmap, 0);
        sqlite3_finalize(mmap);
        std::printf("  database %.1f MB, mmap_size %.1f MB; resident before the lookups %.1f MB "
                    "(%.1f MB of it mapped files)\n",
                    double(QFileInfo(dbFile).size()) / 1048576.0, double(mmapSize) / 1048576.0,
                    rssBefore, rssFileBefore);
        std::printf("  (spread: the 99th percentile over the median, of the lookups and of a loop "
                    "of arithmetic as long as their median)\n");
        std::printf("  %-34s %7s %9s %9s %9s %9s %7s %7s | %9s %9s %7s %7s | %6s %6s\n", "kind",
                    "lookups", "median us", "99th% us", "mean us", "max us", "misses", "wrong",
                    "C median", "C 99th%", "C miss", "ratio", "spread", "loop");
        TTovar tovar(db, session.Settings().WeightMasks);
        TCPeer peer(g_db->Handle(), QDir(run.path()).filePath(QStringLiteral("LOG/peer.txt")));
        if (!peer.Ok()) {
            std::printf("UNEXPECTED: the C peer cannot prepare its statements or open its log\n");
            return 1;
        }
        for (TKind& kind : kinds) {
            Shuffle(kind.scans);
            // One untimed pass first: the first touch of each page of the
            // mapped database costs a fault once a run, which the rounds
            // would otherwise charge to whichever side reaches the page first.
            {
                std::vector<qint64> untimed;
                TLookupFigures unused;
                LookUp(tovar, kind.scans, 0, kind.scans.size(), &untimed, &unused);
            }
            TLookupFigures f, c;
            if (kind.peer < 0)
                f = TimeLookups(tovar, kind.scans);
            else
                TimeBesidePeer(tovar, peer, TCPeer::TKind(kind.peer), kind.scans, &f, &c);
            std::printf("  %-34s %7d %9.1f %9.1f %9.1f %9.1f %7d %7d", kind.name,
                        int(kind.scans.size()), f.median, f.p99, f.mean, f.max, f.misses, f.wrong);
            if (kind.peer < 0)
                std::printf(" | %9s %9s %7s %7s", "", "", "", "");
            else
                std::printf(" | %9.1f %9.1f %7d %7.2f", c.median, c.p99, c.misses + c.wrong,
                            c.median > 0 ? f.median / c.median : 0.0);
            std::printf(" | %6.2f %6.2f\n", f.median > 0 ? f.p99 / f.median : 0.0,
                        MachineSpread(f.median, kLookups));
            if (f.errors) std::printf("    %d lookups threw an error\n", f.errors);
            for (const QString& e : f.examples)
                std::printf("    %s\n", qPrintable(e));
            if (int(kind.scans.size()) != kLookups || f.misses || f.wrong || c.misses || c.wrong)
                exitCode = 1;
        }
        // A lookup as long as L us is paused in L x (pauses a second) / 1e6
        // of its runs; past 1 %, its 99th percentile is a paused one.
        const TPauses pauses = MachinePauses();
        std::printf("  the machine paused the program %.0f times a second for over 5 us (median "
                    "%.1f us): a lookup of 10 us is paused in %.1f %% of its runs\n",
                    pauses.perSecond, pauses.medianUs, 10.0 * pauses.perSecond / 1e4);
        double rssAfter = 0, rssFileAfter = 0;
        Resident(&rssAfter, &rssFileAfter);
        std::printf("  resident after the lookups %.1f MB (%.1f MB of it mapped files)\n", rssAfter,
                    rssFileAfter);
        if (!ui.Shown.isEmpty())
            std::printf("  messages shown: %lld, first: %s\n", qlonglong(ui.Shown.size()),
                        qPrintable(ui.Shown.first()));
    }

    {
        std::vector<TScan> scans = OrderedBarcodes();
        Shuffle(scans);
        const TLookupFigures f = TimeReceiptLines(scans);
        std::printf("\nreceipt line entry, a scanned barcode of ordered goods shown with its "
                    "order (goal: median < 1 ms)\n");
        std::printf("  %7s %9s %9s %9s %9s %7s\n", "scans", "median us", "99th% us", "mean us",
                    "max us", "wrong");
        std::printf("  %7d %9.1f %9.1f %9.1f %9.1f %7d\n", int(scans.size()), f.median, f.p99,
                    f.mean, f.max, f.wrong);
        for (const QString& e : f.examples)
            std::printf("    %s\n", qPrintable(e));
        if (scans.empty() || f.wrong) exitCode = 1;
    }

    int first = 0, last = 0;
    const int group = AddBigLevel(&first, &last);
    double firstRowMs = 0, allRowsMs = 0;
    TimeLevelSql(group, &firstRowMs, &allRowsMs);
    {
        TfmGoods w(*g_session);
        TPaintCounter painted;
        Ctl<QTableView>(w, "gr")->viewport()->installEventFilter(&painted);
        w.show();
        QCoreApplication::processEvents();
        TLevelFigures atFirst, atLast;
        for (int i = 0; i < kBrowserRuns; ++i) {
            TimeLocate(w, painted, first, group, &atFirst);
            TimeLocate(w, painted, last, group, &atLast);
        }
        std::printf("\ngoods browser, a level of %d goods items, %d runs each (goal: shown in "
                    "< 100 ms)\n",
                    kLevelSize, kBrowserRuns);
        std::printf("  %-34s %9s %9s %9s %9s   %s\n", "LocateTovar of", "locate ms", "paint ms",
                    "median ms", "max ms", "faults");
        PrintLevel("the first goods item by name", atFirst);
        PrintLevel("the last goods item by name", atLast);
        std::printf("  the level's statement alone: first row %.2f ms, all %d rows %.2f ms\n",
                    firstRowMs, kLevelSize, allRowsMs);
        if (atFirst.faults || atLast.faults) exitCode = 1;
        w.hide();
    }
    SetMessageResponder(nullptr);
    return exitCode;
}
