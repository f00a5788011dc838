/*
 * Takes one document line from the operator: a code or the goods picker fills m_tovar, ShowTovar
 * copies it into m_tov and the fields, and btOKClick checks the figures and confirms the line.
 * InitStr or InitEditStr has to run before each line, because the screen object and its fields are
 * reused. m_docType decides what shows and what is stored: 5 uses the problem list, 4 can ask for
 * a price, and kinds other than 5 use the error flag. A code scanned outside the code field goes
 * into m_pendingCode, confirms the current line and is then looked up as the start of the next
 * one.
 */
#include "screens/DocStringScreen.h"

#include "app/ScanInput.h"
#include "app/Session.h"
#include "core/Messages.h"
#include "core/Numbers.h"
#include "core/Settings.h"
#include "data/DbUnit.h"
#include "data/Tovar.h"
#include "platform/KeyCodes.h"
#include "screens/GoodsScreen.h"
#include "screens/InputTovarScreen.h"
#include "screens/Layouts.h"
#include "screens/SelectTovarScreen.h"
#include "screens/ShtrCodeMemory.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSqlQuery>
#include <QVBoxLayout>

namespace {

// A label at least `height` high (the design's height at the default font).
QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, int height,
                  bool bold = false) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->setMinimumHeight(height);
    if (bold) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    }
    return l;
}

// The height is a least one, as in MakeLabel, so the edit can still grow with a larger font.
QLineEdit* MakeEdit(QWidget* parent, const char* name, int height) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setMinimumHeight(height);
    return e;
}

// Draws a red disc with a white exclamation mark. The half-pixel inset keeps the smoothed edge
// inside the 16 pixels: the disc runs from 0.5 to 15.5. The dot is a single point drawn with the
// 2.5 wide pen.
QPixmap ProblemPicture() {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(220, 0, 0));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(0.5, 0.5, 15, 15));
    p.setPen(QPen(Qt::white, 2.5));
    p.drawLine(QPointF(8, 3.5), QPointF(8, 9.5));
    p.drawPoint(QPointF(8, 12.5));
    return pm;
}

} // namespace

TfmDocString::TfmDocString(TSession& session, QWidget* parent)
    : TLineEntryScreen(session, parent, 2),
      m_tovar(std::make_unique<TTovar>(m_session.Db(), m_session.Settings().WeightMasks,
                                       TfmSelectTovar::ChooserOf(m_session))) {
    setObjectName(QStringLiteral("fmDocString"));
    setFixedSize(240, 320);
    QFont f = font();
    f.setPixelSize(16);
    setFont(f);

    TScrollPage* page = FillWithPage(this);
    QWidget* p = page->Page();
    QVBoxLayout* rows = page->Rows();
    rows->setContentsMargins(4, 2, 4, 4);

    lbKode = MakeLabel(p, "lbKode", QStringLiteral("Код/штрихкод:"), 18);
    imgErrorState = MakeLabel(p, "imgErrorState", QString(), 16);
    // Hidden from the start, to agree with m_errorFlag being false; SetErrorFlag changes both
    // together.
    imgErrorState->setPixmap(ProblemPicture());
    imgErrorState->hide();
    auto* codeCaption = new QHBoxLayout;
    codeCaption->addWidget(lbKode, 1);
    codeCaption->addWidget(imgErrorState, 0, Qt::AlignTop);
    rows->addLayout(codeCaption);
    edShtrCode = MakeEdit(p, "edShtrCode", 24);
    SetLeastDigits(edShtrCode, 13);
    lbKode->setBuddy(edShtrCode);
    btSpr = new QPushButton(QStringLiteral("Товары"), p);
    btSpr->setObjectName(QStringLiteral("btSpr"));
    btSpr->setMinimumHeight(24);
    btSpr->setAutoDefault(false);
    auto* code = new TFlowRow;
    code->setSpacing(4);
    code->AddWidget(edShtrCode, 0, 150);
    code->AddWidget(btSpr, 1);
    rows->addLayout(code);
    rows->addSpacing(4);

    lbTov = MakeLabel(p, "lbTov", QString(), 73, true);
    lbTov->setFrameStyle(QFrame::Box | QFrame::Plain);
    lbTov->setWordWrap(true);
    lbTov->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    rows->addWidget(lbTov);
    rows->addSpacing(3);

    lbEdUch_lb = MakeLabel(p, "lbEdUch_lb", QStringLiteral("Ед.Уч:"), 20);
    lbEdUch_val = MakeLabel(p, "lbEdUch_val", QString(), 20, true);
    lbEdUch_lb->setBuddy(lbEdUch_val);
    lbKoef_Val = MakeLabel(p, "lbKoef_Val", QString(), 20, true);
    auto* unit = new TFlowRow;
    unit->AddWidget(lbEdUch_lb, 0, 50);
    unit->AddWidget(lbEdUch_val, 0, 70);
    unit->AddStretch();
    unit->AddWidget(lbKoef_Val, 0, 96);
    rows->addLayout(unit);
    rows->addSpacing(1);
    lbCaptPrice = MakeLabel(p, "lbCaptPrice", QStringLiteral("Цена:"), 28);
    lbPrice = MakeLabel(p, "lbPrice", QString(), 28, true);
    auto* price = new TFlowRow;
    price->AddWidget(lbCaptPrice, 0, 66);
    price->AddWidget(lbPrice, 1);
    lbCaptPrice->setBuddy(lbPrice);
    rows->addLayout(price);
    rows->addSpacing(1);

    cbTovarState_capt = MakeLabel(p, "cbTovarState_capt", QStringLiteral("Проблема:"), 24);
    cbTovarState = new QComboBox(p);
    cbTovarState->setObjectName(QStringLiteral("cbTovarState"));
    cbTovarState->setMinimumHeight(26);
    // The order of the items is data: for kind 5 ErrorState stores the index, LookUpCode picks
    // index 1 for a price problem, and the digits 0 to 4 in eventFilter choose by index.
    // Reordering them would change the meaning of stored lines, and a sixth item would need a
    // wider digit range.
    cbTovarState->addItems({QStringLiteral("Нет проблем"), QStringLiteral("Цена"),
                            QStringLiteral("Срок годности"), QStringLiteral("Товарный вид"),
                            QStringLiteral("Брак")});
    // Every problem shows whole in the list ("Товарный вид" the longest): the
    // list takes the width its items need and the caption what is left.
    rows->addLayout(CaptionBeside(cbTovarState_capt, cbTovarState, 140));
    rows->addSpacing(6);

    Label1 = MakeLabel(p, "Label1", QStringLiteral("Количество:"), 24);
    edKvo = MakeEdit(p, "edKvo", 26);
    SetLeastDigits(edKvo, 10);
    rows->addLayout(CaptionBeside(Label1, edKvo, 140));
    rows->addSpacing(6);
    lbInputPrice = MakeLabel(p, "lbInputPrice", QStringLiteral("Цена:"), 24);
    edInputPrice = MakeEdit(p, "edInputPrice", 26);
    SetLeastDigits(edInputPrice, 10);
    rows->addLayout(CaptionBeside(lbInputPrice, edInputPrice, 140));
    rows->addStretch();

    btCancel = new QPushButton(QStringLiteral("Отмена"), p);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    btOK = new QPushButton(QStringLiteral("OK"), p);
    btOK->setObjectName(QStringLiteral("btOK"));
    // In a dialog an auto-default button can be pressed by Enter typed in another field. Enter
    // here moves from field to field through eventFilter, so no button may take it.
    for (QPushButton* b : {btOK, btCancel}) {
        b->setAutoDefault(false);
        b->setMinimumHeight(32);
    }
    rows->addLayout(ButtonRow({btCancel, btOK}, 8));

    // The order follows the way a line is filled in. Qt passes over hidden controls, so the
    // problem list and the price need no separate order for the kinds that lack them.
    setTabOrder(edShtrCode, btSpr);
    setTabOrder(btSpr, cbTovarState);
    setTabOrder(cbTovarState, edKvo);
    setTabOrder(edKvo, edInputPrice);
    setTabOrder(edInputPrice, btOK);
    setTabOrder(btOK, btCancel);

    // Only these five controls send their events through eventFilter; a new field that needs
    // Enter, Escape or comma handling has to be added here.
    for (QWidget* w : {static_cast<QWidget*>(edShtrCode), static_cast<QWidget*>(edKvo),
                       static_cast<QWidget*>(edInputPrice), static_cast<QWidget*>(cbTovarState),
                       static_cast<QWidget*>(btSpr)})
        w->installEventFilter(this);
    connect(btSpr, &QPushButton::clicked, this, AtEdge(this, &TfmDocString::btSprClick));
    connect(btOK, &QPushButton::clicked, this, AtEdge(this, &TfmDocString::btOKClick));
    connect(btCancel, &QPushButton::clicked, this, AtEdge(this, &TfmDocString::btCancelClick));

    // Comes before the two loops below, which add bold to the fonts as this call leaves them.
    ApplyFontSize(this, FontSize());
    for (QPushButton* b : {btOK, btCancel}) {
        QFont bold = b->font();
        bold.setBold(true);
        bold.setPixelSize(16);
        b->setFont(bold);
    }
    for (QLabel* l : {lbTov, lbEdUch_val, lbKoef_Val, lbPrice}) {
        QFont bold = l->font();
        bold.setBold(true);
        l->setFont(bold);
    }
    // The problem and the price show on some kinds of line only.
    page->KeepRoomWhenHidden({cbTovarState_capt, cbTovarState, lbInputPrice, edInputPrice});
    SetFocusColouring(true);
    edShtrCode->setFocus();
}

// Defined here because the header only declares TTovar, and unique_ptr needs the complete type to
// delete it.
TfmDocString::~TfmDocString() = default;

// Empties the entry for a new line; prevTov is only where the goods picker will open.
// m_pendingCode is deliberately not among the things reset: a code that confirmed the previous
// line must outlive this call to start the next one.
void TfmDocString::InitStr(int prevTov) {
    // A new object, so that no label quantity, price or Found state of the previous goods reaches
    // this line.
    m_tovar = std::make_unique<TTovar>(m_session.Db(), m_session.Settings().WeightMasks,
                                       TfmSelectTovar::ChooserOf(m_session));
    m_comment.clear();
    m_prevTov = prevTov;
    edShtrCode->clear();
    m_lookedUpCode.clear();
    lbTov->clear();
    lbEdUch_val->clear();
    lbPrice->clear();
    lbKoef_Val->clear();
    m_tov = 0;
    SetKvo(0);
    m_price = 0;
    edInputPrice->clear();
    cbTovarState->setCurrentIndex(0);
    edShtrCode->setFocus();
    m_accepted = false;
    // Also cancels a lookup that TakePendingCode has queued but that has not run yet.
    m_codeWaiting = false;
    SetErrorFlag(false);
}

void TfmDocString::InitEditStr(int /*idDoc*/, int tov, double kvo, const QString& findKey,
                               int errorState, const QString& comment, double price) {
    InitStr(0);
    // A stored state outside the list is brought to its nearest end: with five items 9 becomes 4
    // and -1 becomes 0.
    if (m_docType == 5)
        cbTovarState->setCurrentIndex(qBound(0, errorState, cbTovarState->count() - 1));
    else
        SetErrorFlag(errorState == 1);
    // Set before ShowTovar, which raises the error flag when the goods differ from m_tov; equal
    // numbers keep the flag just restored from the line.
    m_prevTov = m_tov = tov;
    m_tovar->FindByKod(tov);
    edShtrCode->setText(findKey);
    // The stored code counts as already looked up, so Enter on it unchanged moves on and the line
    // keeps its quantity.
    m_lookedUpCode = findKey;
    // Goes in before ShowTovar, which offers the catalogue price only to an empty field.
    SetPrice(price);
    ShowTovar(false);
    // Has to follow ShowTovar, which puts its own quantity in the field.
    SetKvo(kvo);
    edShtrCode->setFocus();
    m_accepted = false;
    // Last, because ShowTovar has shown the goods record's comment; the line keeps the comment it
    // was stored with.
    ShowTovInfo(comment);
}

TDocLine TfmDocString::Line() const {
    // The price comes from m_price and not from the field: a typed price counts only after
    // btOKClick has read it. The quantity is read from the field and can throw.
    return {m_tov, GetKvo(), edShtrCode->text(), ErrorState(), m_comment, m_price};
}

double TfmDocString::GetKvo() const {
    const QString text = edKvo->text().trimmed();
    return text.isEmpty() ? 0 : StrToFloat(text);
}

int TfmDocString::ErrorState() const {
    if (m_docType == 5) return cbTovarState->currentIndex();
    return m_errorFlag ? 1 : 0;
}

void TfmDocString::ShowTovInfo(const QString& text) {
    // Besides being shown, the text becomes the comment that Line returns.
    m_comment = text;
    lbTov->setText(m_tovar->Name + QLatin1Char(':') + text + QStringLiteral("\nАрт.") +
                   m_tovar->Articul.trimmed());
}

void TfmDocString::SetKvo(double kvo) {
    // Fifteen significant digits hide binary rounding: 0.1 + 0.2 shows as 0.3 and not as
    // 0.30000000000000004.
    edKvo->setText(QString::number(kvo, 'g', 15));
}

void TfmDocString::SetKoef(double k) {
    m_koef = k;
    // Multiplies what the field holds now, so each call scales again; ShowTovar therefore puts the
    // unscaled quantity in first.
    SetKvo(GetKvo() * k);
}

void TfmDocString::SetPrice(double price) {
    // m_price takes the figure as given and the field its formatted text. On OK the field is read
    // back, so the confirmed line carries the figure shown.
    m_price = price;
    edInputPrice->setText(FormatNumber(2, false, price));
}

void TfmDocString::SetErrorFlag(bool on) {
    m_errorFlag = on;
    // Kind 5 shows its problem in the list, so the picture stays out of it, though the flag itself
    // is still kept.
    if (m_docType != 5) imgErrorState->setVisible(on);
}

void TfmDocString::ShowTovar(bool applyKoef) {
    // Goods with IsElem 0 are not taken over: m_tov, the texts and the quantity stay as they were.
    if (m_tovar->IsElem == 0) return;
    // Compared before m_tov changes. Goods picked by hand for a code in the field are marked as a
    // problem this way; after a lookup, LookUpCode sets the flag anew.
    if (!edShtrCode->text().isEmpty() && m_tov != m_tovar->Kod) SetErrorFlag(true);
    m_tov = m_tovar->Kod;
    lbTov->setText(m_tovar->Name + QStringLiteral("\nАрт.") + m_tovar->Articul.trimmed());
    ShowTovInfo(m_tovar->Comment);
    lbEdUch_val->setText(m_tovar->EdUch);
    lbPrice->setText(QString::number(m_tovar->Price, 'f', 2));
    if (m_session.Settings().InputPriceInInvent && edInputPrice->text().isEmpty())
        SetPrice(m_tovar->Price);
    // The quantity from the code, or 1 when it carries none.
    SetKvo(m_tovar->KvoVes != 0 ? m_tovar->KvoVes : 1);
    if (applyKoef) {
        // Goods with IsDiv 1 have the quantity scaled by a thousandth: KvoVes 1250 gives 1.25. For
        // others the factor 1 leaves it unchanged.
        if (m_tovar->IsDiv == 1) {
            lbKoef_Val->setText(QStringLiteral("Мерный"));
            SetKoef(0.001);
        } else {
            lbKoef_Val->setText(QStringLiteral("Штучный"));
            SetKoef(1);
        }
    }
    // A GS1 label's weight or count is already in the goods' unit.
    if (m_tovar->KvoLabel > 0) SetKvo(m_tovar->KvoLabel);
}

void TfmDocString::LookUpCode() {
    // Looking the same code up again would run ShowTovar and overwrite a quantity already typed.
    if (m_tov != 0 && CodeUnchanged()) {
        // The line's code as it was: on to the next field, nothing changes.
        FocusIfPossible(m_docType == 5 ? static_cast<QWidget*>(cbTovarState) : edKvo, true);
        return;
    }
    // A GS1 code is shown, kept and remembered as its GTIN.
    const bool found =
        TfmInputTovar::LookUp(m_session, *m_tovar, edShtrCode->text(), m_docType, 0,
                              [this](const QString& code) { edShtrCode->setText(code); });
    if (found) ScanSound(true);
    if (m_tovar->Found) {
        // Read from the field after the lookup, since the callback may have replaced the scanned
        // text with its GTIN.
        m_lookedUpCode = edShtrCode->text();
        ShowTovar(true);
        // Follows ShowTovar to overrule the flag it may have raised: after a lookup only the
        // placeholder goods count as a problem.
        SetErrorFlag(m_tovar->Kod == kPlaceholderKod);
        if (m_docType == 5) {
            // A barcode without a price carries 0: goods with a catalogue price get "Цена".
            if (m_tovar->PriceVes != m_tovar->Price) cbTovarState->setCurrentIndex(1);
            FocusIfPossible(cbTovarState);
        } else {
            FocusIfPossible(edKvo, true);
        }
    } else {
        // The focus is not moved and m_lookedUpCode is not updated, so the code can be corrected
        // and entered again.
        SetErrorFlag(true);
    }
}

void TfmDocString::btSprClick() {
    TfmGoods* goods = m_session.Shared<TfmGoods>(TScreen::BaseScreen());
    goods->LocateTovar(m_prevTov);
    goods->SetPickerMode(true);
    // Leaving the picker without a choice changes nothing in the line.
    if (goods->ShowModal() == QDialog::Accepted && goods->SelectedKod() > 0) {
        m_tovar->FindByKod(goods->SelectedKod());
        ShowTovar(true);
        // The goods picked for the code stands.
        m_lookedUpCode = edShtrCode->text();
        if (m_docType == 5)
            FocusIfPossible(cbTovarState);
        else
            FocusIfPossible(edKvo, true);
        // After ShowTovar, because the code is remembered with the goods number and the text now
        // on the screen.
        CheckKod();
    }
    Activate();
}

void TfmDocString::CheckKod() {
    const QString code = edShtrCode->text().trimmed();
    // Short codes are not remembered: "123456" is passed over, "1234567" is kept. Spaces at the
    // ends do not count.
    if (code.isEmpty() || code.size() <= 6) return;
    RememberShtrCode(m_session, code, m_tov, lbTov->text());
}

void TfmDocString::btOKClick() {
    double kvo = 0;
    // Nothing of the line is changed until both figures have been read; a figure that cannot be
    // read leaves the entry as typed.
    if (!NumberRead(edKvo, [&] { kvo = StrToLineFigure(edKvo->text(), TLineFigure::Quantity); }))
        return;
    // A quantity of 0 counts as not filled in, the same as missing goods.
    if (m_tov != 0 && kvo != 0) {
        double price = 0;
        if (!NumberRead(edInputPrice,
                        [&] { price = StrToLineFigure(edInputPrice->text(), TLineFigure::Price); }))
            return;
        SetPrice(price);
        // Set before ConfirmLine so that the line already counts as accepted while it is being
        // confirmed.
        m_accepted = true;
        ConfirmLine();
        return;
    }
    ScanSound(false);
    ShowMessage(QStringLiteral("Заполните форму"));
    // A code scanned to confirm the line is not kept out of sight: it is
    // shown in the code field and looked up, as the next line's would be.
    if (!m_pendingCode.isEmpty() && isVisible()) {
        edShtrCode->setFocus();
        TakePendingCode(true);
    }
}

void TfmDocString::FormShow() {
    const bool priceField = m_docType == 4 && m_session.Settings().InputPriceInInvent;
    lbInputPrice->setVisible(priceField);
    edInputPrice->setVisible(priceField);
    cbTovarState_capt->setVisible(m_docType == 5);
    cbTovarState->setVisible(m_docType == 5);
    for (QLabel* l : {lbCaptPrice, lbPrice}) {
        QFont f = l->font();
        f.setPointSize(16);
        l->setFont(f);
    }
    // The screen is not up yet, so the lookup is queued instead of run here.
    TakePendingCode(false);
}

void TfmDocString::LineRefused() {
    TLineEntryScreen::LineRefused();
    // Otherwise the kept code would later replace the code of the refused line.
    m_pendingCode.clear();
}

void TfmDocString::TakePendingCode(bool now) {
    if (m_pendingCode.isEmpty()) return;
    edShtrCode->setText(m_pendingCode);
    // The code is moved, not copied, so a second call finds nothing to take.
    m_pendingCode.clear();
    m_codeWaiting = true;
    // Looked up as Enter in the code does: at once while the screen stays
    // up, else once it is up.
    if (now)
        LookUpWaitingCode();
    else
        QTimer::singleShot(0, this, AtEdge([this] { LookUpWaitingCode(); }));
}

void TfmDocString::LookUpWaitingCode() {
    if (!m_codeWaiting) return;
    // Cleared before the lookup, so whichever call comes first does the work and a later one
    // returns at once. If the screen is hidden, the code just stays in the field.
    m_codeWaiting = false;
    if (isVisible()) LookUpCode();
}

// The line was written and the screen stays for the next one: a code that
// confirmed it starts it.
void TfmDocString::NextLine() {
    TakePendingCode(true);
}

void TfmDocString::FormActivate() {}

// A scan elsewhere than in the code confirms this line; the code starts the next one.
void TfmDocString::ScannedElsewhere(const QString& code) {
    // Stored before btOKClick, which looks at it when the form is incomplete; after a successful
    // write NextLine takes it from here.
    m_pendingCode = code;
    btOKClick();
}

bool TfmDocString::eventFilter(QObject* watched, QEvent* event) {
    return FilterAtEdge([&]() -> bool {
        if (event->type() == QEvent::FocusIn) {
            // Selecting waits for the event loop because the mouse press that gave the focus is
            // handled after FocusIn and would drop the selection.
            if (watched == edKvo || watched == edInputPrice)
                QTimer::singleShot(0, static_cast<QLineEdit*>(watched), &QLineEdit::selectAll);
            if (watched == btSpr) {
                QFont f = btSpr->font();
                f.setBold(true);
                btSpr->setFont(f);
            }
        }
        if (event->type() == QEvent::FocusOut && watched == btSpr) {
            QFont f = btSpr->font();
            f.setBold(false);
            btSpr->setFont(f);
        }
        if (event->type() != QEvent::KeyPress) return TScreen::eventFilter(watched, event);
        auto* ke = static_cast<QKeyEvent*>(event);
        const int key = WinKeyCode(ke);
        const bool enter = key == VK::Enter || key == VK::TermEnter;
        const bool escape = key == VK::Escape || key == VK::TermEscape;
        if (watched == edShtrCode) {
            // Tab acts as Enter, so the code is looked up before the focus leaves it.
            if (enter || key == VK::Tab) {
                LookUpCode();
                return true;
            }
            if (escape) {
                btCancelClick();
                return true;
            }
        } else if (watched == edKvo) {
            // Typing 1,5 gives 1.5; insert also replaces selected text, as a typed character
            // would.
            if (ke->text() == QLatin1String(",")) {
                // A comma is read as the decimal point.
                edKvo->insert(QStringLiteral("."));
                return true;
            }
            if (enter) {
                // The same condition as in FormShow: Enter goes to the price only where that field
                // is shown, and otherwise confirms the line.
                if (m_docType == 4 && m_session.Settings().InputPriceInInvent)
                    FocusIfPossible(edInputPrice, true);
                else
                    btOKClick();
                return true;
            }
            if (escape) {
                btCancelClick();
                return true;
            }
        } else if (watched == edInputPrice) {
            if (enter) {
                btOKClick();
                return true;
            }
            if (escape) {
                btCancelClick();
                return true;
            }
            if (ke->text() == QLatin1String(",")) {
                edInputPrice->insert(QStringLiteral("."));
                return true;
            }
        } else if (watched == cbTovarState) {
            const QString text = ke->text();
            // The digit is the list index: 2 chooses "Срок годности".
            if (text.size() == 1 && text[0] >= QLatin1Char('0') && text[0] <= QLatin1Char('4')) {
                cbTovarState->setCurrentIndex(text[0].digitValue());
                return true;
            }
            if (enter) {
                // Any problem sets the quantity to 1, whatever stood there; "Нет проблем" keeps
                // it. The field is then selected, so another number can be typed over it.
                if (cbTovarState->currentIndex() != 0) edKvo->setText(QStringLiteral("1"));
                FocusIfPossible(edKvo, true);
                return true;
            }
            // The remaining keys, Escape among them, are left to the base filter without passing
            // DropsKey.
            return TScreen::eventFilter(watched, event);
        }
        if (DropsKey(watched, ke, {edKvo, edInputPrice})) return true;
        return TScreen::eventFilter(watched, event);
    });
}
