#include "app/ScanInput.h"

#include "app/Edge.h"
#include "platform/KeyCodes.h"
#include "platform/Sound.h"

#include <QCoreApplication>
#include <QWidget>

#include <utility>

TScanInput::TScanInput(int interval, bool sound) : m_interval(interval), m_sound(sound) {
    Scaner_Timer.setInterval(m_interval);
    Scaner_Timer.setSingleShot(true);
    connect(&Scaner_Timer, &QTimer::timeout, this, AtEdge(this, &TScanInput::TimerFired));
}

QString TScanInput::HeldText(int key, bool* held) {
    // The terminal's key 236 (the scan trigger on some models) is held back and
    // restarts the timer, but it adds nothing: it must neither end up inside a
    // scanned code nor type anything into a field.
    *held = key == VK::Term236;
    if (*held || key == VK::GroupSeparator) return QString();
    const QString text = KeyText(key);
    *held = !text.isEmpty();
    return text;
}

void TScanInput::Hold(const QString& text, int& key) {
    Scaner_Timer.stop();
    QWidget* window = m_keyWindow ? m_keyWindow() : nullptr;
    if (ScanBuffer.isEmpty()) {
        m_heldFor = window;
        m_heldForCount = 0;
    }
    if (m_heldForCount == ScanBuffer.size() && window == m_heldFor)
        m_heldForCount += int(text.size());
    ScanBuffer += text;
    key = 0;
    Scaner_Timer.start(m_interval);
}

QString TScanInput::ScanKeyDown(int& key, Qt::KeyboardModifiers shift) {
    LastKey = quint16(key);
    ++m_keysSeen;
    const bool inBurst = !ScanBuffer.isEmpty();
    // Shift, Ctrl or Alt going down on its own: inside a burst it belongs to
    // the key that follows, and the pause starts again.
    if (key == VK::Shift || key == VK::Control || key == VK::Menu) {
        if (inBurst) Scaner_Timer.start(m_interval);
        return QString();
    }
    const bool ctrl = shift & Qt::ControlModifier;
    const bool alt = shift & Qt::AltModifier;
    const bool separator =
        key == VK::GroupSeparator || (ctrl && !alt && key == VK::OemCloseBracket);
    if (separator) {
        if (inBurst) Hold(QString(QChar(29)), key);
        return QString();
    }
    if (ctrl || alt) {
        if (inBurst) Drop(true);
        return QString();
    }
    if (shift & Qt::ShiftModifier) {
        bool held = false;
        HeldText(key, &held);
        const QString text = held ? KeyText(key, true) : QString();
        if (inBurst && !text.isEmpty()) {
            Hold(text, key);
            return QString();
        }
        if (inBurst) ScanFlush();
        return QString();
    }
    if ((key == VK::Enter || key == VK::TermEnter) && inBurst) {
        key = 0;
        if (ScanBuffer.size() < kMinCodeLength) {
            Drop(true);
            return QString();
        }
        const QString code = ScanBuffer;
        Drop(false);
        return code;
    }
    bool held = false;
    const QString text = HeldText(key, &held);
    if (held) {
        Hold(text, key);
        return QString();
    }
    if (inBurst) ScanFlush();
    return QString();
}

void TScanInput::ScanFlush(QWidget* target) {
    const QString chars = ScanBuffer;
    ScanBuffer.clear();
    Scaner_Timer.stop();
    if (target) TypeInto(target, chars);
}

void TScanInput::TypeInto(QWidget* target, const QString& chars) {
    for (QChar c : chars)
        SendUnpreviewedKey(target, KeyOfChar(c), Qt::NoModifier, QString(c));
}

void TScanInput::Keep(QWidget* field, const QString& chars) {
    m_keptFor = field;
    m_kept += chars;
}

QString TScanInput::TakeKept(QWidget** field) {
    *field = m_keptFor;
    m_keptFor = nullptr;
    return std::exchange(m_kept, QString());
}

void TScanInput::Drop(bool refused) {
    ScanBuffer.clear();
    Scaner_Timer.stop();
    if (refused) m_dropped = true;
}

bool TScanInput::TakeDroppedBurst() {
    const bool dropped = m_dropped;
    m_dropped = false;
    return dropped;
}

void TScanInput::TimerFired() {
    // The pause is measured when the keys are handled, not when they came:
    // keys of a burst that waited in the queue while the program was busy
    // are taken first, so that a stall never splits a scanned code.
    const quint64 before = m_keysSeen;
    QCoreApplication::processEvents();
    if (m_keysSeen != before) return;
    emit TypedKeysDue();
}

void TScanInput::Sound(bool found) const {
    if (m_sound) PlaySound(found ? TSound::Found : TSound::Refused);
}
