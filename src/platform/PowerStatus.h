#pragma once

#include <QString>

// The battery charge in percent as the power status reports it.
constexpr int kChargeUnknown = 255;

class IPowerSource {
public:
    virtual ~IPowerSource() = default;
    // The battery charge (0..100, or kChargeUnknown when the system has no
    // battery or does not know); false when the power status cannot be read.
    virtual bool ReadBatteryCharge(int& percent) = 0;
};

// The power status of the operating system: Windows GetSystemPowerStatus;
// Linux the first battery of the system in /sys/class/power_supply.
IPowerSource& OsPowerSource();

// Linux: the charge of the first system battery under `root` (a folder laid
// out as /sys/class/power_supply); kChargeUnknown when there is none. The
// batteries of devices such as a wireless mouse are not the system's.
bool ReadSysfsBatteryCharge(const QString& root, int& percent);

// The power source the program uses. Until the program's entry installs
// OsPowerSource(), the status cannot be read (no warning ever follows).
IPowerSource& PowerSource();
// Installs a power source (nullptr restores the one that cannot be read).
void SetPowerSource(IPowerSource* source);

// A power source for tests: reports `Percent`, or nothing when not `Readable`.
class TTestPowerSource : public IPowerSource {
public:
    TTestPowerSource() { SetPowerSource(this); }
    ~TTestPowerSource() override { SetPowerSource(nullptr); }

    bool ReadBatteryCharge(int& percent) override {
        ++Reads;
        if (!Readable) return false;
        percent = Percent;
        return true;
    }

    int Percent = 100;
    bool Readable = true;
    int Reads = 0;
};
