#include "platform/PlatformOs.h"

#include <QDateTime>

#include <windows.h>

bool SetSystemLocalTime(const QDateTime& local, QString* error) {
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
    // The first call converts with the daylight saving rule of the old time;
    // the second one, with that of the new time, puts the clock right when
    // the two differ.
    if (SetLocalTime(&st) && SetLocalTime(&st)) return true;
    if (error) *error = qt_error_string(int(GetLastError()));
    return false;
}
