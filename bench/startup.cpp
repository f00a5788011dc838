// Start-up benchmark: from process start to the main menu shown and idle
// (the program's --quit-when-idle), and the process's peak memory, with an
// empty database in a fresh run folder. Runs the real executable offscreen.
//
//   bench_startup [runs]

#include "BenchSupport.h"
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// One launch as the parent sees it: wall time, peak resident memory in kilobytes and the raw wait
// status. StartOnce fills it without judging it; main checks the status before it counts the
// figures.
struct Run {
    double seconds;
    long peakKb;
    int status;
};

Run StartOnce(const QString& exe) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    // The child shares this process's stdio buffers and exit handlers, so a failed exec must leave
    // through _exit; its 127 then reaches main as a non-zero exit status.
    if (pid == 0) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        const QByteArray path = exe.toLocal8Bit();
        execl(path.constData(), path.constData(), "--quit-when-idle", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    // wait4 gives the usage of this one child, where RUSAGE_CHILDREN would mix in earlier runs.
    // The clock stops after it, so the time includes the program's shutdown.
    wait4(pid, &status, 0, &usage);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return {seconds, usage.ru_maxrss, status};
}

} // namespace

int main(int argc, char** argv) {
    // At least one run, even for text that atoi reads as 0, keeps the vector non-empty for the
    // indexing below.
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 20;
    QTemporaryDir dir;
    const QString exe = QDir(dir.path()).filePath(QStringLiteral("lotbook"));
    if (!QFile::copy(QStringLiteral(LOTBOOK_EXE), exe) ||
        !MakeDatabase(QDir(dir.path()).filePath(QStringLiteral("dbLotbook.s3db")))) {
        std::fprintf(stderr, "cannot lay out the run folder\n");
        return 1;
    }
    QFile(exe).setPermissions(QFile::ExeOwner | QFile::ReadOwner | QFile::WriteOwner);

    StartOnce(exe); // warm the file cache
    std::vector<double> times;
    long peak = 0;
    for (int i = 0; i < runs; ++i) {
        const Run r = StartOnce(exe);
        if (!WIFEXITED(r.status) || WEXITSTATUS(r.status) != 0) {
            std::fprintf(stderr, "run %d ended with status %d\n", i, r.status);
            return 1;
        }
        times.push_back(r.seconds);
        peak = std::max(peak, r.peakKb);
    }
    std::sort(times.begin(), times.end());
    std::printf(
        "start-up to idle main menu, %d runs: median %.3f s, 90th percentile %.3f s, max %.3f s\n",
        runs, times[times.size() / 2], times[times.size() * 9 / 10], times.back());
    std::printf("peak memory (max RSS): %.1f MB\n", double(peak) / 1024.0);
    // The peak is the highest of the counted runs, so one large run misses the goal. A miss is
    // only printed; the exit code stays 0.
    const bool ok = times[times.size() / 2] < 0.3 && peak < 60 * 1024;
    std::printf("goal (median under 0.3 s, under 60 MB): %s\n", ok ? "met" : "MISSED");
    return 0;
}
