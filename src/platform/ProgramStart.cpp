#include "platform/ProgramStart.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

class TOsProgramStarter : public IProgramStarter {
public:
    bool StartMinimised(const QString& program, QString* error) override {
        QString path = program;
        path.replace(QLatin1Char('\\'), QLatin1Char('/'));
        path = QDir::toNativeSeparators(path);
        if (!QFileInfo(path).isFile()) {
            if (error) *error = QStringLiteral("program not found: ") + path;
            return false;
        }
        QProcess process;
        process.setProgram(path);
#ifdef Q_OS_WIN
        process.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments* args) {
            args->startupInfo->dwFlags |= STARTF_USESHOWWINDOW;
            args->startupInfo->wShowWindow = SW_SHOWMINNOACTIVE;
        });
#endif
        if (process.startDetached()) return true;
        if (error) *error = process.errorString();
        return false;
    }
};

class TRefusingStarter : public IProgramStarter {
public:
    bool StartMinimised(const QString&, QString* error) override {
        if (error) *error = QStringLiteral("starting programs is not enabled in this process");
        return false;
    }
};

IProgramStarter* g_starter = nullptr;

} // namespace

IProgramStarter& OsProgramStarter() {
    static TOsProgramStarter starter;
    return starter;
}

IProgramStarter& ProgramStarter() {
    static TRefusingStarter refusing;
    return g_starter ? *g_starter : refusing;
}

void SetProgramStarter(IProgramStarter* starter) {
    g_starter = starter;
}
