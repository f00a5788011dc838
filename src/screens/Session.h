#pragma once

#include <QPointer>
#include <functional>
#include <optional>

#include "core/Settings.h"

class QString;
class QWidget;
class TDBUnit;
class TTovar;
class TfmDocString;
class TfmGoods;
class TfmInpVal;
class TfmInputTovar;
class TfmSelectTovar;
class TfmPrihDocStr;
class TfmPrihodDoc;
class TfmZakazi;

// The run as the screens see it: its database, its settings, and the screens
// that exist once per run (the goods and orders browsers, the receipt and
// its line entry, the line entry of the other documents, the value prompt,
// the choice among goods and the goods-not-found dialog), made on first use
// and deleted with the session.
//
// For its lifetime the session is the current one (Current()); its end
// restores what was there before, so sessions
// nest. The run's services (TRunServices) make the program's session; a test makes one in its
// init and ends it in its cleanup.
class TSession {
public:
    // A session on `db` whose settings are `settings` (the program: the
    // settings that the other layers read too).
    TSession(TDBUnit& db, TSettings& settings);
    // A session on `db` with its own copy of the settings read so far: what
    // the screens change in them ends with the session.
    explicit TSession(TDBUnit& db);
    ~TSession();
    TSession(const TSession&) = delete;
    TSession& operator=(const TSession&) = delete;

    // The current session, or nullptr when there is none.
    static TSession* Current();

    TDBUnit& Db() const { return m_db; }
    TSettings& Settings() const { return m_settings; }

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
    TSession(TDBUnit& db, TSettings* settings);

    TDBUnit& m_db;
    std::optional<TSettings> m_ownSettings;
    TSettings& m_settings;
    QPointer<TfmGoods> m_goods;
    QPointer<TfmZakazi> m_orders;
    QPointer<TfmPrihodDoc> m_prihodDoc;
    QPointer<TfmPrihDocStr> m_prihDocStr;
    QPointer<TfmDocString> m_docString;
    QPointer<TfmInpVal> m_inpVal;
    QPointer<TfmSelectTovar> m_selectTovar;
    QPointer<TfmInputTovar> m_inputTovar;

    // What the session replaced, put back at its end.
    TSession* m_previous = nullptr;
};
