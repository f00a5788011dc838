#include "Keys.h"

#include "screens/ScanInput.h"
#include "platform/KeyCodes.h"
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
    if (key >= 48 && key <= 57) return QString(QChar('0' + key - 48));
    if (key >= 96 && key <= 105) return QString(QChar('0' + key - 96));
    if (key >= 65 && key <= 90)
        return QString(QChar((mods & Qt::ShiftModifier ? 'A' : 'a') + key - 65));
    switch (key) {
    case VK::Space:
        return QStringLiteral(" ");
    case 106:
        return QStringLiteral("*");
    case 107:
    case 187:
        return QStringLiteral("+");
    case 109:
    case 189:
        return QStringLiteral("-");
    case 110:
    case 190:
        return QStringLiteral(".");
    case 111:
    case 191:
        return QStringLiteral("/");
    case 188:
        return QStringLiteral(",");
    case VK::Enter:
        return QStringLiteral("\r");
    case VK::Escape:
        return QString(QChar(27));
    case VK::Tab:
        return QStringLiteral("\t");
    default:
        return QString();
    }
}

// The key code that types `c` on the terminal's keyboard.
int KeyOf(QChar c) {
    if (c.isDigit()) return 48 + c.digitValue();
    const QChar up = c.toUpper();
    if (up >= QLatin1Char('A') && up <= QLatin1Char('Z')) return 65 + (up.unicode() - 'A');
    switch (c.unicode()) {
    case ' ':
        return VK::Space;
    case '*':
        return 106;
    case '+':
        return 187;
    case ',':
        return 188;
    case '-':
        return 189;
    case '.':
        return 190;
    case '/':
        return 191;
    default:
        qFatal("Keys: no key types '%s'", qPrintable(QString(c)));
    }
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
        Press(KeyOf(c));
        Settle();
    }
}

void Scan(const QString& code, int gapMs, int enterKey) {
    for (QChar c : code) {
        Press(KeyOf(c));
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
