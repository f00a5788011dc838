/*
 * Maps a device model to the path of its scanner companion program and starts that program
 * minimised. A model outside the list gives an empty path, which ends the start with nothing run
 * and nothing logged.
 */
#include "core/ScannerProgram.h"

#include "core/EventLog.h"
#include "core/Settings.h"
#include "platform/ProgramStart.h"

#include <exception>

QString ScannerProgram(const QString& model) {
    if (model == QLatin1String("Argox")) return QStringLiteral("\\Windows\\scan.exe");
    if (model == QLatin1String("Honeywell"))
        return QStringLiteral("\\Program files\\Power tools\\scanwedge.exe");
    if (model == QLatin1String("Protone"))
        return QStringLiteral("\\NAND\\MBApp\\MB_BarcodeTray.exe");
    return QString();
}

void StartScannerProgram(const TSettings& settings) {
    const QString program = ScannerProgram(settings.Model);
    if (program.isEmpty()) return;
    QString error;
    try {
        // A false return and a std::exception both leave their reason in `error` and meet at the
        // same log line.
        if (ProgramStarter().StartMinimised(program, &error)) return;
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    WriteLog(QStringLiteral("Программа сканера ") + program + QStringLiteral(" не запущена: ") +
             error);
}
