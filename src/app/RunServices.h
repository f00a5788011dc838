#pragma once

#include <QString>
#include <memory>

#include "core/Settings.h"

class TApplication;
class TBat_Timer;
class TDBUnit;
class TScanInput;
class TSession;

// The run's services, built in order before any window and owned for the
// whole run: the settings of the program's folder (reading them starts the
// event log), the database, the scanner input (attached to the application,
// with the scan sounds the settings switch on), the screens' session on
// these, the battery monitor, and the scanner's companion program. The
// program's entry makes one after the application object and hands it to the
// main menu; a test makes one on a temporary run folder.
class TRunServices {
public:
    // A database that cannot be opened is reported to the operator and the
    // event log; the run then has no session (DatabaseError() says why), no
    // scanner input, battery monitor or companion program.
    TRunServices(TApplication& app, const QString& appDir);
    ~TRunServices();
    TRunServices(const TRunServices&) = delete;
    TRunServices& operator=(const TRunServices&) = delete;

    QString AppDir() const { return m_appDir; }
    QString DatabaseError() const { return m_databaseError; }
    TSettings& Settings() { return m_settings; }
    // Null when the database could not be opened.
    TDBUnit* Db() const { return m_db.get(); }
    TSession* Session() const { return m_session.get(); }
    // The session; an error when the database could not be opened.
    TSession& RunSession() const;
    TBat_Timer* Battery() const { return m_battery.get(); }

private:
    TApplication& m_app;
    QString m_appDir;
    TSettings m_settings;
    QString m_databaseError;
    std::unique_ptr<TDBUnit> m_db;
    std::unique_ptr<TScanInput> m_input;
    std::unique_ptr<TSession> m_session; // after the database and input: it ends before them
    std::unique_ptr<TBat_Timer> m_battery;
    TScanInput* m_replacedInput = nullptr;
    int m_replacedFontSize;
};
