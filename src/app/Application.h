#pragma once

#include <QApplication>
#include <QList>
#include <QPointer>

class QTranslator;
class TScanInput;

// The application object: routes every key press through the active screen's
// key preview, and is the application-wide error handler: an error that no
// handler caught is written to the event log and nothing is shown, so the
// screen stays usable.
class TApplication : public QApplication {
    Q_OBJECT
public:
    TApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // Installs Qt's Russian texts (button captions, the edits' context menus)
    // from qtbase_ru.qm in `folder`, Qt's translations folder by default.
    // Empty when installed; otherwise the event-log line that says what is
    // missing: the program then runs with Qt's English texts.
    QString InstallQtTranslations(const QString& folder = QString());

    // Writes an uncaught error's message to the event log.
    static void HandleError(const QString& message);

    // The scanner input every key passes through first (the run's services
    // attach theirs); returns the one it replaces, so that an owner that
    // ends puts that back. Without one, keys go straight to the controls.
    TScanInput* SetScanInput(TScanInput* input);
    TScanInput* ScanInput() const { return m_scanInput; }

    // The run's configured font size, for a message shown before or without
    // a screen (a screen's own messages take its size); the run's services
    // set it, the default size until then.
    int FontSize() const { return m_fontSize; }
    void SetFontSize(int size) { m_fontSize = size; }

private:
    bool ScanAtWindow(class QKeyEvent* event);
    void FollowWindow(QWidget* w, bool shown);

    QEvent* m_keyInFlight = nullptr;
    QTranslator* m_qtTranslator = nullptr;
    TScanInput* m_scanInput = nullptr;
    int m_fontSize;
    QMetaObject::Connection m_typedKeys;
};
