#pragma once

#include "screens/DocScreenBase.h"
#include "screens/Panels.h"

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QSplitter;

// One transfer, issue, inventory or control document: its lines, its comment
// and the goods of the current line. Every line is written the moment the
// line entry accepts it; leaving saves the header, and a document left
// without lines is removed.
class TfmDoc : public TDocScreenBase {
    Q_OBJECT
public:
    // An existing document.
    static TfmDoc* CreateLoadDoc(TSession& session, QWidget* owner, int idDoc);
    // A new document of `docType`: its header row is inserted at once and the
    // database gives its number.
    // Null when the database refused the new header (the operator was told why).
    static TfmDoc* CreateNewDoc(TSession& session, QWidget* owner, int docType);
    ~TfmDoc() override;

    // The line numbers shown, top to bottom.
    QList<int> LineNumbers() const;

    void btInsClick() override;
    void btOKClick() override;
    void EditStr() override;

protected:
    void FormShow() override;
    void FormActivate() override;
    void RefreshStr(int numStr) override;
    void ShapeColumns() override;
    void dsGrDataChange() override;
    void CodeScanned(const QString& code) override;
    bool FieldEnter(QWidget* focused) override;

private:
    TfmDoc(TSession& session, QWidget* owner, int idDoc, int docType);
    void Initialise();
    // Widens "№" to the highest line number.
    void FitNumberColumn();

    // The screen's controls; each has the object name of its member.
    QFrame* pnTop = nullptr;
    QLabel* lbComment = nullptr;
    QLineEdit* edComment = nullptr;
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
};
