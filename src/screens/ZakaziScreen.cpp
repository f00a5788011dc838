/*
 * Lists a supplier's order lines in a grid that shows the names only, with the figures of the
 * current row in labels below. RefreshOrders stores the supplier, runs the query through Open and
 * selects a row; a change of row or a model reset then leads to dsGrDataChange, which refills the
 * labels. In picker mode a click, Enter or OK keeps the row's goods code for SelectedKod and
 * accepts a modal run. FormActivate and the row choice both depend on that mode, so it has to be
 * set before the screen is shown.
 */
#include "screens/ZakaziScreen.h"

#include "app/ScanInput.h"
#include "app/Session.h"
#include "core/Messages.h"
#include "core/Numbers.h"
#include "core/Settings.h"
#include "data/DbUnit.h"
#include "data/Orders.h"
#include "platform/KeyCodes.h"
#include "screens/Grid.h"
#include "screens/Layouts.h"
#include "screens/Panels.h"
#include "screens/PostScreen.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Positions of the columns in the result of TOrders::OpenList. Field reads by position, so a
// change in the order of the selected columns must be made here too.
enum { colTovKod, colName, colKvo, colKvoPrih, colPrice, colArticul };
} // namespace

TfmZakazi::TfmZakazi(TSession& session, QWidget* parent) : TScreen(session, parent) {
    setObjectName(QStringLiteral("fmZakazi"));
    setWindowTitle(QStringLiteral("Заказы"));
    setFixedSize(240, 320);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);

    pnTop = new QFrame(this);
    pnTop->setObjectName(QStringLiteral("pnTop"));
    auto* top = new TFlowRow(pnTop);
    top->setContentsMargins(2, 2, 2, 2);
    lbPost = new QLabel(QStringLiteral("Поставщик:"), pnTop);
    lbPost->setObjectName(QStringLiteral("lbPost"));
    edPost = new QLineEdit(pnTop);
    edPost->setObjectName(QStringLiteral("edPost"));
    edPost->setReadOnly(true);
    edPost->installEventFilter(this);
    SetLeastDigits(edPost, 10);
    lbPost->setBuddy(edPost);
    edPostButton = new QToolButton(pnTop);
    edPostButton->setObjectName(QStringLiteral("edPostButton"));
    edPostButton->setText(QStringLiteral("..."));
    edPostButton->setFocusPolicy(Qt::NoFocus);
    top->AddWidget(lbPost);
    top->AddWidget(edPost, 1);
    top->AddWidget(edPostButton);
    layout->addWidget(pnTop);

    m_model = new QSqlQueryModel(this);
    gr = MakeGrid(this, m_model, 19, true);
    gr->installEventFilter(this);
    layout->addWidget(gr, 1);

    pnBottom = new QFrame(this);
    pnBottom->setObjectName(QStringLiteral("pnBottom"));
    auto* bottom = new QVBoxLayout(pnBottom);
    bottom->setContentsMargins(1, 1, 1, 1);
    bottom->setSpacing(1);
    lbName = new TWholeTextLabel(pnBottom);
    lbName->setObjectName(QStringLiteral("lbName"));
    lbName->setFrameStyle(QFrame::Box | QFrame::Plain);
    bottom->addWidget(lbName);
    // Each value beside its caption, or under it where the font leaves no room.
    auto* figures = new TFlowRow;
    figures->setSpacing(3);
    const auto label = [&](const char* name, const QString& text, bool bold) {
        auto* l = new QLabel(text, pnBottom);
        l->setObjectName(QLatin1String(name));
        l->setProperty("bold", bold);
        figures->AddWidget(l, bold ? 1 : 0);
        return l;
    };
    lbKvoCaption = label("lbKvoCaption", QStringLiteral("Заказ:"), false);
    lbKvo = label("lbKvo", QString(), true);
    lbZakCaption = label("lbZakCaption", QStringLiteral("Прих:"), false);
    lbZak = label("lbZak", QString(), true);
    lbPrice_Capt = label("lbPrice_Capt", QStringLiteral("Цена:"), false);
    lbPrice_Val = label("lbPrice_Val", QString(), true);
    lbKvoCaption->setBuddy(lbKvo);
    lbZakCaption->setBuddy(lbZak);
    lbPrice_Capt->setBuddy(lbPrice_Val);
    bottom->addLayout(figures);
    btOK = new QPushButton(QStringLiteral("OK"), pnBottom);
    btOK->setObjectName(QStringLiteral("btOK"));
    btOK->setAutoDefault(false);
    btOK->setFocusPolicy(Qt::NoFocus);
    bottom->addWidget(btOK);
    layout->addWidget(pnBottom);

    connect(edPostButton, &QToolButton::clicked, this, AtEdge(this, &TfmZakazi::edPostButtonClick));
    connect(btOK, &QPushButton::clicked, this, AtEdge(this, &TfmZakazi::btOKClick));
    // A single click is enough to take a row in picker mode; outside it grDblClick returns at
    // once.
    connect(gr, &QTableView::clicked, this, AtEdge(this, &TfmZakazi::grDblClick));
    // Clearing the model or setting a query resets it, and this keeps the labels from showing a
    // row that is gone.
    connect(m_model, &QAbstractItemModel::modelReset, this,
            AtEdge(this, &TfmZakazi::dsGrDataChange));

    ApplyFontSize(this, FontSize());
    // Bold is set after ApplyFontSize, on the font each control has by then, so the size stays and
    // only the weight changes.
    for (QWidget* w : {static_cast<QWidget*>(lbKvo), static_cast<QWidget*>(lbZak),
                       static_cast<QWidget*>(lbPrice_Val), static_cast<QWidget*>(btOK)}) {
        QFont f = w->font();
        f.setBold(true);
        w->setFont(f);
    }
    lbPrice_Val->clear();
    // Code and a name of two lines, then the article.
    lbName->setFixedHeight(lbName->LinesHeight(3));
}

TfmZakazi::~TfmZakazi() = default;

// Dropping the last choice here keeps SelectedKod from returning a code picked in an earlier run:
// it stays 0 until a row is taken.
void TfmZakazi::SetPickerMode(bool on) {
    m_pickerMode = on;
    m_selectedKod = 0;
}

// A row or column outside the result gives an empty QVariant, which reads as 0 or as empty text.
QVariant TfmZakazi::Field(int row, int column) const {
    return m_model->index(row, column).data();
}

int TfmZakazi::RowCount() const {
    return m_model->rowCount();
}

int TfmZakazi::CurrentTovKod() const {
    const QModelIndex current = gr->currentIndex();
    return current.isValid() ? Field(current.row(), colTovKod).toInt() : 0;
}

void TfmZakazi::Open() {
    m_model->setQuery(TOrders(m_session.Db()).OpenList(m_filter));
    // Headers can be set only once the query has given the model its columns; setHeaderData
    // refuses a column that does not exist yet.
    m_model->setHeaderData(colName, Qt::Horizontal, QStringLiteral("Наименовние"));
    m_model->setHeaderData(colKvo, Qt::Horizontal, QStringLiteral("Кво"));
    m_model->setHeaderData(colKvoPrih, Qt::Horizontal, QStringLiteral("Оприх"));
    // The hidden columns stay in the model, where the labels and the search by goods code read
    // them.
    for (int c = 0; c < m_model->columnCount(); ++c)
        gr->setColumnHidden(c, c != colName);
    gr->setColumnWidth(colName, 200);
    // Open runs again on the same selection model at every reload. Without UniqueConnection each
    // reload would add one more call of dsGrDataChange per row change.
    connect(gr->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TfmZakazi::dsGrDataChange, Qt::UniqueConnection);
    if (m_model->rowCount() > 0) gr->selectRow(0);
    m_open = true;
    // Needed for an empty list too: no row is selected then, and this call blanks the labels.
    dsGrDataChange();
}

void TfmZakazi::SetSupplierFilter(int postKod) {
    // The open state is read before it is cleared, so a list that was showing is reloaded for the
    // new supplier, while a closed one only remembers the filter.
    const bool wasOpen = m_open;
    m_model->clear();
    m_open = false;
    m_filter = postKod;
    m_postKod = postKod;
    QString missing;
    edPost->setText(m_session.Db().GetPostavName(postKod, &missing));
    // The message does not stop the change: the filter already holds the new code, and an open
    // list is still reloaded.
    if (!missing.isEmpty()) ShowMessage(missing);
    if (wasOpen) Open();
}

bool TfmZakazi::RefreshOrders(int tovKod, int postKod) {
    // Painting is held back so that the emptied list and the first row do not flash before the
    // wanted line is found.
    gr->setUpdatesEnabled(false);
    m_model->clear();
    // With m_open false, SetSupplierFilter does not open the list itself, and the query runs once,
    // in the Open call below.
    m_open = false;
    SetSupplierFilter(postKod);
    Open();
    // A tovKod of 0 skips the search and leaves the first row selected by Open. The result is then
    // true even when the supplier has no lines.
    const bool found = tovKod == 0 || LocateRow(gr, m_model, colName, [&](int row) {
                           return Field(row, colTovKod).toInt() == tovKod;
                       });
    gr->setUpdatesEnabled(true);
    return found;
}

void TfmZakazi::dsGrDataChange() {
    // Called by the grid as its current row changes.
    RunAtEdge([&] {
        const QModelIndex current = gr->currentIndex();
        // There is no current row after a clear or in an empty list.
        if (!current.isValid()) {
            lbName->clear();
            lbKvo->clear();
            lbZak->clear();
            lbPrice_Val->clear();
            return;
        }
        const int row = current.row();
        // Code 17, name "Чай" and article "A5" give "17:Чай" with "Арт.A5" on the next line.
        lbName->setText(Field(row, colTovKod).toString() + QLatin1Char(':') +
                        Field(row, colName).toString() + QStringLiteral("\nАрт.") +
                        Field(row, colArticul).toString());
        lbPrice_Val->setText(FormatNumber(2, false, Field(row, colPrice).toDouble()));
        lbKvo->setText(FormatNumber(2, false, Field(row, colKvo).toDouble()));
        lbZak->setText(FormatNumber(2, false, Field(row, colKvoPrih).toDouble()));
    });
}

void TfmZakazi::grDblClick() {
    const QModelIndex current = gr->currentIndex();
    if (!m_pickerMode || m_model->rowCount() == 0 || !current.isValid()) return;
    m_selectedKod = Field(current.row(), colTovKod).toInt();
    // Outside a modal run the code is only stored and the screen stays open.
    if (isModal()) accept();
}

void TfmZakazi::btOKClick() {
    // An empty list leaves nothing to pick, so OK then closes the screen with a rejection, as it
    // does outside picker mode.
    if (m_pickerMode && m_model->rowCount() > 0) {
        grDblClick();
        return;
    }
    reject();
}

void TfmZakazi::edPostButtonClick() {
    // The supplier is noted before the picker runs, to place its cursor and to tell afterwards
    // whether another one was chosen.
    const int current = m_postKod;
    // The picker is made at first use and kept as a child of this screen, which deletes it. Only a
    // reused one is moved to the current supplier.
    if (!m_post)
        m_post = new TfmPost(m_session, this);
    else
        m_post->LocateBy(QStringLiteral("Kod"), current);
    m_post->SetPickerMode(true);
    // Cancelling, a code of 0 or the same supplier again leaves the list and its current row
    // untouched.
    if (m_post->ShowModal() == QDialog::Accepted && m_post->SelectedKod() > 0 &&
        m_post->SelectedKod() != current)
        RefreshOrders(0, m_post->SelectedKod());
    if (gr->isVisible() && gr->isEnabled()) gr->setFocus();
}

void TfmZakazi::FormActivate() {
    QWidget* target = m_pickerMode ? static_cast<QWidget*>(gr) : edPost;
    if (target->isVisible() && target->isEnabled()) target->setFocus();
}

// Releases the query but keeps the supplier. After this the rows come back only through
// RefreshOrders, because SetSupplierFilter does not open a closed list.
void TfmZakazi::FormClose() {
    m_model->clear();
    m_open = false;
}

void TfmZakazi::FormKeyDown(int& key, Qt::KeyboardModifiers /*shift*/) {
    if (key == VK::Enter || key == VK::TermEnter) {
        key = 0;
        grDblClick();
    } else if (key == VK::Escape || key == VK::TermEscape) {
        key = 0;
        reject();
    }
}

bool TfmZakazi::eventFilter(QObject* watched, QEvent* event) {
    return FilterAtEdge([&]() -> bool {
        if (event->type() == QEvent::KeyPress) {
            const int key = WinKeyCode(static_cast<QKeyEvent*>(event));
            // In an empty list the current column is -1, so Left goes on to the base class instead
            // of moving to the supplier field.
            if (watched == gr && key == VK::Left && gr->currentIndex().column() == colName) {
                edPost->setFocus();
                return true;
            }
            // The test for 0 keeps a hot key setting of 0 from matching a key that has no code.
            if (watched == edPost && key != 0 && key == m_session.Settings().EditButtonHotKey) {
                edPostButtonClick();
                return true;
            }
        }
        return TScreen::eventFilter(watched, event);
    });
}
