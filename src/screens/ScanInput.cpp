#include "screens/ScanInput.h"

#include "platform/KeyCodes.h"

#include <QCoreApplication>
#include <QWidget>

TScanInput& TScanInput::Instance() {
    static TScanInput input;
    return input;
}

TScanInput::TScanInput() {
    Scaner_Timer.setInterval(kIntervalMs);
    Scaner_Timer.setSingleShot(true);
    connect(&Scaner_Timer, &QTimer::timeout, this, &TScanInput::TimerFired);
}

QString TScanInput::HeldText(int key, bool* held) {
    // The terminal's key 236 (the scan trigger on some models) is held back and
    // restarts the timer, but it adds nothing: it must neither end up inside a
    // scanned code nor type anything into a field. The main row's slash is
    // never part of a code.
    *held = key == VK::Term236;
    if (*held || key == VK::OemSlash) return QString();
    const QString text = KeyText(key);
    *held = !text.isEmpty();
    return text;
}

QString TScanInput::ScanKeyDown(int& key, Qt::KeyboardModifiers shift) {
    LastKey = quint16(key);
    ++m_keysSeen;
    if (shift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) {
        if (!ScanBuffer.isEmpty()) ScanFlush();
        return QString();
    }
    if ((key == VK::Enter || key == VK::TermEnter) && !ScanBuffer.isEmpty()) {
        Scaner_Timer.stop();
        key = 0;
        QString code;
        if (ScanBuffer.size() >= kMinCodeLength) code = ScanBuffer;
        ScanBuffer.clear();
        return code;
    }
    bool held = false;
    const QString text = HeldText(key, &held);
    if (held) {
        Scaner_Timer.stop();
        ScanBuffer += text;
        key = 0;
        Scaner_Timer.start();
        return QString();
    }
    if (!ScanBuffer.isEmpty()) ScanFlush();
    return QString();
}

void TScanInput::ScanFlush(QWidget* target) {
    const QString chars = ScanBuffer;
    ScanBuffer.clear();
    Scaner_Timer.stop();
    if (!target) return;
    for (QChar c : chars)
        SendUnpreviewedKey(target, KeyOfChar(c), Qt::NoModifier, QString(c));
}

void TScanInput::SetTimerHandler(QObject* owner, std::function<void()> handler) {
    m_owner = owner;
    m_handler = std::move(handler);
}

void TScanInput::TimerFired() {
    // The pause is measured when the keys are handled, not when they came:
    // keys of a burst that waited in the queue while the program was busy
    // are taken first, so that a stall never splits a scanned code.
    const quint64 before = m_keysSeen;
    QCoreApplication::processEvents();
    if (m_keysSeen != before) return;
    if (m_owner && m_handler) m_handler();
}
