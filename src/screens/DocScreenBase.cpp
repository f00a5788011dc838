/*
 * Carries what document screens share: reading and writing the header, showing the lines, running
 * the line entry, deleting, and the keyboard. Derived screens supply the grid, the model and the
 * shape of the columns, and ShowLines() then opens the query and selects a line. Database writes
 * pass through WriteOrReport(), and the screen's state changes only after a write has succeeded.
 * Keys arrive in FormKeyDown(), while digit commands wait for the scanner timer, which tells them
 * from a scanned code.
 */
#include "screens/DocScreenBase.h"

#include "app/ScanInput.h"
#include "app/Session.h"
#include "core/Errors.h"
#include "core/EventLog.h"
#include "core/Messages.h"
#include "core/Numbers.h"
#include "data/DbUnit.h"
#include "data/DocLines.h"
#include "data/DocWrite.h"
#include "data/LinesModel.h"
#include "data/Unload.h"
#include "platform/KeyCodes.h"
#include "screens/Grid.h"
#include "screens/LineEntryScreen.h"

#include <QLineEdit>
#include <QTableView>
#include <QTimer>

TDocScreenBase::TDocScreenBase(TSession& session, QWidget* parent, int idDoc, int docType)
    : TScreen(session, parent), m_idDoc(idDoc), m_docType(docType) {}

TDocScreenBase::~TDocScreenBase() = default;

// Without a stored header the result is 0, and the type, the date and the comment field stay
// untouched.
int TDocScreenBase::LoadHead(QLineEdit* comment) {
    const std::optional<TDocHead> head = TDocLines(m_session.Db()).ReadHead(m_idDoc);
    if (!head) return 0;
    m_docType = head->DocType;
    m_docDate = head->DocDate;
    // A stored comment longer than the usual limit raises the limit; otherwise setText() would cut
    // it and the next save would store the shortened text.
    comment->setMaxLength(qMax(kCommentMaxLength, int(head->Comment.size())));
    comment->setText(head->Comment);
    return head->IdObj1;
}

void TDocScreenBase::LoadMaxNumStr() {
    m_maxNumStr = TDocLines(m_session.Db()).MaxLineNumber(m_idDoc);
}

bool TDocScreenBase::InsertHead() {
    return WriteOrReport(kDocumentNotCreated, [&] {
        m_idDoc = TDocLines(m_session.Db()).InsertHead(m_docType, m_docDate);
    });
}

void TDocScreenBase::WriteHeadDeletion() {
    TDocLines(m_session.Db()).DeleteHead(m_idDoc);
}

void TDocScreenBase::WriteLineDeletion(int numStr) {
    TDocLines(m_session.Db()).DeleteLine(m_idDoc, numStr);
}

QVariant TDocScreenBase::Field(int row, int column) const {
    return qGr->index(row, column).data();
}

// Gives -1 when no line is current, which callers must test before reading a field.
int TDocScreenBase::CurrentRow() const {
    const QModelIndex current = gr->currentIndex();
    return current.isValid() && qGr->rowCount() > 0 ? current.row() : -1;
}

TLinesModel* TDocScreenBase::MakeLinesModel(int columns) {
    auto* model = new TLinesModel(m_session.Db(), columns, this);
    // A page is read while the grid paints: the operator is told after it.
    model->SetReadFailure([this](const ELotbookError& e) {
        // Every failure is logged, but only one message waits or shows at a time: the flag drops
        // after the operator has closed it. The text is copied, since the error itself is gone
        // when the timer fires.
        WriteLog(e.LogText());
        if (m_readFailureShown) return;
        m_readFailureShown = true;
        QTimer::singleShot(0, this, [this, text = e.Message()] {
            ShowMessage(QStringLiteral("Строки документа не прочитаны: ") + text);
            m_readFailureShown = false;
        });
    });
    return model;
}

void TDocScreenBase::ShowLines(const TLinesSql& sql, int postKod, int numStr) {
    qGr->Open(sql, m_idDoc, postKod);
    ShapeColumns();
    // ShowLines() may run again on the same grid; the unique connection keeps one row change from
    // being handled twice.
    connect(gr->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TDocScreenBase::CurrentLineChanged, Qt::UniqueConnection);
    SelectLine(numStr);
}

void TDocScreenBase::SelectLine(int numStr) {
    const int row = numStr > 0 ? qGr->RowOfLine(numStr) : -1;
    if (row >= 0) {
        gr->selectRow(row);
        gr->scrollTo(qGr->index(row, colLineName));
    } else if (qGr->rowCount() > 0) {
        gr->selectRow(0);
        gr->scrollToTop();
    }
    // Called directly as well, because selecting the row that is already current sends no signal.
    dsGrDataChange();
}

void TDocScreenBase::LineDeleted(int numStr) {
    qGr->LineRemoved(numStr);
    SelectLine(0);
}

void TDocScreenBase::CurrentLineChanged() {
    RunAtEdge([this] { dsGrDataChange(); });
}

// The sink's answer decides about the entry: true keeps it up, false lets it close. A cancelled
// entry gives false without a write, a refused write gives true, and after a good one `saved`
// chooses.
void TDocScreenBase::EnterLines(TLineEntryScreen* entry, const std::function<void()>& write,
                                const std::function<bool()>& saved) {
    // Each confirmed line is written while the entry stays up.
    entry->SetLineSink([&]() -> bool {
        if (!entry->Accepted()) return false;
        if (!WriteOrReport(kLineNotSaved, write)) {
            // The entry stays with the line as entered.
            entry->LineRefused();
            return true;
        }
        return saved();
    });
    entry->ShowModal();
    // The sink refers to this call's arguments and the entry outlives the call, so it must be
    // removed before returning.
    entry->SetLineSink({});
    Activate();
}

void TDocScreenBase::grDblClick() {
    if (qGr->rowCount() == 0)
        btInsClick();
    else
        EditStr();
}

void TDocScreenBase::btDeleteClick() {
    const int row = CurrentRow();
    if (row < 0) return;
    DeleteRow(row);
}

void TDocScreenBase::DeleteRow(int row) {
    // The number is read before the deletion, since afterwards the row may hold another line or
    // none.
    const QString numStr = Field(row, colLineNumber).toString();
    if (!AskYesNo(QStringLiteral("Удалить строку ") + numStr + QStringLiteral("?"))) return;
    const bool deleted = WriteOrReport(kLineNotDeleted, [&] {
        // LineDeleting() runs inside the guarded write, so if it throws, the line is not deleted
        // and the grid keeps it.
        LineDeleting(row);
        WriteLineDeletion(numStr.toInt());
    });
    if (deleted) LineDeleted(numStr.toInt());
}

// Closing the window any other way saves just as OK does.
void TDocScreenBase::reject() {
    btOKClick();
}

void TDocScreenBase::CodeScanned(const QString& code) {
    // The lines are scanned in the line entry.
    RefuseScan(code, QString::fromUtf8(kScanAddLine));
}

// A key set to 0 counts as handled. The grid's movement keys are tried first, and what the switch
// does not know goes to OtherKey().
void TDocScreenBase::FormKeyDown(int& key, Qt::KeyboardModifiers /*shift*/) {
    QWidget* focused = focusWidget();
    if (focused == gr && MoveOnGrid(key)) {
        key = 0;
        return;
    }
    switch (key) {
    case VK::Enter:
    case VK::TermEnter:
        if (focused == gr) {
            key = 0;
            grDblClick();
        } else if (FieldEnter(focused)) {
            key = 0;
        }
        break;
    case VK::Escape:
    case VK::TermEscape:
        key = 0;
        btOKClick();
        break;
    case VK::Insert:
        key = 0;
        btInsClick();
        break;
    case VK::Left:
    case VK::Right:
        if (ArrowLeaves(focused, key == VK::Right)) {
            const bool forward = key == VK::Right;
            key = 0;
            focusNextPrevChild(forward);
        }
        break;
    default:
        OtherKey(key, focused);
        break;
    }
}

bool TDocScreenBase::MoveOnGrid(int key) {
    // The last line and a screen down need every line counted.
    if (key == VK::End || key == VK::Next) qGr->FetchAll();
    const int rows = qGr->rowCount();
    if (rows == 0) return false;
    const int row = qMax(0, CurrentRow());
    // The rows the grid shows whole, at least one.
    const int screen = qMax(1, gr->viewport()->height() / qMax(1, gr->rowHeight(0)));
    // A view of 200 pixels with rows of 16 shows 12 whole rows: of 40 lines, a screen down from
    // row 5 leads to 17, and from row 35 it stops at 39.
    int target = row;
    switch (key) {
    case VK::Home:
        target = 0;
        break;
    case VK::End:
        target = rows - 1;
        break;
    case VK::Prior:
        target = qMax(0, row - screen);
        break;
    case VK::Next:
        target = qMin(rows - 1, row + screen);
        break;
    default:
        return false;
    }
    const int column = gr->currentIndex().isValid() ? gr->currentIndex().column() : colLineName;
    gr->setCurrentIndex(qGr->index(target, column));
    gr->scrollTo(qGr->index(target, column));
    return true;
}

void TDocScreenBase::Scaner_TimerTimer() {
    ScanFlush(focusWidget());
    // The digits are commands only on the grid; in a field they are text. The focus is asked for
    // again because the flush may have moved it.
    if (focusWidget() != gr) return;
    switch (DigitOfKey(LastKey())) {
    case 1:
        btInsClick();
        break;
    case 2:
        btDeleteClick();
        break;
    case 0:
        break;
    default:
        OtherDigit(DigitOfKey(LastKey()));
        break;
    }
}
