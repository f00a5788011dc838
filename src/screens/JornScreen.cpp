/*
 * Shows the stored documents in a grid, filtered by the kind picked in a drop-down, and opens,
 * adds or deletes them from there. RefreshList is the centre: it runs the journal's query for the
 * selected kind, hands the result to the model, shapes the columns, picks the current row and
 * fills the panel under the grid. Buttons, digits and the Enter and Insert keys end in the same
 * click handlers, which show a document screen modally and reload the list when it was accepted.
 * Kind 0 stands for all kinds, and the kind of a document is then read from its row. m_open is
 * false from the moment the model is cleared until a new query is set, and the handlers do nothing
 * in that state.
 */
#include "screens/JornScreen.h"

#include "app/ScanInput.h"
#include "app/Session.h"
#include "core/EventLog.h"
#include "core/Messages.h"
#include "core/Numbers.h"
#include "core/Settings.h"
#include "data/DbUnit.h"
#include "data/DocWrite.h"
#include "data/Journal.h"
#include "platform/KeyCodes.h"
#include "screens/DocScreen.h"
#include "screens/Grid.h"
#include "screens/Layouts.h"
#include "screens/MenuDigits.h"
#include "screens/Panels.h"
#include "screens/PrihodDocScreen.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QTableView>
#include <QVBoxLayout>
#include <memory>

// The list of documents. With all kinds listed, the kind column shows the
// beginning of the kind's name instead of its number.
class TJornModel : public QSqlQueryModel {
public:
    // `types`: the kinds of the run's settings.
    TJornModel(const std::array<TTypeDocsRec, 6>& types, QObject* owner)
        : QSqlQueryModel(owner), m_types(types) {}

    // The result column shown as a kind name, or -1.
    int KindColumn = -1;

    // Replaces the displayed text alone. Reads in other roles, such as Qt::EditRole, still give
    // the stored number, and a null stays null.
    QVariant data(const QModelIndex& item, int role = Qt::DisplayRole) const override {
        const QVariant value = QSqlQueryModel::data(item, role);
        if (role != Qt::DisplayRole || item.column() != KindColumn || value.isNull()) return value;
        return KindCaption(value.toInt());
    }

    // The first 12 bytes of the kind's UTF-8 name (six Cyrillic letters),
    // never cutting a character in two; the number for an unknown kind.
    QString KindCaption(int kind) const {
        // The array has six places and is indexed by the kind itself, so the check also keeps a
        // stray number from reading outside it.
        if (kind < 1 || kind > 5) return QString::number(kind);
        QByteArray bytes = m_types[kind].Name.toUtf8();
        if (bytes.size() > 12) {
            // Looks at the first byte that would be dropped: a continuation byte there means the
            // cut is inside a character. "Акт списания" has its fourth letter of the second word's
            // start at bytes 7 to 12 region, so byte 12 is the second half of "и"; `end` goes back
            // to 11 and "Акт сп" remains.
            int end = 12;
            // Back to the start of the character the cut falls into.
            while (end > 0 && (quint8(bytes[end]) & 0xC0) == 0x80)
                --end;
            bytes.truncate(end);
        }
        return QString::fromUtf8(bytes);
    }

private:
    // A reference, not a copy: the settings array has to outlive the model.
    const std::array<TTypeDocsRec, 6>& m_types;
};

namespace {

const QString kAllDocs = QStringLiteral("Все док-ты");
const QString kDeleteQuestion = QStringLiteral("Вы действительно хотите удалить документ ?");

// Date and time as the terminal's Russian regional settings show them; the
// time is left out at midnight.
QString DateTimeText(const QDateTime& dt) {
    // Midnight counts as "no time given". 5 March 2024, 2:24 gives "05.03.2024 2:24:00", and the
    // same day at 0:00 just "05.03.2024". The single space between the parts is what
    // Datasource1DataChange turns into a line break.
    const QString date = dt.date().toString(QStringLiteral("dd.MM.yyyy"));
    if (dt.time() == QTime(0, 0)) return date;
    // The long time form has no leading zero in the hour: 2:24:00.
    return date + QLatin1Char(' ') + dt.time().toString(QStringLiteral("H:mm:ss"));
}

QIcon ButtonPicture(bool add) {
    QPixmap pm(16, 16);
    // A new pixmap has undefined contents, so it is cleared before the lines are drawn.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    if (add) {
        // A green plus.
        p.setPen(QPen(QColor(0, 140, 0), 3));
        p.drawLine(QPointF(8, 2), QPointF(8, 14));
        p.drawLine(QPointF(2, 8), QPointF(14, 8));
    } else {
        // A red cross.
        p.setPen(QPen(QColor(200, 0, 0), 3));
        p.drawLine(QPointF(3, 3), QPointF(13, 13));
        p.drawLine(QPointF(13, 3), QPointF(3, 13));
    }
    // The painter has to let go of the pixmap before the icon takes it over.
    p.end();
    return QIcon(pm);
}

void SetBold(QWidget* w) {
    QFont f = w->font();
    f.setBold(true);
    w->setFont(f);
}

} // namespace

// Builds the controls without running a query. The list is loaded in FormShow, once SetKind has
// had its chance to preselect a kind.
TfmJorn::TfmJorn(TSession& session, QWidget* parent) : TScreen(session, parent) {
    setObjectName(QStringLiteral("fmJorn"));
    setWindowTitle(QStringLiteral("Журнал документов"));
    setFixedSize(240, 320);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setMinimumHeight(26);
    auto* top = new TFlowRow(Panel1);
    top->setContentsMargins(1, 1, 1, 1);
    cmbKind = new QComboBox(Panel1);
    cmbKind->setObjectName(QStringLiteral("cmbKind"));
    // The given widths fill one line exactly: 145 + 28 + 28 + 31 make 232, three gaps of 2 and a
    // margin of 1 on either side bring it to 240. When a larger font raises the least widths,
    // buttons go to a second line.
    top->AddWidget(cmbKind, 0, 145);
    // The buttons share what the selector leaves of the width.
    const auto button = [this, top](const char* name, int width) {
        auto* b = new QPushButton(Panel1);
        b->setObjectName(QLatin1String(name));
        // Enter belongs to FormKeyDown; an auto-default button in a dialog would be pressed by it
        // instead.
        b->setAutoDefault(false);
        // A tap on a button leaves the focus in the grid, so that Enter still opens the current
        // document afterwards.
        b->setFocusPolicy(Qt::NoFocus);
        b->setMinimumHeight(24);
        top->AddWidget(b, 0, width);
        return b;
    };
    btIns = button("btIns", 28);
    btIns->setIcon(ButtonPicture(true));
    btDel = button("btDel", 28);
    btDel->setIcon(ButtonPicture(false));
    btOK = button("btOK", 31);
    btOK->setText(QStringLiteral("ок"));
    layout->addWidget(Panel1);

    qGr = new TJornModel(m_session.Settings().TypeDocs, this);
    gr = MakeGrid(this, qGr, 16, false);
    QFont grFont = gr->font();
    grFont.setPixelSize(11);
    gr->setFont(grFont);
    gr->setShowGrid(true);
    layout->addWidget(gr, 1);

    Panel3 = new QFrame(this);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    Panel3->setMinimumHeight(40);
    // Disabled because the panel only displays: its labels take neither focus nor clicks.
    Panel3->setEnabled(false);
    KeepTextReadable(Panel3);
    auto* current = new QVBoxLayout(Panel3);
    current->setContentsMargins(3, 1, 3, 1);
    current->setSpacing(0);
    const auto label = [this](const char* name, const QString& text, bool bold) {
        auto* l = new QLabel(text, Panel3);
        l->setObjectName(QLatin1String(name));
        // Just a mark. FormShow reads it and sets the bold font after the font size has been
        // applied.
        l->setProperty("bold", bold);
        return l;
    };
    // Each value beside its caption, or under it where the font leaves no room.
    lbDateCaption = label("lbDateCaption", QStringLiteral("Дата:"), false);
    lbDate = label("lbDate", QString(), true);
    TFlowRow* date = CaptionBeside(lbDateCaption, lbDate);
    date->setSpacing(0);
    current->addLayout(date);
    auto* figures = new TFlowRow;
    figures->setSpacing(0);
    lbRekv2Caption = label("lbRekv2Caption", QStringLiteral("Строк:"), false);
    lbRekv2 = label("lbRekv2", QString(), true);
    lbRekv1Caption = label("lbRekv1Caption", QStringLiteral("Сумма:"), false);
    lbRekv1 = label("lbRekv1", QString(), true);
    for (auto [caption, value] :
         {std::pair(lbRekv2Caption, lbRekv2), std::pair(lbRekv1Caption, lbRekv1)}) {
        // The buddy is also what makes TFlowRow carry a caption over to the next line together
        // with its value.
        caption->setBuddy(value);
        figures->AddWidget(caption);
        figures->AddWidget(value, 1);
    }
    current->addLayout(figures);
    layout->addWidget(Panel3);

    Panel2 = new QFrame(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setMinimumHeight(16);
    Panel2->setEnabled(false);
    KeepTextReadable(Panel2);
    auto* bottom = new QHBoxLayout(Panel2);
    bottom->setContentsMargins(0, 0, 0, 0);
    Label1 = new QLabel(QStringLiteral("1:Доб   2:Удал   3: Выб журн"), Panel2);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setWordWrap(true);
    bottom->addWidget(Label1);
    layout->addWidget(Panel2);

    // The kinds: in the selector an item's index is the kind, item 0 lists
    // all documents; the popup offers the kinds for adding.
    pmKidDocs = new QMenu(this);
    pmKidDocs->setObjectName(QStringLiteral("pmKidDocs"));
    cmbKind->addItem(kAllDocs);
    for (int kind = 1; kind <= 5; ++kind) {
        const TTypeDocsRec& type = m_session.Settings().TypeDocs[kind];
        cmbKind->addItem(type.Name);
        // The popup passes DocType to AddDocument while btInsClick passes the selector's index, so
        // an entry's DocType has to equal its place in TypeDocs.
        pmKidDocs->addAction(type.Name)->setData(type.DocType);
    }
    ChooseByDigits(pmKidDocs);

    // Connected after the selector is filled: the first addItem moves its index from -1 to 0,
    // which would already start a query through cmbKindChange.
    connect(cmbKind, &QComboBox::currentIndexChanged, this, AtEdge(this, &TfmJorn::cmbKindChange));
    connect(btIns, &QPushButton::clicked, this, AtEdge(this, &TfmJorn::btInsClick));
    connect(btDel, &QPushButton::clicked, this, AtEdge(this, &TfmJorn::btDelClick));
    connect(btOK, &QPushButton::clicked, this, AtEdge(this, &TfmJorn::btOKClick));
    connect(gr, &QTableView::doubleClicked, this, AtEdge(this, &TfmJorn::grDblClick));
    connect(pmKidDocs, &QMenu::triggered, this,
            AtEdge([this](QAction* item) { AddDocument(item->data().toInt()); }));
}

// The model is a child object and would go only after this destructor. Clearing it here ends its
// query earlier.
TfmJorn::~TfmJorn() {
    qGr->clear();
}

bool TfmJorn::IsOpen() const {
    return m_open;
}

int TfmJorn::RowCount() const {
    return qGr->rowCount();
}

// A closed list gives 0 as well, so a caller that needs the number must take it before the model
// is cleared.
int TfmJorn::CurrentIdDoc() const {
    const QModelIndex current = gr->currentIndex();
    return current.isValid() && IsOpen() ? TJournal::Row(*qGr, current.row()).IdDoc : 0;
}

// With a kind selected the answer does not depend on a row, even when the list is empty. Callers
// check the row count first.
int TfmJorn::CurrentKind() const {
    const int k = cmbKind->currentIndex();
    if (k != 0) return k;
    const QModelIndex current = gr->currentIndex();
    return current.isValid() ? TJournal::Row(*qGr, current.row()).DocType : 0;
}

void TfmJorn::FormShow() {
    {
        // Without the blocker a changed index would run cmbKindChange and load the list, and
        // RefreshList below would load it a second time.
        const QSignalBlocker quiet(cmbKind);
        cmbKind->setCurrentIndex(m_kind);
    }
    ApplyFontSize(this, FontSize());
    // Comes after the font size, because SetBold derives the new font from the one the label has
    // at that moment.
    for (QLabel* l : findChildren<QLabel*>())
        if (l->property("bold").toBool()) SetBold(l);
    SetBold(btOK);
    RefreshList(0);
    gr->setFocus();
}

// Keeps the current document across a change of kind where it can. With document 57 of kind 2
// current, going from all kinds to kind 2 stays on 57, while going to kind 3 lands on the first
// row.
void TfmJorn::cmbKindChange() {
    int idDoc = 0;
    if (IsOpen()) {
        // Read before the model is cleared, since CurrentIdDoc gives 0 for a closed list.
        idDoc = CurrentIdDoc();
        qGr->clear();
        m_open = false;
    }
    RefreshList(idDoc);
}

void TfmJorn::RefreshList(int idDoc) {
    gr->setUpdatesEnabled(false);
    // Painting comes back on every way out, also when the query throws.
    const auto resume = qScopeGuard([this] { gr->setUpdatesEnabled(true); });
    qGr->clear();
    // Stays false if opening the query fails, so that opening and deleting are refused until a
    // later refresh succeeds.
    m_open = false;
    const int kind = cmbKind->currentIndex();
    QSqlQuery q = TJournal(m_session.Db()).OpenList(kind);
    // Worked out before the query is moved into the model, as `q` must not be read after that. A
    // list of one kind has no column to translate, hence -1.
    qGr->KindColumn = kind == 0 ? q.record().indexOf(QStringLiteral("DocType")) : -1;
    qGr->setQuery(std::move(q));
    m_open = true;
    // Needs the new result in the model, because the columns are found by name in its record.
    ShapeColumns();
    // RefreshList runs many times, and Qt::UniqueConnection keeps the slot from being connected
    // again. That works for a member function but not for a lambda, so the slot calls RunAtEdge
    // itself.
    connect(gr->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TfmJorn::Datasource1DataChange, Qt::UniqueConnection);
    const int commentColumn = qGr->record().indexOf(QStringLiteral("Comment"));
    bool located = false;
    if (idDoc > 0)
        located = LocateRow(gr, qGr, commentColumn,
                            [&](int row) { return TJournal::Row(*qGr, row).IdDoc == idDoc; });
    if (!located && qGr->rowCount() > 0) gr->selectRow(0);
    // Called directly too: an empty list selects no row, so no signal would come to clear the
    // panel of the previous document.
    Datasource1DataChange();
}

// Hides every column first, then shows the ones the selected kind needs. Columns are looked up by
// name, so their order in the query does not matter.
void TfmJorn::ShapeColumns() {
    const QSqlRecord record = qGr->record();
    for (int c = 0; c < record.count(); ++c)
        gr->setColumnHidden(c, true);
    // Date, lines and sum are shown in Panel3; the grid shows at most a
    // second column (the kind or the supplier) and the comment.
    const int comment = record.indexOf(QStringLiteral("Comment"));
    QString commentTitle = QStringLiteral("Комментарий");
    int commentWidth = 140;
    int second = -1;
    QString secondTitle;
    int secondWidth = 80;
    switch (cmbKind->currentIndex()) {
    case 0:
        second = record.indexOf(QStringLiteral("DocType"));
        secondTitle = QStringLiteral("Документ");
        break;
    // Receipts give most of the width to the supplier: 175 + 65 fill the 240 of the screen. The
    // comment column holds the invoice number here.
    case 1:
        second = record.indexOf(QStringLiteral("Name"));
        secondTitle = QStringLiteral("Поставщик");
        secondWidth = 175;
        commentWidth = 65;
        commentTitle = QStringLiteral("N ПН");
        break;
    case 4:
        commentWidth = 200;
        commentTitle = QStringLiteral("№Листа/Оборудование");
        break;
    default:
        commentWidth = 200;
        break;
    }
    QHeaderView* header = gr->horizontalHeader();
    // `second` stays -1 for the kinds without a second column. The move below compares positions
    // on screen, not column numbers: with the second column at 4 and the comment at 2, the second
    // goes to 2 and the comment slides to 3. Columns already in order are left alone.
    if (second >= 0) {
        qGr->setHeaderData(second, Qt::Horizontal, secondTitle);
        gr->setColumnHidden(second, false);
        gr->setColumnWidth(second, secondWidth);
        // The supplier comes before the invoice number, as the kind does.
        if (header->visualIndex(second) > header->visualIndex(comment))
            header->moveSection(header->visualIndex(second), header->visualIndex(comment));
    }
    qGr->setHeaderData(comment, Qt::Horizontal, commentTitle);
    gr->setColumnHidden(comment, false);
    gr->setColumnWidth(comment, commentWidth);
}

void TfmJorn::Datasource1DataChange() {
    // Called by the grid as its current row changes.
    RunAtEdge([&] {
        const QModelIndex current = gr->currentIndex();
        if (qGr->rowCount() == 0 || !current.isValid()) {
            // An empty list shows no document.
            for (QLabel* l : {lbDate, lbRekv2, lbRekv1})
                l->clear();
            return;
        }
        const TJournalRow doc = TJournal::Row(*qGr, current.row());
        // Where even a line of its own is too narrow for the date and time
        // (a large font), the time goes under the date.
        QString date = DateTimeText(doc.DocDate);
        // The room is taken from the screen's fixed width: 240 less the side margins of 3 leaves
        // 234, less any frame. A date without a time holds no space and so stays on one line.
        const QMargins margins = Panel3->layout()->contentsMargins();
        if (lbDate->fontMetrics().horizontalAdvance(date) >
            width() - margins.left() - margins.right() - 2 * Panel3->frameWidth())
            date.replace(QLatin1Char(' '), QLatin1Char('\n'));
        lbDate->setText(date);
        lbRekv2->setText(QString::number(doc.StringCnt));
        // Two kinds of absence: an unset Summa means the result has no such field, a null value in
        // it means the document has no sum and shows blank.
        if (doc.Summa) {
            // Money as on every other screen: two decimals, never a binary rest.
            lbRekv1->setText(doc.Summa->isNull() ? QString()
                                                 : FormatNumber(2, true, doc.Summa->toDouble()));
            // Set again on each row, since the other branch clears the caption.
            lbRekv1Caption->setText(QStringLiteral("Сумма:"));
        } else {
            WriteLog(QStringLiteral("Поле summa не найдено"));
            lbRekv1Caption->clear();
            lbRekv1->clear();
        }
    });
}

// Also reached by Enter in the grid. Receipts use the one shared screen, other kinds get a screen
// that is destroyed when this method returns. A cancelled screen leaves the list as it is.
void TfmJorn::grDblClick() {
    if (!IsOpen() || qGr->rowCount() == 0) return;
    const int id = CurrentIdDoc();
    if (CurrentKind() == 1) {
        TfmPrihodDoc* prihod = ReceiptScreen();
        prihod->LoadDoc(id);
        if (prihod->ShowModal() == QDialog::Accepted) RefreshList(prihod->IdDoc());
        return;
    }
    std::unique_ptr<TfmDoc> doc(TfmDoc::CreateLoadDoc(m_session, this, id));
    // ShowModal activates the journal again afterwards: its digit commands act here.
    if (doc->ShowModal() == QDialog::Accepted) RefreshList(id);
}

void TfmJorn::btInsClick() {
    const int k = cmbKind->currentIndex();
    if (k != 0) {
        AddDocument(k);
        return;
    }
    // With all kinds listed the kind has to be asked for. The popup's choice reaches AddDocument
    // through its triggered signal, not through the result of exec.
    pmKidDocs->exec(cmbKind->mapToGlobal(QPoint(cmbKind->width() / 2, cmbKind->height())));
}

TfmPrihodDoc* TfmJorn::ReceiptScreen() {
    // One receipt screen for the run, owned by the main screen.
    TfmPrihodDoc* prihod = m_session.Shared<TfmPrihodDoc>(TScreen::BaseScreen());
    // The receipt screen outlives this journal, so the callback holds a QPointer and does nothing
    // once the journal is gone. Setting it on every use makes the reload go to the journal that
    // opened the screen last.
    prihod->RefreshJournal = [journal = QPointer<TfmJorn>(this)](int idDoc) {
        if (journal) journal->RefreshList(idDoc);
    };
    return prihod;
}

void TfmJorn::AddDocument(int kind) {
    if (kind == 1) {
        TfmPrihodDoc* prihod = ReceiptScreen();
        // False means no receipt was started: nothing is shown and the list stays as it is.
        if (!prihod->NewDoc()) return;
        if (prihod->ShowModal() == QDialog::Accepted) RefreshList(prihod->IdDoc());
        return;
    }
    // The document screen belongs to the main screen, as the journal does.
    QWidget* owner = parentWidget() ? parentWidget() : this;
    std::unique_ptr<TfmDoc> doc(TfmDoc::CreateNewDoc(m_session, owner, kind));
    if (!doc) return;
    // A new document's number is known to its screen alone, so it is asked for after the screen
    // closes and before the screen is destroyed.
    if (doc->ShowModal() == QDialog::Accepted) RefreshList(doc->IdDoc());
}

void TfmJorn::btDelClick() {
    if (!IsOpen() || qGr->rowCount() == 0) return;
    const int id = CurrentIdDoc();
    if (id == 0) return;
    if (!AskYesNo(kDeleteQuestion)) return;
    // Taken while the row is still current; with all kinds listed it comes from that row.
    const int kind = CurrentKind();
    const bool deleted =
        WriteOrReport(kDocumentNotDeleted, [&] { TJournal(m_session.Db()).Delete(id, kind); });
    if (!deleted) return;
    // The deleted document cannot be found again, so 0 makes the first row current.
    RefreshList(0);
}

void TfmJorn::btOKClick() {
    reject();
}

// Keys handled here are set to 0 before they are acted on. Enter works in two steps: from the
// selector it moves the focus to the grid, and in the grid it opens the document.
void TfmJorn::FormKeyDown(int& key, Qt::KeyboardModifiers /*shift*/) {
    if (key == VK::Enter || key == VK::TermEnter) {
        key = 0;
        if (focusWidget() == gr)
            grDblClick();
        else if (gr->isVisible() && gr->isEnabled())
            gr->setFocus();
    } else if (key == VK::Escape || key == VK::TermEscape) {
        key = 0;
        reject();
    } else if (key == VK::Insert) {
        key = 0;
        btInsClick();
    }
}

void TfmJorn::Scaner_TimerTimer() {
    ScanFlush();
    // The digits match the legend in Label1: 1 adds, 2 deletes, 3 goes to the kind selector. Other
    // keys do nothing here.
    switch (DigitOfKey(LastKey())) {
    case 1:
        btInsClick();
        break;
    case 2:
        btDelClick();
        break;
    case 3:
        if (cmbKind->isVisible() && cmbKind->isEnabled()) cmbKind->setFocus();
        break;
    default:
        break;
    }
}
