#pragma once

#include "screens/DocScreenBase.h"
#include "screens/Panels.h"

#include <QStringList>
#include <functional>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class TfmPost;

// One receipt from a supplier: the supplier, the supplier's invoice number,
// the received lines and their total. Every line change is written at once
// and keeps the received quantity of the supplier's order row in step. The
// check mode ("Сверка") groups the lines by the invoice's line numbers for
// comparing with the paper invoice. The session keeps one (TSession::PrihodDoc).
class TfmPrihodDoc : public TDocScreenBase {
    Q_OBJECT
public:
    explicit TfmPrihodDoc(TSession& session, QWidget* parent = nullptr);
    ~TfmPrihodDoc() override;

    void LoadDoc(int idDoc);
    // A new receipt; false when the database refused it (the operator was told why).
    bool NewDoc();

    int PostKod() const { return m_postKod; }
    void SetPostKod(int kod);
    bool CheckMode() const;
    // The first column of each row shown (line numbers, or the invoice's line
    // numbers in the check mode), top to bottom.
    QList<int> ShownNumbers() const;
    int RowCount() const;

    // Asked after a save to reload the journal's list with this document current.
    std::function<void(int idDoc)> RefreshJournal;

    void btInsClick() override;
    void btOKClick() override;
    void EditStr() override;
    void edPostButtonClick();
    void chbCheckModeChange();
    void RefreshStr(int numStr) override;

protected:
    void FormActivate() override;
    void ShapeColumns() override;
    void dsGrDataChange() override;
    void DeleteRow(int row) override;
    void LineDeleting(int row) override;
    void LineDeleted(int numStr) override;
    bool FieldEnter(QWidget* focused) override;
    bool ArrowLeaves(QWidget* focused, bool forward) const override;
    void OtherKey(int& key, QWidget* focused) override;
    void OtherDigit(int digit) override;

private:
    void SetCaption();
    void ShowSumma();
    // Widens "№" to the highest line number (line by line).
    void FitNumberColumn();
    void DeleteGroup(int row);
    int FirstVisibleColumn() const;
    int LastVisibleColumn() const;

    int m_postKod = 0;
    TfmPost* m_post = nullptr;

    // The screen's controls; each has the object name of its member.
    QFrame* pnTop = nullptr;
    QLabel* lbPost = nullptr;
    QLineEdit* edPost = nullptr;
    QToolButton* edPostButton = nullptr;
    QCheckBox* chbCheckMode = nullptr;
    QLabel* lbComment = nullptr;
    QLineEdit* edComment = nullptr;
    QFrame* pnDescr = nullptr;
    QLabel* lbNumStr = nullptr;
    QLabel* lbNumStr_val = nullptr;
    QLabel* lbZakazKvo = nullptr;
    QLabel* lbZakazKvo_val = nullptr;
    QLabel* lbEdUch_val = nullptr;
    QLabel* lbCaptPrice = nullptr;
    QLabel* lbPrice = nullptr;
    QLabel* lbCaptSum = nullptr;
    QLabel* lbSum = nullptr;
    QFrame* pnButton = nullptr;
    QPushButton* btIns = nullptr;
    QPushButton* btDelete = nullptr;
    QPushButton* btOK = nullptr;
    QFrame* pnBottom = nullptr;
    QLabel* lbSum_Capt = nullptr;
    TWholeTextLabel* lbSum_Val = nullptr;
};
