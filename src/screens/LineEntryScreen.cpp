#include "screens/LineEntryScreen.h"

#include "core/Settings.h"
#include "platform/KeyCodes.h"
#include "screens/ScanInput.h"
#include "screens/Session.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <algorithm>

namespace {

bool AllowedChar(QChar c) {
    return c.isDigit() || c == QLatin1Char(' ') || c == QLatin1Char(',') || c == QLatin1Char('.') ||
           c == QLatin1Char('\b') || c == QLatin1Char('\r') || c == QLatin1Char('\x1b');
}

} // namespace

TLineEntryScreen::TLineEntryScreen(QWidget* parent, int docType)
    : TScreen(parent), m_docType(docType) {}

TLineEntryScreen::~TLineEntryScreen() = default;

void TLineEntryScreen::SetDocType(int kind) {
    m_docType = kind;
    if (kind >= 1 && kind <= 5) setWindowTitle(Session().Settings().TypeDocs[kind].Name);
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
                                std::initializer_list<const QObject*> numberFields) const {
    const QString text = ke->text();
    const bool printable = text.size() == 1 && text[0].isPrint();
    if (!printable) return false;
    if (watched == edShtrCode && edShtrCode->text().size() >= 13 && !edShtrCode->hasSelectedText())
        return true;
    const bool numberField =
        watched == edShtrCode ||
        std::find(numberFields.begin(), numberFields.end(), watched) != numberFields.end();
    return numberField && !AllowedChar(text[0]);
}

void TLineEntryScreen::ConfirmLine() {
    if (m_lineSink && m_lineSink())
        NextLine();
    else
        accept();
}

void TLineEntryScreen::CodeScanned(const QString& code) {
    LookUpWaitingCode();
    if (focusWidget() == edShtrCode) {
        edShtrCode->setText(code);
        SendUnpreviewedKey(edShtrCode, VK::Enter);
    } else {
        ScannedElsewhere(code);
    }
}

void TLineEntryScreen::ScannedElsewhere(const QString& code) {
    RefuseScan(this, code, QString::fromUtf8(kScanConfirmLine));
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
