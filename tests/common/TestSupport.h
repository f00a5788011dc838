#pragma once

#include "CoreSupport.h"
#include "app/Application.h"
#include "app/ScanInput.h"

#include <QApplication>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

// The test function running now, with its data row.
inline QByteArray CurrentTest() {
    return QByteArray(QTest::currentTestFunction()) + '/' + QTest::currentDataTag();
}

// Runs `act` on the modal screen of type T once it is up (within `ms`). A
// screen that never comes fails the test function that waited for it (one
// that ended before the wait was over is told on the test's output). The
// poll belongs to the application, so that one still waiting when the test
// ends goes with it.
template <typename T> void WhenModal(std::function<void(T*)> act, int ms = 3000) {
    auto* poll = new QTimer(qApp);
    auto tries = std::make_shared<int>(0);
    const QByteArray waiting = CurrentTest();
    QObject::connect(poll, &QTimer::timeout, [poll, tries, act, ms, waiting] {
        auto* w = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!w && ++*tries < ms / 10) return;
        poll->stop();
        poll->deleteLater();
        if (w) {
            act(w);
            return;
        }
        const QByteArray what =
            QByteArray("the modal ") + T::staticMetaObject.className() + " never came";
        if (CurrentTest() == waiting)
            QTest::qFail(what.constData(), __FILE__, __LINE__);
        else
            qWarning("%s (waited for by %s)", what.constData(), waiting.constData());
    });
    poll->start(10);
}

// The program's application object, and the scanner input the test's main
// attached to it (the run's services of a test replace it while they last).
inline TApplication& TestApp() {
    return *static_cast<TApplication*>(qApp);
}
inline TScanInput& TestInput() {
    return *TestApp().ScanInput();
}

// Offscreen on Windows: an event dispatcher that does not sleep through a
// modal loop's end (TestEventDispatcher_win.cpp). Elsewhere the platform's own.
#ifdef Q_OS_WIN
void UseTestEventDispatcher();
#else
inline void UseTestEventDispatcher() {}
#endif

// Starts the test class under the program's own application object, offscreen,
// with a scanner input of the default interval.
#define LOTBOOK_TEST_MAIN(TestClass)                                                               \
    int main(int argc, char** argv) {                                                              \
        qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty()                            \
                                       ? QByteArray("offscreen")                                   \
                                       : qgetenv("QT_QPA_PLATFORM"));                              \
        UseTestEventDispatcher();                                                                  \
        TApplication app(argc, argv);                                                              \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                   \
        /* Qt's own texts in Russian, as the program shows them. */                                \
        if (const QString missing = app.InstallQtTranslations(); !missing.isEmpty())               \
            qWarning("%s", qPrintable(missing));                                                   \
        TSoundLog::Install();                                                                      \
        TScanInput input;                                                                          \
        app.SetScanInput(&input);                                                                  \
        TestClass tc;                                                                              \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        const int failed = QTest::qExec(&tc, argc, argv);                                          \
        app.SetScanInput(nullptr);                                                                 \
        return failed;                                                                             \
    }
