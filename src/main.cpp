#include "app/Application.h"
#include "app/RunServices.h"
#include "core/EventLog.h"
#include "core/ServicePassword.h"
#include "platform/PowerStatus.h"
#include "platform/ProgramStart.h"
#include "platform/SingleInstance.h"
#include "platform/SystemClock.h"
#include "screens/MainScreen.h"

#include <QCoreApplication>
#include <QTextStream>
#include <QTimer>
#include <cstring>

namespace {

// "lotbook --set-service-password" reads the new service password from the
// standard input and stores its hash beside the executable.
int SetServicePasswordCommand(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTextStream in(stdin);
    QTextStream err(stderr);
    const QString password = in.readLine();
    if (password.isEmpty()) {
        err << "The service password must not be empty.\n";
        return 2;
    }
    if (!SetServicePassword(QCoreApplication::applicationDirPath(), password)) {
        err << "Cannot write " << ServicePasswordFile(QCoreApplication::applicationDirPath())
            << "\n";
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--set-service-password") == 0)
        return SetServicePasswordCommand(argc, argv);
    // Start-up measurement: quit as soon as the main menu is shown and idle.
    const bool quitWhenIdle = argc > 1 && std::strcmp(argv[1], "--quit-when-idle") == 0;

    TApplication app(argc, argv);
    // Before any window: Qt's buttons and menus take their Russian texts when made.
    const QString noTranslations = app.InstallQtTranslations();
    const QString appDir = QCoreApplication::applicationDirPath();
    // Only the program itself works on the real clock, battery and programs.
    SetSystemClock(&OsClock());
    SetPowerSource(&OsPowerSource());
    SetProgramStarter(&OsProgramStarter());

    TSingleInstance instance(appDir);
    if (instance.SignalRunningCopy()) return 0;
    // Two starts at the same moment: the one that cannot listen gives way.
    if (!instance.Listen() && instance.SignalRunningCopy()) return 0;

    // The run's services before any window: settings, event log, database,
    // scanner input, the screens' session, the battery monitor, the
    // scanner's companion program.
    TRunServices services(app, appDir);
    // The event log has its folder once the settings are read.
    if (!noTranslations.isEmpty()) WriteLog(noTranslations);
    if (!services.DatabaseError().isEmpty()) return 1;
    TfmMain fmMain(services);
    QObject::connect(&instance, &TSingleInstance::BringToFront, &fmMain, [&fmMain] {
        fmMain.showNormal();
        fmMain.raise();
        fmMain.activateWindow();
    });
    fmMain.show();
    if (quitWhenIdle) QTimer::singleShot(0, &app, &QCoreApplication::quit);
    return app.exec();
}
