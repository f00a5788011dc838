#pragma once

#include <QString>
#include <QTimer>

struct TSettings;

// The battery monitor: the first check 10 s after start, each further check
// BatteryCheckInterval after the previous one ended. The timer stands still
// during a check, so a warning left open never piles up more warnings; an
// interval of 0 stops the checks.
class TBat_Timer : public QTimer {
    Q_OBJECT
public:
    static constexpr int kFirstCheckMs = 10000;

    // Reads its interval and limit from `settings` at each check (the run's
    // settings, which the settings screen changes).
    explicit TBat_Timer(const TSettings& settings, QObject* owner = nullptr);

    // One check: warns when the charge is at most LimitCharge, then waits
    // BatteryCheckInterval for the next one.
    void BatTimerTimer();
    // BatteryCheckInterval was changed: a pending check keeps its time, but
    // checks that an interval of 0 had stopped start again.
    void IntervalChanged();

private:
    const TSettings& m_settings;
    bool m_checking = false;
};

// The warning for a charge, or an empty text when none is due (the charge is
// above the limit or unknown).
QString BatteryWarning(int percent, int limitCharge);
