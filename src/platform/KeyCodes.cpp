#include "platform/KeyCodes.h"

#include <QCoreApplication>

namespace {

bool IsTerminalKey(quint32 code) {
    return code == VK::TermEscape || code == VK::TermEnter || code == VK::Term223 ||
           code == VK::Term236;
}

int FromQtKey(int qtKey, Qt::KeyboardModifiers mods) {
    const bool keypad = mods.testFlag(Qt::KeypadModifier);
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return keypad ? 96 + (qtKey - Qt::Key_0) : 48 + (qtKey - Qt::Key_0);
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return 65 + (qtKey - Qt::Key_A);
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) return VK::F1 + (qtKey - Qt::Key_F1);
    switch (qtKey) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return VK::Enter;
    case Qt::Key_Escape:
        return VK::Escape;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return VK::Tab;
    case Qt::Key_Backspace:
        return VK::Back;
    case Qt::Key_Space:
        return VK::Space;
    case Qt::Key_PageUp:
        return VK::Prior;
    case Qt::Key_PageDown:
        return VK::Next;
    case Qt::Key_End:
        return VK::End;
    case Qt::Key_Home:
        return VK::Home;
    case Qt::Key_Left:
        return VK::Left;
    case Qt::Key_Up:
        return VK::Up;
    case Qt::Key_Right:
        return VK::Right;
    case Qt::Key_Down:
        return VK::Down;
    case Qt::Key_Insert:
        return VK::Insert;
    case Qt::Key_Delete:
        return VK::Delete;
    case Qt::Key_Shift:
        return VK::Shift;
    case Qt::Key_Control:
        return VK::Control;
    case Qt::Key_Alt:
        return VK::Menu;
    case Qt::Key_Asterisk:
        return keypad ? 106 : 56;
    case Qt::Key_Plus:
        return keypad ? 107 : 187;
    case Qt::Key_Minus:
        return keypad ? 109 : 189;
    case Qt::Key_Period:
        return keypad ? 110 : 190;
    case Qt::Key_Slash:
        return keypad ? 111 : 191;
    case Qt::Key_Equal:
        return 187;
    case Qt::Key_Comma:
    case Qt::Key_Less:
        return 188;
    case Qt::Key_Underscore:
        return 189;
    case Qt::Key_Greater:
        return 190;
    // Shifted digits of the main row, as on a US layout.
    case Qt::Key_Exclam:
        return 49;
    case Qt::Key_At:
        return 50;
    case Qt::Key_NumberSign:
        return 51;
    case Qt::Key_Dollar:
        return 52;
    case Qt::Key_Percent:
        return 53;
    case Qt::Key_AsciiCircum:
        return 54;
    case Qt::Key_Ampersand:
        return 55;
    case Qt::Key_ParenLeft:
        return 57;
    case Qt::Key_ParenRight:
        return 48;
    default:
        return 0;
    }
}

struct QtKeyOf {
    int key;
    Qt::KeyboardModifiers extra;
};

QtKeyOf ToQtKey(int code) {
    if (code >= 48 && code <= 57) return {Qt::Key_0 + (code - 48), {}};
    if (code >= 96 && code <= 105) return {Qt::Key_0 + (code - 96), Qt::KeypadModifier};
    if (code >= 65 && code <= 90) return {Qt::Key_A + (code - 65), {}};
    if (code >= VK::F1 && code <= VK::F1 + 23) return {Qt::Key_F1 + (code - VK::F1), {}};
    switch (code) {
    case VK::Enter:
        return {Qt::Key_Return, {}};
    case VK::Escape:
        return {Qt::Key_Escape, {}};
    case VK::Tab:
        return {Qt::Key_Tab, {}};
    case VK::Back:
        return {Qt::Key_Backspace, {}};
    case VK::Space:
        return {Qt::Key_Space, {}};
    case VK::Prior:
        return {Qt::Key_PageUp, {}};
    case VK::Next:
        return {Qt::Key_PageDown, {}};
    case VK::End:
        return {Qt::Key_End, {}};
    case VK::Home:
        return {Qt::Key_Home, {}};
    case VK::Left:
        return {Qt::Key_Left, {}};
    case VK::Up:
        return {Qt::Key_Up, {}};
    case VK::Right:
        return {Qt::Key_Right, {}};
    case VK::Down:
        return {Qt::Key_Down, {}};
    case VK::Insert:
        return {Qt::Key_Insert, {}};
    case VK::Delete:
        return {Qt::Key_Delete, {}};
    case VK::Shift:
        return {Qt::Key_Shift, {}};
    case VK::Control:
        return {Qt::Key_Control, {}};
    case VK::Menu:
        return {Qt::Key_Alt, {}};
    case 106:
        return {Qt::Key_Asterisk, Qt::KeypadModifier};
    case 107:
        return {Qt::Key_Plus, Qt::KeypadModifier};
    case 109:
        return {Qt::Key_Minus, Qt::KeypadModifier};
    case 110:
        return {Qt::Key_Period, Qt::KeypadModifier};
    case 111:
        return {Qt::Key_Slash, Qt::KeypadModifier};
    case 187:
        return {Qt::Key_Plus, {}};
    case 188:
        return {Qt::Key_Comma, {}};
    case 189:
        return {Qt::Key_Minus, {}};
    case 190:
        return {Qt::Key_Period, {}};
    case 191:
        return {Qt::Key_Slash, {}};
    case VK::TermEscape:
    case VK::TermEnter:
    case VK::Term223:
    case VK::Term236:
        return {code, {}};
    default:
        return {Qt::Key_unknown, {}};
    }
}

} // namespace

int WinKeyCode(const QKeyEvent* e) {
#ifdef Q_OS_WIN
    return int(e->nativeVirtualKey());
#else
    // The terminal's own keys have no Qt key; they arrive with their native code.
    if ((e->key() == Qt::Key_unknown || e->key() == 0) && IsTerminalKey(e->nativeVirtualKey()))
        return int(e->nativeVirtualKey());
    // Elsewhere they are the Latin-1 keys of the same number (X keysyms Otilde,
    // Odiaeresis, ssharp and igrave), which no warehouse text needs: a desktop
    // or a display-server test can press them.
    if (IsTerminalKey(quint32(e->key()))) return e->key();
    return FromQtKey(e->key(), e->modifiers());
#endif
}

int DigitOfKey(int key) {
    if (key >= 49 && key <= 57) return key - 48;
    if (key >= 97 && key <= 105) return key - 96;
    return 0;
}

std::unique_ptr<QKeyEvent> MakeKeyEvent(QEvent::Type type, int key, Qt::KeyboardModifiers mods,
                                        const QString& text) {
    const QtKeyOf q = ToQtKey(key);
    const quint32 native = quint32(key);
    return std::make_unique<QKeyEvent>(type, q.key, mods | q.extra, 0u, native, 0u, text);
}

void SendWinKey(QObject* target, int key, Qt::KeyboardModifiers mods, const QString& text) {
    auto press = MakeKeyEvent(QEvent::KeyPress, key, mods, text);
    QCoreApplication::sendEvent(target, press.get());
    auto release = MakeKeyEvent(QEvent::KeyRelease, key, mods, text);
    QCoreApplication::sendEvent(target, release.get());
}

namespace {
// The key events sent past the screens' preview. Only those events: keys that
// arrive meanwhile (in a dialog that the key opened) are previewed as usual.
QList<const QEvent*>& Unpreviewed() {
    static QList<const QEvent*> events;
    return events;
}
} // namespace

void SendUnpreviewedKey(QObject* target, int key, Qt::KeyboardModifiers mods, const QString& text) {
    auto press = MakeKeyEvent(QEvent::KeyPress, key, mods, text);
    Unpreviewed().append(press.get());
    QCoreApplication::sendEvent(target, press.get());
    Unpreviewed().removeAll(press.get());
    auto release = MakeKeyEvent(QEvent::KeyRelease, key, mods, text);
    QCoreApplication::sendEvent(target, release.get());
}

bool IsUnpreviewedKey(const QEvent* event) {
    return Unpreviewed().contains(event);
}
