/*
 * Edits one goods receipt: its supplier and invoice number at the top, its lines in a grid, the
 * current line's details below and the receipt's total at the bottom. LoadDoc or NewDoc sets the
 * document and supplier codes, and the queries, the total and all writes then work from those.
 * Lines are entered and changed through the session's shared line entry form, whose result is
 * stored before the grid is brought up to date. The check mode replaces single lines by groups
 * sharing an invoice line, and the column layout, line numbers and deletion follow it. The highest
 * line number in use is kept here, since it numbers new lines, sizes the number column and goes
 * into the saved head.
 */
#include "screens/PrihodDocScreen.h"

#include "app/ScanInput.h"
#include "app/Session.h"
#include "core/Messages.h"
#include "core/Numbers.h"
#include "core/Settings.h"
#include "data/DbUnit.h"
#include "data/DocWrite.h"
#include "data/LinesModel.h"
#include "data/ReceiptLines.h"
#include "data/ReceiptRules.h"
#include "data/Unload.h"
#include "platform/KeyCodes.h"
#include "screens/Grid.h"
#include "screens/Layouts.h"
#include "screens/Panels.h"
#include "screens/PostScreen.h"
#include "screens/PrihDocStrScreen.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Result columns of the lines query, by position.
enum {
    // These values index the result of TReceiptLines::LinesSql in both modes, so their order must
    // match its select list. The first three positions are fixed by the base class; the rest count
    // on from colName.
    colNumStr = TDocScreenBase::colLineNumber,
    colTov = TDocScreenBase::colLineGoods,
    colName = TDocScreenBase::colLineName,
    colKvo,
    colEdUch,
    colPrice,
    colOrdered,
    colKvoPrih,
    colNumStrPrih,
    colSumma,
    colDateReal,
    colFindKey,
    colComment
};

// Picks the Russian word form for a count in the accusative, as the deletion question needs it.
// The last two digits are tested first because 11 to 14 are exceptions: 21 gives "строку" and 23
// "строки", but 112 leaves 12 and gives "строк".
QString LinesWord(int n) {
    const int tens = n % 100, units = n % 10;
    if (tens >= 11 && tens <= 14) return QStringLiteral("строк");
    if (units == 1) return QStringLiteral("строку");
    if (units >= 2 && units <= 4) return QStringLiteral("строки");
    return QStringLiteral("строк");
}

// Both pictures share the horizontal bar; the vertical one is added only for the plus. The
// background must be filled first, as a new pixmap's contents are undefined.
QIcon ButtonPicture(bool plus) {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(QPen(plus ? QColor(0, 128, 0) : QColor(200, 0, 0), 3));
    p.drawLine(2, 8, 14, 8);
    if (plus) p.drawLine(8, 2, 8, 14);
    return QIcon(pm);
}

// Draws the three dots of a "choose" button, in a row near the bottom edge.
QIcon SupplierPicture() {
    QPixmap pm(12, 12);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setBrush(Qt::black);
    for (int x : {1, 5, 9})
        p.drawRect(x, 8, 1, 1);
    return QIcon(pm);
}

} // namespace

// Builds the controls from top to bottom, then connects them, and only then applies fonts and
// shapes the columns, because the width of the number column is measured with the grid's final
// font.
TfmPrihodDoc::TfmPrihodDoc(TSession& session, QWidget* parent)
    : TDocScreenBase(session, parent, 0, 1) {
    setObjectName(QStringLiteral("fmPrihodDoc"));
    setFixedSize(240, 320);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);

    pnTop = new QFrame(this);
    pnTop->setObjectName(QStringLiteral("pnTop"));
    auto* top = new QVBoxLayout(pnTop);
    top->setContentsMargins(3, 2, 3, 1);
    top->setSpacing(2);
    // Each field beside its caption, or under it where the font leaves no room.
    auto* supplierRow = new TFlowRow;
    lbPost = new QLabel(QStringLiteral("Поставщик:"), pnTop);
    lbPost->setObjectName(QStringLiteral("lbPost"));
    edPost = new QLineEdit(pnTop);
    edPost->setObjectName(QStringLiteral("edPost"));
    // The name can't be typed, so the text shown changes only through SetPostKod, together with
    // the code behind it.
    edPost->setReadOnly(true);
    SetLeastDigits(edPost, 10);
    lbPost->setBuddy(edPost);
    edPostButton = new QToolButton(pnTop);
    edPostButton->setObjectName(QStringLiteral("edPostButton"));
    edPostButton->setIcon(SupplierPicture());
    // The buttons and the check box take no focus, so a tap on them leaves it in the field or grid
    // the operator was working in, and the tab order runs only through the supplier, the invoice
    // number and the grid.
    edPostButton->setFocusPolicy(Qt::NoFocus);
    supplierRow->AddWidget(lbPost);
    supplierRow->AddWidget(edPost, 1);
    supplierRow->AddWidget(edPostButton);
    top->addLayout(supplierRow);
    auto* invoiceRow = new TFlowRow;
    chbCheckMode = new QCheckBox(QStringLiteral("Сверка"), pnTop);
    chbCheckMode->setObjectName(QStringLiteral("chbCheckMode"));
    chbCheckMode->setFocusPolicy(Qt::NoFocus);
    lbComment = new QLabel(QStringLiteral("№ накл:"), pnTop);
    lbComment->setObjectName(QStringLiteral("lbComment"));
    edComment = new QLineEdit(pnTop);
    edComment->setObjectName(QStringLiteral("edComment"));
    edComment->setMaxLength(kCommentMaxLength);
    SetLeastDigits(edComment, 8);
    lbComment->setBuddy(edComment);
    invoiceRow->AddWidget(chbCheckMode);
    invoiceRow->AddWidget(lbComment);
    invoiceRow->AddWidget(edComment, 1);
    top->addLayout(invoiceRow);
    layout->addWidget(pnTop);

    // colComment is the last query column, so one more than it is the column count. A column added
    // after it must be counted here too.
    qGr = MakeLinesModel(colComment + 1);
    // Sums on the right.
    qGr->SetAlignment(colSumma, Qt::AlignRight | Qt::AlignVCenter);
    gr = MakeGrid(this, qGr, 16, false);
    // A figure column fits the rows around the shown ones, not the whole
    // document's, which would be read for it.
    gr->horizontalHeader()->setResizeContentsPrecision(64);
    QFont gridFont = gr->font();
    gridFont.setPixelSize(11);
    gr->setFont(gridFont);
    layout->addWidget(gr, 1);

    pnDescr = new QFrame(this);
    pnDescr->setObjectName(QStringLiteral("pnDescr"));
    // The panel only displays. Being disabled, its labels are drawn with the palette's Disabled
    // group, which is why dsGrDataChange sets its colour for that group as well.
    pnDescr->setEnabled(false);
    KeepTextReadable(pnDescr);
    auto* descr = new QVBoxLayout(pnDescr);
    descr->setContentsMargins(3, 0, 3, 0);
    descr->setSpacing(0);
    // Each value beside its caption, or under it where the font leaves no room.
    auto* descr1 = new TFlowRow;
    auto* descr2 = new TFlowRow;
    for (TFlowRow* row : {descr1, descr2}) {
        row->setSpacing(0);
        descr->addLayout(row);
    }
    QLabel* caption = nullptr;
    // Makes a caption or a bold value and pairs them by order of calls: a caption is remembered
    // until the next value, which becomes its buddy. lbEdUch_val follows another value directly,
    // so it gets no caption.
    const auto label = [this, &caption](TFlowRow* row, const char* name, const QString& text,
                                        bool value) {
        auto* l = new QLabel(text, pnDescr);
        l->setObjectName(QLatin1String(name));
        if (value) {
            QFont f = l->font();
            f.setBold(true);
            l->setFont(f);
            if (caption) caption->setBuddy(l);
            caption = nullptr;
        } else {
            // A little room before the value.
            l->setContentsMargins(0, 0, 2, 0);
            caption = l;
        }
        row->AddWidget(l, value ? 1 : 0);
        return l;
    };
    lbNumStr = label(descr1, "lbNumStr", QStringLiteral("№стр:"), false);
    lbNumStr_val = label(descr1, "lbNumStr_val", QString(), true);
    lbZakazKvo = label(descr1, "lbZakazKvo", QStringLiteral("Заказ:"), false);
    lbZakazKvo_val = label(descr1, "lbZakazKvo_val", QString(), true);
    lbEdUch_val = label(descr1, "lbEdUch_val", QString(), true);
    lbCaptPrice = label(descr2, "lbCaptPrice", QStringLiteral("Цена"), false);
    lbPrice = label(descr2, "lbPrice", QString(), true);
    lbCaptSum = label(descr2, "lbCaptSum", QStringLiteral("Σ"), false);
    lbSum = label(descr2, "lbSum", QString(), true);
    layout->addWidget(pnDescr);

    pnButton = new QFrame(this);
    pnButton->setObjectName(QStringLiteral("pnButton"));
    pnButton->setMinimumHeight(28);
    auto* buttons = new TFlowRow(pnButton);
    buttons->setContentsMargins(2, 1, 2, 1);
    buttons->setSpacing(6);
    const auto button = [this, buttons](const char* name, const QString& text, int width) {
        auto* b = new QPushButton(text, pnButton);
        b->setObjectName(QLatin1String(name));
        // Without this a push button in a dialog can become the default one and answer Enter,
        // which the screen's fields use to move on.
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::NoFocus);
        buttons->AddWidget(b, 0, width);
        return b;
    };
    btIns = button("btIns", QString(), 30);
    btIns->setIcon(ButtonPicture(true));
    btIns->setToolTip(QStringLiteral("Добавить строку"));
    btDelete = button("btDelete", QString(), 30);
    btDelete->setIcon(ButtonPicture(false));
    btDelete->setToolTip(QStringLiteral("Удалить строку"));
    btOK = button("btOK", QStringLiteral("OK"), 40);
    btOK->setFlat(true);
    pnBottom = new QFrame(pnButton);
    pnBottom->setObjectName(QStringLiteral("pnBottom"));
    pnBottom->setEnabled(false);
    KeepTextReadable(pnBottom);
    auto* bottom = new QHBoxLayout(pnBottom);
    bottom->setContentsMargins(2, 0, 2, 0);
    lbSum_Capt = new QLabel(QStringLiteral("Всего:"), pnBottom);
    lbSum_Capt->setObjectName(QStringLiteral("lbSum_Capt"));
    // A large total shows whole, smaller if it must.
    lbSum_Val = new TWholeTextLabel(pnBottom);
    lbSum_Val->setObjectName(QStringLiteral("lbSum_Val"));
    lbSum_Val->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lbSum_Capt->setBuddy(lbSum_Val);
    bottom->addWidget(lbSum_Capt);
    bottom->addWidget(lbSum_Val, 1);
    buttons->AddWidget(pnBottom, 1);
    layout->addWidget(pnButton);

    setTabOrder(edPost, edComment);
    setTabOrder(edComment, gr);

    connect(btIns, &QPushButton::clicked, this, AtEdge(this, &TfmPrihodDoc::btInsClick));
    connect(btDelete, &QPushButton::clicked, this, AtEdge(this, &TfmPrihodDoc::btDeleteClick));
    connect(btOK, &QPushButton::clicked, this, AtEdge(this, &TfmPrihodDoc::btOKClick));
    connect(edPostButton, &QToolButton::clicked, this,
            AtEdge(this, &TfmPrihodDoc::edPostButtonClick));
    // Connected to toggled and not clicked, so the 3 key, which calls toggle() in OtherDigit,
    // takes the same path as a tap.
    connect(chbCheckMode, &QCheckBox::toggled, this,
            AtEdge(this, &TfmPrihodDoc::chbCheckModeChange));
    OnDoubleClick(gr, [this] { grDblClick(); });
    // A reset of the model can leave no current row, so the details are drawn again or cleared
    // here.
    connect(qGr, &QAbstractItemModel::modelReset, this, AtEdge([this] { dsGrDataChange(); }));

    ApplyFontSize(this, FontSize());
    // Bold is set after ApplyFontSize because it is added to a copy of each control's current
    // font; the size just applied is kept that way.
    for (QWidget* w : {static_cast<QWidget*>(btOK), static_cast<QWidget*>(lbSum_Val)}) {
        QFont f = w->font();
        f.setBold(true);
        w->setFont(f);
    }
    // Set a second time so that the grid keeps its 11 pixels whatever font size was applied to the
    // screen.
    gr->setFont(gridFont);
    // The columns and titles before any receipt is loaded, too.
    ShapeColumns();
    SetFocusColouring(true);
}

TfmPrihodDoc::~TfmPrihodDoc() = default;

// The code is kept even if the name lookup reports something missing; the operator then only sees
// the message. The cursor goes to the start so that a long name shows its beginning.
void TfmPrihodDoc::SetPostKod(int kod) {
    m_postKod = kod;
    QString missing;
    edPost->setText(m_session.Db().GetPostavName(kod, &missing));
    if (!missing.isEmpty()) ShowMessage(missing);
    edPost->setCursorPosition(0);
}

// The check box itself holds the mode; there is no second flag to keep in step with it.
bool TfmPrihodDoc::CheckMode() const {
    return chbCheckMode->isChecked();
}

// Only types 1 to 5 are looked up in the settings' table, which keeps the index in range. Another
// type shows as its number, so type 7 with document 120 reads "7 120". Call it again whenever the
// type or document number changes.
void TfmPrihodDoc::SetCaption() {
    const QString kind = m_docType >= 1 && m_docType <= 5
                             ? m_session.Settings().TypeDocs[m_docType].Name
                             : QString::number(m_docType);
    setWindowTitle(kind + QLatin1Char(' ') + QString::number(m_idDoc));
}

// The document number comes first because the base's loading calls are not given it as an
// argument. The supplier must be set before RefreshStr, which passes it to the lines query.
void TfmPrihodDoc::LoadDoc(int idDoc) {
    m_idDoc = idDoc;
    SetPostKod(LoadHead(edComment));
    LoadMaxNumStr();
    SetCaption();
    RefreshStr(0);
}

// Clears the head and the counters before InsertHead writes the new document. If that fails the
// method returns false at once, with focus, caption and grid not yet touched. The caption waits
// until after the insert so that it shows the document number as it stands then.
bool TfmPrihodDoc::NewDoc() {
    m_docType = 1;
    m_docDate = QDateTime::currentDateTime();
    edComment->setMaxLength(kCommentMaxLength);
    edComment->clear();
    SetPostKod(0);
    m_maxNumStr = 0;
    m_idDoc = 0;
    if (!InsertHead()) return false;
    edPost->setFocus();
    SetCaption();
    RefreshStr(0);
    return true;
}

// Counts the rows the model has read so far, which can be fewer than the receipt has; ShownNumbers
// fetches the rest first for that reason.
int TfmPrihodDoc::RowCount() const {
    return qGr->rowCount();
}

// Gives the number in the leading column of each row, in grid order. In the check mode these are
// the supplier's invoice line numbers, and one can occur twice when its lines differ in goods or
// price.
QList<int> TfmPrihodDoc::ShownNumbers() const {
    qGr->FetchAll();
    QList<int> numbers;
    const int column = CheckMode() ? colNumStrPrih : colNumStr;
    for (int r = 0; r < qGr->rowCount(); ++r)
        numbers << Field(r, column).toInt();
    return numbers;
}

// Lays out the grid for the current mode: number, name and quantity in both, price and sum only
// outside the check mode. The query's other columns stay hidden but are still read through Field
// for the details, editing and deletion.
void TfmPrihodDoc::ShapeColumns() {
    const bool check = CheckMode();
    const int first = check ? colNumStrPrih : colNumStr;
    qGr->SetHeader(colNumStrPrih, check ? QStringLiteral("№") : QString());
    qGr->SetHeader(colNumStr, check ? QString() : QStringLiteral("№"));
    qGr->SetHeader(colName, QStringLiteral("Товар"));
    qGr->SetHeader(colKvo, QStringLiteral("Кво"));
    qGr->SetHeader(colPrice, QStringLiteral("Цена"));
    qGr->SetHeader(colSumma, QStringLiteral("Сумма"));
    QList<int> shown = {first, colName, colKvo};
    if (!check) shown << colPrice << colSumma;
    for (int c = 0; c < qGr->columnCount(); ++c)
        gr->setColumnHidden(c, !shown.contains(c));
    // The first column leads whichever query field it shows.
    QHeaderView* header = gr->horizontalHeader();
    // moveSection takes visual positions, not column numbers. After a change of mode the two
    // differ, because the other number column was moved to the front before, so the position is
    // looked up each time.
    header->moveSection(header->visualIndex(first), 0);
    // Every column on the screen at once, "№" included: the figures take
    // what their widest value needs and the name the rest.
    header->setStretchLastSection(false);
    for (int c : shown)
        header->setSectionResizeMode(c, c == colName ? QHeaderView::Stretch
                                                     : QHeaderView::ResizeToContents);
    // Has to come after the loop, which has just given the number column ResizeToContents; this
    // replaces it with a fixed width.
    FitNumberColumn();
}

// The width comes from m_maxNumStr and not from the rows read so far, so it doesn't jump while
// scrolling. It must be called again when that number grows, as btInsClick does: going from 9 to
// 10 needs a second digit.
void TfmPrihodDoc::FitNumberColumn() {
    // The receipt's own line numbers show whole, up to the highest one.
    if (CheckMode()) return;
    QHeaderView* header = gr->horizontalHeader();
    header->setSectionResizeMode(colNumStr, QHeaderView::Fixed);
    const int width = NumberColumnWidth(gr, m_maxNumStr);
    if (gr->columnWidth(colNumStr) != width) gr->setColumnWidth(colNumStr, width);
}

// Relies on ShapeColumns having moved the shown number column to the front, so position 0 is not a
// hidden column.
int TfmPrihodDoc::FirstVisibleColumn() const {
    return gr->horizontalHeader()->logicalIndex(0);
}

// Searches from the right in visual order and skips hidden sections: the sum column normally, the
// quantity in the check mode. With every section hidden the result is -1.
int TfmPrihodDoc::LastVisibleColumn() const {
    QHeaderView* header = gr->horizontalHeader();
    for (int v = header->count() - 1; v >= 0; --v)
        if (!header->isSectionHidden(header->logicalIndex(v))) return header->logicalIndex(v);
    return -1;
}

// Reads the lines afresh. This is needed when the supplier or the mode changes, as both go into
// the query; for smaller changes the callers tell the model what changed instead.
void TfmPrihodDoc::RefreshStr(int numStr) {
    ShowLines(TReceiptLines::LinesSql(CheckMode()), m_postKod, numStr);
    ShowSumma();
}

// Updates the grid after a single line has gone. DeleteGroup, which can remove several, does its
// own updating.
void TfmPrihodDoc::LineDeleted(int numStr) {
    qGr->LineRemoved(numStr);
    // The order's received figures changed on the rows of the same goods.
    qGr->LinesChanged();
    SelectLine(0);
    ShowSumma();
}

// The total is asked of the database and not added up from the grid, which may hold only part of
// the lines. Call it after each change to the lines.
void TfmPrihodDoc::ShowSumma() {
    lbSum_Val->setText(FormatNumber(2, false, TReceiptLines(m_session.Db()).Sum(m_idDoc)));
}

// Fills the details panel from the current row, or empties it when there is none, so that no
// values of an earlier row stay behind.
void TfmPrihodDoc::dsGrDataChange() {
    const int row = CurrentRow();
    if (row < 0) {
        for (QLabel* l : {lbPrice, lbEdUch_val, lbNumStr_val, lbZakazKvo_val, lbSum})
            l->clear();
        return;
    }
    lbPrice->setText(Field(row, colPrice).toString());
    lbEdUch_val->setText(Field(row, colEdUch).toString());
    lbNumStr_val->setText(Field(row, colNumStrPrih).toString());
    const QString ordered = Field(row, colOrdered).toString();
    lbZakazKvo_val->setText(ordered);
    // The colour is set for every row, not only for red ones, or the red of a line with nothing
    // ordered would stay on the next row. Only the exact text "0" turns red; an empty value keeps
    // the normal colour.
    QPalette p = lbZakazKvo_val->palette();
    p.setColor(QPalette::WindowText, ordered == QLatin1String("0")
                                         ? QColor(Qt::red)
                                         : palette().color(QPalette::WindowText));
    p.setColor(QPalette::Disabled, QPalette::WindowText, p.color(QPalette::WindowText));
    lbZakazKvo_val->setPalette(p);
    lbSum->setText(Field(row, colSumma).toString());
}

// A supplier is required first because each line is stored together with changes to that
// supplier's order.
void TfmPrihodDoc::btInsClick() {
    if (m_postKod == 0) {
        ShowMessage(QStringLiteral("Необходимо сначала указать поставщика!"));
        if (edPost->isVisible() && edPost->isEnabled()) edPost->setFocus();
        return;
    }
    TfmPrihDocStr* ds = m_session.Shared<TfmPrihDocStr>(TScreen::BaseScreen());
    ds->SetDocType(m_docType);
    const int row = CurrentRow();
    // The line entry starts from the goods of the current row, or from 0 in an empty grid; after
    // each stored line it starts from the goods just entered.
    ds->InitStr(row >= 0 ? Field(row, colTov).toInt() : 0, m_postKod, m_idDoc);
    // Line after line until the line entry is cancelled; the line and its
    // order bookkeeping are saved together or not at all.
    int maxNumStr = m_maxNumStr;
    // Remembers whether at least one line was stored, so that leaving the entry straight away
    // costs no reading and keeps the current row.
    bool added = false;
    EnterLines(
        ds,
        [&] {
            // Each attempt starts again from the accepted number, so a failed save can't leave a
            // gap. With 7 as the highest, Add is offered 8: if it makes a new line the count
            // becomes 8, and if it adds to an existing line it stays 7 and 8 is offered again.
            // m_maxNumStr takes the result only after the save.
            maxNumStr = m_maxNumStr;
            if (TReceiptLines(m_session.Db()).Add(m_idDoc, m_postKod, maxNumStr + 1, ds->Line()))
                ++maxNumStr;
        },
        [&] {
            // A new line comes at the grid's end; a quantity added to a line
            // and the order's figures show as their rows are read again. The
            // check mode's summary is read again once the entry is left.
            if (!qGr->IsSummary()) {
                if (maxNumStr != m_maxNumStr) qGr->LineAdded(maxNumStr);
                qGr->LinesChanged();
            }
            added = true;
            m_maxNumStr = maxNumStr;
            ds->InitStr(ds->Tov(), m_postKod, m_idDoc);
            return true;
        });
    if (added) {
        if (qGr->IsSummary()) qGr->LinesChanged();
        FitNumberColumn();
        SelectLine(m_maxNumStr);
        ShowSumma();
    }
    if (gr->isEnabled()) gr->setFocus();
}

// A row of the check mode can stand for several lines, so there is no single one to change and the
// call does nothing.
void TfmPrihodDoc::EditStr() {
    if (CheckMode()) return;
    const int row = CurrentRow();
    if (row < 0) return;
    TfmPrihDocStr* ds = m_session.Shared<TfmPrihDocStr>(TScreen::BaseScreen());
    // The old goods, quantity and line number are copied before the entry opens. Update needs them
    // beside the new values, and the copies don't depend on what the grid shows by then.
    const double oldKvo = Field(row, colKvo).toDouble();
    const int oldTov = Field(row, colTov).toInt();
    const int numStr = Field(row, colNumStr).toInt();
    const QVariant date = Field(row, colDateReal);
    // An empty field, or a number not above kJulianOffset, means no expiry date and becomes a null
    // QDate; only larger values are converted.
    const QDate dateReal =
        date.isNull() || date.toDouble() <= kJulianOffset ? QDate() : JulianToDate(date.toDouble());
    ds->SetDocType(m_docType);
    ds->InitEditStr(m_postKod, m_idDoc, Field(row, colComment).toString(),
                    Field(row, colFindKey).toString(), dateReal, Field(row, colPrice).toDouble(),
                    oldKvo, Field(row, colNumStrPrih).toInt(), oldTov);
    EnterLines(
        ds,
        [&] {
            TReceiptLines(m_session.Db())
                .Update(m_idDoc, m_postKod, numStr, oldTov, oldKvo, ds->Line());
        },
        [&] {
            qGr->LinesChanged();
            SelectLine(numStr);
            ShowSumma();
            // Ends the entry after one line, where btInsClick returns true to go on with the next.
            return false;
        });
}

// The check mode's rows need every line behind them deleted; a plain row takes the base's way,
// with LineDeleting and LineDeleted supplying this screen's part.
void TfmPrihodDoc::DeleteRow(int row) {
    if (CheckMode())
        DeleteGroup(row);
    else
        TDocScreenBase::DeleteRow(row);
}

// The order row keeps the received quantity of the lines.
void TfmPrihodDoc::LineDeleting(int row) {
    // Goods and quantity are read from the grid row, so this has to run while the row still holds
    // the line being deleted.
    TReceiptLines(m_session.Db())
        .ChangeOrder(m_postKod, Field(row, colTov).toInt(), Field(row, colKvo).toDouble(), true);
}

// A row of the check mode stands for every line with the same invoice line,
// goods, price, key, comment and expiry date: all of them go.
void TfmPrihodDoc::DeleteGroup(int row) {
    // The six values identify the group and are passed by position. The lines are read from the
    // database with their own numbers and quantities, as the grid row holds only the summary.
    const QList<QPair<int, double>> lines =
        TReceiptLines(m_session.Db())
            .GroupLines(m_idDoc,
                        {Field(row, colNumStrPrih), Field(row, colTov), Field(row, colPrice),
                         Field(row, colFindKey), Field(row, colComment), Field(row, colDateReal)});
    if (lines.isEmpty()) return;
    const QString question = lines.size() == 1
                                 ? QStringLiteral("Удалить строку ") +
                                       QString::number(lines[0].first) + QStringLiteral("?")
                                 : QStringLiteral("Удалить ") + QString::number(lines.size()) +
                                       QLatin1Char(' ') + LinesWord(int(lines.size())) +
                                       QStringLiteral(" по строке накладной поставщика ") +
                                       Field(row, colNumStrPrih).toString() + QStringLiteral("?");
    if (!AskYesNo(question)) return;
    const int tov = Field(row, colTov).toInt();
    // All lines of the group go in one write, each with its own quantity taken to the order first.
    // If the write fails, the grid and the total are left alone.
    const bool deleted = WriteOrReport(kLineNotDeleted, [&] {
        for (const auto& [numStr, kvo] : lines) {
            TReceiptLines(m_session.Db()).ChangeOrder(m_postKod, tov, kvo, true);
            WriteLineDeletion(numStr);
        }
    });
    if (deleted) {
        qGr->LinesChanged();
        SelectLine(0);
        ShowSumma();
    }
}

// 3 on the grid turns the check mode on or off, as a tap on its box does.
void TfmPrihodDoc::OtherDigit(int digit) {
    if (digit == 3) chbCheckMode->toggle();
}

// Painting is held back while columns and rows change, and must be switched on again at the end.
// The invoice line label is hidden in the check mode because the leading column already shows that
// number. With no document yet there is nothing to read.
void TfmPrihodDoc::chbCheckModeChange() {
    gr->setUpdatesEnabled(false);
    const bool check = CheckMode();
    lbNumStr->setVisible(!check);
    lbNumStr_val->setVisible(!check);
    if (m_idDoc != 0) RefreshStr(0);
    gr->setUpdatesEnabled(true);
    if (gr->isVisible() && gr->isEnabled()) gr->setFocus();
}

// The highest line number decides whether the supplier may still be changed; a text from
// SupplierChangeRefusal is shown and ends the call.
void TfmPrihodDoc::edPostButtonClick() {
    if (const QString refusal = SupplierChangeRefusal(m_maxNumStr); !refusal.isEmpty()) {
        ShowMessage(refusal);
        return;
    }
    // The supplier list is made on first use and kept for later calls, so its position and picker
    // mode are set each time before it is shown.
    if (!m_post) m_post = new TfmPost(m_session, this);
    m_post->LocateBy(QStringLiteral("Kod"), m_postKod);
    m_post->SetPickerMode(true);
    const bool picked = m_post->ShowModal() == QDialog::Accepted && m_post->SelectedKod() > 0;
    if (picked) {
        SetPostKod(m_post->SelectedKod());
        // The lines query takes the supplier as a parameter, so the rows are read again for the
        // new one.
        RefreshStr(0);
    }
    Activate();
    // The invoice number is what the operator types next.
    if (picked && edComment->isVisible() && edComment->isEnabled()) edComment->setFocus();
}

// Leaves the screen in one of two ways: without a supplier name the document is deleted, otherwise
// its head is saved. In both cases a failed write keeps the screen open, and the lines model is
// closed only after the write has succeeded.
void TfmPrihodDoc::btOKClick() {
    if (edPost->text().trimmed().isEmpty()) {
        // No supplier, so no lines either: the document goes.
        if (!WriteOrReport(kDocumentNotSaved, [&] { WriteHeadDeletion(); })) return;
        setResult(QDialog::Accepted);
        qGr->Close();
        accept();
        return;
    }
    // Blanks alone count as no number, though the text is saved as typed, without trimming.
    if (edComment->text().trimmed().isEmpty()) {
        ShowMessage(QStringLiteral("Не указан номер документа поставщика"));
        if (edComment->isVisible() && edComment->isEnabled()) edComment->setFocus();
        return;
    }
    const bool saved = WriteOrReport(kDocumentNotSaved, [&] {
        TReceiptLines(m_session.Db()).SaveHead(m_idDoc, m_maxNumStr, m_postKod, edComment->text());
    });
    // Refused: the screen stays, with the invoice number as typed.
    if (!saved) return;
    qGr->Close();
    accept();
    // The callback is optional, so it is tested before use; it runs after the save, when the
    // journal can read the new head.
    if (RefreshJournal) RefreshJournal(m_idDoc);
}

// A receipt with lines opens on its grid. One without lines keeps the focus it has, which for a
// new document is the supplier field set by NewDoc.
void TfmPrihodDoc::FormActivate() {
    gr->verticalHeader()->hide();
    if (m_maxNumStr > 0) {
        if (gr->isVisible() && gr->isEnabled())
            gr->setFocus();
        else if (edPost->isEnabled())
            edPost->setFocus();
    }
}

// Enter in a head field moves along the tab order, from supplier to invoice number to grid. True
// tells the caller that the key has been used.
bool TfmPrihodDoc::FieldEnter(QWidget* focused) {
    if (focused != edPost && focused != edComment) return false;
    focusNextPrevChild(true);
    return true;
}

// On the grid the arrows move between its columns; past the first or the last
// one they move to the previous or next control.
bool TfmPrihodDoc::ArrowLeaves(QWidget* focused, bool forward) const {
    return focused == gr &&
           gr->currentIndex().column() == (forward ? LastVisibleColumn() : FirstVisibleColumn());
}

// F4 is cleared before the supplier list opens so that it isn't handled a second time afterwards.
// The test for 0 keeps a key already used up from matching a hot key setting of 0.
void TfmPrihodDoc::OtherKey(int& key, QWidget* focused) {
    if (key == VK::F4) {
        if (focused == edPost) {
            key = 0;
            edPostButtonClick();
        }
    } else if (key != 0 && key == m_session.Settings().EditButtonHotKey && focused == edPost) {
        edPostButtonClick(); // the key then goes on as usual
    }
}
