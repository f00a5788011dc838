#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

// The terminal's clock: the local date and time, read and set.
class ISystemClock {
public:
    virtual ~ISystemClock() = default;
    virtual QDateTime LocalNow() const = 0;
    // Sets the local date and time; false when refused, with the reason in `error`.
    virtual bool SetLocal(const QDateTime& local, QString* error) = 0;
};

// The operating system's clock. Setting it needs the right to change the
// system time (Linux: CAP_SYS_TIME; Windows: the system-time privilege).
ISystemClock& OsClock();

// The clock the program uses. Until the program's entry installs OsClock(),
// the clock is read from the system but never set, so that no test or tool
// can change the machine's clock.
ISystemClock& SystemClock();
// Installs a clock (nullptr restores the one that never sets).
void SetSystemClock(ISystemClock* clock);

// A clock for tests: shows `Now` and records what it was set to.
class TTestClock : public ISystemClock {
public:
    TTestClock() { SetSystemClock(this); }
    ~TTestClock() override { SetSystemClock(nullptr); }

    QDateTime LocalNow() const override { return Now; }
    bool SetLocal(const QDateTime& local, QString* error) override {
        Sets << local;
        if (!Refusal.isEmpty()) {
            if (error) *error = Refusal;
            return false;
        }
        Now = local;
        return true;
    }

    QDateTime Now = QDateTime::currentDateTime();
    QList<QDateTime> Sets;
    QString Refusal; // when not empty, every set fails with this reason
};
