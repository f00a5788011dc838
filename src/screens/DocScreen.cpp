/*
 * Builds and runs the screen of one document over a model of its lines. A factory first inserts or
 * reads the header, then Initialise() sets title and fonts and shows the lines; from then on the
 * current row drives the goods text, price and unit below the grid. Adding and editing go through
 * a shared line entry that writes each accepted line at once, so leaving has only the header to
 * save or, without lines, to delete. m_maxNumStr ties these together: it numbers the next line,
 * sizes the "№" column and is saved with the header.
 */
#include "screens/DocScreen.h"

#include "app/ScanInput.h"
#include "app/Session.h"
#include "core/Messages.h"
#include "core/Numbers.h"
#include "core/Settings.h"
#include "data/DbUnit.h"
#include "data/DocLines.h"
#include "data/DocWrite.h"
#include "data/LinesModel.h"
#include "data/Unload.h"
#include "platform/KeyCodes.h"
#include "screens/DocStringScreen.h"
#include "screens/Grid.h"
#include "screens/Layouts.h"
#include "screens/Panels.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

namespace {
// Result columns of the lines query.
enum {
    // The first three positions come from the base class and the rest count on from colName, so a
    // column added to the query in the middle shifts every position after it.
    colNumStr = TDocScreenBase::colLineNumber,
    colTov = TDocScreenBase::colLineGoods,
    colName = TDocScreenBase::colLineName,
    colKvo,
    colGoodsPrice,
    colEdUch,
    colFindKey,
    colErrorState,
    colComment,
    colPriceStr,
    colArticul
};
} // namespace

// The header goes in before Initialise(), because the title shows the number the database gives.
// Until InsertHead() succeeds the unique_ptr owns the screen, so a refused header also disposes of
// it.
TfmDoc* TfmDoc::CreateNewDoc(TSession& session, QWidget* owner, int docType) {
    auto doc = std::unique_ptr<TfmDoc>(new TfmDoc(session, owner, 0, docType));
    doc->m_docDate = QDateTime::currentDateTime();
    if (!doc->InsertHead()) return nullptr;
    doc->Initialise();
    return doc.release();
}

// The type passed as 0 is replaced by the stored one in LoadHead(). Both loads come before
// Initialise(): the title needs the type, and the "№" column is sized from the highest line
// number.
TfmDoc* TfmDoc::CreateLoadDoc(TSession& session, QWidget* owner, int idDoc) {
    auto* doc = new TfmDoc(session, owner, idDoc, 0);
    doc->LoadHead(doc->edComment);
    doc->LoadMaxNumStr();
    doc->Initialise();
    return doc;
}

TfmDoc::TfmDoc(TSession& session, QWidget* owner, int idDoc, int docType)
    : TDocScreenBase(session, owner, idDoc, docType) {
    setObjectName(QStringLiteral("fmDoc"));
    setFixedSize(240, 320);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);

    pnTop = new QFrame(this);
    pnTop->setObjectName(QStringLiteral("pnTop"));
    pnTop->setMinimumHeight(34);
    lbComment = new QLabel(QStringLiteral("Комент-й:"), pnTop);
    lbComment->setObjectName(QStringLiteral("lbComment"));
    edComment = new QLineEdit(pnTop);
    edComment->setObjectName(QStringLiteral("edComment"));
    edComment->setMaxLength(kCommentMaxLength);
    SetLeastDigits(edComment, 10);
    // The comment beside its caption, or under it where the font leaves no room.
    TFlowRow* top = CaptionBeside(lbComment, edComment, 136);
    top->setContentsMargins(4, 2, 4, 2);
    top->setSpacing(6);
    pnTop->setLayout(top);
    layout->addWidget(pnTop);

    Splitter1 = new QSplitter(Qt::Vertical, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setChildrenCollapsible(false);
    // Positions count from zero, so the last one plus one is the number of columns.
    qGr = MakeLinesModel(colArticul + 1);
    gr = MakeGrid(Splitter1, qGr, 16, true);
    // Dragging a column changes only its place on the screen: Field() reads by the model's column,
    // which stays the same.
    gr->horizontalHeader()->setSectionsMovable(true);
    Splitter1->addWidget(gr);
    lbTov = new TWholeTextLabel(Splitter1);
    lbTov->setObjectName(QStringLiteral("lbTov"));
    lbTov->setFrameStyle(QFrame::Box | QFrame::Plain);
    lbTov->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lbTov->setMinimumHeight(30);
    Splitter1->addWidget(lbTov);
    // Only the grid stretches, so extra height goes to the lines and not to the goods text.
    Splitter1->setStretchFactor(0, 1);
    layout->addWidget(Splitter1, 1);

    pnDescr = new QFrame(this);
    pnDescr->setObjectName(QStringLiteral("pnDescr"));
    // These are values to read, not to enter: disabled, the panel's contents cannot take the
    // focus.
    pnDescr->setEnabled(false);
    KeepTextReadable(pnDescr);
    pnDescr->setMinimumHeight(18);
    // Each value beside its caption, or under it where the font leaves no room.
    auto* descr = new TFlowRow(pnDescr);
    descr->setContentsMargins(4, 0, 4, 0);
    descr->setSpacing(6);
    // Bold marks a value and plain text its caption; only the values get a stretch factor, so they
    // take the spare width.
    const auto label = [&](const char* name, const QString& text, bool bold) {
        auto* l = new QLabel(text, pnDescr);
        l->setObjectName(QLatin1String(name));
        l->setProperty("bold", bold);
        descr->AddWidget(l, bold ? 1 : 0);
        return l;
    };
    lbEdUch_lb = label("lbEdUch_lb", QStringLiteral("Ед.Уч:"), false);
    lbEdUch_val = label("lbEdUch_val", QString(), true);
    lbEdUch_lb->setBuddy(lbEdUch_val);
    lbCaptPrice = label("lbCaptPrice", QStringLiteral("Цена:"), false);
    lbPrice = label("lbPrice", QString(), true);
    lbCaptPrice->setBuddy(lbPrice);
    layout->addWidget(pnDescr);

    pnBottom = new QFrame(this);
    pnBottom->setObjectName(QStringLiteral("pnBottom"));
    pnBottom->setMinimumHeight(28);
    const auto button = [&](const char* name, const QString& text) {
        auto* b = new QPushButton(text, pnBottom);
        b->setObjectName(QLatin1String(name));
        // Enter must not press a button by itself, since FormKeyDown() decides what it does; and
        // without a focus policy a click leaves the focus on the grid or the comment.
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::NoFocus);
        return b;
    };
    btIns = button("btIns", QStringLiteral("+"));
    btIns->setToolTip(QStringLiteral("Добавить строку"));
    btDelete = button("btDelete", QStringLiteral("−"));
    btDelete->setToolTip(QStringLiteral("Удалить строку"));
    btOK = button("btOK", QStringLiteral("OK"));
    btOK->setFlat(true);
    TFlowRow* bottom = ButtonRow({btIns, btDelete, btOK}, 6);
    bottom->setContentsMargins(2, 1, 2, 1);
    pnBottom->setLayout(bottom);
    layout->addWidget(pnBottom);

    connect(btIns, &QPushButton::clicked, this, AtEdge(this, &TfmDoc::btInsClick));
    connect(btDelete, &QPushButton::clicked, this, AtEdge(this, &TfmDoc::btDeleteClick));
    connect(btOK, &QPushButton::clicked, this, AtEdge(this, &TfmDoc::btOKClick));
    OnDoubleClick(gr, [this] { grDblClick(); });
    // A reset of the model clears the current row without a currentRowChanged signal, so the
    // fields below the grid are refreshed from here.
    connect(qGr, &QAbstractItemModel::modelReset, this, AtEdge([this] { dsGrDataChange(); }));
    SetFocusColouring(true);
}

TfmDoc::~TfmDoc() = default;

void TfmDoc::Initialise() {
    // Only types 1 to 5 are looked up in the settings; with another type the title stays as it
    // was.
    if (m_docType >= 1 && m_docType <= 5)
        setWindowTitle(m_session.Settings().TypeDocs[m_docType].Name + QLatin1Char(' ') +
                       QString::number(m_idDoc));
    // The general size goes first, so that the particular fonts set below have the last word.
    ApplyFontSize(this, FontSize());
    QFont big = lbTov->font();
    big.setBold(true);
    big.setPixelSize(16);
    lbTov->setFont(big);
    // Room for the goods text's four lines (a name of two lines, the code and
    // the article) at its own font; the divider can move.
    layout()->activate();
    const int goodsText = lbTov->LinesHeight(4);
    // Both parts and the handle add up to the splitter's height: of 200 pixels, with a handle of 5
    // and a text of 70, the grid gets 125. The layout was activated above so that this height is
    // the real one.
    Splitter1->setSizes({Splitter1->height() - Splitter1->handleWidth() - goodsText, goodsText});
    for (QWidget* w : {static_cast<QWidget*>(lbEdUch_val), static_cast<QWidget*>(lbPrice),
                       static_cast<QWidget*>(btOK)}) {
        QFont f = w->font();
        f.setBold(true);
        w->setFont(f);
    }
    QFont gridFont = gr->font();
    gridFont.setPixelSize(11);
    gr->setFont(gridFont);
    RefreshStr(0);
}

QList<int> TfmDoc::LineNumbers() const {
    // The model reads its lines page by page, and rowCount() knows only those already read.
    qGr->FetchAll();
    QList<int> numbers;
    for (int r = 0; r < qGr->rowCount(); ++r)
        numbers << Field(r, colNumStr).toInt();
    return numbers;
}

void TfmDoc::RefreshStr(int numStr) {
    ShowLines(TDocLines::LinesSql(), 0, numStr);
}

void TfmDoc::ShapeColumns() {
    qGr->SetHeader(colNumStr, QStringLiteral("№"));
    qGr->SetHeader(colName, QStringLiteral("Товар"));
    qGr->SetHeader(colKvo, QStringLiteral("Кво"));
    // Fixed widths first: a header that sizes its sections itself keeps a
    // hidden section's width in its positions.
    gr->horizontalHeader()->setStretchLastSection(false);
    // Hidden columns stay in the model: the goods text, the price and the line entry still read
    // them through Field().
    for (int c = 0; c < qGr->columnCount(); ++c)
        gr->setColumnHidden(c, c != colNumStr && c != colName && c != colKvo);
    FitNumberColumn();
}

void TfmDoc::FitNumberColumn() {
    // The line numbers show whole, however many digits they reach; the
    // goods' name gives up what "№" takes beyond its usual width.
    const int number = qMax(25, NumberColumnWidth(gr, m_maxNumStr));
    // An unchanged number width leaves the other two columns alone as well.
    if (gr->columnWidth(colNumStr) == number) return;
    gr->setColumnWidth(colNumStr, number);
    gr->setColumnWidth(colName, qMax(60, 135 - (number - 25)));
    gr->setColumnWidth(colKvo, 50);
}

void TfmDoc::dsGrDataChange() {
    const int row = CurrentRow();
    if (row < 0) {
        lbTov->clear();
        lbPrice->clear();
        lbEdUch_val->clear();
        return;
    }
    // Goods 15 named "Болт" with code 123 and article A7 read "15:Болт:", "Код/Ш-код:123" and
    // "Арт.A7" on three lines.
    lbTov->setText(Field(row, colTov).toString() + QLatin1Char(':') +
                   Field(row, colName).toString() + QStringLiteral(":\nКод/Ш-код:") +
                   Field(row, colFindKey).toString().trimmed() + QStringLiteral("\nАрт.") +
                   Field(row, colArticul).toString().trimmed());
    lbPrice->setText(Field(row, colGoodsPrice).toString());
    lbEdUch_val->setText(Field(row, colEdUch).toString());
}

void TfmDoc::btInsClick() {
    // The entry screen is shared through the session and may hold values of an earlier use, so the
    // type and the starting line are set each time before it is shown.
    TfmDocString* ds = m_session.Shared<TfmDocString>(TScreen::BaseScreen());
    ds->SetDocType(m_docType);
    const int row = CurrentRow();
    // The entry starts from the goods of the current line, or from 0 when there is none.
    ds->InitStr(row >= 0 ? Field(row, colTov).toInt() : 0);
    // Line after line until the line entry is cancelled.
    int numStr = 0;
    EnterLines(
        ds,
        [&] {
            numStr = m_maxNumStr + 1;
            TDocLines(m_session.Db()).InsertLine(m_idDoc, numStr, ds->Line());
        },
        [&] {
            m_maxNumStr = numStr;
            // The grid gains the line at its end and lands on it.
            qGr->LineAdded(numStr);
            FitNumberColumn();
            SelectLine(numStr);
            // The next line starts from the goods just entered, and true keeps the entry open for
            // it.
            ds->InitStr(ds->Tov());
            return true;
        });
}

void TfmDoc::EditStr() {
    TfmDocString* ds = m_session.Shared<TfmDocString>(TScreen::BaseScreen());
    ds->SetDocType(m_docType);
    const int row = CurrentRow();
    if (row < 0) return;
    // Taken before the entry opens: the write and the later selection both go by this number, not
    // by the grid's row.
    const int numStr = Field(row, colNumStr).toInt();
    if (Field(row, colTov).toInt() != 0)
        ds->InitEditStr(m_idDoc, Field(row, colTov).toInt(), Field(row, colKvo).toDouble(),
                        Field(row, colFindKey).toString(), Field(row, colErrorState).toInt(),
                        Field(row, colComment).toString(), Field(row, colPriceStr).toDouble());
    EnterLines(
        ds, [&] { TDocLines(m_session.Db()).UpdateLine(m_idDoc, numStr, ds->Line()); },
        [&] {
            qGr->LinesChanged();
            SelectLine(numStr);
            // One line is edited at a time, so the entry may close once it is written.
            return false;
        });
}

// OK, Escape and reject() all end here. Saving the header and deleting it run under the same
// guard, so a failure of either is reported and keeps the screen open.
void TfmDoc::btOKClick() {
    const bool saved = WriteOrReport(kDocumentNotSaved, [&] {
        if (qGr->rowCount() > 0)
            TDocLines(m_session.Db()).SaveHead(m_idDoc, m_maxNumStr, edComment->text());
        else
            // A document without lines does not survive being left.
            WriteHeadDeletion();
    });
    // Refused: the screen stays, with the comment as typed.
    if (!saved) return;
    // The model is closed only after the write has succeeded, because a refused one leaves the
    // operator on these lines.
    qGr->Close();
    accept();
}

void TfmDoc::FormShow() {
    // Set on showing, not in the constructor, where an existing document's type is still 0.
    if (m_docType == 4) lbComment->setText(QStringLiteral("Оборудование"));
}

// An empty document that already has a comment matches neither case and keeps the focus where it
// is.
void TfmDoc::FormActivate() {
    // A document with lines opens on its grid, so that a digit runs its
    // command; a new one starts in its comment.
    if (qGr->rowCount() > 0 && gr->isVisible() && gr->isEnabled())
        gr->setFocus();
    else if (edComment->text().isEmpty() && edComment->isVisible() && edComment->isEnabled())
        edComment->setFocus();
}

// A code scanned into the comment replaces its whole text; anywhere else the base class refuses
// the scan.
void TfmDoc::CodeScanned(const QString& code) {
    if (focusWidget() == edComment)
        edComment->setText(code);
    else
        TDocScreenBase::CodeScanned(code);
}

// Enter in the comment leads to the grid. True tells FormKeyDown() that the key is used up, even
// if the grid was disabled and the focus stayed.
bool TfmDoc::FieldEnter(QWidget* focused) {
    if (focused != edComment) return false;
    if (gr->isEnabled()) gr->setFocus();
    return true;
}
