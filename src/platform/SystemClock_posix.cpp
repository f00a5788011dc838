/*
 * Sets the real-time clock from a local date and time, converted to milliseconds since 1970 in
 * UTC.
 */
#include "platform/PlatformOs.h"

#include <QDateTime>
#include <cerrno>
#include <ctime>

bool SetSystemLocalTime(const QDateTime& local, QString* error) {
    const qint64 ms = local.toMSecsSinceEpoch();
    if (ms < 0) {
        if (error) *error = QStringLiteral("the date is before 1970");
        return false;
    }
    timespec ts{};
    ts.tv_sec = time_t(ms / 1000);
    // 1234 ms gives 1 s and 234000000 ns.
    ts.tv_nsec = long(ms % 1000) * 1000000L;
    if (clock_settime(CLOCK_REALTIME, &ts) == 0) return true;
    if (error) *error = qt_error_string(errno);
    return false;
}
