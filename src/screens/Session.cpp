/*
 * Makes each shared screen on first request and hands out the same one afterwards. A QPointer per
 * screen keeps it, and Qt clears that pointer when the screen is destroyed elsewhere, for instance
 * with its parent; the next request then makes a new one.
 */
#include "screens/Session.h"

#include "data/DbUnit.h"
#include "data/Tovar.h"
#include "screens/DocStringScreen.h"
#include "screens/GoodsScreen.h"
#include "screens/InpValScreen.h"
#include "screens/InputTovarScreen.h"
#include "screens/PrihDocStrScreen.h"
#include "screens/PrihodDocScreen.h"
#include "screens/SelectTovarScreen.h"
#include "screens/ZakaziScreen.h"

namespace {

// `owner` counts only when the screen is made: after PrihodDoc(a), PrihodDoc(b) returns the same
// screen with its parent unchanged.
template <class T> T* Made(TSession& session, QPointer<T>& slot, QWidget* owner) {
    if (!slot) slot = new T(session, owner);
    return slot;
}

} // namespace

TSession::TSession(TDBUnit& db, TSettings& settings, TScanInput& input)
    : m_db(db), m_settings(settings), m_input(input) {}

// m_ownSettings is declared before m_settings and so is filled first; the reference would
// otherwise bind to an empty optional.
TSession::TSession(TDBUnit& db, TSettings&& settings, TScanInput& input)
    : m_db(db), m_ownSettings(std::move(settings)), m_settings(*m_ownSettings), m_input(input) {}

TSession::~TSession() {
    // The screens hold statements on the database: they go first.
    delete m_inputTovar.data();
    // A screen never made, or already deleted with its parent, leaves a null pointer here, and
    // deleting null does nothing.
    delete m_selectTovar.data();
    delete m_inpVal.data();
    delete m_docString.data();
    delete m_prihDocStr.data();
    delete m_prihodDoc.data();
    delete m_orders.data();
    delete m_goods.data();
}

TfmGoods* TSession::Goods() {
    return Made(*this, m_goods, TScreen::BaseScreen());
}

TfmZakazi* TSession::Orders() {
    return Made(*this, m_orders, TScreen::BaseScreen());
}

TfmPrihodDoc* TSession::PrihodDoc(QWidget* owner) {
    return Made(*this, m_prihodDoc, owner);
}

TfmPrihDocStr* TSession::PrihDocStr(QWidget* owner) {
    return Made(*this, m_prihDocStr, owner);
}

TfmDocString* TSession::DocString(QWidget* owner) {
    return Made(*this, m_docString, owner);
}

TfmInpVal* TSession::InpVal() {
    // Made without a parent, so its life is not tied to the screen that asks first.
    return Made(*this, m_inpVal, nullptr);
}

TfmSelectTovar* TSession::SelectTovar() {
    return Made(*this, m_selectTovar, nullptr);
}

TfmInputTovar* TSession::InputTovar() {
    return Made(*this, m_inputTovar, nullptr);
}

// Only reads the slot, so asking does not make the screen as InpVal() would.
TfmInpVal* TSession::ExistingInpVal() const {
    return m_inpVal;
}

TfmSelectTovar* TSession::ExistingSelectTovar() const {
    return m_selectTovar;
}

TfmInputTovar* TSession::ExistingInputTovar() const {
    return m_inputTovar;
}

TfmGoods* TSession::ExistingGoods() const {
    return m_goods;
}

TfmZakazi* TSession::ExistingOrders() const {
    return m_orders;
}

TfmPrihodDoc* TSession::ExistingPrihodDoc() const {
    return m_prihodDoc;
}

TfmPrihDocStr* TSession::ExistingPrihDocStr() const {
    return m_prihDocStr;
}

TfmDocString* TSession::ExistingDocString() const {
    return m_docString;
}
