#pragma once

#include "CoreSupport.h"
#include "TestSupport.h"
#include "app/Session.h"
#include "core/Settings.h"
#include "data/DbUnit.h"

#include <QObject>
#include <QSqlQuery>
#include <QVariant>
#include <memory>

// The base of a screens test class: the run each test function works on, a
// temporary run folder (`run`), the database made from the schema (`db`) and a
// session on them with the settings and the test's scanner input (`session`).
class TScreenTest : public QObject {
public:
    // The database and the session on `run` with `settings` (read from its
    // folder, and changed, by the caller).
    void OpenRun(TSettings&& settings) {
        db = std::make_unique<TDBUnit>(run->DatabaseFile());
        session = std::make_unique<TSession>(*db, std::move(settings), TestInput());
    }
    // A new run folder, with `settingsXml` as its Settings.xml when given,
    // and the run on it.
    void StartRun(const QByteArray& settingsXml = QByteArray()) {
        run = std::make_unique<TRunFolder>();
        if (!settingsXml.isEmpty()) run->WriteFile("Settings.xml", settingsXml);
        OpenRun(LoadSettings(run->Path()));
    }
    // The session and the database end, the session first (its screens hold
    // statements on the database); the run folder stays.
    void CloseRun() {
        session.reset();
        db.reset();
    }
    void EndRun() {
        CloseRun();
        run.reset();
    }

    // The first column of the first row of `sql`, invalid when none.
    QVariant Scalar(const QString& sql) {
        QSqlQuery q = db->NewQuery();
        if (!q.exec(sql) || !q.next()) return QVariant();
        return q.value(0);
    }

    std::unique_ptr<TRunFolder> run;
    std::unique_ptr<TDBUnit> db;
    std::unique_ptr<TSession> session;
};
