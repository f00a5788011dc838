#pragma once

#include "screens/Screen.h"

class QComboBox;
class QFrame;
class QLabel;
class QMenu;
class QPushButton;
class QTableView;
class TJornModel;
class TfmPrihodDoc;

// The document journal: the documents of one kind, or of all kinds, oldest
// first. From here a document is added, opened for its lines, or deleted.
// The main menu creates a journal for each use with the kind preselected.
class TfmJorn : public TScreen {
    Q_OBJECT
public:
    explicit TfmJorn(TSession& session, QWidget* parent = nullptr);
    ~TfmJorn() override;

    // The kind (1..5) selected when the screen is shown; set before showing.
    int Kind() const { return m_kind; }
    void SetKind(int kind) { m_kind = kind; }

    // Reopens the list; a positive `idDoc` becomes the current document when
    // the list holds it, otherwise the first row is current.
    void RefreshList(int idDoc);
    // Adds a document of `kind` on its document screen.
    void AddDocument(int kind);

    // The current row's document number, or 0.
    int CurrentIdDoc() const;
    int RowCount() const;

    void btInsClick();
    void btDelClick();
    void btOKClick();
    void grDblClick();

protected:
    void FormShow() override;
    void FormKeyDown(int& key, Qt::KeyboardModifiers shift) override;
    void Scaner_TimerTimer() override;

private:
    void cmbKindChange();
    void ShapeColumns();
    void Datasource1DataChange();
    // The kind of the current document: the selected kind, or the row's kind
    // when all documents are listed.
    int CurrentKind() const;
    // The receipt screen, told to reload this journal after a save.
    TfmPrihodDoc* ReceiptScreen();
    bool IsOpen() const;

    int m_kind = 1;
    bool m_open = false;
    TJornModel* qGr = nullptr;

    // The screen's controls; each has the object name of its member.
    QFrame* Panel1 = nullptr;
    QComboBox* cmbKind = nullptr;
    QPushButton* btIns = nullptr;
    QPushButton* btDel = nullptr;
    QPushButton* btOK = nullptr;
    QTableView* gr = nullptr;
    QFrame* Panel3 = nullptr;
    QLabel* lbDateCaption = nullptr;
    QLabel* lbDate = nullptr;
    QLabel* lbRekv2Caption = nullptr;
    QLabel* lbRekv2 = nullptr;
    QLabel* lbRekv1Caption = nullptr;
    QLabel* lbRekv1 = nullptr;
    QFrame* Panel2 = nullptr;
    QLabel* Label1 = nullptr;
    QMenu* pmKidDocs = nullptr;
};
