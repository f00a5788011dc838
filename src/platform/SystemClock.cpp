/*
 * Holds one process-wide pointer to the clock in use and falls back to a read-only clock while
 * none is installed. Both clocks here read the same system time and differ only in how they answer
 * a set.
 */
#include "platform/SystemClock.h"

#include "platform/PlatformOs.h"

namespace {

class TOsClock : public ISystemClock {
public:
    QDateTime LocalNow() const override { return QDateTime::currentDateTime(); }

    bool SetLocal(const QDateTime& local, QString* error) override {
        if (!local.isValid()) {
            if (error) *error = QStringLiteral("invalid date or time");
            return false;
        }
        return SetSystemLocalTime(local, error);
    }
};

// Reads the system's clock and refuses every set.
class TReadOnlyClock : public ISystemClock {
public:
    QDateTime LocalNow() const override { return QDateTime::currentDateTime(); }
    bool SetLocal(const QDateTime&, QString* error) override {
        if (error) *error = QStringLiteral("setting the clock is not enabled in this process");
        return false;
    }
};

TReadOnlyClock& ReadOnlyClock() {
    static TReadOnlyClock clock;
    return clock;
}

// Not owned: whoever installs a clock keeps it alive until it is replaced or nullptr is installed.
ISystemClock* g_clock = nullptr;

} // namespace

ISystemClock& OsClock() {
    static TOsClock clock;
    return clock;
}

ISystemClock& SystemClock() {
    return g_clock ? *g_clock : ReadOnlyClock();
}

void SetSystemClock(ISystemClock* clock) {
    g_clock = clock;
}
