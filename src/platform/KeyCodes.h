#pragma once

#include <QKeyEvent>
#include <memory>

// All key logic of the program speaks Windows virtual-key codes, as the
// terminal's keyboard driver delivers them. This is the only place that
// looks at Qt key values.
namespace VK {
constexpr int Back = 8;
constexpr int Tab = 9;
constexpr int Enter = 13;
constexpr int Shift = 16;
constexpr int Control = 17;
constexpr int Menu = 18;
constexpr int Escape = 27;
constexpr int Space = 32;
constexpr int Prior = 33;
constexpr int Next = 34;
constexpr int End = 35;
constexpr int Home = 36;
constexpr int Left = 37;
constexpr int Up = 38;
constexpr int Right = 39;
constexpr int Down = 40;
constexpr int Insert = 45;
constexpr int Delete = 46;
constexpr int Key0 = 48;      // the main row's digits: Key0 .. Key0 + 9
constexpr int KeyA = 65;      // the letters: KeyA .. KeyA + 25
constexpr int Numpad0 = 96;   // the numeric keypad's digits: Numpad0 .. Numpad0 + 9
constexpr int Multiply = 106; // the numeric keypad's * + - . /
constexpr int Add = 107;
constexpr int Subtract = 109;
constexpr int Decimal = 110;
constexpr int Divide = 111;
constexpr int F1 = 112;
constexpr int F4 = 115;
constexpr int OemPlus = 187; // the main row's + (= unshifted) , - . /
constexpr int OemComma = 188;
constexpr int OemMinus = 189;
constexpr int OemPeriod = 190;
constexpr int OemSlash = 191;
constexpr int OemTilde = 192; // ` and ~
constexpr int OemOpenBracket = 219;
constexpr int OemBackslash = 220;
constexpr int OemCloseBracket = 221; // Ctrl with it types the group separator
constexpr int OemQuote = 222;
constexpr int OemSemicolon = 186;
// The group separator (character 29) when it arrives as a character of its
// own rather than as Ctrl+]: a code no key of Windows or of the terminal has.
constexpr int GroupSeparator = 232;
// The terminal's own keys.
constexpr int TermEscape = 213;
constexpr int TermEnter = 214;
constexpr int Term223 = 223;
constexpr int Term236 = 236;
} // namespace VK

// The Windows key code of a key event; 0 when the key has none.
int WinKeyCode(const QKeyEvent* e);

// The digit 1..9 that a key code stands for (main row or numeric keypad), or 0.
int DigitOfKey(int key);

// The character that `key` types (with Shift: a letter in upper case, the
// signs of a US keyboard), or an empty text for a key that types none.
QString KeyText(int key, bool shift = false);
// The key that types `c` (digits and signs of the main row, letters of
// either case); 0 when no key of the terminal types it. `shift` (if given)
// tells whether the key needs Shift for it.
int KeyOfChar(QChar c, bool* shift);
int KeyOfChar(QChar c);

// A key event that WinKeyCode() maps back to `key`; `text` is the character the
// key types, if any. Used to replay keys into controls and by the tests.
std::unique_ptr<QKeyEvent> MakeKeyEvent(QEvent::Type type, int key,
                                        Qt::KeyboardModifiers mods = Qt::NoModifier,
                                        const QString& text = QString());

// Sends a press and a release of `key` to `target` (synchronously).
void SendWinKey(QObject* target, int key, Qt::KeyboardModifiers mods = Qt::NoModifier,
                const QString& text = QString());

// Sends a key that the screens' key preview lets through untouched: the replay
// of typed characters and keys that a screen has changed (214 into Enter).
void SendUnpreviewedKey(QObject* target, int key, Qt::KeyboardModifiers mods = Qt::NoModifier,
                        const QString& text = QString());
// True for the key event that such a send is delivering.
bool IsUnpreviewedKey(const QEvent* event);
