/*
 * Finds the battery charge in a sysfs folder tree and holds the power source in use, which is one
 * that reports failure until SetPowerSource installs another.
 */
#include "platform/PowerStatus.h"

#include <QDir>
#include <QFile>

namespace {

QString ReadValue(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return QString();
    // A sysfs value ends in a line break, which would spoil the comparisons with whole words.
    return QString::fromLatin1(f.read(64)).trimmed();
}

class TNoPowerSource : public IPowerSource {
public:
    bool ReadBatteryCharge(int&) override { return false; }
};

IPowerSource* g_source = nullptr;

} // namespace

bool ReadSysfsBatteryCharge(const QString& root, int& percent) {
    const QDir dir(root);
    if (!dir.exists()) return false;
    percent = kChargeUnknown;
    const QStringList entries =
        dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
    for (const QString& name : entries) {
        const QDir supply(dir.filePath(name));
        if (ReadValue(supply.filePath(QStringLiteral("type"))) != QLatin1String("Battery"))
            continue;
        // A missing scope or present file reads as empty text and does not rule the battery out.
        if (ReadValue(supply.filePath(QStringLiteral("scope"))) == QLatin1String("Device"))
            continue;
        if (ReadValue(supply.filePath(QStringLiteral("present"))) == QLatin1String("0")) continue;
        bool ok = false;
        const int capacity = ReadValue(supply.filePath(QStringLiteral("capacity"))).toInt(&ok);
        if (!ok || capacity < 0 || capacity > 100) continue;
        percent = capacity;
        return true;
    }
    // A folder with no usable battery is still a success, with `percent` left at 255.
    return true;
}

IPowerSource& PowerSource() {
    static TNoPowerSource none;
    return g_source ? *g_source : none;
}

void SetPowerSource(IPowerSource* source) {
    g_source = source;
}
