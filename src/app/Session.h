#pragma once

#include <QPointer>
#include <QWidget>
#include <optional>
#include <utility>
#include <vector>

#include "core/Settings.h"

class QWidget;
class TDBUnit;
class TScanInput;

// The run as the screens see it: its database, its settings, its scanner
// input, and the screens that exist once per run (the goods and orders
// browsers, the receipt and its line entry, the line entry of the other
// documents, the value prompt, the choice among goods and the
// goods-not-found dialog), made on first use and deleted with the session,
// last made first. Every screen is made on its session and keeps it.
//
// The run's services (TRunServices) make the program's session; a test makes
// one on its temporary database.
class TSession {
public:
    // A session on `db` whose settings are `settings` (the program: the run's
    // settings, which the settings screen changes).
    TSession(TDBUnit& db, TSettings& settings, TScanInput& input);
    // A session on `db` that keeps `settings` as its own: what the screens
    // change in them ends with the session.
    TSession(TDBUnit& db, TSettings&& settings, TScanInput& input);
    ~TSession();
    TSession(const TSession&) = delete;
    TSession& operator=(const TSession&) = delete;

    TDBUnit& Db() const { return m_db; }
    TSettings& Settings() const { return m_settings; }
    TScanInput& Input() const { return m_input; }

    // The run's screen of type T, made on first use on this session as a
    // window of `owner` (the browsers belong to the bottom screen, the main
    // menu; the document screens to the screen that asks).
    template <class T> T* Shared(QWidget* owner = nullptr) {
        if (T* made = Existing<T>()) return made;
        auto* made = new T(*this, owner);
        Keep(&T::staticMetaObject, made);
        return made;
    }
    // The same when already made, else nullptr.
    template <class T> T* Existing() const { return static_cast<T*>(Find(&T::staticMetaObject)); }

private:
    QWidget* Find(const QMetaObject* type) const;
    void Keep(const QMetaObject* type, QWidget* screen);

    TDBUnit& m_db;
    std::optional<TSettings> m_ownSettings;
    TSettings& m_settings;
    TScanInput& m_input;
    // In the order made.
    std::vector<std::pair<const QMetaObject*, QPointer<QWidget>>> m_shared;
};
