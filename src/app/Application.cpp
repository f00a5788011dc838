#include "app/Application.h"
#include "app/MessageBoxes.h"

#include "app/Edge.h"
#include "app/KeyDelivery.h"
#include "app/ScanInput.h"
#include "core/Errors.h"
#include "core/EventLog.h"
#include "core/Settings.h"
#include "platform/KeyCodes.h"
#include "platform/KeyRouting.h"

#include <QDir>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QTranslator>

TApplication::TApplication(int& argc, char** argv)
    : QApplication(argc, argv), m_fontSize(kDefaultFontSize) {
    // What the layers below ask of the screens.
    InstallMessageBoxes();
    // Keys reach the scanner input even while a modal window comes up, and
    // the keys typed by hand go to the window that takes the keys.
    InstallKeyRouting();
}

TScanInput* TApplication::SetScanInput(TScanInput* input) {
    TScanInput* previous = m_scanInput;
    disconnect(m_typedKeys);
    m_scanInput = input;
    if (input) input->SetKeyWindow(&KeyWindow);
    if (input)
        m_typedKeys = connect(input, &TScanInput::TypedKeysDue, this,
                              AtEdge([input] { DeliverTypedKeys(*input); }));
    return previous;
}

QString TApplication::InstallQtTranslations(const QString& folder) {
    const QString dir =
        folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folder;
    const QString file = QDir(dir).filePath(QStringLiteral("qtbase_ru.qm"));
    auto* translator = new QTranslator(this);
    if (!translator->load(file)) {
        delete translator;
        return QStringLiteral("Не найден перевод Qt на русский язык: ") +
               QDir::toNativeSeparators(file);
    }
    if (m_qtTranslator) {
        removeTranslator(m_qtTranslator);
        delete m_qtTranslator;
    }
    m_qtTranslator = translator;
    installTranslator(translator);
    return QString();
}

namespace {

void ActivateNow(QWidget* w) {
    if (w->isVisible() && !w->isActiveWindow()) w->activateWindow();
}

void ActivateLater(QWidget* w) {
    QMetaObject::invokeMethod(
        w,
        [w] {
            if (w->isVisible() && !w->isActiveWindow()) w->activateWindow();
        },
        Qt::QueuedConnection);
}

} // namespace

// The terminal may run without a window manager, and then no window would be
// active: the focus would show nowhere and the arrows would move nothing. The
// program does what a window manager would: a window that comes up is made
// active, and when it goes, the one it covered is active again.
void TApplication::FollowWindow(QWidget* w, bool shown) {
    if (!TakesKeys(w)) return;
    StackWindow(w, shown);
    if (shown) {
        ActivateLater(w);
        return;
    }
    QWidget* next = activeModalWidget();
    const QList<QPointer<QWidget>>& windows = WindowStack();
    for (int i = int(windows.size()) - 1; !next && i >= 0; --i)
        if (windows[i] && windows[i]->isVisible()) next = windows[i];
    // At once: keys that come while no window has the focus are lost.
    if (next) ActivateNow(next);
    // Keys kept through a message go to their field once the code that
    // showed the message has gone on.
    if (m_scanInput && m_scanInput->HasKept())
        QMetaObject::invokeMethod(this, AtEdge([input = QPointer<TScanInput>(m_scanInput)] {
                                      if (input) ReleaseKeptKeys(*input);
                                  }),
                                  Qt::QueuedConnection);
}

void TApplication::HandleError(const QString& message) {
    WriteLog(message);
}

// Every key the window system delivers passes through the scanner input at
// its window, before any control or the modal blocking sees it: a held key
// goes no further, a finished burst goes whole to the window that takes the
// keys, and any other key goes on to the focused control.
bool TApplication::ScanAtWindow(QKeyEvent* event) {
    int key = WinKeyCode(event);
    if (key == 0 || !m_scanInput) return false;
    TScanInput& input = *m_scanInput;
    const QString code = input.ScanKeyDown(key, event->modifiers());
    if (!code.isEmpty()) {
        DeliverScan(input, code);
        return true;
    }
    // A burst cut short by its Enter, Ctrl or Alt: heard, never typed.
    if (input.TakeDroppedBurst()) input.Sound(false);
    return key == 0;
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        if (event->type() == QEvent::KeyPress && receiver->isWindowType() &&
            ScanAtWindow(static_cast<QKeyEvent*>(event)))
            return true;
        // A key press is offered to the screen's preview once, at the widget
        // that receives it, before that widget. The window system delivers a
        // key first to the top-level window, which hands the same event on to
        // its focused widget: only that second delivery is previewed. Qt passes
        // the event on to the parents when the receiver ignores it, and a
        // control may forward it to an inner part: those deliveries are not
        // previewed again.
        if (event->type() == QEvent::KeyPress && receiver->isWidgetType() &&
            event != m_keyInFlight && !IsUnpreviewedKey(event)) {
            struct Guard {
                QEvent*& slot;
                QEvent* saved;
                ~Guard() { slot = saved; }
            } guard{m_keyInFlight, m_keyInFlight};
            m_keyInFlight = event;
            if (PreviewKey(receiver, static_cast<QKeyEvent*>(event))) return true;
            return QApplication::notify(receiver, event);
        }
        const bool done = QApplication::notify(receiver, event);
        if ((event->type() == QEvent::Show || event->type() == QEvent::Hide) &&
            receiver->isWidgetType())
            FollowWindow(static_cast<QWidget*>(receiver), event->type() == QEvent::Show);
        return done;
    } catch (const ELotbookError& e) {
        HandleError(e.Message());
    } catch (const std::exception& e) {
        HandleError(QString::fromUtf8(e.what()));
    } catch (...) {
        HandleError(QStringLiteral("Неизвестная ошибка"));
    }
    return false;
}
