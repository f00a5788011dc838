#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>

class QWidget;

// The process-wide keyboard and scanner input. Keys that type text are held
// back for 50 ms; a burst of more than six such keys ended by Enter is a
// scanned code, anything slower was typed by hand and is replayed into the
// focused control (or dropped) by the active screen's timer handler.
class TScanInput : public QObject {
    Q_OBJECT
public:
    static TScanInput& Instance();

    static constexpr int kIntervalMs = 50;
    static constexpr int kMinCodeLength = 7;

    // Called first for every key of every screen. May consume the key (sets it
    // to 0); returns a scanned code, or an empty text.
    QString ScanKeyDown(int& key, Qt::KeyboardModifiers shift);
    // Replays the held characters into `target` (if given) as typed keys, then
    // empties the buffer and stops the timer.
    void ScanFlush(QWidget* target = nullptr);
    // Installs the active screen's timer handler; it runs while `owner` lives.
    void SetTimerHandler(QObject* owner, std::function<void()> handler);

    // The character a held-back key adds; `held` tells whether the key is held back.
    static QString HeldText(int key, bool* held);

    QTimer Scaner_Timer;
    QString ScanBuffer;
    quint16 LastKey = 0;

private:
    TScanInput();
    void TimerFired();

    quint64 m_keysSeen = 0;
    QPointer<QObject> m_owner;
    std::function<void()> m_handler;
};

inline QString ScanKeyDown(int& key, Qt::KeyboardModifiers shift) {
    return TScanInput::Instance().ScanKeyDown(key, shift);
}
inline void ScanFlush(QWidget* target = nullptr) {
    TScanInput::Instance().ScanFlush(target);
}
