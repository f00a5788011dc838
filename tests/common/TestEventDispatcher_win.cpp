// The event dispatcher of the test programs on Windows when they run offscreen.
//
// Qt's offscreen platform on Windows runs the Win32 dispatcher and then sends
// the window system's queued events. The Win32 dispatcher blocks for the next
// message (MsgWaitForMultipleObjectsEx, INFINITE) at the end of a
// processEvents call that dispatched no message, unless its `interrupt` flag
// is up. Every processEvents call lowers that flag on entry. So when a handler
// run from the posted events at the top of processEvents (a zero or fast
// timer, a queued call: every WhenModal poll and QTimer::singleShot of the
// tests) closes a modal screen, whose loop then interrupts the dispatcher, and
// afterwards runs a nested processEvents (a key's delivery in Keys, a qWait),
// the nested call takes the interrupt; the outer call then blocks, with its
// loop's exit pending, until some message comes (under Wine, ten seconds or
// more later): each screen a test closed that way cost that long.
// On a terminal the keys come as messages that the loop dispatches, and it
// returns to check its exit after each one.
//
// This dispatcher is the offscreen platform's with one addition: before the
// Win32 dispatcher blocks, it posts itself a message when the call would
// otherwise sleep through work that is due: an interrupt since the call began
// that a nested call took, or window system events queued for this call.

#include "TestSupport.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QtCore/private/qeventdispatcher_win_p.h>
#include <qpa/qwindowsysteminterface.h>

#include <atomic>
#include <windows.h>

namespace {

class TOffscreenEventDispatcher final : public QEventDispatcherWin32 {
public:
    TOffscreenEventDispatcher() {
        connect(this, &QAbstractEventDispatcher::aboutToBlock, this,
                &TOffscreenEventDispatcher::WakeIfDue, Qt::DirectConnection);
    }

    bool QT_ENSURE_STACK_ALIGNED_FOR_SSE
    processEvents(QEventLoop::ProcessEventsFlags flags) override {
        // The innermost call's interrupts and flags; the caller's come back after.
        const TCall outer = m_call;
        m_call = {m_interrupts.load(std::memory_order_relaxed), flags};
        const bool dispatched = QEventDispatcherWin32::processEvents(flags);
        m_call = outer;
        return QWindowSystemInterface::sendWindowSystemEvents(flags) || dispatched;
    }

    void interrupt() override {
        m_interrupts.fetch_add(1, std::memory_order_relaxed);
        QEventDispatcherWin32::interrupt();
    }

private:
    void WakeIfDue() {
        const quint64 interrupts = m_interrupts.load(std::memory_order_relaxed);
        const bool interrupted = interrupts != m_call.interrupts;
        const bool queued = m_call.flags.testFlag(QEventLoop::ExcludeUserInputEvents)
                                ? QWindowSystemInterface::nonUserInputEventsQueued()
                                : QWindowSystemInterface::windowSystemEventsQueued() > 0;
        if (!interrupted && !queued) return;
        m_call.interrupts = interrupts;
        // Any message ends the wait; the call then returns to its loop.
        PostMessageW(internalHwnd(), WM_NULL, 0, 0);
    }

    struct TCall {
        quint64 interrupts = 0;
        QEventLoop::ProcessEventsFlags flags;
    };
    // Another thread may interrupt this one's loop too.
    std::atomic<quint64> m_interrupts{0};
    TCall m_call;
};

} // namespace

void UseTestEventDispatcher() {
    // The platform's name, before its options ("offscreen:configfile=...").
    if (qgetenv("QT_QPA_PLATFORM").split(':').constFirst() != "offscreen") return;
    QCoreApplication::setEventDispatcher(new TOffscreenEventDispatcher);
}
