#include "platform/PlatformOs.h"

#include <QProcess>

#include <windows.h>

void OpenMinimised(QProcess& process) {
    // Minimised and not active: the operator's screen keeps the keys.
    process.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments* args) {
        args->startupInfo->dwFlags |= STARTF_USESHOWWINDOW;
        args->startupInfo->wShowWindow = SW_SHOWMINNOACTIVE;
    });
}
