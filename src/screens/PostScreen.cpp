/*
 * Shows the supplier list in a grid with the full name of the current row below it, and finds
 * suppliers by code or OKPO. The same screen serves as a browser and as a picker: in picker mode a
 * tap or OK stores the code of the current row in m_selectedKod and ends a modal run, otherwise a
 * tap shows the details and OK closes. Closing empties the model, so the list has to be opened
 * again, which LocateBy does, before the screen is used once more.
 */
#include "screens/PostScreen.h"

#include "app/ScanInput.h"
#include "app/Session.h"
#include "core/Messages.h"
#include "data/Suppliers.h"
#include "platform/KeyCodes.h"
#include "screens/Grid.h"
#include "screens/InpValScreen.h"
#include "screens/Layouts.h"
#include "screens/Panels.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QTableView>
#include <QVBoxLayout>

namespace {
// The positions of the columns in the query that OpenList returns. Field, the captions and the
// choice of the visible column go by these numbers, so the query and this list must change
// together.
enum { colKod, colName, colZak, colUrName, colOkpo };
}

TfmPost::TfmPost(TSession& session, QWidget* parent) : TScreen(session, parent) {
    setObjectName(QStringLiteral("fmPost"));
    setWindowTitle(QStringLiteral("Поставщики"));
    setFixedSize(240, 320);
    QFont f = font();
    f.setPixelSize(16);
    setFont(f);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);

    m_model = new QSqlQueryModel(this);
    gr = MakeGrid(this, m_model, 19, false);
    gr->setFrameShape(QFrame::NoFrame);
    layout->addWidget(gr, 1);

    pnInfo = new QFrame(this);
    pnInfo->setObjectName(QStringLiteral("pnInfo"));
    pnInfo->setMinimumHeight(38);
    pnInfo->setEnabled(false);
    KeepTextReadable(pnInfo);
    auto* info = new QVBoxLayout(pnInfo);
    info->setContentsMargins(1, 1, 1, 1);
    lbName = new QLabel(pnInfo);
    lbName->setObjectName(QStringLiteral("lbName"));
    lbName->setMinimumHeight(36);
    lbName->setFrameStyle(QFrame::Box | QFrame::Plain);
    lbName->setWordWrap(true);
    info->addWidget(lbName);
    // Code and OKPO are kept with the name but not shown: the panel shows the name.
    lbKodCapt = new QLabel(QStringLiteral("Код:"), pnInfo);
    lbKodCapt->setObjectName(QStringLiteral("lbKodCapt"));
    lbKod = new QLabel(pnInfo);
    lbKod->setObjectName(QStringLiteral("lbKod"));
    lbokpo1 = new QLabel(QStringLiteral("ОКПО:"), pnInfo);
    lbokpo1->setObjectName(QStringLiteral("lbokpo1"));
    lbokpo = new QLabel(pnInfo);
    lbokpo->setObjectName(QStringLiteral("lbokpo"));
    for (QLabel* l : {lbKodCapt, lbKod, lbokpo1, lbokpo})
        l->hide();
    layout->addWidget(pnInfo);

    pnButton = new QFrame(this);
    pnButton->setObjectName(QStringLiteral("pnButton"));
    pnButton->setMinimumHeight(28);
    const auto button = [this](const char* name, const QString& text) {
        auto* b = new QPushButton(text, pnButton);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        // A button that takes no focus leaves it in the grid, so the arrow keys go on moving
        // through the rows after a tap.
        b->setFocusPolicy(Qt::NoFocus);
        return b;
    };
    btFindKode = button("btFindKode", QStringLiteral("1:Код"));
    btFindOkpo = button("btFindOkpo", QStringLiteral("2:ОКПО"));
    btInfo = button("btInfo", QStringLiteral("3:Инфо"));
    btOK = button("btOK", QStringLiteral("OK"));
    TFlowRow* buttons = ButtonRow({btFindKode, btFindOkpo, btInfo, btOK}, 6);
    buttons->setContentsMargins(1, 3, 1, 3);
    pnButton->setLayout(buttons);
    layout->addWidget(pnButton);

    connect(btFindKode, &QPushButton::clicked, this,
            AtEdge([this] { btFindKodeClick(btFindKode); }));
    connect(btFindOkpo, &QPushButton::clicked, this,
            AtEdge([this] { btFindKodeClick(btFindOkpo); }));
    connect(btInfo, &QPushButton::clicked, this, AtEdge(this, &TfmPost::btInfoClick));
    connect(btOK, &QPushButton::clicked, this, AtEdge(this, &TfmPost::btOKClick));
    // A single tap is enough here, in spite of the slot's name.
    connect(gr, &QTableView::clicked, this, AtEdge(this, &TfmPost::grDblClick));
    connect(m_model, &QAbstractItemModel::modelReset, this, AtEdge(this, &TfmPost::dsGrDataChange));

    Open();
    ApplyFontSize(this, FontSize());
    for (QWidget* w : {static_cast<QWidget*>(lbName), static_cast<QWidget*>(btOK)}) {
        QFont bold = w->font();
        bold.setBold(true);
        w->setFont(bold);
    }
}

// The last choice is dropped with either value, so a caller whose picker is cancelled reads 0 and
// not the supplier picked the time before.
void TfmPost::SetPickerMode(bool on) {
    m_pickerMode = on;
    m_selectedKod = 0;
}

QVariant TfmPost::Field(int row, int column) const {
    return m_model->index(row, column).data();
}

int TfmPost::RowCount() const {
    return m_model->rowCount();
}

int TfmPost::CurrentKod() const {
    const QModelIndex current = gr->currentIndex();
    return current.isValid() ? Field(current.row(), colKod).toInt() : 0;
}

// Runs the query anew and makes the first row current. Captions and hidden columns come after
// setQuery, because until then the model has no columns to apply them to.
void TfmPost::Open() {
    m_model->setQuery(TSuppliers(m_session.Db()).OpenList());
    m_model->setHeaderData(colKod, Qt::Horizontal, QStringLiteral("kod"));
    m_model->setHeaderData(colName, Qt::Horizontal, QStringLiteral("Наименование"));
    m_model->setHeaderData(colZak, Qt::Horizontal, QStringLiteral("zak"));
    for (int c = 0; c < m_model->columnCount(); ++c)
        gr->setColumnHidden(c, c != colName);
    // Open runs again after a close while the grid may keep its selection model; without the
    // unique connection one change of row would then refresh the labels several times.
    connect(gr->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TfmPost::dsGrDataChange, Qt::UniqueConnection);
    // An empty list leaves no current row, and the call below then empties the labels.
    if (m_model->rowCount() > 0) gr->selectRow(0);
    dsGrDataChange();
}

bool TfmPost::LocateBy(const QString& fieldName, int value) {
    if (m_model->columnCount() == 0) Open(); // closed when the screen closed
    // A value of 0 means no particular supplier: the list has been opened and the current row is
    // left as it is.
    if (value == 0) return true;
    const bool byOkpo = fieldName.compare(QLatin1String("okpo"), Qt::CaseInsensitive) == 0;
    return LocateRow(gr, m_model, colName, [&](int row) {
        // OKPO is text: a number matches it whatever leading zeros it was stored with.
        bool ok = true;
        // An OKPO stored as "00123456" reads as 123456 and matches that number. A text that is no
        // number clears ok, and its row is passed over.
        const int field = byOkpo ? Field(row, colOkpo).toString().trimmed().toInt(&ok)
                                 : Field(row, colKod).toInt();
        return ok && field == value;
    });
}

// Runs on a change of row and on a reset of the model. With no current row the three labels are
// emptied, so that they do not go on showing a supplier that is no longer in the list.
void TfmPost::dsGrDataChange() {
    // Called by the grid as its current row changes.
    RunAtEdge([&] {
        const QModelIndex current = gr->currentIndex();
        const int row = current.isValid() ? current.row() : -1;
        lbName->setText(row >= 0 ? Field(row, colUrName).toString() : QString());
        lbKod->setText(row >= 0 ? Field(row, colKod).toString() : QString());
        lbokpo->setText(row >= 0 ? Field(row, colOkpo).toString() : QString());
    });
}

void TfmPost::grDblClick() {
    const QModelIndex current = gr->currentIndex();
    if (m_model->rowCount() == 0 || !current.isValid()) return;
    const int row = current.row();
    if (m_pickerMode) {
        m_selectedKod = Field(row, colKod).toInt();
        // accept is for a modal run, whose caller waits for the result. Shown in another way, the
        // screen stays open and the choice is read through SelectedKod.
        if (isModal()) accept();
        return;
    }
    btInfoClick();
}

void TfmPost::btInfoClick() {
    const QModelIndex current = gr->currentIndex();
    if (m_model->rowCount() == 0 || !current.isValid()) return;
    const int row = current.row();
    ShowMessage(QStringLiteral("Наименование:\n") + Field(row, colUrName).toString().trimmed() +
                QStringLiteral("\nКод: ") + Field(row, colKod).toString() +
                QStringLiteral(" ОКПО: ") + Field(row, colOkpo).toString() +
                QStringLiteral("\nЗаказы: ") + Field(row, colZak).toString().trimmed());
}

// OK in picker mode with an empty list or no current row ends as a cancel, so an accepted result
// comes with a row's code.
void TfmPost::btOKClick() {
    const QModelIndex current = gr->currentIndex();
    if (m_pickerMode && m_model->rowCount() > 0 && current.isValid()) {
        m_selectedKod = Field(current.row(), colKod).toInt();
        if (isModal()) accept();
        return;
    }
    reject();
}

void TfmPost::btFindKodeClick(QPushButton* sender) {
    const bool okpo = sender == btFindOkpo;
    int value = 0;
    // Leaving the number entry without a value ends the search and keeps the current row.
    if (!InputCode(m_session, value,
                   okpo ? QStringLiteral("Введите код ОКПО") : QStringLiteral("Введите код")))
        return;
    // A typed 0 gives no message, since LocateBy answers true to it without searching.
    if (!LocateBy(okpo ? QStringLiteral("okpo") : QStringLiteral("Kod"), value))
        ShowMessage(QStringLiteral("Поставщик с кодом ") + QString::number(value) +
                    QStringLiteral(" не найден!"));
    if (gr->isVisible() && gr->isEnabled()) gr->setFocus();
}

void TfmPost::FormClose() {
    // Clearing drops the query along with its columns; the column count of 0 is what LocateBy
    // takes as closed. The picked code is kept in m_selectedKod, so the caller can still read it
    // afterwards.
    m_model->clear();
}

void TfmPost::FormKeyDown(int& key, Qt::KeyboardModifiers /*shift*/) {
    if (key == VK::Enter || key == VK::TermEnter) {
        key = 0;
        btOKClick();
    } else if (key == VK::Escape || key == VK::TermEscape) {
        key = 0;
        reject();
    }
}

void TfmPost::Scaner_TimerTimer() {
    ScanFlush();
    // The digits follow the numbers in the button captions and pass the same button as sender,
    // which is how the search knows whether it is by code or by OKPO.
    switch (DigitOfKey(LastKey())) {
    case 1:
        btFindKodeClick(btFindKode);
        break;
    case 2:
        btFindKodeClick(btFindOkpo);
        break;
    case 3:
        btInfoClick();
        break;
    default:
        break;
    }
}
