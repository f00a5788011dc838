/*
 * Reads the Linux battery charge by handing the kernel's power supply folder to the shared sysfs
 * reader.
 */
#include "platform/PowerStatus.h"

namespace {

class TOsPowerSource : public IPowerSource {
public:
    bool ReadBatteryCharge(int& percent) override {
        return ReadSysfsBatteryCharge(QStringLiteral("/sys/class/power_supply"), percent);
    }
};

} // namespace

IPowerSource& OsPowerSource() {
    static TOsPowerSource source;
    return source;
}
