/*
 * Hooks into Qt's window system events ahead of their normal delivery and changes the target
 * window of a key event when a modal window blocks it; other events pass unchanged.
 */
#include "platform/KeyRouting.h"

#include <QGuiApplication>
#include <QWindow>
#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qwindowsysteminterface_p.h>

namespace {

class TKeyRouting : public QWindowSystemEventHandler {
public:
    bool sendEvent(QWindowSystemInterfacePrivate::WindowSystemEvent* event) override {
        if (event->type == QWindowSystemInterfacePrivate::Key) Route(event);
        return QWindowSystemEventHandler::sendEvent(event);
    }

private:
    static void Route(QWindowSystemInterfacePrivate::WindowSystemEvent* event) {
        auto* key = static_cast<QWindowSystemInterfacePrivate::KeyEvent*>(event);
        QWindow* window = key->window;
        if (!window) return;
        auto* app = QGuiApplicationPrivate::instance();
        if (!app) return;
        QWindow* blocking = nullptr;
        if (!app->isWindowBlocked(window, &blocking) || !blocking || blocking == window) return;
        // A blocking window that is not shown gets no keys; the event keeps its own window.
        if (!blocking->isVisible()) return;
        key->window = blocking;
    }
};

} // namespace

void InstallKeyRouting() {
    // Qt keeps the pointer, so the handler is static and lives as long as the process.
    static TKeyRouting routing;
    static bool installed = false;
    if (installed) return;
    installed = true;
    QWindowSystemInterfacePrivate::installWindowSystemEventHandler(&routing);
}
