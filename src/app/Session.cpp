#include "app/Session.h"

TSession::TSession(TDBUnit& db, TSettings& settings, TScanInput& input)
    : m_db(db), m_settings(settings), m_input(input) {}

TSession::TSession(TDBUnit& db, TSettings&& settings, TScanInput& input)
    : m_db(db), m_ownSettings(std::move(settings)), m_settings(*m_ownSettings), m_input(input) {}

TSession::~TSession() {
    // The screens hold statements on the database: they go first, the last
    // made first (a line entry before the document it was made for).
    for (auto at = m_shared.rbegin(); at != m_shared.rend(); ++at)
        delete at->second.data();
}

QWidget* TSession::Find(const QMetaObject* type) const {
    for (const auto& [made, screen] : m_shared)
        if (made == type) return screen;
    return nullptr;
}

void TSession::Keep(const QMetaObject* type, QWidget* screen) {
    for (auto& [made, slot] : m_shared)
        if (made == type) {
            slot = screen;
            return;
        }
    m_shared.emplace_back(type, screen);
}
