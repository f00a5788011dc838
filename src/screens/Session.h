#pragma once

#include <QPointer>
#include <functional>
#include <optional>

#include "core/Settings.h"

class QString;
class QWidget;
class TDBUnit;
class TScanInput;
class TTovar;
class TfmDocString;
class TfmGoods;
class TfmInpVal;
class TfmInputTovar;
class TfmSelectTovar;
class TfmPrihDocStr;
class TfmPrihodDoc;
class TfmZakazi;

// The run as the screens see it: its database, its settings, its scanner
// input, and the screens that exist once per run (the goods and orders
// browsers, the receipt and its line entry, the line entry of the other
// documents, the value prompt, the choice among goods and the
// goods-not-found dialog), made on first use and deleted with the session.
// Every screen is made on its session and keeps it.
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

    // The shared screens, made on first use. The browsers belong to the
    // bottom screen (the main menu); the document screens to `owner`.
    TfmGoods* Goods();
    TfmZakazi* Orders();
    TfmPrihodDoc* PrihodDoc(QWidget* owner = nullptr);
    TfmPrihDocStr* PrihDocStr(QWidget* owner = nullptr);
    TfmDocString* DocString(QWidget* owner = nullptr);
    // The dialogs kept for the run: the value prompt, the choice among goods
    // of one barcode, the goods-not-found dialog.
    TfmInpVal* InpVal();
    TfmSelectTovar* SelectTovar();
    TfmInputTovar* InputTovar();
    // The same when already made, else nullptr.
    TfmGoods* ExistingGoods() const;
    TfmZakazi* ExistingOrders() const;
    TfmPrihodDoc* ExistingPrihodDoc() const;
    TfmPrihDocStr* ExistingPrihDocStr() const;
    TfmDocString* ExistingDocString() const;
    TfmInpVal* ExistingInpVal() const;
    TfmSelectTovar* ExistingSelectTovar() const;
    TfmInputTovar* ExistingInputTovar() const;

private:
    TDBUnit& m_db;
    std::optional<TSettings> m_ownSettings;
    TSettings& m_settings;
    TScanInput& m_input;
    QPointer<TfmGoods> m_goods;
    QPointer<TfmZakazi> m_orders;
    QPointer<TfmPrihodDoc> m_prihodDoc;
    QPointer<TfmPrihDocStr> m_prihDocStr;
    QPointer<TfmDocString> m_docString;
    QPointer<TfmInpVal> m_inpVal;
    QPointer<TfmSelectTovar> m_selectTovar;
    QPointer<TfmInputTovar> m_inputTovar;
};
