/*
 * Sleeps the calling thread, unless a stored hook is set to run instead.
 */
#include "platform/FileServices.h"

#include <QThread>

namespace {

std::function<void(int)>& SleepHook() {
    // Built on first call, so initialization order across files cannot matter.
    static std::function<void(int)> hook;
    return hook;
}

} // namespace

void SleepMs(int ms) {
    if (SleepHook())
        SleepHook()(ms);
    else
        QThread::msleep(ulong(ms));
}

void SetSleepForTests(std::function<void(int)> sleep) {
    SleepHook() = std::move(sleep);
}
