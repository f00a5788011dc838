/*
 * Builds the run's services in dependency order and tears them down in reverse, giving the
 * application back its earlier font size and scanner input. If the database fails to open,
 * construction stops early and the later services stay null. RunSession turns that state into an
 * exception.
 */
#include "app/RunServices.h"

#include "app/Application.h"
#include "app/ScanInput.h"
#include "app/Session.h"
#include "core/BatteryTimer.h"
#include "core/Errors.h"
#include "core/EventLog.h"
#include "core/Messages.h"
#include "core/ScannerProgram.h"
#include "data/DbUnit.h"

#include <QDir>

TRunServices::TRunServices(TApplication& app, const QString& appDir)
    : m_app(app), m_appDir(appDir), m_settings(LoadSettings(appDir)),
      m_replacedFontSize(app.FontSize()) {
    // Messages shown before any screen (the database's refusal) take the run's size.
    m_app.SetFontSize(m_settings.FontSize);
    try {
        m_db = std::make_unique<TDBUnit>(QDir(m_settings.AppDir).filePath(kDatabaseFileName));
    } catch (const ELotbookError& e) {
        // Kept because RunSession throws this text again later.
        m_databaseError = e.Message();
        WriteLog(m_databaseError);
        ShowMessage(m_databaseError + QStringLiteral("\nРабота программы невозможна."));
        return;
    }
    m_input = std::make_unique<TScanInput>(m_settings.ScanInterval, m_settings.Sound);
    m_replacedInput = m_app.SetScanInput(m_input.get());
    m_session = std::make_unique<TSession>(*m_db, m_settings, *m_input);
    m_battery = std::make_unique<TBat_Timer>(m_settings);
    // Without its database the program ends at once: no companion program then.
    StartScannerProgram(m_settings);
}

TRunServices::~TRunServices() {
    m_battery.reset();
    // Deletes the shared screens while the database their statements use still exists.
    m_session.reset();
    // Detach before destroying, or the application would keep a dangling pointer; after a database
    // failure nothing was attached.
    if (m_input) m_app.SetScanInput(m_replacedInput);
    m_input.reset();
    m_db.reset();
    m_app.SetFontSize(m_replacedFontSize);
}

TSession& TRunServices::RunSession() const {
    if (!m_session)
        throw ELotbookError(m_databaseError.isEmpty() ? QStringLiteral("Нет базы данных")
                                                      : m_databaseError);
    return *m_session;
}
