#pragma once

#include "screens/Panels.h"
#include "screens/Screen.h"

#include <QDateTime>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QSplitter;
class QSqlQueryModel;
class QTableView;

// One transfer, issue, inventory or control document: its lines, its comment
// and the goods of the current line. Every line is written the moment the
// line entry accepts it; leaving saves the header, and a document left
// without lines is removed.
class TfmDoc : public TScreen {
    Q_OBJECT
public:
    // An existing document.
    static TfmDoc* CreateLoadDoc(QWidget* owner, int idDoc);
    // A new document of `docType`: its header row is inserted at once and the
    // database gives its number.
    // Null when the database refused the new header (the operator was told why).
    static TfmDoc* CreateNewDoc(QWidget* owner, int docType);
    ~TfmDoc() override;

    int IdDoc() const { return m_idDoc; }
    int DocType() const { return m_docType; }
    int MaxNumStr() const { return m_maxNumStr; }
    // The line numbers shown, top to bottom.
    QList<int> LineNumbers() const;

    void btInsClick();
    void btDeleteClick();
    void btOKClick();
    void grDblClick();
    void EditStr();

    QFrame* pnTop = nullptr;
    QLabel* lbComment = nullptr;
    QLineEdit* edComment = nullptr;
    QTableView* gr = nullptr;
    QSplitter* Splitter1 = nullptr;
    TWholeTextLabel* lbTov = nullptr;
    QFrame* pnDescr = nullptr;
    QLabel* lbEdUch_lb = nullptr;
    QLabel* lbEdUch_val = nullptr;
    QLabel* lbCaptPrice = nullptr;
    QLabel* lbPrice = nullptr;
    QFrame* pnBottom = nullptr;
    QPushButton* btIns = nullptr;
    QPushButton* btDelete = nullptr;
    QPushButton* btOK = nullptr;

protected:
    void FormShow() override;
    void FormActivate() override;
    void FormKeyDown(int& key, Qt::KeyboardModifiers shift) override;
    void Scaner_TimerTimer() override;
    void reject() override; // Escape saves and leaves, as OK does

private:
    TfmDoc(QWidget* owner, int idDoc, int docType);
    void Initialise();
    void RefreshStr(int numStr);
    void dsGrDataChange();
    QVariant Field(int row, int column) const;
    int CurrentRow() const;

    int m_idDoc = 0;
    int m_docType = 0;
    QDateTime m_docDate;
    int m_maxNumStr = 0;
    QSqlQueryModel* qGr = nullptr;
};
