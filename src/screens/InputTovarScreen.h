#pragma once

#include "screens/Screen.h"

#include <functional>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class TTovar;

// Goods that no code identified: look in the supplier's orders (receipts),
// look in the catalogue, or record new goods with a typed name.
class TfmInputTovar : public TScreen {
    Q_OBJECT
public:
    explicit TfmInputTovar(TSession& session, QWidget* parent = nullptr);

    // Shows the dialog (the session's, made on first use). New goods
    // leave the placeholder 999999999 in `tovar` with the typed name as comment.
    static void Execute(TSession& session, TTovar& tovar, const QString& text, int docKind);
    // Looks a code field's text up (TTovar::FindByText); a code that finds
    // nothing, unless a choice among goods was refused, opens the dialog.
    // True when the lookup itself found goods.
    static bool LookUp(TSession& session, TTovar& tovar, const QString& text, int docKind,
                       int postKod, const std::function<void(const QString&)>& codeRead = {});

    void btFindInZakazClick();
    void btFindInTovarClick();
    void btNewTovarClick();
    void btOkClick();

protected:
    void FormActivate() override;
    void FormKeyDown(int& key, Qt::KeyboardModifiers shift) override;
    void Scaner_TimerTimer() override;
    void CodeScanned(const QString& code) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int m_docKind = 0;

    // The screen's controls; each has the object name of its member.
    QLabel* lbMessage = nullptr;
    QPushButton* btFindInZakaz = nullptr;
    QPushButton* btFindInTovar = nullptr;
    QPushButton* btNewTovar = nullptr;
    QFrame* pnInput = nullptr;
    QLineEdit* edNewTovar = nullptr;
    QPushButton* btOk = nullptr;
};
