// screens: starts the real main menu offscreen on a run folder and saves a
// 240 × 320 picture of each screen it reaches, for the README's gallery.
//
//   screens RUNDIR OUTDIR
//
// RUNDIR is a run folder as tools/run.sh lays it out (demo files in In).

#include "app/Application.h"
#include "app/Main.h"
#include "platform/KeyCodes.h"

#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <functional>

namespace {

bool Save(QWidget* w, const QString& file) {
    const bool ok = w->grab().save(file, "PNG");
    std::printf("%s %s\n", ok ? "saved" : "FAILED", qPrintable(file));
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    // An offscreen display of the terminal's size, so that dialogs size
    // themselves as they do there.
    QTemporaryDir config;
    QFile screen(config.filePath("screen.json"));
    if (screen.open(QIODevice::WriteOnly))
        screen.write(
            R"({"screens": [{"name": "terminal", "x": 0, "y": 0, "width": 240, "height": 320,)"
            R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    screen.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(screen.fileName()));
    TApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: screens RUNDIR OUTDIR\n");
        return 2;
    }
    const QString runDir = QString::fromLocal8Bit(argv[1]);
    const QDir out(QString::fromLocal8Bit(argv[2]));
    QDir().mkpath(out.path());

    TfmMain fmMain(runDir);
    if (!fmMain.DatabaseError().isEmpty()) return 1;
    fmMain.show();
    int failures = 0;
    // Waits for a modal message box, saves it and closes it.
    const auto saveBoxThen = [&](const QString& file, std::function<void()> next) {
        auto* poll = new QTimer(&app);
        int tries = 0;
        QObject::connect(poll, &QTimer::timeout, [&, poll, file, next, tries]() mutable {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box && ++tries < 100) return;
            poll->deleteLater();
            if (box) {
                failures += !Save(box, out.filePath(file));
                box->accept();
            } else {
                ++failures;
                std::printf("FAILED %s: no message\n", qPrintable(file));
            }
            next();
        });
        poll->start(50);
    };
    QTimer::singleShot(100, [&] {
        failures += !Save(&fmMain, out.filePath("main.png"));
        // Key 3: the load and its summary.
        saveBoxThen("load-summary.png",
                    [&] { QTimer::singleShot(0, &app, &QCoreApplication::quit); });
        SendWinKey(fmMain.focusWidget(), 51);
    });
    app.exec();
    return failures;
}
