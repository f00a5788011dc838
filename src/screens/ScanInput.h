#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>

class QWidget;

// The process-wide keyboard and scanner input. Keys that type text are held
// back for the scanner's interval (ScanInterval of Settings.xml, 50 ms by
// default); a burst of more than six such keys ended by Enter is a scanned
// code, anything slower was typed by hand and is replayed into the focused
// control (or dropped) by the active screen's timer handler. Inside a burst,
// Shift with a key adds its shifted character (codes carry letters of either
// case and signs) and Ctrl+] or the character 29 adds the GS1 group
// separator; outside a burst a key with a modifier goes on at once.
class TScanInput : public QObject {
    Q_OBJECT
public:
    static TScanInput& Instance();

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
    // Adds `text` to the buffer, consumes the key and starts a full new pause.
    void Hold(const QString& text, int& key);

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

// The sound of a scan's outcome (found, or not found or refused), when
// Settings.xml's Sound is on.
void ScanSound(bool found);
