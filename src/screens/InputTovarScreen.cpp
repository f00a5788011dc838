#include "screens/InputTovarScreen.h"

#include "app/ScanInput.h"
#include "app/Session.h"
#include "core/Messages.h"
#include "core/Numbers.h"
#include "data/DbUnit.h"
#include "data/Tovar.h"
#include "platform/KeyCodes.h"
#include "screens/DocStringScreen.h"
#include "screens/Layouts.h"
#include "screens/PrihDocStrScreen.h"

#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {
// The dialog's height at the default font.
constexpr int kDesignHeight = 138;
} // namespace

TfmInputTovar::TfmInputTovar(TSession& session, QWidget* parent) : TScreen(session, parent) {
    setObjectName(QStringLiteral("fmInputTovar"));
    setWindowTitle(QStringLiteral("Ввод товара"));
    setFixedWidth(240);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 0);
    layout->setSpacing(0);
    auto* choice = new QVBoxLayout;
    choice->setContentsMargins(4, 0, 4, 0);
    choice->setSpacing(6);
    lbMessage = new QLabel(this);
    lbMessage->setObjectName(QStringLiteral("lbMessage"));
    lbMessage->setMinimumHeight(44);
    lbMessage->setAlignment(Qt::AlignCenter);
    lbMessage->setWordWrap(true);
    choice->addWidget(lbMessage);
    const auto button = [this](const char* name, const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        b->setMinimumHeight(30);
        b->setAutoDefault(false);
        return b;
    };
    btFindInZakaz = button("btFindInZakaz", QStringLiteral("1:Зак"));
    btFindInTovar = button("btFindInTovar", QStringLiteral("2:Тов"));
    btNewTovar = button("btNewTovar", QStringLiteral("3:Нов"));
    // The orders' button shows for a receipt only; the others keep their places.
    QSizePolicy keep = btFindInZakaz->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    btFindInZakaz->setSizePolicy(keep);
    choice->addLayout(ButtonRow({btFindInZakaz, btFindInTovar, btNewTovar}, 8));
    layout->addLayout(choice);
    layout->addSpacing(8);
    // The new goods' name, below the choice; its room is kept while it is hidden.
    pnInput = new QFrame(this);
    pnInput->setObjectName(QStringLiteral("pnInput"));
    keep = pnInput->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    pnInput->setSizePolicy(keep);
    edNewTovar = new QLineEdit(pnInput);
    edNewTovar->setObjectName(QStringLiteral("edNewTovar"));
    edNewTovar->setMinimumHeight(28);
    edNewTovar->installEventFilter(this);
    btOk = new QPushButton(QStringLiteral("Ок"), pnInput);
    btOk->setObjectName(QStringLiteral("btOk"));
    btOk->setMinimumHeight(28);
    btOk->setAutoDefault(false);
    auto* input = new TFlowRow(pnInput);
    input->setContentsMargins(4, 8, 4, 10);
    input->setSpacing(4);
    input->AddWidget(edNewTovar, 1);
    input->AddWidget(btOk, 0, 52);
    layout->addWidget(pnInput);
    layout->addStretch();
    connect(btFindInZakaz, &QPushButton::clicked, this,
            AtEdge(this, &TfmInputTovar::btFindInZakazClick));
    connect(btFindInTovar, &QPushButton::clicked, this,
            AtEdge(this, &TfmInputTovar::btFindInTovarClick));
    connect(btNewTovar, &QPushButton::clicked, this, AtEdge(this, &TfmInputTovar::btNewTovarClick));
    connect(btOk, &QPushButton::clicked, this, AtEdge(this, &TfmInputTovar::btOkClick));
    ApplyFontSize(this, FontSize());
    FitDialogHeight(this, kDesignHeight);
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
    // As tall as the message's lines need.
    FitDialogHeight(d, kDesignHeight);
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
