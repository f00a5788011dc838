#include "app/KeyDelivery.h"

#include "app/Edge.h"
#include "app/KeyClient.h"
#include "app/ScanInput.h"
#include "core/EventLog.h"
#include "platform/KeyCodes.h"

#include <QApplication>
#include <QInputDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>

QList<QPointer<QWidget>>& WindowStack() {
    static QList<QPointer<QWidget>> stack;
    return stack;
}

bool TakesKeys(const QWidget* w) {
    if (!w->isWindow()) return false;
    switch (w->windowType()) {
    case Qt::Popup:
    case Qt::ToolTip:
    case Qt::SplashScreen:
    case Qt::Desktop:
        return false;
    default:
        return true;
    }
}

void StackWindow(QWidget* window, bool shown) {
    if (!TakesKeys(window)) return;
    QList<QPointer<QWidget>>& stack = WindowStack();
    stack.removeAll(window);
    stack.removeAll(nullptr);
    if (shown) stack.append(window);
}

TKeyClient* KeyClientOf(QWidget* window) {
    return dynamic_cast<TKeyClient*>(window);
}

QWidget* TopKeyClient() {
    const QList<QPointer<QWidget>>& stack = WindowStack();
    for (auto at = stack.crbegin(); at != stack.crend(); ++at)
        if (*at && KeyClientOf(*at)) return *at;
    return nullptr;
}

QWidget* BottomKeyClient() {
    for (QWidget* w : WindowStack())
        if (w && KeyClientOf(w)) return w;
    return nullptr;
}

QWidget* KeyWindow() {
    if (QWidget* popup = QApplication::activePopupWidget()) return popup;
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    if (QWidget* active = QApplication::activeWindow()) return active;
    return TopKeyClient();
}

void DeliverScan(TScanInput& input, const QString& code) {
    QWidget* window = KeyWindow();
    if (TKeyClient* client = window ? KeyClientOf(window) : nullptr) {
        RunAtEdge([&] { client->TakeScan(code); });
        return;
    }
    // Message boxes, questions, prompts, calendars and menus take no codes.
    RefuseScan(
        input, window, code,
        QString::fromUtf8(qobject_cast<QMessageBox*>(window) || qobject_cast<QInputDialog*>(window)
                              ? kScanCloseMessage
                              : kScanCloseWindow));
}

namespace {

// The control of `window` that takes text typed by hand: a screen's focused
// field that takes text.
QWidget* TextFieldOf(QWidget* window) {
    QWidget* field = window && KeyClientOf(window) ? window->focusWidget() : nullptr;
    return field && field->inputMethodQuery(Qt::ImEnabled).toBool() ? field : nullptr;
}

} // namespace

void DeliverTypedKeys(TScanInput& input) {
    QWidget* window = KeyWindow();
    if (auto* box = qobject_cast<QMessageBox*>(window)) {
        const QString chars = input.ScanBuffer;
        QWidget* below = input.HeldFor();
        // Typed while the window below still took the keys: the message
        // came up before they were given to it (the battery warning, say).
        const int before =
            below != box ? int(qMin<qsizetype>(input.HeldForCount(), chars.size())) : 0;
        input.ScanFlush();
        if (before > 0) {
            QWidget* field = TextFieldOf(below);
            QWidget* keptFor = nullptr;
            const QString kept = input.HasKept() ? input.TakeKept(&keptFor) : QString();
            if (!kept.isEmpty() && keptFor != field)
                RefuseTypedKeys(input, box, kept, QString::fromUtf8(kTypedFieldGone));
            if (field)
                input.Keep(field, (keptFor == field ? kept : QString()) + chars.left(before));
            else
                // A digit command does not run behind the operator's back
                // once the message is closed.
                RefuseTypedKeys(input, box, chars.left(before),
                                QString::fromUtf8(kTypedBeforeMessage));
        }
        if (before < chars.size())
            RefuseTypedKeys(input, box, chars.mid(before), QString::fromUtf8(kScanCloseMessage));
        return;
    }
    // Keys kept through a message go first.
    ReleaseKeptKeys(input);
    if (TKeyClient* client = window ? KeyClientOf(window) : nullptr) {
        // A screen replays the keys its session's input holds: the one
        // attached to the application by the run that made the session.
        Q_ASSERT(&client->KeyInput() == &input);
        client->TakeTypedKeys();
        return;
    }
    // An open menu takes the keys itself; elsewhere the focused control does.
    QWidget* target = window && window->windowType() == Qt::Popup
                          ? (window->focusWidget() ? window->focusWidget() : window)
                          : QApplication::focusWidget();
    input.ScanFlush(target);
}

void ReleaseKeptKeys(TScanInput& input) {
    if (!input.HasKept()) return;
    QWidget* window = KeyWindow();
    // Still under a message.
    if (qobject_cast<QMessageBox*>(window)) return;
    QWidget* field = nullptr;
    const QString chars = input.TakeKept(&field);
    if (field && field->window() == window && field->isEnabled()) {
        TScanInput::TypeInto(field, chars);
        return;
    }
    RefuseTypedKeys(input, window, chars, QString::fromUtf8(kTypedFieldGone));
}

void RefuseTypedKeys(TScanInput& input, QWidget* window, const QString& chars, const QString& why) {
    input.Sound(false);
    WriteLog(QStringLiteral("Клавиши \"") + chars + QStringLiteral("\" не приняты: ") + why);
    const QString note = why + QStringLiteral(" (нажато: ") + chars + QLatin1Char(')');
    if (TKeyClient* client = window ? KeyClientOf(window) : nullptr)
        client->ShowNote(note);
    else if (auto* box = qobject_cast<QMessageBox*>(window))
        box->setInformativeText(note);
}

void RefuseScan(TScanInput& input, QWidget* window, const QString& code, const QString& why) {
    input.Sound(false);
    WriteLog(QStringLiteral("Код ") + code + QStringLiteral(" не принят: ") + why);
    if (TKeyClient* client = window ? KeyClientOf(window) : nullptr) {
        client->ShowNote(code + QStringLiteral(": ") + why);
    } else if (auto* box = qobject_cast<QMessageBox*>(window)) {
        // Below the message, which stays as it was and waits for its answer.
        box->setInformativeText(why + QStringLiteral(" (код ") + code + QStringLiteral(")"));
    }
}

bool PreviewKey(QObject* receiver, QKeyEvent* event) {
    auto* widget = qobject_cast<QWidget*>(receiver);
    if (!widget) return false;
    const int original = WinKeyCode(event);
    if (original == 0) return false;
    int key = original;
    if (TKeyClient* client = KeyClientOf(widget->window())) {
        client->SeeKey(key, event->modifiers());
        if (key == 0) return true;
    }
    // Whatever the screen left of the terminal's own Enter and Escape acts as
    // Enter and Escape, on the screens and in message boxes and menus alike.
    if (key == VK::TermEnter) key = VK::Enter;
    if (key == VK::TermEscape) key = VK::Escape;
    // Enter on a focused push button presses it, as on the terminal.
    if (key == VK::Enter && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
        if (auto* button = qobject_cast<QPushButton*>(widget);
            button && button->isVisible() && button->isEnabled()) {
            button->click();
            return true;
        }
    if (key != original) {
        SendUnpreviewedKey(receiver, key, event->modifiers() & ~Qt::KeypadModifier);
        return true;
    }
    return false;
}
