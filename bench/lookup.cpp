// Goods lookups and the goods browser on a large catalogue. Loads the five
// DBF files of SETDIR as the ASync load does, then:
//  - times one TTovar's FindByText for 20,000 scans of each kind a line entry
//    sees: plain barcodes, weight barcodes, goods codes, supplier codes and
//    GS1-128 carton labels (the whole string missed first, then the GTIN),
//    checking that each finds the goods it was taken from;
//  - times the receipt line entry showing a scanned barcode of ordered goods
//    with its order line (lookup, order query and the screen's fields);
//  - adds a group of 5,000 goods items and times the goods browser opening
//    that level at its first and at its last goods item by name, painted.
//
//   bench_lookup SETDIR      (SETDIR holds the five DBF files, e.g. from `gendbf DIR --large`)

#include "BenchSupport.h"
#include "Controls.h"
#include "core/Errors.h"
#include "core/Gs1Code.h"
#include "core/Messages.h"
#include "core/Settings.h"
#include "data/DbUnit.h"
#include "data/LoadData.h"
#include "data/Tovar.h"
#include "platform/KeyCodes.h"
#include "screens/Application.h"
#include "screens/GoodsScreen.h"
#include "screens/PrihDocStrScreen.h"
#include "screens/Session.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QTableView>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <sqlite3.h>
#include <vector>

namespace {

constexpr int kLookups = 20000;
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
    int kvoVes = -1; // the quantity a weight barcode carries; -1: none
};

struct TLookupFigures {
    double median = 0, p99 = 0, max = 0, mean = 0; // microseconds
    int misses = 0, wrong = 0, errors = 0;
    QStringList examples; // the first few faults, for the report
};

TLookupFigures TimeLookups(TTovar& tovar, const std::vector<TScan>& scans) {
    TLookupFigures f;
    std::vector<qint64> ns;
    ns.reserve(scans.size());
    QElapsedTimer t;
    for (const TScan& s : scans) {
        bool found = false;
        t.start();
        try {
            found = tovar.FindByText(s.text, s.docKind, s.postKod);
        } catch (const ELotbookError& e) {
            ++f.errors;
            if (f.examples.size() < 3) f.examples << s.text + QStringLiteral(": ") + e.Message();
        }
        ns.push_back(t.nsecsElapsed());
        if (!found || !tovar.Found) {
            ++f.misses;
            if (f.examples.size() < 3) f.examples << s.text + QStringLiteral(": not found");
        } else if (tovar.Kod != s.kod || (s.kvoVes >= 0 && tovar.KvoVes != s.kvoVes)) {
            ++f.wrong;
            if (f.examples.size() < 3)
                f.examples << QStringLiteral("%1: goods %2 (%3), expected %4 (%5)")
                                  .arg(s.text)
                                  .arg(tovar.Kod)
                                  .arg(tovar.KvoVes)
                                  .arg(s.kod)
                                  .arg(s.kvoVes);
        }
    }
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

QSqlQuery Select(const QString& sql) {
    QSqlQuery q(DBUnit->Connection());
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
    TfmPrihDocStr ds;
    ds.SetDocType(1);
    QElapsedTimer t;
    for (const TScan& s : scans) {
        ds.InitStr(0, s.postKod, 0);
        Ctl<QLineEdit>(ds, "edShtrCode")->setText(s.text);
        t.start();
        SendWinKey(Ctl<QLineEdit>(ds, "edShtrCode"), VK::Enter);
        ns.push_back(t.nsecsElapsed());
        if (ds.Tov != s.kod || Ctl<QLabel>(ds, "lbKvoZak")->text().isEmpty()) {
            ++f.wrong;
            if (f.examples.size() < 3)
                f.examples << QStringLiteral("%1: goods %2, order '%3'")
                                  .arg(s.text)
                                  .arg(ds.Tov)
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
    DBUnit->ExecQuery(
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
        DBUnit->ExecQuery(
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
    DBUnit->Commit();
    return group;
}

// The level's own statement alone: to its first row and through all rows.
void TimeLevelSql(int group, double* firstRowMs, double* allRowsMs) {
    std::vector<qint64> first, all;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(
        DBUnit->Handle(),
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
    LoadSettings(run.path());
    TDBUnit db(file);
    TSession session(db); // the database of the data layer and the screens
    TSilent ui;
    SetMessageResponder(&ui);
    TTovar::NotFoundDialog() = nullptr;

    QElapsedTimer load;
    load.start();
    LoadData(0);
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
        };
        std::printf("\ngoods lookups, one TTovar, FindByText (goal: median < 50 us, 99th "
                    "percentile < 500 us)\n");
        std::vector<TKind> kinds = {{"plain barcodes", PlainBarcodes()},
                                    {"weight barcodes (20NNNNNQQQQQ)", WeightBarcodes()},
                                    {"goods codes (document kind 2)", GoodsCodes()},
                                    {"supplier codes (document kind 1)", SupplierCodes()}};
        kinds.push_back({"GS1-128 labels (01)(17)(10)(37)", Gs1Labels(kinds[0].scans)});
        std::printf("  %-34s %7s %9s %9s %9s %9s %7s %7s\n", "kind", "lookups", "median us",
                    "99th% us", "mean us", "max us", "misses", "wrong");
        TTovar tovar;
        for (TKind& kind : kinds) {
            Shuffle(kind.scans);
            const TLookupFigures f = TimeLookups(tovar, kind.scans);
            std::printf("  %-34s %7d %9.1f %9.1f %9.1f %9.1f %7d %7d\n", kind.name,
                        int(kind.scans.size()), f.median, f.p99, f.mean, f.max, f.misses, f.wrong);
            if (f.errors) std::printf("    %d lookups threw an error\n", f.errors);
            for (const QString& e : f.examples)
                std::printf("    %s\n", qPrintable(e));
            if (int(kind.scans.size()) != kLookups || f.misses || f.wrong) exitCode = 1;
        }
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
        TfmGoods w;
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
