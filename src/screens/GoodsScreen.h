#pragma once

#include "screens/Screen.h"

#include <memory>

class QAction;
class QLabel;
class QPushButton;
class QSplitter;
class QSqlQueryModel;
class QTableView;
class QToolBar;
class QToolButton;
class QFrame;
class TTovar;

// The goods catalogue, walked one group at a time, with the path from the top
// as buttons, the searches by code, barcode and article, and the goods card.
// Also the goods picker of the line entries: the session keeps one
// (TSession::Goods) for both uses.
class TfmGoods : public TScreen {
    Q_OBJECT
public:
    explicit TfmGoods(TSession& session, QWidget* parent = nullptr);
    ~TfmGoods() override;

    // Opens the level that holds `kod`, rebuilds the path and makes it the
    // current row; 0 opens the top level. False when the code is unknown.
    bool LocateTovar(int kod);
    void SetPickerMode(bool on);
    bool PickerMode() const { return m_pickerMode; }
    int SelectedKod() const { return m_selectedKod; }

    // The path as shown, left to right, and the codes its buttons stand for.
    QStringList PathCaptions() const;
    QList<int> PathCodes() const;
    QToolButton* PathButton(int index) const { return m_path.value(index); }
    // The current row's code, or 0.
    int CurrentKod() const;
    int RowCount() const;

    void btFindKodeClick();
    void btFindShtrCodeClick();
    void btFindArtiulClick();
    void btOKClick();
    void grDblClick();

protected:
    void FormActivate() override;
    void FormClose() override;
    void FormKeyDown(int& key, Qt::KeyboardModifiers shift) override;
    void CodeScanned(const QString& code) override;
    void Scaner_TimerTimer() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OpenGroup(int code);
    void AddPathButton(const QString& name, int code);
    void FitPathButtons();
    QAction* PathAction(QToolButton* button) const;
    void ToolButton1Click(QToolButton* button);
    void RemovePathButtonsAfter(int index);
    void LevelUp();
    void dsGoodsDataChange();
    // The current goods' code, name and article in lbName; a name too long
    // for the lines the label has ends in "…", so that the article shows.
    void ShowName();
    void ShowCard(int row);
    void FindByScan(const QString& code);
    // Shows the goods the last search found, or tells the operator it found none.
    void ShowFound();
    void FocusGrid();
    QVariant Field(int row, int column) const;
    bool MoveTo(int kod);

    std::unique_ptr<TTovar> Tovar;
    QSqlQueryModel* qGoods = nullptr;
    QList<QToolButton*> m_path;
    bool m_pickerMode = false;
    QString m_nameText;    // the current goods' code and name
    QString m_articleText; // its article line
    int m_selectedKod = 0;
    bool m_atBeginning = true; // the list stands at its beginning (nothing above)
    bool m_opening = false;

    // The screen's controls; each has the object name of its member.
    QToolBar* ToolBar1 = nullptr;
    QTableView* gr = nullptr;
    QSplitter* Splitter1 = nullptr;
    QLabel* lbName = nullptr;
    QFrame* pnBottomDescr = nullptr;
    QLabel* lbCaptPrice = nullptr;
    QLabel* lbPrice = nullptr;
    QLabel* lbEdUch_Capt = nullptr;
    QLabel* lbEdUch_val = nullptr;
    QFrame* pnBottomBtn = nullptr;
    QPushButton* btFindKode = nullptr;
    QPushButton* btFindShtrCode = nullptr;
    QPushButton* btFindArtiul = nullptr;
    QPushButton* btOK = nullptr;
};
