#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

class QKeyEvent;
class QObject;
class QString;
class TKeyClient;
class TScanInput;

// Where each key, scanned code and key typed by hand goes: the one stack of
// shown windows and the rules of delivery over it.

// The shown windows that take keys (screens, message boxes, prompts; not
// menus, drop-downs or tips), oldest first. A window is put on top when it is
// shown and taken off when it is hidden.
QList<QPointer<QWidget>>& WindowStack();
void StackWindow(QWidget* window, bool shown);
// Whether `w` is a window that goes on the stack.
bool TakesKeys(const QWidget* w);
// The topmost and the bottom window of the stack that takes its keys itself
// (a screen); null when none.
QWidget* TopKeyClient();
QWidget* BottomKeyClient();
// The window's own key handling, or null.
TKeyClient* KeyClientOf(QWidget* window);

// The window that takes the keys now: an open menu or drop-down, else the
// modal window on top (also while it is still coming up), else the active
// window, else the topmost screen.
QWidget* KeyWindow();

// Key preview: every key press, once, before its receiver; true when the
// window's client consumed the key (or its handler failed).
bool PreviewKey(QObject* receiver, QKeyEvent* event);
// A scanned code for the window that takes the keys: a screen that uses codes
// gets it whole; any other window refuses it.
void DeliverScan(TScanInput& input, const QString& code);
// Keys typed by hand, once the scanner's pause has passed: the screen's own
// handler, or, in prompts and menus, the focused control. A message box
// takes no text: keys typed for the window below before the message came up
// are kept for its field until the message closes, any others are refused.
void DeliverTypedKeys(TScanInput& input);
// A window has closed: the keys kept for a field go into it when its window
// takes the keys again, or are refused when it is gone.
void ReleaseKeptKeys(TScanInput& input);
// Keys typed by hand that no field takes: the long sound, an event-log line,
// and `why` with the keys on a message box or a screen's note.
void RefuseTypedKeys(TScanInput& input, QWidget* window, const QString& chars, const QString& why);
// A scan that cannot be used in `window`: the long sound, an event-log line,
// and where the window has room the code and `why`.
void RefuseScan(TScanInput& input, QWidget* window, const QString& code, const QString& why);

// Why a scanned code or typed keys are refused.
inline const char* const kScanCloseMessage = "Сначала закройте сообщение";
inline const char* const kTypedBeforeMessage = "Команда не выполнена: открылось сообщение";
inline const char* const kTypedFieldGone = "Поле ввода закрыто";
inline const char* const kScanCloseWindow = "Сначала закройте окно";
inline const char* const kScanNotUsed = "Код здесь не используется";
