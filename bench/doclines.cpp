// Scanning into a long document through the real screens: a scan must cost
// the same whether the document holds no line or 20,000.
//
// Fills a fresh database by plain SQL (one transaction): a goods catalogue
// with one EAN-13 barcode per goods item, and inventories (document kind 4)
// of 0, 1,000, 5,000 and 20,000 lines of real goods and their barcodes, one
// set for each round, besides inventories of 10 and 20,000 lines for opening
// and deleting. Then:
//
// - Memory: for each size a child process (this program again) opens the
//   document with TfmDoc::CreateLoadDoc, shows it offscreen until its grid is
//   painted and the pending events are handled, and reports its resident set
//   (VmRSS) and its peak (VmHWM).
// - Scanning: opens each document, presses Insert for the line entry and
//   sends 30 batch-mode scanner bursts as the window system delivers keys
//   (each key to the window with the keyboard focus, a code's keys back to
//   back, each code 1 ms after the previous Enter). A scan while the
//   quantity has the focus confirms the line on screen; after the last burst
//   Enter confirms the last line. The figure is the process's CPU time
//   (CLOCK_PROCESS_CPUTIME_ID) from the first key to the line entry empty
//   again after the 30th line was stored, divided by 30. Then Escape leaves
//   the line entry and Escape the document.
// - Opening and deleting, in rounds alternating the 10-line and the
//   20,000-line document: CreateLoadDoc until the document is shown, its
//   grid painted and the pending events handled; then Down four times, and
//   digit 2 on the grid deletes the fifth line, answered Yes (CPU time from
//   the key until the deletion is done and the events handled). The line is
//   put back by SQL after the document is left.
//
// The program exits with 1 when it misbehaves: a burst lost, split, merged
// or stored wrong (each document must end with exactly its lines plus 30,
// the last 30 being the bursts in order), a message shown, a screen that
// never comes, a deletion that removes no line or another one. A goal missed
// is printed, not an error.
//
//   bench_doclines [--rounds N] [--goods N] [--trace]
//   (5 rounds of each by default, at least 5 of opening and deleting; 5,000 goods)

#include "BenchSupport.h"
#include "Controls.h"
#include "KeyWindow.h"
#include "app/Application.h"
#include "app/ScanInput.h"
#include "app/Session.h"
#include "core/Errors.h"
#include "core/Messages.h"
#include "core/Settings.h"
#include "data/DbUnit.h"
#include "platform/KeyCodes.h"
#include "screens/DocScreen.h"
#include "screens/DocStringScreen.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <QtTest>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <map>
#include <sqlite3.h>
#include <vector>

namespace {

constexpr int kInventory = 4;
constexpr int kScans = 30;
constexpr int kStallMs = 10000; // no progress this long: the run has hung
const std::vector<int> kScanSizes = {0, 1000, 5000, 20000};
constexpr int kSmallDoc = 10;
constexpr int kBigDoc = 20000;
constexpr int kDeletedLine = 5; // the grid's fifth row, four times Down from the first

bool g_trace = false;
TDBUnit* g_db = nullptr;
TSession* g_session = nullptr;

QElapsedTimer& Clock() {
    static QElapsedTimer clock;
    return clock;
}
qint64 Now() {
    return Clock().nsecsElapsed();
}
// The process's CPU time, every thread, in ns.
qint64 CpuNow() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// ---------------------------------------------------------------------------
// The reference set and the documents' lines.

struct TGoods {
    int kod = 0;
    QString code; // its EAN-13 barcode
};

QString WithCheckDigit(const QString& twelve) {
    int sum = 0;
    for (int i = 0; i < 12; ++i)
        sum += twelve[i].digitValue() * (i % 2 ? 3 : 1);
    return twelve + QString::number((10 - sum % 10) % 10);
}

std::vector<TGoods> MakeGoods(int count) {
    std::vector<TGoods> goods;
    for (int i = 0; i < count; ++i) {
        const int kod = 1000 + i;
        goods.push_back({kod, WithCheckDigit(QStringLiteral("460%1").arg(kod, 9, 10, QChar('0')))});
    }
    return goods;
}

// Line `numStr` of a pre-filled document, the same each time it is asked for.
struct TLineValues {
    int tov = 0;
    double kvo = 0;
    QString findKey;
};
TLineValues LineOf(const std::vector<TGoods>& goods, int idDoc, int numStr) {
    const TGoods& g = goods[std::size_t((idDoc * 7919u + numStr * 104729u) % goods.size())];
    return {g.kod, double(1 + numStr % 5), g.code};
}

struct TDocPlan {
    int lines = 0;
    int idDoc = 0; // given by the database
};

bool Ok(int rc, sqlite3* db, const char* what) {
    if (rc == SQLITE_OK || rc == SQLITE_DONE || rc == SQLITE_ROW) return true;
    std::fprintf(stderr, "bench_doclines: %s: %s\n", what, sqlite3_errmsg(db));
    return false;
}

// Fills `file` (made from the schema) with the goods, their barcodes and the
// planned documents, in one transaction of plain SQL.
bool Prefill(const QString& file, const std::vector<TGoods>& goods, std::vector<TDocPlan*> docs) {
    sqlite3* db = nullptr;
    if (sqlite3_open(file.toUtf8().constData(), &db) != SQLITE_OK) return false;
    const auto close = qScopeGuard([db] { sqlite3_close(db); });
    if (!Ok(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "BEGIN")) return false;
    const auto prepare = [db](const char* sql) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
        return st;
    };
    const auto text = [](sqlite3_stmt* st, int i, const QString& s) {
        const QByteArray b = s.toUtf8();
        sqlite3_bind_text(st, i, b.constData(), int(b.size()), SQLITE_TRANSIENT);
    };
    const auto step = [db](sqlite3_stmt* st, const char* what) {
        const bool ok = Ok(sqlite3_step(st), db, what);
        sqlite3_reset(st);
        return ok;
    };
    constexpr int kGroups = 20;
    sqlite3_stmt* g = prepare("INSERT INTO GOODS (KOD, ISELEM, PARENT, NAME, PRICE, IsDiv, EdUch, "
                              "SrokHran, Articul) VALUES (?, ?, ?, ?, ?, 0, ?, 0, ?)");
    sqlite3_stmt* s = prepare("INSERT INTO ShtrCodes (Kod, ShtrCode) VALUES (?, ?)");
    sqlite3_stmt* h = prepare("INSERT INTO DocsHead (DocType, DocDate, StringCnt, Comment) "
                              "VALUES (?, 2461391.5, ?, ?)");
    sqlite3_stmt* l = prepare("INSERT INTO DocsStr (IdDoc, NumStr, Tov, Kvo, FindKey, ErrorState, "
                              "Comment, Price) VALUES (?, ?, ?, ?, ?, 0, '', 0)");
    const auto finalize = qScopeGuard([=] {
        for (sqlite3_stmt* st : {g, s, h, l})
            sqlite3_finalize(st);
    });
    if (!g || !s || !h || !l) return Ok(SQLITE_ERROR, db, "prepare");
    for (int i = 1; i <= kGroups; ++i) {
        sqlite3_bind_int(g, 1, i);
        sqlite3_bind_int(g, 2, 0);
        sqlite3_bind_int(g, 3, 0);
        text(g, 4, QStringLiteral("Группа %1").arg(i));
        sqlite3_bind_double(g, 5, 0);
        text(g, 6, QString());
        text(g, 7, QString());
        if (!step(g, "a group")) return false;
    }
    for (std::size_t i = 0; i < goods.size(); ++i) {
        sqlite3_bind_int(g, 1, goods[i].kod);
        sqlite3_bind_int(g, 2, 1);
        sqlite3_bind_int(g, 3, 1 + int(i % kGroups));
        text(g, 4,
             QStringLiteral("Товар %1 весенний ассортимент, упаковка %2 шт")
                 .arg(goods[i].kod)
                 .arg(1 + i % 24));
        sqlite3_bind_double(g, 5, 10 + double(i % 500) * 1.5);
        text(g, 6, QStringLiteral("шт"));
        text(g, 7, QStringLiteral("A-%1").arg(goods[i].kod));
        if (!step(g, "a goods item")) return false;
        sqlite3_bind_int(s, 1, goods[i].kod);
        text(s, 2, goods[i].code);
        if (!step(s, "a barcode")) return false;
    }
    for (TDocPlan* doc : docs) {
        sqlite3_bind_int(h, 1, kInventory);
        sqlite3_bind_int(h, 2, doc->lines);
        text(h, 3, QStringLiteral("%1 строк").arg(doc->lines));
        if (!step(h, "a header")) return false;
        doc->idDoc = int(sqlite3_last_insert_rowid(db));
        for (int n = 1; n <= doc->lines; ++n) {
            const TLineValues v = LineOf(goods, doc->idDoc, n);
            sqlite3_bind_int(l, 1, doc->idDoc);
            sqlite3_bind_int(l, 2, n);
            sqlite3_bind_int(l, 3, v.tov);
            sqlite3_bind_double(l, 4, v.kvo);
            text(l, 5, v.findKey);
            if (!step(l, "a line")) return false;
        }
    }
    return Ok(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "COMMIT");
}

QSqlQuery Select(const QString& sql) {
    QSqlQuery q(g_db->Connection());
    q.setForwardOnly(true);
    if (!q.exec(sql)) throw ELotbookError(SqlErrorText(q));
    return q;
}
int CountLines(int idDoc) {
    QSqlQuery q = Select(QStringLiteral("SELECT count(*) FROM DocsStr WHERE IdDoc=%1").arg(idDoc));
    return q.next() ? q.value(0).toInt() : -1;
}

// ---------------------------------------------------------------------------
// The operator: messages kept, questions answered Yes.

class TAnswersYes : public IMessageResponder {
public:
    void Message(const QString& text) override { Shown << text; }
    bool YesNo(const QString& text) override {
        Questions << text;
        answeredAt = Now();
        return true;
    }
    bool Password(const QString&, const QString&, QString&) override { return false; }
    QStringList Shown, Questions;
    qint64 answeredAt = 0;
};

// ---------------------------------------------------------------------------
// Keys as the window system delivers them (as bench_scan sends them).

QWindow* Target() {
    return KeyWindowFor();
}

QString TextOf(int key) {
    if (key >= VK::Key0 && key <= VK::Key0 + 9) return QString(QChar('0' + key - VK::Key0));
    if (key == VK::Enter) return QStringLiteral("\r");
    if (key == VK::Escape) return QString(QChar(27));
    return QString();
}

void Press(int key) {
    QWindow* window = Target();
    if (!window) {
        std::printf("  no window takes key %d\n", key);
        return;
    }
    auto event = MakeKeyEvent(QEvent::KeyPress, key);
    QTest::sendKeyEvent(QTest::Click, window, Qt::Key(event->key()), TextOf(key),
                        event->modifiers());
}

// ---------------------------------------------------------------------------

bool Active(QWidget* w) {
    return w && w->isVisible() && QApplication::activeModalWidget() == w &&
           QGuiApplication::focusWindow() == w->windowHandle();
}
// The line entry, once made (a window of its own).
TfmDocString* Entry() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* ds = qobject_cast<TfmDocString*>(w)) return ds;
    return nullptr;
}

// Counts the paints of a widget.
class TPaintWatch : public QObject {
public:
    explicit TPaintWatch(QWidget* w) : m_w(w) { w->installEventFilter(this); }
    ~TPaintWatch() override {
        if (m_w) m_w->removeEventFilter(this);
    }
    int Paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++Paints;
        return false;
    }

private:
    QPointer<QWidget> m_w;
};

// Runs the steps of a run from the event loop: each waits for the screens
// to be in a state, polling every millisecond, so that a screen shown
// modally can run its own loop while the steps go on.
class TSteps : public QObject {
public:
    // A screen that never closes leaves no step to wait in vain: the
    // watchdog ends the run when no step has been taken for two stall times.
    TSteps() {
        m_watchdog.setInterval(1000);
        connect(&m_watchdog, &QTimer::timeout, this, [this] {
            if (Now() - m_progress < 2 * qint64(kStallMs) * 1000000) return;
            std::printf("  STALLED: no step for %d s\n", 2 * kStallMs / 1000);
            DumpState();
            std::fflush(stdout);
            std::_Exit(1);
        });
        m_progress = Now();
        m_watchdog.start();
    }
    // A step taken.
    void Progress() { m_progress = Now(); }

    // Calls `then` once `ready` holds. After kStallMs in vain: `orElse`
    // when given, else the run has failed.
    void WaitFor(const char* what, std::function<bool()> ready, std::function<void()> then,
                 std::function<void()> orElse = nullptr, qint64 since = -1) {
        if (since < 0) since = Now();
        if (ready()) {
            Progress();
            then();
            return;
        }
        if (Now() - since > qint64(kStallMs) * 1000000) {
            std::printf("  waited %d s in vain for %s\n", kStallMs / 1000, what);
            DumpState();
            if (!orElse) {
                std::fflush(stdout);
                std::_Exit(1);
            }
            Progress();
            orElse();
            return;
        }
        QTimer::singleShot(1, Qt::PreciseTimer, this,
                           [=, this] { WaitFor(what, ready, then, orElse, since); });
    }

    static void DumpState() {
        QWidget* modal = QApplication::activeModalWidget();
        QWidget* focus = QApplication::focusWidget();
        std::printf("  modal %s, focus %s\n", modal ? modal->metaObject()->className() : "none",
                    focus ? qPrintable(focus->objectName()) : "none");
        if (TfmDocString* ds = Entry())
            std::printf("  line entry: code '%s', goods %d, quantity '%s', scan buffer '%s'\n",
                        qPrintable(Ctl<QLineEdit>(ds, "edShtrCode")->text()), ds->Tov(),
                        qPrintable(Ctl<QLineEdit>(ds, "edKvo")->text()),
                        qPrintable(g_session->Input().ScanBuffer));
    }

private:
    QTimer m_watchdog;
    qint64 m_progress = 0;
};

// Opens document `idDoc` and runs `whileOpen` once it is shown, its grid
// painted and the pending events handled; `whileOpen` leaves the document
// (Escape) when done. Gives the CPU and wall time of the opening.
struct TOpening {
    qint64 cpu = 0, wall = 0;
    int gridRows = 0; // rows the grid's model holds once shown
};
TOpening OpenDoc(TSteps& steps, int idDoc, const std::function<void(TfmDoc*)>& whileOpen) {
    TOpening o;
    const qint64 cpu0 = CpuNow(), wall0 = Now();
    TfmDoc* doc = TfmDoc::CreateLoadDoc(*g_session, nullptr, idDoc);
    QTableView* grid = Ctl<QTableView>(doc, "gr");
    TPaintWatch paints(grid->viewport());
    QTimer::singleShot(0, doc, [&] {
        steps.WaitFor(
            "the document shown and painted", [&] { return Active(doc) && paints.Paints > 0; },
            [&] {
                QCoreApplication::processEvents();
                o.cpu = CpuNow() - cpu0;
                o.wall = Now() - wall0;
                o.gridRows = grid->model() ? grid->model()->rowCount() : 0;
                whileOpen(doc);
            });
    });
    doc->ShowModal();
    delete doc;
    return o;
}

// ---------------------------------------------------------------------------
// Scanning.

struct TScanRound {
    int size = 0, idDoc = 0;
    qint64 cpu = 0, wall = 0; // from the first key to the 30th line stored
    int faults = 0;
};

// Sends the bursts of `codes` into the line entry of document `idDoc`.
void ScanInto(TSteps& steps, TAnswersYes& ui, TScanRound& round, const std::vector<TGoods>& codes) {
    bool left = false;
    qint64 cpu0 = 0, wall0 = 0;
    const auto shows = [](const TGoods& g) {
        TfmDocString* ds = Entry();
        return Active(ds) && ds->focusWidget() == Ctl<QLineEdit>(ds, "edKvo") &&
               ds->Tov() == g.kod && Ctl<QLineEdit>(ds, "edShtrCode")->text() == g.code;
    };
    const auto empty = [] {
        TfmDocString* ds = Entry();
        return Active(ds) && ds->Tov() == 0 && Ctl<QLineEdit>(ds, "edShtrCode")->text().isEmpty() &&
               ds->focusWidget() == Ctl<QLineEdit>(ds, "edShtrCode");
    };
    const auto leaveEntry = [&] {
        round.cpu = CpuNow() - cpu0;
        round.wall = Now() - wall0;
        Press(VK::Escape);
    };
    std::function<void(std::size_t)> burst = [&](std::size_t i) {
        if (i == 0) {
            cpu0 = CpuNow();
            wall0 = Now();
        }
        steps.Progress();
        for (QChar c : codes[i].code)
            Press(VK::Key0 + c.digitValue());
        Press(VK::Enter);
        if (i + 1 < codes.size()) {
            // Batch mode: the next code 1 ms after the Enter, whatever the program does.
            QTimer::singleShot(1, Qt::PreciseTimer, &steps, [&, i] { burst(i + 1); });
            return;
        }
        // The last code shown, Enter confirms its line and the entry comes
        // back empty.
        const auto confirm = [&] {
            Press(VK::Enter);
            steps.WaitFor("the empty line entry", empty, leaveEntry, leaveEntry);
        };
        steps.WaitFor(
            "the last code shown", [&] { return shows(codes.back()); }, confirm, confirm);
    };
    const auto start = [&](TfmDoc* doc) {
        steps.WaitFor(
            "the line entry", [] { return Active(Entry()); }, [&] { burst(0); });
        Press(VK::Insert); // returns once the line entry is left
        steps.WaitFor(
            "the document again", [doc] { return QApplication::activeModalWidget() == doc; },
            [&] {
                Press(VK::Escape); // saves and leaves the document
                left = true;
            });
    };
    OpenDoc(steps, round.idDoc, start);

    // Exactly the lines it had and one line per burst, in order.
    const int count = CountLines(round.idDoc);
    const int expected = round.size + int(codes.size());
    if (count != expected) {
        std::printf("  document of %d lines: %d lines after %d bursts, expected %d\n", round.size,
                    count, int(codes.size()), expected);
        ++round.faults;
    }
    QSqlQuery q = Select(QStringLiteral("SELECT NumStr, Tov, Kvo, FindKey FROM DocsStr WHERE "
                                        "IdDoc=%1 AND NumStr>%2 ORDER BY NumStr")
                             .arg(round.idDoc)
                             .arg(round.size));
    std::size_t k = 0;
    while (q.next()) {
        const bool match = k < codes.size() && q.value(1).toInt() == codes[k].kod &&
                           q.value(2).toDouble() == 1.0 && q.value(3).toString() == codes[k].code;
        if (!match) {
            std::printf("  document of %d lines: line %d holds goods %d, quantity %g, code '%s'; "
                        "burst %d was %s\n",
                        round.size, q.value(0).toInt(), q.value(1).toInt(), q.value(2).toDouble(),
                        qPrintable(q.value(3).toString()), int(k + 1),
                        k < codes.size() ? qPrintable(codes[k].code) : "none");
            ++round.faults;
            break;
        }
        ++k;
    }
    q.finish();
    QSqlQuery head =
        Select(QStringLiteral("SELECT StringCnt FROM DocsHead WHERE IdDoc=%1").arg(round.idDoc));
    const int stringCnt = head.next() ? head.value(0).toInt() : -1;
    head.finish();
    if (stringCnt != expected) {
        std::printf("  document of %d lines: its line count says %d, expected %d\n", round.size,
                    stringCnt, expected);
        ++round.faults;
    }
    if (!left) {
        std::printf("  document of %d lines: not left by Escape\n", round.size);
        ++round.faults;
    }
    if (!ui.Shown.isEmpty()) {
        std::printf("  document of %d lines: messages shown: %s\n", round.size,
                    qPrintable(ui.Shown.join(QStringLiteral(" / "))));
        ui.Shown.clear();
        ++round.faults;
    }
}

// ---------------------------------------------------------------------------
// Opening and deleting.

struct TDeleteRound {
    TOpening open;
    qint64 cpu = 0, wallFromYes = 0;
    int faults = 0;
};

TDeleteRound OpenAndDelete(TSteps& steps, TAnswersYes& ui, int idDoc, int lines,
                           const std::vector<TGoods>& goods) {
    TDeleteRound r;
    ui.Questions.clear();
    r.open = OpenDoc(steps, idDoc, [&](TfmDoc* doc) {
        QTableView* grid = Ctl<QTableView>(doc, "gr");
        for (int i = 1; i < kDeletedLine; ++i)
            Press(VK::Down);
        steps.WaitFor(
            "the grid on its fifth row",
            [grid] {
                return !g_session->Input().Scaner_Timer.isActive() &&
                       QApplication::focusWidget() == grid;
            },
            [&, grid] {
                if (grid->currentIndex().row() != kDeletedLine - 1) {
                    std::printf("  Down did not reach the grid's fifth row (row %d)\n",
                                grid->currentIndex().row() + 1);
                    ++r.faults;
                }
                const qint64 cpu0 = CpuNow();
                Press(VK::Key0 + 2); // acts once the scanner's pause has passed
                steps.WaitFor(
                    "the deletion",
                    [&] {
                        return !ui.Questions.isEmpty() &&
                               !g_session->Input().Scaner_Timer.isActive();
                    },
                    [&, cpu0] {
                        QCoreApplication::processEvents();
                        r.cpu = CpuNow() - cpu0;
                        r.wallFromYes = Now() - ui.answeredAt;
                        Press(VK::Escape);
                    });
            });
    });
    if (ui.Questions.size() != 1) {
        std::printf("  document of %d lines: %d questions asked for one deletion\n", lines,
                    int(ui.Questions.size()));
        ++r.faults;
    }
    if (g_trace) std::printf("  asked: %s\n", qPrintable(ui.Questions.join(QStringLiteral(" / "))));
    const int count = CountLines(idDoc);
    QSqlQuery q = Select(QStringLiteral("SELECT count(*) FROM DocsStr WHERE IdDoc=%1 AND NumStr=%2")
                             .arg(idDoc)
                             .arg(kDeletedLine));
    const bool gone = q.next() && q.value(0).toInt() == 0;
    q.finish();
    if (count != lines - 1 || !gone) {
        std::printf("  document of %d lines: %d lines after the deletion, line %d %s\n", lines,
                    count, kDeletedLine, gone ? "gone" : "still there");
        ++r.faults;
    }
    if (!ui.Shown.isEmpty()) {
        std::printf("  document of %d lines: messages shown: %s\n", lines,
                    qPrintable(ui.Shown.join(QStringLiteral(" / "))));
        ui.Shown.clear();
        ++r.faults;
    }
    // The line back, for the next round.
    if (gone) {
        const TLineValues v = LineOf(goods, idDoc, kDeletedLine);
        g_db->ExecQuery(
            {QStringLiteral("INSERT INTO DocsStr (IdDoc, NumStr, Tov, Kvo, FindKey, "
                            "ErrorState, Comment, Price) VALUES (:a, :b, :c, :d, :e, "
                            "0, '', 0)")},
            {{"a", idDoc}, {"b", kDeletedLine}, {"c", v.tov}, {"d", v.kvo}, {"e", v.findKey}});
        g_db->CommitRetaining();
    }
    return r;
}

// ---------------------------------------------------------------------------
// Memory: the resident set of a process with one document open.

struct TMemory {
    double rssMb = 0, peakMb = 0, beforeMb = 0;
    int gridRows = 0;
    bool ok = false;
};

// VmRSS and VmHWM of this process, in MB.
std::pair<double, double> ResidentMb() {
    QFile f(QStringLiteral("/proc/self/status"));
    double rss = 0, hwm = 0;
    if (f.open(QIODevice::ReadOnly))
        for (const QByteArray& line : f.readAll().split('\n')) {
            const QList<QByteArray> parts = line.simplified().split(' ');
            if (parts.size() < 2) continue;
            if (parts[0] == "VmRSS:") rss = parts[1].toDouble() / 1024;
            if (parts[0] == "VmHWM:") hwm = parts[1].toDouble() / 1024;
        }
    return {rss, hwm};
}

// The child's part: opens the document, prints its figures, leaves without a write.
int MemoryChild(const QString& runPath, int idDoc) {
    TSettings settings = LoadSettings(runPath);
    TDBUnit db(QDir(runPath).filePath(kDatabaseFileName));
    g_db = &db;
    TScanInput input(settings.ScanInterval, settings.Sound);
    static_cast<TApplication*>(qApp)->SetScanInput(&input);
    const auto detach =
        qScopeGuard([] { static_cast<TApplication*>(qApp)->SetScanInput(nullptr); });
    TSession session(db, std::move(settings), input);
    g_session = &session;
    TAnswersYes ui;
    SetMessageResponder(&ui);
    Clock().start();
    TSteps steps;
    const double before = ResidentMb().first;
    std::pair<double, double> open;
    const TOpening o = OpenDoc(steps, idDoc, [&](TfmDoc* doc) {
        open = ResidentMb();
        doc->accept(); // leaves without saving: the file stays as it is
    });
    SetMessageResponder(nullptr);
    std::printf("%.3f %.3f %.3f %d\n", before, open.first, open.second, o.gridRows);
    return 0;
}

TMemory MeasureMemory(const QString& runPath, int idDoc) {
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--memory-child"), runPath, QString::number(idDoc)});
    TMemory m;
    if (!child.waitForFinished(60000) || child.exitStatus() != QProcess::NormalExit ||
        child.exitCode() != 0) {
        std::printf("  the memory child for document %d failed: %s\n", idDoc,
                    child.readAllStandardError().constData());
        return m;
    }
    const QList<QByteArray> f =
        child.readAllStandardOutput().trimmed().split('\n').last().split(' ');
    if (f.size() != 4) return m;
    m.beforeMb = f[0].toDouble();
    m.rssMb = f[1].toDouble();
    m.peakMb = f[2].toDouble();
    m.gridRows = f[3].toInt();
    m.ok = m.rssMb > 0;
    return m;
}

// ---------------------------------------------------------------------------

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

const char* Verdict(bool met) {
    return met ? "met" : "missed";
}

std::uint64_t g_seed = 0xD0C5;
std::uint64_t NextRandom() {
    std::uint64_t z = (g_seed += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// 30 codes of different goods, none the same as the one before.
std::vector<TGoods> PickCodes(const std::vector<TGoods>& goods) {
    std::vector<TGoods> codes;
    while (int(codes.size()) < kScans) {
        const TGoods& g = goods[NextRandom() % goods.size()];
        if (std::none_of(codes.begin(), codes.end(),
                         [&](const TGoods& c) { return c.kod == g.kod; }))
            codes.push_back(g);
    }
    return codes;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // each line out at once, also into a pipe
    TApplication app(argc, argv);
    int rounds = 5, goodsCount = 5000, openRounds = 5;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == QLatin1String("--memory-child") && i + 2 < argc)
            return MemoryChild(QString::fromLocal8Bit(argv[i + 1]),
                               QString::fromLocal8Bit(argv[i + 2]).toInt());
        if (arg == QLatin1String("--rounds") && i + 1 < argc)
            rounds = openRounds = QString::fromLocal8Bit(argv[++i]).toInt();
        else if (arg == QLatin1String("--goods") && i + 1 < argc)
            goodsCount = QString::fromLocal8Bit(argv[++i]).toInt();
        else if (arg == QLatin1String("--trace"))
            g_trace = true;
        else
            rounds = 0;
    }
    if (rounds <= 0 || goodsCount < kScans) {
        std::fprintf(stderr, "usage: bench_doclines [--rounds N] [--goods N] [--trace]\n");
        return 2;
    }
    openRounds = std::max(openRounds, 5);

    // The database: the goods and every document of the run.
    QTemporaryDir run;
    const QString file = QDir(run.path()).filePath(kDatabaseFileName);
    QDir(run.path()).mkpath(QStringLiteral("LOG"));
    const std::vector<TGoods> goods = MakeGoods(goodsCount);
    std::vector<TDocPlan> plans;
    // Per round one document of each size, a warm-up one, the memory ones,
    // and the two for opening and deleting.
    const std::size_t warmUp = 0, memory = 1, small = memory + kScanSizes.size(), big = small + 1,
                      scanned = big + 1;
    plans.push_back({0});
    for (int size : kScanSizes)
        plans.push_back({size});
    plans.push_back({kSmallDoc});
    plans.push_back({kBigDoc});
    for (int r = 0; r < rounds; ++r)
        for (int size : kScanSizes)
            plans.push_back({size});
    std::vector<TDocPlan*> planned;
    for (TDocPlan& p : plans)
        planned.push_back(&p);
    QElapsedTimer filling;
    filling.start();
    if (!MakeDatabase(file) || !Prefill(file, goods, planned)) {
        std::fprintf(stderr, "bench_doclines: cannot make the database\n");
        return 1;
    }
    qint64 lines = 0;
    for (const TDocPlan& p : plans)
        lines += p.lines;
    std::printf("bench_doclines: %d goods with one EAN-13 barcode each; %lld document lines in "
                "%d inventories, filled by SQL in %.2f s\n",
                goodsCount, lines, int(plans.size()), double(filling.nsecsElapsed()) / 1e9);
    std::printf("%d rounds of %d batch-mode scans (keys back to back, each code 1 ms after the "
                "previous Enter) into documents of",
                rounds, kScans);
    for (int size : kScanSizes)
        std::printf(" %d", size);
    std::printf(" lines; %d rounds of opening and deleting in %d and %d lines\n\n", openRounds,
                kSmallDoc, kBigDoc);
    std::fflush(stdout);
    int faults = 0;

    // Memory first, each size in a process of its own, before this one opens the file.
    std::map<int, TMemory> mem;
    for (std::size_t i = 0; i < kScanSizes.size(); ++i) {
        mem[kScanSizes[i]] = MeasureMemory(run.path(), plans[memory + i].idDoc);
        if (!mem[kScanSizes[i]].ok) ++faults;
    }

    TSettings settings = LoadSettings(run.path());
    TDBUnit db(file);
    g_db = &db;
    TScanInput input(settings.ScanInterval, settings.Sound);
    app.SetScanInput(&input);
    const auto detach = qScopeGuard([&app] { app.SetScanInput(nullptr); });
    TSession session(db, std::move(settings), input);
    g_session = &session;
    TAnswersYes ui;
    SetMessageResponder(&ui);
    Clock().start();
    TSteps steps;

    // Scanning: a warm-up document first (statements prepared, screens made),
    // then the rounds, each taking the sizes in another order.
    std::map<int, std::vector<double>> cpuPerScan, wallPerScan;
    {
        TScanRound warm{0, plans[warmUp].idDoc};
        ScanInto(steps, ui, warm, PickCodes(goods));
        faults += warm.faults;
    }
    for (int r = 0; r < rounds; ++r)
        for (std::size_t j = 0; j < kScanSizes.size(); ++j) {
            const std::size_t k = (j + std::size_t(r)) % kScanSizes.size();
            TScanRound round{kScanSizes[k],
                             plans[scanned + std::size_t(r) * kScanSizes.size() + k].idDoc};
            ScanInto(steps, ui, round, PickCodes(goods));
            faults += round.faults;
            cpuPerScan[round.size].push_back(double(round.cpu) / kScans / 1e6);
            wallPerScan[round.size].push_back(double(round.wall) / kScans / 1e6);
            if (g_trace)
                std::printf("  round %d, %d lines: CPU %.2f ms a scan, wall %.2f ms\n", r + 1,
                            round.size, double(round.cpu) / kScans / 1e6,
                            double(round.wall) / kScans / 1e6);
        }

    // Opening and deleting: a warm-up round, then the timed ones.
    std::vector<double> openCpu[2], openWall[2], delCpu[2], delWall[2];
    int gridRows[2] = {0, 0};
    for (int r = 0; r <= openRounds; ++r)
        for (int which = 0; which < 2; ++which) {
            const TDocPlan& p = plans[which ? big : small];
            const TDeleteRound d = OpenAndDelete(steps, ui, p.idDoc, p.lines, goods);
            faults += d.faults;
            gridRows[which] = d.open.gridRows;
            if (r == 0) continue;
            openCpu[which].push_back(double(d.open.cpu) / 1e6);
            openWall[which].push_back(double(d.open.wall) / 1e6);
            delCpu[which].push_back(double(d.cpu) / 1e6);
            delWall[which].push_back(double(d.wallFromYes) / 1e6);
        }
    SetMessageResponder(nullptr);

    // The figures.
    std::printf("scanning: CPU per scan (median of %d rounds; each round's figure), wall per "
                "scan\n",
                rounds);
    std::printf("  %8s %12s %12s   %s\n", "lines", "CPU ms/scan", "wall ms/scan", "rounds (CPU)");
    for (int size : kScanSizes) {
        QStringList each;
        for (double v : cpuPerScan[size])
            each << QString::number(v, 'f', 2);
        std::printf("  %8d %12.2f %12.2f   %s\n", size, Median(cpuPerScan[size]),
                    Median(wallPerScan[size]), qPrintable(each.join(QLatin1Char(' '))));
    }
    std::printf("\nopening (CreateLoadDoc to shown, painted, events handled) and deleting (digit 2 "
                "to the line gone, events handled), median of %d\n",
                openRounds);
    std::printf("  %8s %10s %10s %12s %14s %10s\n", "lines", "open CPU", "open wall", "delete CPU",
                "delete wall*", "grid rows");
    for (int which = 0; which < 2; ++which)
        std::printf("  %8d %8.2f ms %7.2f ms %9.2f ms %11.2f ms %10d\n",
                    which ? kBigDoc : kSmallDoc, Median(openCpu[which]), Median(openWall[which]),
                    Median(delCpu[which]), Median(delWall[which]), gridRows[which]);
    std::printf("  * from the answer Yes; the CPU figure runs from the key, across the scanner's "
                "pause\n");
    std::printf("\nmemory with the document open (a process each)\n");
    std::printf("  %8s %10s %10s %12s %10s\n", "lines", "RSS MB", "peak MB", "before open",
                "grid rows");
    for (int size : kScanSizes)
        std::printf("  %8d %10.1f %10.1f %12.1f %10d\n", size, mem[size].rssMb, mem[size].peakMb,
                    mem[size].beforeMb, mem[size].gridRows);

    const double scanRatio = Median(cpuPerScan[kBigDoc]) / Median(cpuPerScan[0]);
    const double openRatio = Median(openCpu[1]) / Median(openCpu[0]);
    const double delRatio = Median(delCpu[1]) / Median(delCpu[0]);
    const double memDiff = mem[kBigDoc].rssMb - mem[0].rssMb;
    std::printf("\ngoals\n");
    std::printf("  scan CPU, 20,000 lines / empty: %6.2f   goal <= 1.2   %s\n", scanRatio,
                Verdict(scanRatio <= 1.2));
    std::printf("  open CPU, 20,000 lines / 10:    %6.2f   goal <= 1.5   %s\n", openRatio,
                Verdict(openRatio <= 1.5));
    std::printf("  delete CPU, 20,000 lines / 10:  %6.2f   goal <= 1.5   %s\n", delRatio,
                Verdict(delRatio <= 1.5));
    std::printf("  RSS, 20,000 lines - empty:    %+6.1f MB goal <= 8 MB  %s\n", memDiff,
                Verdict(memDiff <= 8));
    std::printf("\n%s\n", faults ? "FAULTS: the program misbehaved (see above)" : "no faults");
    return faults ? 1 : 0;
}
