/*
 * Translates between Qt key events, Windows virtual-key codes and typed characters, so that other
 * code can compare plain codes. WinKeyCode reads an event, from its native code where there is one
 * and otherwise through FromQtKey. MakeKeyEvent goes the other way through ToQtKey, and both send
 * functions build their press and release with it. SendUnpreviewedKey also keeps its press in a
 * shared list while it is delivered, and IsUnpreviewedKey looks there. KeyText and KeyOfChar work
 * from the same two US keyboard tables, so a change to a table reaches both.
 */
#include "platform/KeyCodes.h"

#include "platform/KeyCodesOs.h"

#include <QCoreApplication>

namespace {

bool IsTerminalKey(quint32 code) {
    return code == VK::TermEscape || code == VK::TermEnter || code == VK::Term223 ||
           code == VK::Term236;
}

// Signs that share a key give one code, whichever was typed: Key_Less and Key_Comma both give 188.
// Shift is not read here; of the modifiers only the keypad flag counts, and 0 means that no key is
// known.
int FromQtKey(int qtKey, Qt::KeyboardModifiers mods) {
    const bool keypad = mods.testFlag(Qt::KeypadModifier);
    // Digits, letters and function keys run without gaps in both numberings, so an offset is
    // enough: Key_7 gives 48 + 7 = 55, or 96 + 7 = 103 with the keypad flag.
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return (keypad ? VK::Numpad0 : VK::Key0) + (qtKey - Qt::Key_0);
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return VK::KeyA + (qtKey - Qt::Key_A);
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
        // Off the keypad an asterisk is Shift+8 on a US keyboard, so it gives 48 + 8 = 56; on the
        // keypad it gives 106.
        return keypad ? VK::Multiply : VK::Key0 + 8;
    case Qt::Key_Plus:
        return keypad ? VK::Add : VK::OemPlus;
    case Qt::Key_Minus:
        return keypad ? VK::Subtract : VK::OemMinus;
    case Qt::Key_Period:
        return keypad ? VK::Decimal : VK::OemPeriod;
    case Qt::Key_Slash:
        return keypad ? VK::Divide : VK::OemSlash;
    case Qt::Key_Equal:
        return VK::OemPlus;
    case Qt::Key_Comma:
    case Qt::Key_Less:
        return VK::OemComma;
    case Qt::Key_Underscore:
        return VK::OemMinus;
    case Qt::Key_Greater:
        return VK::OemPeriod;
    case Qt::Key_Question:
        return VK::OemSlash;
    case Qt::Key_Semicolon:
    case Qt::Key_Colon:
        return VK::OemSemicolon;
    case Qt::Key_Apostrophe:
    case Qt::Key_QuoteDbl:
        return VK::OemQuote;
    case Qt::Key_QuoteLeft:
    case Qt::Key_AsciiTilde:
        return VK::OemTilde;
    case Qt::Key_BracketLeft:
    case Qt::Key_BraceLeft:
        return VK::OemOpenBracket;
    case Qt::Key_Backslash:
    case Qt::Key_Bar:
        return VK::OemBackslash;
    case Qt::Key_BracketRight:
    case Qt::Key_BraceRight:
        return VK::OemCloseBracket;
    // Shifted digits of the main row, as on a US layout.
    case Qt::Key_Exclam:
        return VK::Key0 + 1;
    case Qt::Key_At:
        return VK::Key0 + 2;
    case Qt::Key_NumberSign:
        return VK::Key0 + 3;
    case Qt::Key_Dollar:
        return VK::Key0 + 4;
    case Qt::Key_Percent:
        return VK::Key0 + 5;
    case Qt::Key_AsciiCircum:
        return VK::Key0 + 6;
    case Qt::Key_Ampersand:
        return VK::Key0 + 7;
    case Qt::Key_ParenLeft:
        return VK::Key0 + 9;
    case Qt::Key_ParenRight:
        return VK::Key0 + 0;
    default:
        return 0;
    }
}

// A Qt key alone cannot tell the keypad's 5 from the main row's; `extra` holds the modifier that
// does.
struct QtKeyOf {
    int key;
    Qt::KeyboardModifiers extra;
};

// The inverse of FromQtKey with one Qt key per code: where several share a code, the one picked
// here leads back to it.
QtKeyOf ToQtKey(int code) {
    if (code >= VK::Key0 && code <= VK::Key0 + 9) return {Qt::Key_0 + (code - VK::Key0), {}};
    if (code >= VK::Numpad0 && code <= VK::Numpad0 + 9)
        return {Qt::Key_0 + (code - VK::Numpad0), Qt::KeypadModifier};
    if (code >= VK::KeyA && code <= VK::KeyA + 25) return {Qt::Key_A + (code - VK::KeyA), {}};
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
    case VK::Multiply:
        return {Qt::Key_Asterisk, Qt::KeypadModifier};
    case VK::Add:
        return {Qt::Key_Plus, Qt::KeypadModifier};
    case VK::Subtract:
        return {Qt::Key_Minus, Qt::KeypadModifier};
    case VK::Decimal:
        return {Qt::Key_Period, Qt::KeypadModifier};
    case VK::Divide:
        return {Qt::Key_Slash, Qt::KeypadModifier};
    case VK::OemPlus:
        return {Qt::Key_Plus, {}};
    case VK::OemComma:
        return {Qt::Key_Comma, {}};
    case VK::OemMinus:
        return {Qt::Key_Minus, {}};
    case VK::OemPeriod:
        return {Qt::Key_Period, {}};
    case VK::OemSlash:
        return {Qt::Key_Slash, {}};
    case VK::OemSemicolon:
        return {Qt::Key_Semicolon, {}};
    case VK::OemQuote:
        return {Qt::Key_Apostrophe, {}};
    case VK::OemTilde:
        return {Qt::Key_QuoteLeft, {}};
    case VK::OemOpenBracket:
        return {Qt::Key_BracketLeft, {}};
    case VK::OemBackslash:
        return {Qt::Key_Backslash, {}};
    case VK::OemCloseBracket:
        return {Qt::Key_BracketRight, {}};
    // No Qt key stands for this code, so apart from the native code only the event's text,
    // character 29, identifies it.
    case VK::GroupSeparator:
        return {Qt::Key_unknown, {}};
    // The code itself serves as the Qt key, and WinKeyCode's test of key() recognises it where the
    // native code is not read.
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
    // Windows gives every key its code; a key that a test or another program
    // made up comes without one and is read from Qt's key, as on Linux.
    if (const int native = NativeKeyCode(e)) return native;
    // The terminal's own keys have no Qt key; they arrive with their native code.
    if ((e->key() == Qt::Key_unknown || e->key() == 0) && IsTerminalKey(e->nativeVirtualKey()))
        return int(e->nativeVirtualKey());
    // Elsewhere they are the Latin-1 keys of the same number (X keysyms Otilde,
    // Odiaeresis, ssharp and igrave), which no warehouse text needs: a desktop
    // or a display-server test can press them.
    if (IsTerminalKey(quint32(e->key()))) return e->key();
    // The group separator typed as a character (not as Ctrl+]).
    if (e->text() == QString(QChar(29)) && !(e->modifiers() & Qt::ControlModifier))
        return VK::GroupSeparator;
    return FromQtKey(e->key(), e->modifiers());
}

// The ranges start at 1, so the zero keys 48 and 96 give 0 just like a key that is no digit; 57
// and 105 both give 9.
int DigitOfKey(int key) {
    if (key >= VK::Key0 + 1 && key <= VK::Key0 + 9) return key - VK::Key0;
    if (key >= VK::Numpad0 + 1 && key <= VK::Numpad0 + 9) return key - VK::Numpad0;
    return 0;
}

// The code goes in twice, as a Qt key and as the native virtual key, so that WinKeyCode can read
// either one. For the keypad's 5, code 101, the event holds Key_5 with the keypad flag, and
// FromQtKey makes 96 + 5 = 101 of it again.
std::unique_ptr<QKeyEvent> MakeKeyEvent(QEvent::Type type, int key, Qt::KeyboardModifiers mods,
                                        const QString& text) {
    const QtKeyOf q = ToQtKey(key);
    const quint32 native = quint32(key);
    return std::make_unique<QKeyEvent>(type, q.key, mods | q.extra, 0u, native, 0u, text);
}

// The press is handled in full before the release is made, and the release goes to the same
// pointer, so `target` must still exist after its press handlers have run.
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
    // Holds addresses that are compared and not followed. It is a list because a press may start
    // an event loop in which another such send begins before the first has returned.
    static QList<const QEvent*> events;
    return events;
}
} // namespace

void SendUnpreviewedKey(QObject* target, int key, Qt::KeyboardModifiers mods, const QString& text) {
    auto press = MakeKeyEvent(QEvent::KeyPress, key, mods, text);
    Unpreviewed().append(press.get());
    QCoreApplication::sendEvent(target, press.get());
    // Taken out while the press still exists: a later event could be placed at the same address
    // and would then pass as unpreviewed.
    Unpreviewed().removeAll(press.get());
    // The release is not listed, so IsUnpreviewedKey gives false for it.
    auto release = MakeKeyEvent(QEvent::KeyRelease, key, mods, text);
    QCoreApplication::sendEvent(target, release.get());
}

bool IsUnpreviewedKey(const QEvent* event) {
    return Unpreviewed().contains(event);
}

namespace {

// The signs of the keys, unshifted and shifted, as on a US keyboard (the
// terminal's main-row plus types "+" either way).
struct TSignKey {
    int key;
    char plain, shifted;
};
constexpr TSignKey kSignKeys[] = {
    {VK::Space, ' ', ' '},         {VK::Multiply, '*', '*'},        {VK::Add, '+', '+'},
    {VK::Subtract, '-', '-'},      {VK::Decimal, '.', '.'},         {VK::Divide, '/', '/'},
    {VK::OemPlus, '+', '+'},       {VK::OemComma, ',', '<'},        {VK::OemMinus, '-', '_'},
    {VK::OemPeriod, '.', '>'},     {VK::OemSlash, '/', '?'},        {VK::OemSemicolon, ';', ':'},
    {VK::OemQuote, '\'', '"'},     {VK::OemTilde, '`', '~'},        {VK::OemOpenBracket, '[', '{'},
    {VK::OemBackslash, '\\', '|'}, {VK::OemCloseBracket, ']', '}'},
};
// The index is the digit: position 2 is '@', which Shift+2 types, and position 0 is ')'.
constexpr char kShiftedDigits[] = ")!@#$%^&*(";

} // namespace

// Digits and letters are worked out by offset, the signs come from the table: 66 gives 'b', or 'B'
// with shift, and 191 gives '/' or '?'.
QString KeyText(int key, bool shift) {
    if (key >= VK::Key0 && key <= VK::Key0 + 9)
        return QString(QChar(shift ? kShiftedDigits[key - VK::Key0] : '0' + key - VK::Key0));
    if (key >= VK::Numpad0 && key <= VK::Numpad0 + 9)
        return QString(QChar('0' + key - VK::Numpad0));
    if (key >= VK::KeyA && key <= VK::KeyA + 25)
        return QString(QChar((shift ? 'A' : 'a') + key - VK::KeyA));
    if (key == VK::GroupSeparator) return QString(QChar(29));
    for (const TSignKey& k : kSignKeys)
        if (k.key == key) return QString(QChar(shift ? k.shifted : k.plain));
    return QString();
}

// `key` stays 0 until a match is found; no VK code is 0, so 0 can also mean that there was none. A
// letter gives the same key in either case: 'b' and 'B' are both 66, the latter with shift.
int KeyOfChar(QChar c, bool* shift) {
    bool shifted = false;
    int key = 0;
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
        key = VK::Key0 + (c.unicode() - '0');
    } else if (c >= QLatin1Char('a') && c <= QLatin1Char('z')) {
        key = VK::KeyA + (c.unicode() - 'a');
    } else if (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) {
        key = VK::KeyA + (c.unicode() - 'A');
        shifted = true;
    } else if (c == QChar(29)) {
        key = VK::GroupSeparator;
    } else if (c == QLatin1Char('+')) {
        key = VK::OemPlus;
    } else if (c == QLatin1Char('*')) {
        // Must come before the digit signs, where '*' stands at position 8 and would give 56 with
        // shift instead of 106 without.
        key = VK::Multiply;
    } else {
        for (int d = 0; d < 10 && !key; ++d)
            if (c == QLatin1Char(kShiftedDigits[d])) {
                key = VK::Key0 + d;
                shifted = true;
            }
        for (const TSignKey& k : kSignKeys) {
            if (key) break;
            if (k.key < VK::OemPlus && k.key != VK::Space) continue; // the keypad's signs
            // The plain column is tested first, so a space, the same in both columns, gives 32
            // without shift, while '_' is found in the second and gives 189 with it.
            if (c == QLatin1Char(k.plain))
                key = k.key;
            else if (c == QLatin1Char(k.shifted)) {
                key = k.key;
                shifted = true;
            }
        }
    }
    if (shift) *shift = shifted;
    return key;
}

int KeyOfChar(QChar c) {
    return KeyOfChar(c, nullptr);
}
