#include "app/Application.h"

#include "app/Errors.h"
#include "app/EventLog.h"
#include "platform/KeyCodes.h"
#include "ui/Screen.h"

#include <QDir>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QTranslator>

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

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

void TApplication::HandleError(const QString& message) {
    WriteLog(message);
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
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
            if (TScreen::PreviewKey(receiver, static_cast<QKeyEvent*>(event))) return true;
            return QApplication::notify(receiver, event);
        }
        return QApplication::notify(receiver, event);
    } catch (const ELotbookError& e) {
        HandleError(e.Message());
    } catch (const std::exception& e) {
        HandleError(QString::fromUtf8(e.what()));
    } catch (...) {
        HandleError(QStringLiteral("Неизвестная ошибка"));
    }
    return false;
}
