#include "platform/SystemClock.h"

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <ctime>
#endif

namespace {

class TOsClock : public ISystemClock {
public:
    QDateTime LocalNow() const override { return QDateTime::currentDateTime(); }

    bool SetLocal(const QDateTime& local, QString* error) override {
        if (!local.isValid()) {
            if (error) *error = QStringLiteral("invalid date or time");
            return false;
        }
#ifdef Q_OS_WIN
        const QDate d = local.date();
        const QTime t = local.time();
        SYSTEMTIME st{};
        st.wYear = WORD(d.year());
        st.wMonth = WORD(d.month());
        st.wDay = WORD(d.day());
        st.wDayOfWeek = WORD(d.dayOfWeek() % 7);
        st.wHour = WORD(t.hour());
        st.wMinute = WORD(t.minute());
        st.wSecond = WORD(t.second());
        st.wMilliseconds = WORD(t.msec());
        if (SetLocalTime(&st)) return true;
        if (error) *error = qt_error_string(int(GetLastError()));
        return false;
#else
        const qint64 ms = local.toMSecsSinceEpoch();
        if (ms < 0) {
            if (error) *error = QStringLiteral("the date is before 1970");
            return false;
        }
        timespec ts{};
        ts.tv_sec = time_t(ms / 1000);
        ts.tv_nsec = long(ms % 1000) * 1000000L;
        if (clock_settime(CLOCK_REALTIME, &ts) == 0) return true;
        if (error) *error = qt_error_string(errno);
        return false;
#endif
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
