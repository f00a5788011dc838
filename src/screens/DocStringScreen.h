#pragma once

#include "data/DocLines.h"
#include "screens/LineEntryScreen.h"

#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TTovar;

// The line entry of transfers, issues, inventories and controls: a scanned or
// typed code identifies the goods, then the quantity (and for a control the
// problem found, for an inventory the price when asked for). The session keeps
// one (TSession::DocString); it is reinitialised for every line.
class TfmDocString : public TLineEntryScreen {
    Q_OBJECT
public:
    explicit TfmDocString(TSession& session, QWidget* parent = nullptr);
    ~TfmDocString() override;

    void InitStr(int prevTov);
    void InitEditStr(int idDoc, int tov, double kvo, const QString& findKey, int errorState,
                     const QString& comment, double price);
    // The quantity in edKvo; 0 when empty. Throws ELotbookError when it is no number.
    double GetKvo() const;
    // The line as entered, for the document to store.
    TDocLine Line() const;
    // The problem state stored with the line: for a control the chosen
    // problem, otherwise 1 for a problem line and 0 for none.
    int ErrorState() const;

    // The goods picker: the catalogue, starting at the previous goods.
    void btSprClick();
    void btOKClick();

    // A code scanned to confirm the line, waiting to start the next one.
    QString PendingCode() const { return m_pendingCode; }
    // A line the document could not store: the entry stays with it as
    // entered, and the code that confirmed it waits for no line (it is
    // scanned again later).
    void LineRefused() override;

protected:
    void FormShow() override;
    void FormActivate() override;
    void ScannedElsewhere(const QString& code) override;
    void NextLine() override;
    void LookUpWaitingCode() override;
    void LookUpCode() override;
    // Puts PendingCode into the code field, to be looked up (`now`, or once
    // the screen is up).
    void TakePendingCode(bool now);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int m_prevTov = 0;  // where the goods picker starts
    QString m_comment;  // the goods record's comment, stored with the line
    double m_price = 0; // the line's price
    double m_koef = 1;  // the pack quantity the quantity was multiplied by
    bool m_errorFlag = false;
    QString m_pendingCode; // a code scanned to confirm the line: the next line's
    std::unique_ptr<TTovar> m_tovar;
    bool m_codeWaiting = false; // the code field holds a code not yet looked up

    void ShowTovar(bool applyKoef);
    void ShowTovInfo(const QString& text);
    void SetKvo(double kvo);
    void SetKoef(double k);
    void SetPrice(double price);
    void SetErrorFlag(bool on);
    void CheckKod();

    // The screen's controls; each has the object name of its member.
    QLabel* lbKode = nullptr;
    QPushButton* btSpr = nullptr;
    QLabel* imgErrorState = nullptr;
    QLabel* lbTov = nullptr;
    QLabel* lbEdUch_lb = nullptr;
    QLabel* lbEdUch_val = nullptr;
    QLabel* lbKoef_Val = nullptr;
    QLabel* lbCaptPrice = nullptr;
    QLabel* lbPrice = nullptr;
    QLabel* cbTovarState_capt = nullptr;
    QComboBox* cbTovarState = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* edKvo = nullptr;
    QLabel* lbInputPrice = nullptr;
    QLineEdit* edInputPrice = nullptr;
    QPushButton* btOK = nullptr;
    QPushButton* btCancel = nullptr;
};
