#pragma once

#include <QString>
#include <memory>

class TDBUnit;
class TSession;

// The run's services, built in order before any window and owned for the
// whole run: the settings of the program's folder (which also place the
// event log), the database, the screens' session on both, and the scanner's
// companion program. The program's entry makes one and hands it to the main
// menu; a test makes one on a temporary run folder.
class TRunServices {
public:
    // Reads the settings of `appDir` and opens its database. A database that
    // cannot be opened is reported to the operator and the event log; the run
    // then has no session (DatabaseError() says why) and no scanner program.
    explicit TRunServices(const QString& appDir);
    ~TRunServices();
    TRunServices(const TRunServices&) = delete;
    TRunServices& operator=(const TRunServices&) = delete;

    QString AppDir() const { return m_appDir; }
    QString DatabaseError() const { return m_databaseError; }
    // Null when the database could not be opened.
    TDBUnit* Db() const { return m_db.get(); }
    TSession* Session() const { return m_session.get(); }

private:
    QString m_appDir;
    QString m_databaseError;
    std::unique_ptr<TDBUnit> m_db;
    std::unique_ptr<TSession> m_session; // after the database: it ends first
};
