#include "screens/InputTovarScreen.h"

#include "app/ScanInput.h"
#include "app/Session.h"
#include "core/Messages.h"
#include "core/Numbers.h"
#include "data/DbUnit.h"
#include "data/Tovar.h"
#include "platform/KeyCodes.h"
#include "screens/DocStringScreen.h"
#include "screens/PrihDocStrScreen.h"

#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>

TfmInputTovar::TfmInputTovar(TSession& session, QWidget* parent) : TScreen(session, parent) {
    setObjectName(QStringLiteral("fmInputTovar"));
    setWindowTitle(QStringLiteral("Ввод товара"));
    setFixedSize(240, 138);
    lbMessage = new QLabel(this);
    lbMessage->setObjectName(QStringLiteral("lbMessage"));
    lbMessage->setGeometry(4, 4, 232, 44);
    lbMessage->setAlignment(Qt::AlignCenter);
    lbMessage->setWordWrap(true);
    const auto button = [this](const char* name, const QString& text, int x) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        b->setGeometry(x, 54, 72, 30);
        b->setAutoDefault(false);
        return b;
    };
    btFindInZakaz = button("btFindInZakaz", QStringLiteral("1:Зак"), 4);
    btFindInTovar = button("btFindInTovar", QStringLiteral("2:Тов"), 84);
    btNewTovar = button("btNewTovar", QStringLiteral("3:Нов"), 164);
    pnInput = new QFrame(this);
    pnInput->setObjectName(QStringLiteral("pnInput"));
    pnInput->setGeometry(0, 92, 240, 46);
    edNewTovar = new QLineEdit(pnInput);
    edNewTovar->setObjectName(QStringLiteral("edNewTovar"));
    edNewTovar->setGeometry(4, 8, 176, 28);
    edNewTovar->installEventFilter(this);
    btOk = new QPushButton(QStringLiteral("Ок"), pnInput);
    btOk->setObjectName(QStringLiteral("btOk"));
    btOk->setGeometry(184, 8, 52, 28);
    btOk->setAutoDefault(false);
    connect(btFindInZakaz, &QPushButton::clicked, this,
            AtEdge(this, &TfmInputTovar::btFindInZakazClick));
    connect(btFindInTovar, &QPushButton::clicked, this,
            AtEdge(this, &TfmInputTovar::btFindInTovarClick));
    connect(btNewTovar, &QPushButton::clicked, this, AtEdge(this, &TfmInputTovar::btNewTovarClick));
    connect(btOk, &QPushButton::clicked, this, AtEdge(this, &TfmInputTovar::btOkClick));
    ApplyFontSize(this, FontSize());
}

bool TfmInputTovar::LookUp(TSession& session, TTovar& tovar, const QString& text, int docKind,
                           int postKod, const std::function<void(const QString&)>& codeRead) {
    if (tovar.FindByText(text, docKind, postKod, codeRead)) return true;
    if (!tovar.ChoiceRefused) Execute(session, tovar, tovar.LookedUp, docKind);
    return false;
}

void TfmInputTovar::Execute(TSession& session, TTovar& tovar, const QString& text, int docKind) {
    session.Input().Sound(false);
    // A label that contradicts itself offers no goods: the operator is told why.
    if (!tovar.Refused.isEmpty()) {
        ShowMessage(tovar.Refused);
        return;
    }
    TfmInputTovar* d = session.Shared<TfmInputTovar>();
    d->m_docKind = docKind;
    d->pnInput->hide();
    d->btFindInZakaz->setVisible(docKind == 1);
    d->lbMessage->setText(QStringLiteral("Код/Штрихкод ") + text + QStringLiteral(" не найден!"));
    d->SetKeyPreview(true);
    // Every showing starts in the choice, with the digits acting on the buttons.
    (docKind == 1 ? d->btFindInZakaz : d->btFindInTovar)->setFocus();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        d->move(screen->availableGeometry().center() - d->rect().center());
    if (d->ShowModal() != QDialog::Accepted) return;
    tovar.FindByKod(kPlaceholderKod);
    tovar.SetComment(TrimmedBlanks(d->edNewTovar->text()));
}

void TfmInputTovar::FormActivate() {
    SetKeyPreview(true);
}

void TfmInputTovar::FormKeyDown(int& key, Qt::KeyboardModifiers) {
    if (key == VK::Escape || key == VK::TermEscape) {
        key = 0;
        reject();
    }
}

// The digits act once the scanner's pause has shown them typed by hand, so
// that no digit of a scan ever chooses; while the name is typed they go into it.
void TfmInputTovar::Scaner_TimerTimer() {
    if (focusWidget() == edNewTovar) {
        ScanFlush(edNewTovar);
        return;
    }
    ScanFlush();
    switch (DigitOfKey(LastKey())) {
    case 1:
        if (btFindInZakaz->isVisible()) btFindInZakazClick();
        break;
    case 2:
        btFindInTovarClick();
        break;
    case 3:
        btNewTovarClick();
        break;
    default:
        break;
    }
}

// A scan is refused whole: it neither chooses nor names.
void TfmInputTovar::CodeScanned(const QString& code) {
    RefuseScan(code, QString::fromUtf8(kScanCloseWindow));
}

bool TfmInputTovar::eventFilter(QObject* watched, QEvent* event) {
    return FilterAtEdge([&]() -> bool {
        if (watched == edNewTovar) {
            // While the name is typed, digits go into it.
            if (event->type() == QEvent::FocusIn) SetKeyPreview(false);
            if (event->type() == QEvent::FocusOut) SetKeyPreview(true);
            if (event->type() == QEvent::KeyPress) {
                const int key = WinKeyCode(static_cast<QKeyEvent*>(event));
                if (key == VK::Enter || key == VK::TermEnter) {
                    btOkClick();
                    return true;
                }
                if (key == VK::Escape) {
                    reject();
                    return true;
                }
            }
        }
        return TScreen::eventFilter(watched, event);
    });
}

void TfmInputTovar::btNewTovarClick() {
    pnInput->show();
    edNewTovar->clear();
    if (edNewTovar->isEnabled()) edNewTovar->setFocus();
}

void TfmInputTovar::btOkClick() {
    accept();
}

void TfmInputTovar::btFindInZakazClick() {
    // The dialog closes with Cancel once the orders have been looked at; it
    // is not left showing behind them.
    setResult(QDialog::Rejected);
    hide();
    // The orders of the receipt line entry that asked.
    if (TfmPrihDocStr* entry = m_session.Existing<TfmPrihDocStr>()) entry->btFindInZakClick();
    reject();
}

void TfmInputTovar::btFindInTovarClick() {
    setResult(QDialog::Rejected);
    hide();
    // The catalogue of the line entry that asked.
    if (m_docKind == 1) {
        if (TfmPrihDocStr* entry = m_session.Existing<TfmPrihDocStr>()) entry->btSprClick();
    } else if (TfmDocString* entry = m_session.Existing<TfmDocString>()) {
        entry->btSprClick();
    }
    reject();
}
