#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <functional>

#include "core/Settings.h"

class QWidget;

// The keyboard and scanner input of the run. Every key the program receives,
// whatever window has the focus (screens, message boxes, prompts, menus),
// passes through here first, before any control sees it. Keys that type text
// are held back for the scanner's interval (ScanInterval of Settings.xml, 50
// ms by default); a burst of more than six such keys ended by Enter is a
// scanned code, which the application hands whole to the window that takes
// the keys; anything slower was typed by hand, and when the pause has passed
// (TypedKeysDue) that window replays the keys into its focused control or
// drops them. Inside a burst, Shift with a key adds its shifted character
// (codes carry letters of either case and signs) and Ctrl+] or the character
// 29 adds the GS1 group separator; outside a burst a key with a modifier goes
// on at once.
//
// The run's services make it and attach it to the application
// (TApplication::SetScanInput), which passes every key through it.
class TScanInput : public QObject {
    Q_OBJECT
public:
    // `interval`: ScanInterval of the settings; `sound`: whether each scan's
    // outcome is heard (Sound of the settings).
    explicit TScanInput(int interval = kDefaultScanInterval, bool sound = true);

    static constexpr int kMinCodeLength = 7;

    // Called first for every key the program receives. May consume the key
    // (sets it to 0); returns a scanned code, or an empty text.
    QString ScanKeyDown(int& key, Qt::KeyboardModifiers shift);
    // True once after a burst was ended without giving a code: by Enter
    // before it was long enough, or by Ctrl or Alt with another key.
    bool TakeDroppedBurst();
    // Replays the held characters into `target` (if given) as typed keys, then
    // empties the buffer and stops the timer.
    void ScanFlush(QWidget* target = nullptr);
    // Replays `chars` into `target` as typed keys.
    static void TypeInto(QWidget* target, const QString& chars);

    // Where the keys go now (the key delivery's window that takes the keys),
    // asked as each held key comes; the application sets it.
    void SetKeyWindow(std::function<QWidget*()> keyWindow) { m_keyWindow = std::move(keyWindow); }
    // The window that took the keys when the first of the held characters
    // came, and how many of them came while it still did (a message may come
    // up over it while keys are held).
    QWidget* HeldFor() const { return m_heldFor; }
    int HeldForCount() const { return m_heldForCount; }

    // Characters typed by hand for `field` when a message came up over it:
    // kept until the message closes (TakeKept). Those kept for another field
    // are taken first.
    void Keep(QWidget* field, const QString& chars);
    bool HasKept() const { return !m_kept.isEmpty(); }
    // The kept characters (emptied), and the field they were typed for, if
    // it still exists.
    QString TakeKept(QWidget** field);
    // The character a held-back key adds; `held` tells whether the key is held back.
    static QString HeldText(int key, bool* held);

    // The sound of a scan's outcome (found, or not found or refused), when
    // the settings switch the sounds on.
    void Sound(bool found) const;

    int Interval() const { return m_interval; }
    void SetInterval(int ms) { m_interval = ms; }

    QTimer Scaner_Timer;
    QString ScanBuffer;
    quint16 LastKey = 0;

signals:
    // The pause after keys typed by hand has passed: the window that takes
    // the keys replays them into its focused control or drops them, and may
    // act on LastKey.
    void TypedKeysDue();

private:
    void TimerFired();
    // Adds `text` to the buffer, consumes the key and starts a full new pause.
    void Hold(const QString& text, int& key);

    // Empties the buffer without a code; `refused` marks the burst as dropped.
    void Drop(bool refused);

    int m_interval;
    bool m_sound;
    quint64 m_keysSeen = 0;
    bool m_dropped = false;
    std::function<QWidget*()> m_keyWindow;
    QPointer<QWidget> m_heldFor;
    int m_heldForCount = 0;
    QString m_kept;
    QPointer<QWidget> m_keptFor;
};
