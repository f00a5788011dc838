// A scanner in batch mode, on a real X display: sends a list of codes to the
// program that has the keyboard focus as real key events (XTest), each code's
// keys `--key-ms` apart and Enter, the next code `--gap-ms` after that Enter,
// with no waiting for the program. Meanwhile it watches the document's lines
// in the database (its own read-only connection, every millisecond). In a
// transfer a scan confirms the line on screen, so after the last code the
// program must have written one line less than codes sent; an Enter typed by
// hand then confirms the last one. Every code must then be one line, in
// order, with its quantity.
//
// Figures: the rate the codes were sent at, the rate the program kept up
// with (codes over the time from the first key to the line confirmed by the
// last code), and per code the time from its Enter to the line it confirmed
// being in the database (median, 99th percentile, slowest).
//
//   bench_scanx DATABASE IDDOC CODES --key-ms K --gap-ms G
//   (CODES: one "code<TAB>quantity" a line; DISPLAY names the X display)
//
// Exits with 1 when a code was lost, split, merged or invented, or when a
// line has another quantity.

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

void SleepMs(double ms) {
    if (ms <= 0) return;
    std::this_thread::sleep_for(std::chrono::microseconds(std::lround(ms * 1000)));
}

struct TCode {
    std::string code;
    double kvo = 0;
};

// The document's line count over time, read by its own connection.
class TWatcher {
public:
    TWatcher(const char* database, int idDoc) {
        if (sqlite3_open_v2(database, &m_db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "bench_scanx: cannot open %s\n", database);
            std::exit(2);
        }
        sqlite3_busy_timeout(m_db, 200);
        sqlite3_prepare_v2(m_db, "SELECT count(*) FROM DocsStr WHERE IdDoc=?", -1, &m_count,
                           nullptr);
        sqlite3_bind_int(m_count, 1, idDoc);
        m_thread = std::thread([this] { Run(); });
    }
    ~TWatcher() {
        m_stop = true;
        m_thread.join();
        sqlite3_finalize(m_count);
        sqlite3_close(m_db);
    }
    int Lines() const { return m_lines; }
    // When line `n` (1-based) was first seen.
    Clock::time_point SeenAt(int n) {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_seen[std::size_t(n - 1)];
    }
    bool WaitFor(int lines, double timeoutMs) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(long(timeoutMs));
        while (m_lines < lines && Clock::now() < deadline)
            SleepMs(1);
        return m_lines >= lines;
    }

private:
    void Run() {
        while (!m_stop) {
            sqlite3_reset(m_count);
            if (sqlite3_step(m_count) == SQLITE_ROW) {
                const int n = sqlite3_column_int(m_count, 0);
                const auto now = Clock::now();
                std::lock_guard<std::mutex> lock(m_mutex);
                while (int(m_seen.size()) < n)
                    m_seen.push_back(now);
                m_lines = n;
            }
            SleepMs(1);
        }
    }

    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_count = nullptr;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_lines{0};
    std::mutex m_mutex;
    std::vector<Clock::time_point> m_seen;
};

void Key(Display* d, KeySym sym) {
    const KeyCode code = XKeysymToKeycode(d, sym);
    XTestFakeKeyEvent(d, code, True, CurrentTime);
    XTestFakeKeyEvent(d, code, False, CurrentTime);
    XFlush(d);
}

KeySym SymOf(char c) {
    const char name[2] = {c, 0};
    return XStringToKeysym(name);
}

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, std::size_t(std::ceil(p * double(v.size())) - 1))];
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: bench_scanx DATABASE IDDOC CODES --key-ms K --gap-ms G\n");
        return 2;
    }
    const char* database = argv[1];
    const int idDoc = std::atoi(argv[2]);
    double keyMs = 5, gapMs = 1;
    for (int i = 4; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--key-ms")) keyMs = std::atof(argv[i + 1]);
        if (!std::strcmp(argv[i], "--gap-ms")) gapMs = std::atof(argv[i + 1]);
    }
    std::vector<TCode> codes;
    {
        std::ifstream in(argv[3]);
        std::string line;
        while (std::getline(in, line)) {
            const auto tab = line.find('\t');
            if (tab == std::string::npos) continue;
            codes.push_back({line.substr(0, tab), std::atof(line.c_str() + tab + 1)});
        }
    }
    const int n = int(codes.size());
    if (n < 2) {
        std::fprintf(stderr, "bench_scanx: fewer than two codes in %s\n", argv[3]);
        return 2;
    }
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "bench_scanx: no X display\n");
        return 2;
    }
    int ev = 0, er = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(d, &ev, &er, &major, &minor)) {
        std::fprintf(stderr, "bench_scanx: the display has no XTest\n");
        return 2;
    }

    TWatcher watcher(database, idDoc);
    const int before = watcher.Lines();
    if (before != 0) {
        std::fprintf(stderr, "bench_scanx: document %d already has %d lines\n", idDoc, before);
        return 2;
    }
    std::vector<Clock::time_point> enterAt(std::size_t(n) + 1);
    const Clock::time_point first = Clock::now();
    for (int i = 0; i < n; ++i) {
        for (char c : codes[std::size_t(i)].code) {
            Key(d, SymOf(c));
            SleepMs(keyMs);
        }
        Key(d, XK_Return);
        enterAt[std::size_t(i)] = Clock::now();
        SleepMs(gapMs);
    }
    const Clock::time_point lastSent = Clock::now();
    // The last code waits on the screen: every other one is a line by now.
    const bool allButLast = watcher.WaitFor(n - 1, 60000);
    SleepMs(150); // the operator's Enter, by hand
    Key(d, XK_Return);
    enterAt[std::size_t(n)] = Clock::now();
    const bool all = allButLast && watcher.WaitFor(n, 10000);
    SleepMs(300); // nothing more comes
    const int lines = watcher.Lines();

    // The lines against the codes.
    int faults = 0;
    sqlite3* db = nullptr;
    sqlite3_open_v2(database, &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_busy_timeout(db, 1000);
    sqlite3_stmt* q = nullptr;
    sqlite3_prepare_v2(db, "SELECT FindKey, Kvo FROM DocsStr WHERE IdDoc=? ORDER BY NumStr", -1, &q,
                       nullptr);
    sqlite3_bind_int(q, 1, idDoc);
    int row = 0;
    while (sqlite3_step(q) == SQLITE_ROW) {
        const char* key = reinterpret_cast<const char*>(sqlite3_column_text(q, 0));
        const double kvo = sqlite3_column_double(q, 1);
        if (row >= n) {
            std::printf("  line %d: %s was never scanned\n", row + 1, key ? key : "");
            ++faults;
        } else if (!key || codes[std::size_t(row)].code != key ||
                   std::fabs(codes[std::size_t(row)].kvo - kvo) > 1e-9) {
            std::printf("  line %d: %s x %g, scanned %s x %g\n", row + 1, key ? key : "", kvo,
                        codes[std::size_t(row)].code.c_str(), codes[std::size_t(row)].kvo);
            ++faults;
        }
        ++row;
    }
    sqlite3_finalize(q);
    sqlite3_close(db);
    if (row != n) ++faults;

    std::vector<double> toLine;
    for (int line = 1; line <= std::min(lines, n); ++line)
        toLine.push_back(Ms(watcher.SeenAt(line) - enterAt[std::size_t(line)]));
    const double sendMs = Ms(lastSent - first);
    const double keptMs = lines >= n - 1 ? Ms(watcher.SeenAt(n - 1) - first) : 0;
    std::printf("%d codes, keys %.0f ms apart, %.0f ms after each Enter\n", n, keyMs, gapMs);
    std::printf("  sent at          %.1f codes a second (%.0f ms)\n", n / (sendMs / 1000), sendMs);
    if (keptMs > 0)
        std::printf("  kept up with     %.1f codes a second (last line %.1f ms after the last "
                    "Enter)\n",
                    (n - 1) / (keptMs / 1000),
                    Ms(watcher.SeenAt(n - 1) - enterAt[std::size_t(n - 1)]));
    std::printf("  Enter to line    median %.1f ms, 99th percentile %.1f ms, slowest %.1f ms\n",
                Percentile(toLine, 0.5), Percentile(toLine, 0.99), Percentile(toLine, 1.0));
    std::printf("  lines %d of %d, faults %d\n", row, n, faults);
    XCloseDisplay(d);
    return faults == 0 && all ? 0 : 1;
}
