#include "core/BatteryTimer.h"

#include "core/EventLog.h"
#include "core/Messages.h"
#include "core/Settings.h"
#include "platform/PowerStatus.h"

TBat_Timer::TBat_Timer(const TSettings& settings, QObject* owner)
    : QTimer(owner), m_settings(settings) {
    setSingleShot(false);
    setInterval(kFirstCheckMs);
    connect(this, &QTimer::timeout, this, &TBat_Timer::BatTimerTimer);
    start();
}

void TBat_Timer::BatTimerTimer() {
    stop();
    const int interval = m_settings.BatteryCheckInterval;
    setInterval(qMax(0, interval));
    // The next check is scheduled whatever happens during this one.
    struct Restart {
        TBat_Timer* timer;
        ~Restart() {
            timer->m_checking = false;
            // A zero interval would make the timer fire continuously: it means no more checks.
            if (timer->interval() > 0) timer->start();
        }
    } restart{this};
    m_checking = true;
    int percent = kChargeUnknown;
    if (!PowerSource().ReadBatteryCharge(percent)) return;
    const QString warning = BatteryWarning(percent, m_settings.LimitCharge);
    if (!warning.isEmpty()) ShowMessage(warning);
}

void TBat_Timer::IntervalChanged() {
    if (isActive() || m_checking) return;
    const int interval = m_settings.BatteryCheckInterval;
    if (interval <= 0) return;
    setInterval(interval);
    start();
}

QString BatteryWarning(int percent, int limitCharge) {
    // 255 stands for an unknown charge: it is no reason to warn, whatever the limit.
    if (percent < 0 || percent > 100 || percent > limitCharge) return QString();
    return QStringLiteral("Низкий уровень заряда батарей. Осталось ") + QString::number(percent) +
           QStringLiteral("%. Рекомендуется зарядить батарею!");
}
