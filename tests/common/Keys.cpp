#include "Keys.h"

#include "app/Application.h"
#include "app/ScanInput.h"
#include "platform/KeyCodes.h"
#include "screens/Screen.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <QtTest>
#include <qpa/qwindowsysteminterface.h>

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

namespace {

// One key event as the window system hands it over: queued for `window`, then
// taken from the queue the way the event loop takes it (past the program's
// key routing), and whatever it set off has run.
void Deliver(QWindow* window, QEvent::Type type, int qtKey, Qt::KeyboardModifiers mods,
             const QString& text) {
    QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
        window, type, qtKey, mods, text);
    QWindowSystemInterface::flushWindowSystemEvents();
    QCoreApplication::processEvents();
}

} // namespace

void PressTo(QWindow* window, int key, Qt::KeyboardModifiers mods) {
    auto event = MakeKeyEvent(QEvent::KeyPress, key, mods);
    const int qtKey = event->key();
    const Qt::KeyboardModifiers all = event->modifiers();
    const QString text = TextOf(key, mods);
    // The modifiers go down first and come up last, as on a keyboard.
    QPointer<QWindow> alive(window);
    if (mods & Qt::ShiftModifier) Deliver(window, QEvent::KeyPress, Qt::Key_Shift, {}, {});
    if (alive && (mods & Qt::ControlModifier))
        Deliver(window, QEvent::KeyPress, Qt::Key_Control, mods & Qt::ShiftModifier, {});
    if (alive) Deliver(window, QEvent::KeyPress, qtKey, all, text);
    if (alive) Deliver(window, QEvent::KeyRelease, qtKey, all, text);
    if (alive && (mods & Qt::ControlModifier))
        Deliver(window, QEvent::KeyRelease, Qt::Key_Control, mods, {});
    if (alive && (mods & Qt::ShiftModifier))
        Deliver(window, QEvent::KeyRelease, Qt::Key_Shift, mods & Qt::ShiftModifier, {});
}

void Press(int key, Qt::KeyboardModifiers mods) {
    QWindow* window = Target();
    if (!window) {
        QTest::qFail("no window to take the key", __FILE__, __LINE__);
        return;
    }
    PressTo(window, key, mods);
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
    auto& input = *static_cast<TApplication*>(qApp)->ScanInput();
    if (input.Scaner_Timer.isActive())
        (void)QTest::qWaitFor([&] { return !input.Scaner_Timer.isActive(); }, 1000);
    // The handler may open a modal screen or a menu: let it come up.
    QTest::qWait(1);
}

} // namespace Keys
