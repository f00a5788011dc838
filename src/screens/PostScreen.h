#pragma once

#include "screens/Screen.h"

class QFrame;
class QLabel;
class QPushButton;
class QSqlQueryModel;
class QTableView;

// The suppliers by name, with their details; also the supplier picker of the
// receipt and of the orders browser.
class TfmPost : public TScreen {
    Q_OBJECT
public:
    explicit TfmPost(TSession& session, QWidget* parent = nullptr);

    // Opens the list if closed; a non-zero value moves to the first row whose
    // field (Kod or Okpo) equals it and tells whether there is one.
    bool LocateBy(const QString& fieldName, int value);
    void SetPickerMode(bool on);
    bool PickerMode() const { return m_pickerMode; }
    int SelectedKod() const { return m_selectedKod; }
    int CurrentKod() const;
    int RowCount() const;

    void grDblClick();
    // The current supplier's details in a message (also key 3, in both uses).
    void btInfoClick();
    void btOKClick();
    // Both search buttons: by code, or by OKPO for btFindOkpo.
    void btFindKodeClick(QPushButton* sender);

protected:
    void FormClose() override;
    void FormKeyDown(int& key, Qt::KeyboardModifiers shift) override;
    void Scaner_TimerTimer() override;

private:
    void Open();
    void dsGrDataChange();
    QVariant Field(int row, int column) const;

    QSqlQueryModel* m_model = nullptr;
    bool m_pickerMode = false;
    int m_selectedKod = 0;

    // The screen's controls; each has the object name of its member.
    QTableView* gr = nullptr;
    QFrame* pnInfo = nullptr;
    QLabel* lbName = nullptr;
    QLabel* lbKodCapt = nullptr;
    QLabel* lbKod = nullptr;
    QLabel* lbokpo1 = nullptr;
    QLabel* lbokpo = nullptr;
    QFrame* pnButton = nullptr;
    QPushButton* btFindKode = nullptr;
    QPushButton* btFindOkpo = nullptr;
    QPushButton* btInfo = nullptr;
    QPushButton* btOK = nullptr;
};
