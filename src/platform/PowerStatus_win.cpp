/*
 * Asks Windows for the battery charge; BatteryLifePercent is passed on as it stands, since its own
 * value for an unknown charge, 255, equals kChargeUnknown.
 */
#include "platform/PowerStatus.h"

#include <windows.h>

namespace {

class TOsPowerSource : public IPowerSource {
public:
    bool ReadBatteryCharge(int& percent) override {
        SYSTEM_POWER_STATUS status{};
        if (!GetSystemPowerStatus(&status)) return false;
        // Flag 128: the system has no battery.
        percent = (status.BatteryFlag & 128) ? kChargeUnknown : int(status.BatteryLifePercent);
        return true;
    }
};

} // namespace

IPowerSource& OsPowerSource() {
    static TOsPowerSource source;
    return source;
}
