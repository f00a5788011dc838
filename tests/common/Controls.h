#pragma once

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLatin1String>
#include <QLineEdit>
#include <QList>
#include <QListWidget>
#include <QMenu>
#include <QObject>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QtGlobal>
#include <type_traits>

// A screen's controls as the tests reach them: by object name and type, the
// way the screen names them, never through the screen's own members. A control
// of another screen that lives inside this one (a line entry or a picker owned
// by it) is not one of its controls.
namespace Controls {

// The control of `screen` called `name`; stops the test run, naming the control
// and the screen, when the screen has no such control of type T (or more than one).
template <class T> T* Find(const QObject* screen, const char* name) {
    if (screen == nullptr) qFatal("Controls: no screen to find control %s in", name);
    T* found = nullptr;
    int count = 0;
    const QList<T*> candidates = screen->findChildren<T*>(QLatin1String(name));
    for (T* candidate : candidates) {
        bool inOtherScreen = false;
        for (const QObject* p = candidate->parent(); p != nullptr && p != screen; p = p->parent()) {
            if (qobject_cast<const QDialog*>(p) != nullptr) {
                inOtherScreen = true;
                break;
            }
        }
        if (inOtherScreen) continue;
        if (found == nullptr) found = candidate;
        ++count;
    }
    if (found == nullptr)
        qFatal("Controls: screen %s (%s) has no control %s of the type asked for",
               qPrintable(screen->objectName()), screen->metaObject()->className(), name);
    if (count > 1)
        qFatal("Controls: screen %s (%s) has %d controls called %s",
               qPrintable(screen->objectName()), screen->metaObject()->className(), count, name);
    return found;
}

} // namespace Controls

// The control `name` of type T of a screen given by pointer (plain, QPointer,
// unique_ptr) or as the screen object itself.
template <class T, class S> T* Ctl(const S& screen, const char* name) {
    if constexpr (std::is_base_of_v<QObject, S>)
        return Controls::Find<T>(&screen, name);
    else
        return Controls::Find<T>(&*screen, name);
}
