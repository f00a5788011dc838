/*
 * Takes keys, scans and confirmations for one line of a document. A scan first lets a waiting code
 * be looked up; then it fills the code field and is looked up there, or is refused when another
 * field has the focus. DropsKey judges typed characters, NumberRead turns a failed number into a
 * message and a return to the field, and ConfirmLine hands the line to the sink or closes the
 * entry.
 */
#include "screens/LineEntryScreen.h"

#include "app/ScanInput.h"
#include "app/Session.h"
#include "core/Errors.h"
#include "core/EventLog.h"
#include "core/Messages.h"
#include "core/Settings.h"
#include "platform/KeyCodes.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <algorithm>

namespace {

bool AllowedChar(QChar c) {
    return c.isDigit() || c == QLatin1Char(' ') || c == QLatin1Char(',') || c == QLatin1Char('.') ||
           c == QLatin1Char('\b') || c == QLatin1Char('\r') || c == QLatin1Char('\x1b');
}

} // namespace

TLineEntryScreen::TLineEntryScreen(TSession& session, QWidget* parent, int docType)
    : TScreen(session, parent), m_docType(docType) {}

TLineEntryScreen::~TLineEntryScreen() = default;

void TLineEntryScreen::SetDocType(int kind) {
    m_docType = kind;
    // For a kind outside 1 to 5 the number is still stored, but the title stays as it was.
    if (kind >= 1 && kind <= 5) setWindowTitle(m_session.Settings().TypeDocs[kind].Name);
}

void TLineEntryScreen::btCancelClick() {
    reject();
}

void TLineEntryScreen::FocusIfPossible(QWidget* w, bool selectAll) {
    if (!w->isVisible() || !w->isEnabled()) return;
    w->setFocus();
    if (auto* e = qobject_cast<QLineEdit*>(w); e && selectAll) e->selectAll();
}

bool TLineEntryScreen::DropsKey(const QObject* watched, const QKeyEvent* ke,
                                std::initializer_list<const QObject*> numberFields) {
    const QString text = ke->text();
    const bool printable = text.size() == 1 && text[0].isPrint();
    // Backspace, Enter and Escape leave here, so a full code field can still be corrected.
    if (!printable) return false;
    QString why;
    // With 13 characters and nothing selected a 14th is refused; with a selection the key replaces
    // text and may pass. A letter typed into a full field is reported as too long, since the next
    // check runs only while `why` is empty.
    if (watched == edShtrCode && edShtrCode->text().size() >= 13 && !edShtrCode->hasSelectedText())
        why = QString::fromUtf8(kKeyCodeTooLong);
    const bool numberField =
        watched == edShtrCode ||
        std::find(numberFields.begin(), numberFields.end(), watched) != numberFields.end();
    if (why.isEmpty() && numberField && !AllowedChar(text[0]))
        why =
            QStringLiteral("«") + text + QStringLiteral("»: ") + QString::fromUtf8(kKeyDigitsOnly);
    if (why.isEmpty()) return false;
    ScanSound(false);
    ShowScanNote(why);
    return true;
}

bool TLineEntryScreen::NumberRead(QWidget* field, const std::function<void()>& read) {
    try {
        read();
        return true;
    } catch (const ELotbookError& e) {
        WriteLog(e.Message());
        ScanSound(false);
        ShowMessage(e.Message());
        // Comes after the message, with the text selected so that the next digits replace it.
        // Exceptions of other types pass through to the caller.
        FocusIfPossible(field, true);
        return false;
    }
}

bool TLineEntryScreen::CodeUnchanged() const {
    // The first test keeps an empty field from counting as unchanged before anything was looked
    // up.
    return !m_lookedUpCode.isEmpty() && edShtrCode->text() == m_lookedUpCode;
}

void TLineEntryScreen::ConfirmLine() {
    if (m_lineSink && m_lineSink())
        NextLine();
    else
        accept();
}

void TLineEntryScreen::CodeScanned(const QString& code) {
    // Runs before setText overwrites the field, and before the focus is tested, in case an
    // override moves it.
    LookUpWaitingCode();
    if (focusWidget() == edShtrCode) {
        // A scan is always looked up, even when it repeats the code.
        m_lookedUpCode.clear();
        edShtrCode->setText(code);
        LookUpCode();
    } else {
        ScannedElsewhere(code);
    }
}

void TLineEntryScreen::ScannedElsewhere(const QString& code) {
    RefuseScan(code, QString::fromUtf8(kScanConfirmLine));
}

void TLineEntryScreen::FormKeyDown(int& key, Qt::KeyboardModifiers /*shift*/) {
    switch (key) {
    case VK::Escape:
    case VK::TermEscape:
        key = 0;
        btCancelClick();
        break;
    case VK::Left:
        key = 0;
        focusNextPrevChild(false);
        break;
    case VK::Right:
        key = 0;
        focusNextPrevChild(true);
        break;
    default:
        OtherKey(key, focusWidget());
        break;
    }
}

void TLineEntryScreen::Scaner_TimerTimer() {
    ScanFlush(focusWidget());
}
