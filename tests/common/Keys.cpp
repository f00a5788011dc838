#include "Keys.h"

#include "platform/KeyCodes.h"
#include "screens/ScanInput.h"
#include "screens/Screen.h"

#include <QApplication>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <QtTest>

namespace Keys {

namespace {

// What a window manager does: the window comes to the front and takes the keys.
QWindow* Activated(QWidget* top) {
    if (!top || !top->windowHandle()) return nullptr;
    if (QGuiApplication::focusWindow() != top->windowHandle()) {
        top->activateWindow();
        if (!QTest::qWaitForWindowActive(top->windowHandle()))
            qWarning("Keys: %s does not become active", top->metaObject()->className());
    }
    return top->windowHandle();
}

} // namespace

QWindow* Target() {
    if (QWidget* popup = QApplication::activePopupWidget())
        if (popup->windowHandle()) return popup->windowHandle();
    // A modal screen takes the keys from the screens below it. The offscreen
    // platform has no window manager to give the focus to a new modal screen
    // or back to the one below when a screen closes: do what it would do.
    if (QWidget* modal = QApplication::activeModalWidget()) return Activated(modal);
    QWindow* focus = QGuiApplication::focusWindow();
    if (focus && focus->isVisible()) return focus;
    if (QWidget* top = TScreen::ActiveScreen()) return Activated(top);
    if (QWidget* active = QApplication::activeWindow()) return Activated(active);
    return focus;
}

namespace {

// The character a key types (what the window system puts in the event).
QString TextOf(int key, Qt::KeyboardModifiers mods) {
    switch (key) {
    case VK::Enter:
        return QStringLiteral("\r");
    case VK::Escape:
        return QString(QChar(27));
    case VK::Tab:
        return QStringLiteral("\t");
    case VK::OemCloseBracket:
        // Ctrl+] types the group separator, as X11 and Windows deliver it.
        return mods & Qt::ControlModifier ? QString(QChar(29))
                                          : KeyText(key, mods & Qt::ShiftModifier);
    default:
        return KeyText(key, mods & Qt::ShiftModifier);
    }
}

// The key code that types `c` on the terminal's keyboard, and its modifier:
// Shift for capitals and the shifted signs, Ctrl for the group separator
// (Ctrl+], as a keyboard-wedge scanner sends it).
struct TKeyOf {
    int key;
    Qt::KeyboardModifiers mods;
};
TKeyOf KeyOf(QChar c) {
    if (c == QChar(29)) return {VK::OemCloseBracket, Qt::ControlModifier};
    bool shift = false;
    const int key = KeyOfChar(c, &shift);
    if (key == 0) qFatal("Keys: no key types '%s'", qPrintable(QString(c)));
    return {key, shift ? Qt::ShiftModifier : Qt::NoModifier};
}

} // namespace

void Press(int key, Qt::KeyboardModifiers mods) {
    QWindow* window = Target();
    if (!window) {
        QTest::qFail("no window to take the key", __FILE__, __LINE__);
        return;
    }
    auto event = MakeKeyEvent(QEvent::KeyPress, key, mods);
    const auto qtKey = Qt::Key(event->key());
    const Qt::KeyboardModifiers all = event->modifiers();
    QTest::sendKeyEvent(QTest::Click, window, qtKey, TextOf(key, mods), all);
}

void PressIn(QWidget* control, int key, Qt::KeyboardModifiers mods) {
    Activated(control->window());
    if (QApplication::focusWidget() != control) {
        control->setFocus(Qt::OtherFocusReason);
        if (QApplication::focusWidget() != control)
            qWarning("Keys: %s cannot take the focus", qPrintable(control->objectName()));
    }
    Press(key, mods);
}

void Type(const QString& text) {
    for (QChar c : text) {
        const TKeyOf k = KeyOf(c);
        Press(k.key, k.mods);
        Settle();
    }
}

void Scan(const QString& code, int gapMs, int enterKey) {
    for (QChar c : code) {
        const TKeyOf k = KeyOf(c);
        if (k.mods & Qt::ShiftModifier) Press(VK::Shift, Qt::ShiftModifier);
        if (k.mods & Qt::ControlModifier) Press(VK::Control, Qt::ControlModifier);
        Press(k.key, k.mods);
        if (gapMs > 0) QTest::qWait(gapMs);
    }
    Press(enterKey);
}

void Settle() {
    auto& input = TScanInput::Instance();
    if (input.Scaner_Timer.isActive())
        (void)QTest::qWaitFor([&] { return !input.Scaner_Timer.isActive(); }, 1000);
    // The handler may open a modal screen or a menu: let it come up.
    QTest::qWait(1);
}

} // namespace Keys
