/*
 * Starts a program detached, through a replaceable starter behind ProgramStarter(): the refusing
 * one serves while g_starter is null. The installed starter is not owned here, so it must outlive
 * its use.
 */
#include "platform/ProgramStart.h"

#include "platform/PlatformOs.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace {

class TOsProgramStarter : public IProgramStarter {
public:
    bool StartMinimised(const QString& program, QString* error) override {
        QString path = program;
        // Backslashes become slashes first, so that the same path works on Linux; on Windows the
        // next line turns them back.
        path.replace(QLatin1Char('\\'), QLatin1Char('/'));
        path = QDir::toNativeSeparators(path);
        // Checked before the start, so that a missing program or a folder gets a reason that names
        // the path.
        if (!QFileInfo(path).isFile()) {
            if (error) *error = QStringLiteral("program not found: ") + path;
            return false;
        }
        QProcess process;
        process.setProgram(path);
        OpenMinimised(process);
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
