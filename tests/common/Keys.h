#pragma once

#include <QString>
#include <Qt>

class QWindow;
class QWidget;

// Keys as the window system delivers them: each key goes to the window that
// has the keyboard focus (the topmost modal screen, a popup menu, a message
// box), which hands it on to its focused control, exactly as a key from the
// terminal's keyboard or scanner arrives. Keys are given as Windows key codes.
namespace Keys {

// The window that receives the next key: the focus window, else the topmost
// modal screen's window.
QWindow* Target();

// Presses and releases one key (hand speed, no waiting afterwards).
void Press(int key, Qt::KeyboardModifiers mods = Qt::NoModifier);
// The same key sent to `window` whatever has the focus: as a window system
// does while it has not yet given the focus to a window that has just come up.
void PressTo(QWindow* window, int key, Qt::KeyboardModifiers mods = Qt::NoModifier);

// Presses a key in `control`: the operator has moved the focus there first
// (the test gives it the focus when it does not have it yet).
void PressIn(QWidget* control, int key, Qt::KeyboardModifiers mods = Qt::NoModifier);

// Types text by hand: each key followed by a pause longer than the scanner's
// interval, so that each one is replayed into the focused field (or runs its
// digit command) before the next.
void Type(const QString& text);

// A scanner burst: the code's characters `gapMs` apart (0: back to back),
// then Enter (or the terminal's 214 when `enterKey` says so). Capitals and
// shifted signs come with Shift, the group separator (character 29) as Ctrl+].
void Scan(const QString& code, int gapMs = 0, int enterKey = 13);

// Waits until the scanner's timer has fired and its handler has run.
void Settle();

} // namespace Keys
