#pragma once

// The window a key goes to in the benchmarks that send keys as the window
// system delivers them (bench_scan, bench_doclines).

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWidget>
#include <QWindow>
#include <cstdio>

// What finding the window took: keys that waited for an activation already
// queued, and keys for which a window had to be activated.
struct TKeyWindowCounts {
    int Flushes = 0;
    int Reactivations = 0;
};

// An open menu, else the focused window, else the modal or active window,
// made active first as a window manager would (the offscreen platform has
// none to give the focus back when a screen closes).
inline QWindow* KeyWindowFor(TKeyWindowCounts* counts = nullptr) {
    if (QWidget* popup = QApplication::activePopupWidget())
        if (popup->windowHandle()) return popup->windowHandle();
    QWindow* focus = QGuiApplication::focusWindow();
    if (focus && focus->isVisible()) return focus;
    QWidget* top = QApplication::activeModalWidget();
    if (!top) top = QApplication::activeWindow();
    if (!top || !top->windowHandle()) return focus;
    // A screen just shown has its activation queued in the window system,
    // ahead of the key: it goes first, as it would on the terminal.
    if (counts) ++counts->Flushes;
    QCoreApplication::processEvents();
    if (top->windowHandle()->isActive()) return top->windowHandle();
    if (counts) ++counts->Reactivations;
    top->activateWindow();
    QElapsedTimer waited;
    waited.start();
    while (!top->windowHandle()->isActive() && waited.elapsed() < 1000)
        QCoreApplication::processEvents();
    if (!top->windowHandle()->isActive())
        std::printf("  %s does not become active\n", top->metaObject()->className());
    return top->windowHandle();
}
