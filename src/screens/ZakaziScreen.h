#pragma once

#include "data/Orders.h"
#include "screens/Panels.h"
#include "screens/Screen.h"

#include <QStringList>
#include <optional>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QSqlQueryModel;
class QTableView;
class QToolButton;
class TfmPost;

// The open order lines of one supplier with the goods names and the ordered,
// received and price figures; also the order-line picker of the receipt. The
// session keeps one (TSession::Orders) for both uses, so that the supplier
// last chosen in either stays the filter.
class TfmZakazi : public TScreen {
    Q_OBJECT
public:
    explicit TfmZakazi(TSession& session, QWidget* parent = nullptr);
    ~TfmZakazi() override;

    void SetPickerMode(bool on);
    bool PickerMode() const { return m_pickerMode; }
    int SelectedKod() const { return m_selectedKod; }
    int SupplierFilter() const { return m_postKod; }
    // Reopens the list for `postKod` and moves to the line of `tovKod`
    // (0: the first line); false when there is no such line.
    bool RefreshOrders(int tovKod, int postKod);
    int CurrentTovKod() const;
    int RowCount() const;
    // The statement's five lines as they stand.
    QStringList Sql() const { return TOrders::ListSql(m_filter); }

    void edPostButtonClick();
    void grDblClick();
    void btOKClick();
    // The suppliers picker of this screen, once it has been used.
    TfmPost* PostPicker() const { return m_post; }

protected:
    void FormActivate() override;
    void FormClose() override;
    void FormKeyDown(int& key, Qt::KeyboardModifiers shift) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetSupplierFilter(int postKod);
    void Open();
    void dsGrDataChange();
    QVariant Field(int row, int column) const;

    QSqlQueryModel* m_model = nullptr;
    std::optional<int> m_filter; // the supplier whose orders are listed
    bool m_open = false;
    bool m_pickerMode = false;
    int m_selectedKod = 0;
    int m_postKod = 0;
    TfmPost* m_post = nullptr;

    // The screen's controls; each has the object name of its member.
    QFrame* pnTop = nullptr;
    QLabel* lbPost = nullptr;
    QLineEdit* edPost = nullptr;
    QToolButton* edPostButton = nullptr;
    QTableView* gr = nullptr;
    QFrame* pnBottom = nullptr;
    TWholeTextLabel* lbName = nullptr;
    QLabel* lbKvoCaption = nullptr;
    QLabel* lbKvo = nullptr;
    QLabel* lbZakCaption = nullptr;
    QLabel* lbZak = nullptr;
    QLabel* lbPrice_Capt = nullptr;
    QLabel* lbPrice_Val = nullptr;
    QPushButton* btOK = nullptr;
};
