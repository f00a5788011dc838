/*
 * Brings up settings, database and session in that order, then the scanner program; an
 * ELotbookError from the database or session is reported here, not rethrown.
 */
#include "screens/RunServices.h"

#include "core/Errors.h"
#include "core/EventLog.h"
#include "core/Messages.h"
#include "core/ScannerProgram.h"
#include "core/Settings.h"
#include "data/DbUnit.h"
#include "screens/Session.h"

#include <QDir>

TRunServices::TRunServices(const QString& appDir) : m_appDir(appDir) {
    // Must come first: the database path below is built from Settings().
    LoadSettings(appDir);
    try {
        m_db = std::make_unique<TDBUnit>(QDir(Settings().AppDir).filePath(kDatabaseFileName));
        m_session = std::make_unique<TSession>(*m_db, Settings());
    } catch (const ELotbookError& e) {
        // TSession can throw after the database has opened, so both are dropped and Db() and
        // Session() are null together.
        m_session.reset();
        m_db.reset();
        m_databaseError = e.Message();
        WriteLog(m_databaseError);
        ShowMessage(m_databaseError + QStringLiteral("\nРабота программы невозможна."));
        return;
    }
    // Without its database the program ends at once: no companion program then.
    StartScannerProgram(Settings());
}

TRunServices::~TRunServices() {
    m_session.reset();
    m_db.reset();
}
