// What a commit that survives a power cut costs.
//
// The database runs with the rollback journal at synchronous = EXTRA: the
// folder that held the journal is synced before a commit returns, so a
// commit cannot be undone by a power cut. This measures, side by side in one
// run, that level against the levels a commit could be made at:
//   FULL        the journal and the file synced, the journal's removal not
//               (SQLite's default: the last commit may come back undone)
//   EXTRA       the program's level
//   WAL + FULL  the write-ahead log, synced at each commit
// for the two things a terminal commits: a saved line (one line inserted and
// its document's header updated through the program's own statements, one
// unit each, as a line entry writes it) and a reference load (the --demo set
// loaded as the operator's ASync load does).
//
//   bench_durability [--lines N] [--rounds N] [--set DIR]
//
// Each round runs the three levels in turn, in a rotating order, on fresh
// folders of the same disk; the medians of the rounds are printed.

#include "BenchSupport.h"
#include "core/Settings.h"
#include "data/DbUnit.h"
#include "data/DocLines.h"
#include "data/DocWrite.h"
#include "data/LoadData.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

struct TLevel {
    const char* name;
    const char* journal;
    const char* synchronous;
};

const TLevel kLevels[] = {{"FULL (before)", "DELETE", "FULL"},
                          {"EXTRA (now)", "DELETE", "EXTRA"},
                          {"WAL + FULL", "WAL", "FULL"}};

void SetLevel(TDBUnit& db, const TLevel& level) {
    sqlite3* h = db.Handle();
    db.Commit();
    sqlite3_exec(h, QByteArray("PRAGMA journal_mode = ").append(level.journal).constData(), nullptr,
                 nullptr, nullptr);
    sqlite3_exec(h, QByteArray("PRAGMA synchronous = ").append(level.synchronous).constData(),
                 nullptr, nullptr, nullptr);
}

// Seconds for `lines` saved lines, each its own durable unit.
double SaveLines(const QString& folder, const TLevel& level, int lines) {
    const QString file = QDir(folder).filePath(QStringLiteral("dbLotbook.s3db"));
    if (!MakeDatabase(file)) qFatal("cannot make %s", qPrintable(file));
    TDBUnit db(file);
    SetLevel(db, level);
    TDocLines doc(db);
    int idDoc = 0;
    if (!WriteUnit(db, kDocumentNotCreated, [&] {
             idDoc = doc.InsertHead(2, QDateTime::currentDateTime());
         }).isEmpty())
        qFatal("no document");
    QElapsedTimer timer;
    timer.start();
    for (int i = 1; i <= lines; ++i) {
        TDocLine line;
        line.Tov = 1000 + i % 50;
        line.Kvo = 1;
        line.FindKey = QStringLiteral("46070010%1").arg(i, 5, 10, QLatin1Char('0'));
        const QString error = WriteUnit(db, kLineNotSaved, [&] {
            doc.InsertLine(idDoc, i, line);
            doc.SaveHead(idDoc, i, QString());
        });
        if (!error.isEmpty()) qFatal("%s", qPrintable(error));
    }
    return timer.nsecsElapsed() / 1e9;
}

// Seconds for the ASync load of the set in `setDir`.
double Load(const QString& folder, const QString& setDir, const TLevel& level) {
    const QString file = LayOutRunFolder(folder, setDir);
    if (file.isEmpty()) qFatal("cannot lay out %s", qPrintable(folder));
    TDBUnit db(file);
    SetLevel(db, level);
    TSettings settings;
    settings.LocalInDir = QDir(folder).filePath(QStringLiteral("In"));
    TSilent silent;
    SetMessageResponder(&silent);
    QElapsedTimer timer;
    timer.start();
    LoadData(db, settings, 0, TLoadReport{});
    const double seconds = timer.nsecsElapsed() / 1e9;
    SetMessageResponder(nullptr);
    QSqlQuery q(db.Connection());
    if (!q.exec(QStringLiteral("SELECT count(*) FROM GOODS")) || !q.next() ||
        q.value(0).toInt() == 0)
        qFatal("the load loaded nothing");
    return seconds;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int lines = 300;
    int rounds = 5;
    QString setDir;
    const QStringList args = QCoreApplication::arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--lines")) lines = args[i + 1].toInt();
        if (args[i] == QLatin1String("--rounds")) rounds = args[i + 1].toInt();
        if (args[i] == QLatin1String("--set")) setDir = args[i + 1];
    }
    QTemporaryDir work(QDir::currentPath() + QStringLiteral("/bench-durability-XXXXXX"));
    if (setDir.isEmpty()) {
        setDir = work.filePath(QStringLiteral("set"));
        const QString gendbf = QStringLiteral(LOTBOOK_GENDBF);
        if (QProcess::execute(gendbf, {setDir, QStringLiteral("--demo")}) != 0)
            qFatal("gendbf failed");
    }
    constexpr int kCount = int(std::size(kLevels));
    std::vector<double> save[kCount], load[kCount];
    for (int r = 0; r < rounds; ++r) {
        for (int k = 0; k < kCount; ++k) {
            const int l = (r + k) % kCount;
            const QString folder = work.filePath(QStringLiteral("r%1-%2").arg(r).arg(l));
            QDir().mkpath(folder + QStringLiteral("/lines"));
            save[l].push_back(SaveLines(folder + QStringLiteral("/lines"), kLevels[l], lines));
            load[l].push_back(Load(folder + QStringLiteral("/load"), setDir, kLevels[l]));
        }
    }
    std::printf("%d rounds, %d saved lines each, the load of %s; medians\n", rounds, lines,
                qPrintable(setDir));
    std::printf("%-15s %14s %10s %10s\n", "level", "ms per line", "load s", "vs FULL");
    for (int l = 0; l < kCount; ++l) {
        const double perLine = Median(save[l]) / lines * 1000;
        std::printf("%-15s %14.3f %10.3f %9.2fx / %.2fx\n", kLevels[l].name, perLine,
                    Median(load[l]), Median(save[l]) / Median(save[0]),
                    Median(load[l]) / Median(load[0]));
    }
    return 0;
}
