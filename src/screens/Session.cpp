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

TSession*& CurrentSession() {
    static TSession* session = nullptr;
    return session;
}

template <class T> T* Made(QPointer<T>& slot, QWidget* owner) {
    if (!slot) slot = new T(owner);
    return slot;
}

} // namespace

TSession::TSession(TDBUnit& db, TSettings& settings) : TSession(db, &settings) {}

TSession::TSession(TDBUnit& db) : TSession(db, nullptr) {}

TSession::TSession(TDBUnit& db, TSettings* settings)
    : m_db(db), m_ownSettings(settings ? std::nullopt : std::optional<TSettings>(::Settings())),
      m_settings(settings ? *settings : *m_ownSettings), m_previous(CurrentSession()) {
    CurrentSession() = this;
}

TSession::~TSession() {
    // The screens hold statements on the database: they go first.
    delete m_inputTovar.data();
    delete m_selectTovar.data();
    delete m_inpVal.data();
    delete m_docString.data();
    delete m_prihDocStr.data();
    delete m_prihodDoc.data();
    delete m_orders.data();
    delete m_goods.data();
    CurrentSession() = m_previous;
}

TSession* TSession::Current() {
    return CurrentSession();
}

TfmGoods* TSession::Goods() {
    return Made(m_goods, TScreen::BaseScreen());
}

TfmZakazi* TSession::Orders() {
    return Made(m_orders, TScreen::BaseScreen());
}

TfmPrihodDoc* TSession::PrihodDoc(QWidget* owner) {
    return Made(m_prihodDoc, owner);
}

TfmPrihDocStr* TSession::PrihDocStr(QWidget* owner) {
    return Made(m_prihDocStr, owner);
}

TfmDocString* TSession::DocString(QWidget* owner) {
    return Made(m_docString, owner);
}

TfmInpVal* TSession::InpVal() {
    return Made(m_inpVal, nullptr);
}

TfmSelectTovar* TSession::SelectTovar() {
    return Made(m_selectTovar, nullptr);
}

TfmInputTovar* TSession::InputTovar() {
    return Made(m_inputTovar, nullptr);
}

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
