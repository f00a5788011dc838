// Scanning into a transfer through the real screens, as fast as the scanner
// types. Loads the five DBF files of SETDIR as the ASync load does, opens a new
// transfer (TfmDoc), presses Insert for its line entry (TfmDocString) and
// sends scanner bursts of known barcodes, plain EAN-13 and weight barcodes
// mixed, through the window system: each key goes to the window that has the
// keyboard focus, `--gap-ms` apart, the code ended by Enter, the bursts back to
// back. A scan while the quantity has the focus confirms the line on screen and
// starts the next one with its code; after the last burst Enter confirms the
// last line, Escape closes the line entry and Escape leaves the document.
//
// Then every burst must have given exactly one line of the document, in
// order, with its goods, its quantity (1 for piece goods, the weight digits in
// kilograms for a weight barcode) and its code; the program exits with 1 when
// a burst was lost, merged or split.
//
// Figures: scans per second over the whole run (first key of the first burst
// to the last code shown), and per scan the time from the burst's first key
// to the line entry showing the goods with the quantity focused, ready for
// the next code (the previous line stored before that).
//
//   bench_scan SETDIR [--scans N] [--gap-ms MS] [--trace]
//   (SETDIR holds the five DBF files, e.g. from `gendbf DIR --large`)

#include "BenchSupport.h"
#include "Controls.h"
#include "KeyWindow.h"
#include "LoadShown.h"
#include "app/Application.h"
#include "app/ScanInput.h"
#include "app/Session.h"
#include "core/Errors.h"
#include "core/Messages.h"
#include "core/Settings.h"
#include "data/DbUnit.h"
#include "data/LoadData.h"
#include "data/Tovar.h"
#include "platform/KeyCodes.h"
#include "screens/DocScreen.h"
#include "screens/DocStringScreen.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <QtTest>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

// The run's database, for the helpers that read it.
TDBUnit* g_db = nullptr;
TSession* g_session = nullptr; // the screens' session

constexpr int kTransfer = 2;
constexpr int kStallMs = 10000; // no progress this long: the run has hung

QElapsedTimer& Clock() {
    static QElapsedTimer clock;
    return clock;
}
qint64 Now() {
    return Clock().nsecsElapsed();
}

bool g_trace = false;

// One scanner burst: the code, and the line it must give.
struct TBurst {
    QString code;
    int kod = 0;
    double kvo = 0;
    bool weight = false;
    qint64 firstKey = -1; // ns
    qint64 enter = -1;    // ns, the Enter going out
    qint64 ready = -1;    // ns, the entry showing its goods, quantity focused
};

std::uint64_t g_seed = 0x5CA9;
std::uint64_t NextRandom() {
    std::uint64_t z = (g_seed += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

QString WithCheckDigit(const QString& twelve) {
    int sum = 0;
    for (int i = 0; i < 12; ++i)
        sum += twelve[i].digitValue() * (i % 2 ? 3 : 1);
    return twelve + QString::number((10 - sum % 10) % 10);
}

QSqlQuery Select(const QString& sql) {
    QSqlQuery q(g_db->Connection());
    q.setForwardOnly(true);
    if (!q.exec(sql)) throw ELotbookError(SqlErrorText(q));
    return q;
}

// `count` bursts, every third a weight barcode "20" + five digits of a
// measured goods item's code + five digits of grams + check digit (the
// default mask 20NNNNNQQQQQ), the others EAN-13 barcodes of exactly one goods
// item (a barcode of several goods opens the choice among them).
std::vector<TBurst> MakeBursts(int count) {
    std::vector<TBurst> plain, weight, out;
    QSqlQuery p = Select(QStringLiteral(
        "SELECT S.ShtrCode, S.Kod, G.IsDiv FROM ShtrCodes S JOIN GOODS G ON G.Kod = S.Kod "
        "WHERE length(S.ShtrCode) = 13 AND S.ShtrCode NOT GLOB '*[^0-9]*' "
        "AND S.ShtrCode NOT LIKE '20%' AND G.IsElem = 1 AND S.ShtrCode IN "
        "(SELECT ShtrCode FROM ShtrCodes GROUP BY ShtrCode HAVING COUNT(*) = 1) "
        "ORDER BY S.rowid"));
    while (p.next()) {
        TBurst b;
        b.code = p.value(0).toString();
        b.kod = p.value(1).toInt();
        b.kvo = p.value(2).toInt() == 1 ? 0.001 : 1;
        plain.push_back(b);
    }
    QSqlQuery w = Select(QStringLiteral(
        "SELECT Kod FROM GOODS WHERE IsDiv = 1 AND IsElem = 1 AND Kod <= 99999 ORDER BY Kod"));
    while (w.next()) {
        TBurst b;
        b.kod = w.value(0).toInt();
        b.weight = true;
        weight.push_back(b);
    }
    if (plain.empty() || weight.empty()) return out;
    for (int i = 0; i < count; ++i) {
        if (i % 3 == 2) {
            TBurst b = weight[NextRandom() % weight.size()];
            const int grams = 1 + int(NextRandom() % 99999);
            b.code = WithCheckDigit(QStringLiteral("20%1%2")
                                        .arg(b.kod, 5, 10, QLatin1Char('0'))
                                        .arg(grams, 5, 10, QLatin1Char('0')));
            b.kvo = grams / 1000.0;
            out.push_back(b);
        } else {
            out.push_back(plain[NextRandom() % plain.size()]);
        }
    }
    return out;
}

// ---------------------------------------------------------------------------
// Keys as the window system delivers them (as the tests' key helper does).

TKeyWindowCounts g_keyWindow;
int g_keysUnderModal = 0;

QWindow* Target() {
    return KeyWindowFor(&g_keyWindow);
}

QString TextOf(int key) {
    if (key >= 48 && key <= 57) return QString(QChar('0' + key - 48));
    if (key == VK::Enter) return QStringLiteral("\r");
    if (key == VK::Escape) return QString(QChar(27));
    return QString();
}

QString Describe(QWindow* w) {
    if (!w) return QStringLiteral("(none)");
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->windowHandle() == w) return QString::fromLatin1(top->metaObject()->className());
    return QStringLiteral("(window)");
}

void Press(int key) {
    QWindow* window = Target();
    if (!window) {
        std::printf("  no window takes key %d\n", key);
        return;
    }
    // A window under a modal screen does not get keys: the window system
    // drops them. Counted, as a key lost before the program sees it.
    const QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal->windowHandle() != window) {
        ++g_keysUnderModal;
        if (g_trace)
            std::printf("  key %d went to %s under the modal %s\n", key,
                        qPrintable(Describe(window)), modal->metaObject()->className());
    }
    auto event = MakeKeyEvent(QEvent::KeyPress, key);
    QTest::sendKeyEvent(QTest::Click, window, Qt::Key(event->key()), TextOf(key),
                        event->modifiers());
}

// ---------------------------------------------------------------------------

// Drives the screens from the event loop: every step returns to the loop, so
// that a screen that closes can end its modal loop while the bursts go on.
class TDriver : public QObject {
public:
    TDriver(TfmDoc* doc, std::vector<TBurst>& bursts, int gapMs)
        : m_doc(doc), m_bursts(bursts), m_gapMs(gapMs) {
        connect(qApp, &QApplication::focusChanged, this,
                [this](QWidget*, QWidget* now) { FocusChanged(now); });
        // The scanner's timer fires when no key came for its interval: never
        // inside a burst that is typed faster than that.
        connect(&g_session->Input().Scaner_Timer, &QTimer::timeout, this, [this] {
            if (!m_inBurst) return;
            ++TimerInBursts;
            QWidget* focus = QApplication::focusWidget();
            std::printf("  the scanner's timer fired inside burst %d after its key %d, %.1f ms "
                        "after that key went out (%.1f ms after the burst's first key); focus: "
                        "%s\n",
                        m_started + 1, m_keyIndex, double(Now() - m_keySent) / 1e6,
                        double(Now() - m_bursts[std::size_t(m_started)].firstKey) / 1e6,
                        focus ? qPrintable(focus->objectName()) : "none");
        });
        m_watchdog.setInterval(1000);
        connect(&m_watchdog, &QTimer::timeout, this, &TDriver::Watch);
    }

    void Begin() {
        m_watchdog.start();
        WaitFor(
            "the transfer", [this] { return Active(m_doc); }, [this] { OpenEntry(); });
    }

    bool Finished = false;
    int TimerInBursts = 0;
    // The key whose delivery (and the events handled right after it) took longest.
    qint64 SlowestKeyNs = 0;
    int SlowestKeyBurst = 0, SlowestKeyIndex = 0;
    int ReadyByPoll = 0; // readiness seen by the driver rather than at the focus change

private:
    bool Active(QWidget* w) const {
        return w && w->isVisible() && QApplication::activeModalWidget() == w &&
               QGuiApplication::focusWindow() == w->windowHandle();
    }
    TfmDocString* Entry() const { return g_session->Existing<TfmDocString>(); }

    // Calls `then` once `ready` holds; polls every millisecond. After
    // `timeoutMs` in vain: `orElse` when given, else the run has failed.
    void WaitFor(const char* what, std::function<bool()> ready, std::function<void()> then,
                 std::function<void()> orElse = nullptr, int timeoutMs = kStallMs,
                 qint64 since = -1) {
        if (since < 0) since = Now();
        if (ready()) {
            then();
            return;
        }
        if (Now() - since > qint64(timeoutMs) * 1000000) {
            const QString problem = QStringLiteral("waited %1 s in vain for %2")
                                        .arg(double(timeoutMs) / 1000)
                                        .arg(QLatin1String(what));
            if (!orElse) Fail(problem);
            std::printf("  %s\n", qPrintable(problem));
            DumpState();
            m_progress = Now();
            orElse();
            return;
        }
        QTimer::singleShot(1, Qt::PreciseTimer, this,
                           [=, this] { WaitFor(what, ready, then, orElse, timeoutMs, since); });
    }

    void OpenEntry() {
        WaitFor(
            "the line entry", [this] { return Active(Entry()); },
            [this] {
                m_progress = Now();
                Burst(0, 0);
            });
        // Insert opens the line entry; it returns when the line entry is left.
        Press(VK::Insert);
        // The offscreen platform leaves no window active when the line entry
        // closes; Press() activates the transfer, as a window manager would.
        WaitFor(
            "the transfer again", [this] { return QApplication::activeModalWidget() == m_doc; },
            [this] {
                Press(VK::Escape); // saves and leaves the transfer
                Finished = true;
            });
    }

    // Key `j` of burst `i`: a digit of its code, or Enter after the last one.
    void Burst(int i, int j) {
        TBurst& b = m_bursts[std::size_t(i)];
        m_progress = Now();
        for (;;) {
            CheckReady(true);
            if (j == 0) {
                b.firstKey = Now();
                m_started = i;
            }
            m_inBurst = true;
            m_keyIndex = j + 1;
            const qint64 t = Now();
            if (j < b.code.size()) {
                m_keySent = t;
                Press(48 + b.code[j].digitValue());
                ++j;
            } else {
                b.enter = t;
                m_inBurst = false;
                Press(VK::Enter);
            }
            if (Now() - t > SlowestKeyNs) {
                SlowestKeyNs = Now() - t;
                SlowestKeyBurst = i + 1;
                SlowestKeyIndex = m_keyIndex;
            }
            if (!m_inBurst) break;
            if (m_gapMs > 0) {
                QTimer::singleShot(m_gapMs, Qt::PreciseTimer, this, [=, this] { Burst(i, j); });
                return;
            }
        }
        if (i + 1 < int(m_bursts.size())) {
            // The next burst follows at once: the scanner does not wait.
            QTimer::singleShot(0, this, [=, this] { Burst(i + 1, 0); });
            return;
        }
        // After the last code is shown, Enter confirms its line; the entry
        // comes back empty for the next one, and Escape leaves it.
        const auto leave = [] { Press(VK::Escape); };
        const auto confirm = [this, leave] {
            Press(VK::Enter);
            WaitFor(
                "the empty line entry",
                [this] {
                    TfmDocString* ds = Entry();
                    return Active(ds) && ds->Tov() == 0 &&
                           Ctl<QLineEdit>(ds, "edShtrCode")->text().isEmpty() &&
                           ds->focusWidget() == Ctl<QLineEdit>(ds, "edShtrCode");
                },
                leave, leave, 2000);
        };
        WaitFor(
            "the last code shown",
            [this] {
                CheckReady(true);
                return m_bursts.back().ready >= 0;
            },
            confirm, confirm, 2000);
    }

    void FocusChanged(QWidget* now) {
        TfmDocString* ds = Entry();
        if (ds && now == Ctl<QLineEdit>(ds, "edKvo")) CheckReady(false);
    }

    // The entry shows the goods of a burst sent, with its quantity, the
    // quantity field focused: that burst is ready (and those before it that
    // never were are not coming).
    bool CheckReady(bool byPoll) {
        TfmDocString* ds = Entry();
        if (!ds || !ds->isVisible() || ds->focusWidget() != Ctl<QLineEdit>(ds, "edKvo") ||
            ds->Tov() == 0)
            return false;
        const QString code = Ctl<QLineEdit>(ds, "edShtrCode")->text();
        for (int k = m_waiting; k <= m_started && k < int(m_bursts.size()); ++k) {
            TBurst& b = m_bursts[std::size_t(k)];
            if (b.code != code || b.enter < 0) continue;
            double kvo = 0;
            try {
                kvo = ds->GetKvo();
            } catch (const ELotbookError&) {
                return false;
            }
            if (ds->Tov() != b.kod || std::abs(kvo - b.kvo) > 1e-9) return false;
            b.ready = Now();
            if (byPoll) ++ReadyByPoll;
            if (g_trace && k != m_waiting)
                std::printf("  bursts %d..%d were never shown; burst %d is\n", m_waiting + 1, k,
                            k + 1);
            m_waiting = k + 1;
            m_progress = Now();
            return true;
        }
        return false;
    }

    void Fail(const QString& what) {
        std::printf("  STALLED: %s\n", qPrintable(what));
        DumpState();
        std::fflush(stdout);
        std::_Exit(1);
    }

    void DumpState() {
        QWidget* modal = QApplication::activeModalWidget();
        QWidget* focus = QApplication::focusWidget();
        std::printf("  burst %d of %d sent, %d shown; modal %s, focus window %s, focus %s\n",
                    m_started + 1, int(m_bursts.size()), m_waiting,
                    modal ? modal->metaObject()->className() : "none",
                    qPrintable(Describe(QGuiApplication::focusWindow())),
                    focus ? qPrintable(focus->objectName()) : "none");
        if (TfmDocString* ds = Entry())
            std::printf("  line entry: code '%s', goods %d, quantity '%s', scan buffer '%s'\n",
                        qPrintable(Ctl<QLineEdit>(ds, "edShtrCode")->text()), ds->Tov(),
                        qPrintable(Ctl<QLineEdit>(ds, "edKvo")->text()),
                        qPrintable(g_session->Input().ScanBuffer));
    }

    void Watch() {
        if (Finished || Now() - m_progress < qint64(kStallMs) * 1000000) return;
        Fail(QStringLiteral("no progress for %1 s").arg(kStallMs / 1000));
    }

    TfmDoc* m_doc;
    std::vector<TBurst>& m_bursts;
    int m_gapMs;
    int m_started = -1;     // the last burst whose first key went out
    int m_waiting = 0;      // the first burst not shown yet
    bool m_inBurst = false; // between a burst's first key and its Enter
    int m_keyIndex = 0;     // 1-based, of the key last sent
    qint64 m_keySent = 0;
    qint64 m_progress = 0;
    QTimer m_watchdog;
};

// Nearest-rank percentile of sorted values.
double Percentile(const std::vector<qint64>& sorted, double p) {
    if (sorted.empty()) return 0;
    const auto rank = std::size_t(std::max(1.0, std::ceil(p / 100.0 * double(sorted.size()))));
    return double(sorted[std::min(rank, sorted.size()) - 1]);
}

struct TLine {
    int numStr = 0, tov = 0;
    double kvo = 0;
    QString findKey;
};

// Matches the stored lines to the bursts in order; prints the faults and
// returns their number.
int CheckLines(const std::vector<TBurst>& bursts, const std::vector<TLine>& lines) {
    int lost = 0, foreign = 0, wrong = 0, shown = 0;
    std::size_t l = 0;
    const auto show = [&shown](const QString& text) {
        if (++shown <= 12) std::printf("    %s\n", qPrintable(text));
    };
    for (std::size_t i = 0; i < bursts.size(); ++i) {
        const TBurst& b = bursts[i];
        // Lines whose code is no burst's next one: codes merged or split.
        std::size_t k = l;
        while (k < lines.size() && lines[k].findKey != b.code)
            ++k;
        if (k == lines.size()) {
            ++lost;
            show(QStringLiteral("burst %1 (%2) gave no line").arg(i + 1).arg(b.code));
            continue;
        }
        for (; l < k; ++l) {
            ++foreign;
            show(QStringLiteral("line %1 has the code '%2' of no burst (at burst %3)")
                     .arg(lines[l].numStr)
                     .arg(lines[l].findKey)
                     .arg(i + 1));
        }
        const TLine& line = lines[l++];
        if (line.tov != b.kod || std::abs(line.kvo - b.kvo) > 1e-9) {
            ++wrong;
            show(QStringLiteral("line %1 (burst %2, %3): goods %4 quantity %5, expected %6 and %7")
                     .arg(line.numStr)
                     .arg(i + 1)
                     .arg(b.code)
                     .arg(line.tov)
                     .arg(line.kvo)
                     .arg(b.kod)
                     .arg(b.kvo));
        }
    }
    for (; l < lines.size(); ++l) {
        ++foreign;
        show(QStringLiteral("line %1 has the code '%2' after the last burst's line")
                 .arg(lines[l].numStr)
                 .arg(lines[l].findKey));
    }
    std::printf("  bursts %d, lines %d: lost %d, lines of no burst %d, wrong goods or quantity "
                "%d\n",
                int(bursts.size()), int(lines.size()), lost, foreign, wrong);
    return lost + foreign + wrong;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    QString setDir;
    int scans = 500, gapMs = 5;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == QLatin1String("--scans") && i + 1 < argc)
            scans = QString::fromLocal8Bit(argv[++i]).toInt();
        else if (arg == QLatin1String("--gap-ms") && i + 1 < argc)
            gapMs = QString::fromLocal8Bit(argv[++i]).toInt();
        else if (arg == QLatin1String("--trace"))
            g_trace = true;
        else if (setDir.isEmpty() && !arg.startsWith(QLatin1String("--")))
            setDir = arg;
        else
            setDir.clear(), scans = 0;
    }
    if (setDir.isEmpty() || scans <= 0 || gapMs < 0) {
        std::fprintf(stderr, "usage: bench_scan SETDIR [--scans N] [--gap-ms MS] [--trace]\n");
        return 2;
    }

    QTemporaryDir run;
    const QString file = LayOutRunFolder(run.path(), setDir);
    if (file.isEmpty()) {
        std::fprintf(stderr, "bench_scan: cannot make the database\n");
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
    LoadShown(*g_db, session.Settings(), 0);
    if (!ui.Shown.value(0).startsWith(QStringLiteral("Состояние загрузки:"))) {
        std::printf("UNEXPECTED: %s\n", qPrintable(ui.Shown.join(QStringLiteral(" / "))));
        return 1;
    }
    ui.Shown.clear();

    std::vector<TBurst> bursts = MakeBursts(scans);
    if (int(bursts.size()) != scans) {
        std::printf("UNEXPECTED: the set has no barcodes or no measured goods\n");
        return 1;
    }
    const int weights =
        int(std::count_if(bursts.begin(), bursts.end(), [](const TBurst& b) { return b.weight; }));
    std::printf("set: %s; %d bursts (%d plain EAN-13, %d weight barcodes 20NNNNNQQQQQ), keys "
                "%d ms apart, bursts back to back\n",
                qPrintable(setDir), scans, scans - weights, weights, gapMs);

    Clock().start();
    TfmDoc* doc = TfmDoc::CreateNewDoc(session, nullptr, kTransfer);
    const int idDoc = doc->IdDoc();
    TDriver driver(doc, bursts, gapMs);
    QTimer::singleShot(0, &driver, [&driver] { driver.Begin(); });
    doc->ShowModal();
    const bool finished = driver.Finished;
    delete doc;

    std::vector<TLine> lines;
    QSqlQuery q = Select(QStringLiteral("SELECT NumStr, Tov, Kvo, FindKey FROM DocsStr WHERE "
                                        "IdDoc=%1 ORDER BY NumStr")
                             .arg(idDoc));
    while (q.next())
        lines.push_back(
            {q.value(0).toInt(), q.value(1).toInt(), q.value(2).toDouble(), q.value(3).toString()});
    q.finish();
    QSqlQuery head =
        Select(QStringLiteral("SELECT StringCnt FROM DocsHead WHERE IdDoc=%1").arg(idDoc));
    const int stringCnt = head.next() ? head.value(0).toInt() : -1;
    head.finish();

    std::printf("\nlines of the transfer\n");
    int faults = CheckLines(bursts, lines);
    if (!finished) {
        std::printf("  the transfer was not left by Escape\n");
        ++faults;
    }
    if (stringCnt != int(lines.size())) {
        std::printf("  the transfer's line count says %d\n", stringCnt);
        ++faults;
    }
    if (!ui.Shown.isEmpty()) {
        std::printf("  messages shown: %lld, first: %s\n", qlonglong(ui.Shown.size()),
                    qPrintable(ui.Shown.first()));
        ++faults;
    }
    if (g_keysUnderModal)
        std::printf("  keys sent to a window under a modal screen: %d\n", g_keysUnderModal);

    if (g_trace)
        for (std::size_t i = 0; i < bursts.size(); ++i)
            std::printf(
                "  burst %3d %s: keys %.2f ms, Enter to shown %.2f ms\n", int(i + 1),
                qPrintable(bursts[i].code), double(bursts[i].enter - bursts[i].firstKey) / 1e6,
                bursts[i].ready < 0 ? -1.0 : double(bursts[i].ready - bursts[i].enter) / 1e6);
    std::vector<qint64> latency, afterEnter;
    for (const TBurst& b : bursts)
        if (b.firstKey >= 0 && b.ready >= 0) {
            latency.push_back(b.ready - b.firstKey);
            afterEnter.push_back(b.ready - b.enter);
        }
    std::sort(latency.begin(), latency.end());
    std::sort(afterEnter.begin(), afterEnter.end());
    const qint64 wall = bursts.back().ready >= 0 ? bursts.back().ready - bursts.front().firstKey
                                                 : bursts.back().enter - bursts.front().firstKey;
    const double burstMs =
        double(bursts.back().enter - bursts.back().firstKey) / 1e6; // the last burst's keys
    std::printf("\nthroughput and scan-to-line time (first key to the goods shown, quantity "
                "focused)\n");
    std::printf("  %6s %8s %9s %10s %10s %10s %10s %8s\n", "gap ms", "scans", "wall s", "scans/s",
                "median ms", "99th% ms", "max ms", "faults");
    std::printf("  %6d %8d %9.3f %10.1f %10.2f %10.2f %10.2f %8d\n", gapMs, scans,
                double(wall) / 1e9, double(scans) / (double(wall) / 1e9),
                Percentile(latency, 50) / 1e6, Percentile(latency, 99) / 1e6,
                latency.empty() ? 0.0 : double(latency.back()) / 1e6, faults);
    std::printf("  from the Enter ending the code: median %.2f ms, 99th percentile %.2f ms, max "
                "%.2f ms\n",
                Percentile(afterEnter, 50) / 1e6, Percentile(afterEnter, 99) / 1e6,
                afterEnter.empty() ? 0.0 : double(afterEnter.back()) / 1e6);
    std::printf("  the slowest key: key %d of burst %d, %.2f ms to deliver with the events "
                "handled after it; the scanner's timer fired inside a burst %d times\n",
                driver.SlowestKeyIndex, driver.SlowestKeyBurst, double(driver.SlowestKeyNs) / 1e6,
                driver.TimerInBursts);
    std::printf("  shown: %d of %d (%d seen by the driver rather than at the focus change); "
                "the last burst's keys took %.1f ms; keys after a queued activation %d, after an "
                "activation by the driver %d\n",
                int(latency.size()), scans, driver.ReadyByPoll, burstMs, g_keyWindow.Flushes,
                g_keyWindow.Reactivations);

    SetMessageResponder(nullptr);
    return faults ? 1 : 0;
}
