/*
 * Enters one line of a goods receipt: goods, quantity, line number on the supplier's invoice,
 * price and expiry date. InitStr empties the entry for a new line, and InitEditStr fills it from
 * an existing one. A typed or scanned code, or a pick in a browser, fills the record m_tovar, from
 * which ShowTovar, together with the matching order line, makes proposals that the operator can
 * overtype. btOKClick reads the fields back, puts them before the receipt rules and the invoice
 * line check, and confirms the line when both let it pass. InitStr has to run between two lines,
 * because the edit state lasts until then.
 */
#include "screens/PrihDocStrScreen.h"

#include "app/ScanInput.h"
#include "app/Session.h"
#include "core/Errors.h"
#include "core/EventLog.h"
#include "core/Messages.h"
#include "core/Numbers.h"
#include "core/Settings.h"
#include "data/DbUnit.h"
#include "data/DocWrite.h"
#include "data/Orders.h"
#include "data/ReceiptLines.h"
#include "data/ReceiptRules.h"
#include "data/Tovar.h"
#include "platform/KeyCodes.h"
#include "screens/GoodsScreen.h"
#include "screens/InputTovarScreen.h"
#include "screens/Layouts.h"
#include "screens/SelectTovarScreen.h"
#include "screens/ShtrCodeMemory.h"
#include "screens/ZakaziScreen.h"

#include <QAction>
#include <QCalendarWidget>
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

const QString kDateFormat = QStringLiteral("dd.MM.yyyy");

// Controls at least `height` high (the design's height at the default font).
QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, int height,
                  bool framed = false) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->setMinimumHeight(height);
    if (framed) l->setFrameStyle(QFrame::Box | QFrame::Plain);
    return l;
}

QLineEdit* MakeEdit(QWidget* parent, const char* name, int digits, bool right) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setMinimumHeight(22);
    SetLeastDigits(e, digits);
    if (right) e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return e;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& text, int height) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setMinimumHeight(height);
    // In a dialog an auto-default button answers Enter pressed in another field. Here Enter moves
    // from field to field, so it must not set off OK or Cancel by itself.
    b->setAutoDefault(false);
    return b;
}

// A value in a frame of its own height, in the middle of its row.
void FramedValue(QLabel* l) {
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // A maximum height keeps the frame at the height of its text, where the taller caption beside
    // it would otherwise stretch it.
    l->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
}

void SetBold(QWidget* w, bool bold) {
    QFont f = w->font();
    f.setBold(bold);
    w->setFont(f);
}

// A number shown in a label or typed in an edit where an empty or unreadable
// text counts as 0; an unreadable one is logged.
double LenientNumber(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return 0;
    try {
        return StrToFloat(t);
    } catch (const ELotbookError& e) {
        WriteLog(e.Message());
        return 0;
    }
}

// Fifteen significant digits hide the binary remainder of a calculation: 0.1 + 0.2 reads 0.3, and
// 2.50 reads 2.5 without the trailing zero. From 1e15 on the text changes to exponent form.
QString Shortest(double value) {
    return QString::number(value, 'g', 15);
}

QPixmap CalendarPicture() {
    QPixmap pm(14, 14);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(QPen(Qt::black, 1));
    p.drawRect(1, 2, 12, 11);
    p.fillRect(1, 2, 13, 3, Qt::black);
    for (int y : {7, 10})
        for (int x : {3, 6, 9})
            p.fillRect(x, y, 2, 2, Qt::black);
    return pm;
}

// The expiry date's calendar: month headings, day names, weeks from Monday,
// OK and Cancel.
class TCalendarDialog : public QDialog {
public:
    explicit TCalendarDialog(QWidget* parent) : QDialog(parent) {
        setObjectName(QStringLiteral("calSrokReal"));
        setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(2, 2, 2, 2);
        Calendar = new QCalendarWidget(this);
        Calendar->setFirstDayOfWeek(Qt::Monday);
        Calendar->setHorizontalHeaderFormat(QCalendarWidget::ShortDayNames);
        Calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
        Calendar->setNavigationBarVisible(true);
        Calendar->setLocale(QLocale(QLocale::Russian, QLocale::Russia));
        layout->addWidget(Calendar);
        auto* buttons = new QHBoxLayout;
        auto* ok = new QPushButton(QStringLiteral("OK"), this);
        auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
        ok->setAutoDefault(false);
        cancel->setAutoDefault(false);
        buttons->addWidget(ok);
        buttons->addWidget(cancel);
        layout->addLayout(buttons);
        connect(ok, &QPushButton::clicked, this, &QDialog::accept);
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        // A double click or Enter on a day accepts the dialog too, without the OK button.
        connect(Calendar, &QCalendarWidget::activated, this, &QDialog::accept);
        setFixedSize(236, 200);
    }
    QCalendarWidget* Calendar = nullptr;
};

} // namespace

QString FormatExpiryDate(const QDate& date) {
    return date.isValid() ? date.toString(kDateFormat) : QString();
}

// Takes the date with or without leading zeros: "05.03.2030" is read by the first format,
// "5.3.2030" by the second. An empty text or an impossible date such as 31.02.2030 gives an
// invalid QDate, which callers have to test for.
QDate ParseExpiryDate(const QString& text) {
    const QString t = text.trimmed();
    QDate d = QDate::fromString(t, kDateFormat);
    if (!d.isValid()) d = QDate::fromString(t, QStringLiteral("d.M.yyyy"));
    return d;
}

TfmPrihDocStr::TfmPrihDocStr(TSession& session, QWidget* parent)
    : TLineEntryScreen(session, parent, 1),
      m_tovar(std::make_unique<TTovar>(m_session.Db(), m_session.Settings().WeightMasks,
                                       TfmSelectTovar::ChooserOf(m_session))) {
    setObjectName(QStringLiteral("fmPrihDocStr"));
    setFixedSize(240, 320);
    QFont f = font();
    f.setPixelSize(13);
    setFont(f);

    TScrollPage* page = FillWithPage(this);
    QWidget* p = page->Page();
    QVBoxLayout* rows = page->Rows();
    rows->setContentsMargins(4, 1, 4, 4);

    lbShtrKode_Capt = MakeLabel(p, "lbShtrKode_Capt", QStringLiteral("Код/штрихкод:"), 17);
    lbShtrKode_Capt->setWordWrap(true);
    rows->addWidget(lbShtrKode_Capt);
    edShtrCode = MakeEdit(p, "edShtrCode", 13, false);
    edShtrCode->setMinimumHeight(24);
    lbShtrKode_Capt->setBuddy(edShtrCode);
    btFindInZak = MakeButton(p, "btFindInZak", QStringLiteral("Зак"), 24);
    btSpr = MakeButton(p, "btSpr", QStringLiteral("Тов"), 24);
    auto* code = new TFlowRow;
    code->setSpacing(4);
    code->AddWidget(edShtrCode, 1);
    code->AddWidget(btFindInZak, 0, 44);
    code->AddWidget(btSpr, 0, 44);
    rows->addLayout(code);
    rows->addSpacing(2);

    lbTov = MakeLabel(p, "lbTov", QString(), 64, true);
    lbTov->setWordWrap(true);
    lbTov->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    rows->addWidget(lbTov);
    rows->addSpacing(1);

    lbEdUch_lb = MakeLabel(p, "lbEdUch_lb", QStringLiteral("Ед.Уч:"), 17);
    lbEdUch_val = MakeLabel(p, "lbEdUch_val", QString(), 17);
    lbEdUch_lb->setBuddy(lbEdUch_val);
    lbKoef_Val = MakeLabel(p, "lbKoef_Val", QString(), 17);
    auto* unit = new TFlowRow;
    unit->AddWidget(lbEdUch_lb, 0, 44);
    unit->AddWidget(lbEdUch_val, 0, 80);
    unit->AddStretch();
    unit->AddWidget(lbKoef_Val, 0, 86);
    rows->addLayout(unit);

    // What is ordered, or in its place that nothing is; what is received.
    lbKvoZakaz_Capt = MakeLabel(p, "lbKvoZakaz_Capt", QStringLiteral("Заказ:"), 17);
    lbKvoZak = MakeLabel(p, "lbKvoZak", QString(), 17);
    lbKvoZakaz_Capt->setBuddy(lbKvoZak);
    lbNeZakaz = MakeLabel(p, "lbNeZakaz", QStringLiteral("НЕТ В ЗАКАЗЕ!"), 17);
    QPalette red = lbNeZakaz->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    lbNeZakaz->setPalette(red);
    lbNeZakaz->hide();
    lbKvoOprih_capt = MakeLabel(p, "lbKvoOprih_capt", QStringLiteral("Оприх:"), 17);
    lbKvoOprih_val = MakeLabel(p, "lbKvoOprih_val", QString(), 17);
    lbKvoOprih_capt->setBuddy(lbKvoOprih_val);
    auto* order = new TFlowRow;
    order->AddWidget(lbKvoZakaz_Capt, 0, 44);
    order->AddWidget(lbKvoZak, 0, 96);
    // This note and the ordered quantity with its caption take turns in the row: ShowTovar hides
    // the one when it shows the other.
    order->AddWidget(lbNeZakaz, 0, 142);
    order->AddStretch();
    order->AddWidget(lbKvoOprih_capt, 0, 44);
    order->AddWidget(lbKvoOprih_val, 0, 40);
    rows->addLayout(order);
    rows->addSpacing(1);

    // Caption on the left, value on the right, one row each.
    const auto field = [&](QLabel* caption, QWidget* value, int gap) {
        rows->addLayout(CaptionBeside(caption, value, 110));
        if (gap) rows->addSpacing(gap);
    };
    lbKvoInp_capt = MakeLabel(p, "lbKvoInp_capt", QStringLiteral("Кво"), 22);
    edKvo = MakeEdit(p, "edKvo", 10, true);
    field(lbKvoInp_capt, edKvo, 2);
    lbNumStrNakl = MakeLabel(p, "lbNumStrNakl", QStringLiteral("Nстр. накл. пост:"), 22);
    edNumStrNakl = MakeEdit(p, "edNumStrNakl", 6, true);
    field(lbNumStrNakl, edNumStrNakl, 1);
    lbNPriceZak_capt = MakeLabel(p, "lbNPriceZak_capt", QStringLiteral("Цена зак:"), 22);
    lbPriceZak = MakeLabel(p, "lbPriceZak", QString(), 18, true);
    FramedValue(lbPriceZak);
    field(lbNPriceZak_capt, lbPriceZak, 0);
    lbPricePost_capt = MakeLabel(p, "lbPricePost_capt", QStringLiteral("Цена прих:"), 22);
    edPricePost = MakeEdit(p, "edPricePost", 10, true);
    field(lbPricePost_capt, edPricePost, 1);
    lbMinSrokReal_Capt = MakeLabel(p, "lbMinSrokReal_Capt", QStringLiteral("Мин. срок годн:"), 22);
    lbMinSrokReal = MakeLabel(p, "lbMinSrokReal", QString(), 18, true);
    FramedValue(lbMinSrokReal);
    field(lbMinSrokReal_Capt, lbMinSrokReal, 0);
    lbSrokReal_Capt = MakeLabel(p, "lbSrokReal_Capt", QStringLiteral("Факт. срок годн:"), 22);
    edSrokReal = MakeEdit(p, "edSrokReal", 10, false);
    QAction* calendar =
        edSrokReal->addAction(QIcon(CalendarPicture()), QLineEdit::TrailingPosition);
    connect(calendar, &QAction::triggered, this, AtEdge(this, &TfmPrihDocStr::OpenCalendar));
    field(lbSrokReal_Capt, edSrokReal, 0);
    rows->addStretch();

    btCancel = MakeButton(p, "btCancel", QStringLiteral("Отмена"), 30);
    btOK = MakeButton(p, "btOK", QStringLiteral("OK"), 30);
    rows->addLayout(ButtonRow({btCancel, btOK}, 8));

    setTabOrder(edShtrCode, btFindInZak);
    setTabOrder(btFindInZak, btSpr);
    setTabOrder(btSpr, edKvo);
    setTabOrder(edKvo, edNumStrNakl);
    setTabOrder(edNumStrNakl, edPricePost);
    setTabOrder(edPricePost, edSrokReal);
    setTabOrder(edSrokReal, btOK);
    setTabOrder(btOK, btCancel);

    // The fields and the two search buttons need eventFilter for their keys, selection or bold
    // face. OK and Cancel are left out; Enter on them is dealt with in OtherKey.
    for (QWidget* w : {static_cast<QWidget*>(edShtrCode), static_cast<QWidget*>(edKvo),
                       static_cast<QWidget*>(edNumStrNakl), static_cast<QWidget*>(edPricePost),
                       static_cast<QWidget*>(edSrokReal), static_cast<QWidget*>(btFindInZak),
                       static_cast<QWidget*>(btSpr)})
        w->installEventFilter(this);
    connect(btFindInZak, &QPushButton::clicked, this,
            AtEdge(this, &TfmPrihDocStr::btFindInZakClick));
    connect(btSpr, &QPushButton::clicked, this, AtEdge(this, &TfmPrihDocStr::btSprClick));
    connect(btOK, &QPushButton::clicked, this, AtEdge(this, &TfmPrihDocStr::btOKClick));
    connect(btCancel, &QPushButton::clicked, this, AtEdge(this, &TfmPrihDocStr::btCancelClick));

    // What the settings leave out of the screen.
    const TPrihodRules& rules = m_session.Settings().Prihod;
    // A hidden price still takes part in the line, because Line and LineForRules read its text.
    // That is the 0 from InitStr, or the stored price from InitEditStr, since ShowTovar proposes
    // no price under this setting.
    if (rules.NoInputPrice) {
        edPricePost->hide();
        lbPricePost_capt->hide();
    }
    // The hidden expiry date is read in the same way: empty for a new line, the stored date for an
    // edited one. ShowTovar leaves it alone here, even when a label states a date.
    if (rules.NoInputSrokGodn)
        for (QWidget* w :
             {static_cast<QWidget*>(edSrokReal), static_cast<QWidget*>(lbSrokReal_Capt),
              static_cast<QWidget*>(lbMinSrokReal_Capt), static_cast<QWidget*>(lbMinSrokReal)})
            w->hide();
    SetFocusColouring(true);
    InitStr(0, 0, 0);
    page->KeepRoomWhenHidden({edPricePost, lbPricePost_capt, edSrokReal, lbSrokReal_Capt,
                              lbMinSrokReal_Capt, lbMinSrokReal});
}

TfmPrihDocStr::~TfmPrihDocStr() = default;

// Resets the screen for another line. startKod is the goods at which the goods browser opens,
// postKod the supplier whose order lines and codes apply, and idDoc the document in which an
// invoice line is looked for.
void TfmPrihDocStr::InitStr(int startKod, int postKod, int idDoc) {
    // A new record takes the place of the old one, so that nothing of the last goods, such as a
    // label's quantity or expiry date, gets into the next ShowTovar.
    m_tovar = std::make_unique<TTovar>(m_session.Db(), m_session.Settings().WeightMasks,
                                       TfmSelectTovar::ChooserOf(m_session));
    m_startKod = startKod;
    m_postKod = postKod;
    m_idDoc = idDoc;
    for (QLabel* l : {lbTov, lbEdUch_val, lbKvoZak, lbKvoOprih_val, lbPriceZak, lbMinSrokReal})
        l->clear();
    m_order.reset();
    m_minSrokReal = QDate();
    edShtrCode->clear();
    m_lookedUpCode.clear();
    lbKoef_Val->clear();
    lbNeZakaz->hide();
    lbKvoZak->show();
    lbKvoZakaz_Capt->show();
    // With m_tov at 0 the next Enter on the code leads to a lookup, whatever was entered before.
    m_tov = 0;
    m_koef = 1;
    m_srokDays = 0;
    SetKvo(0);
    SetPrice(0);
    SetSrokReal(QDate());
    edNumStrNakl->setText(QStringLiteral("0"));
    m_editMode = false;
    m_editTov = 0;
    m_editKvo = 0;
    m_accepted = false;
    edShtrCode->setFocus();
    ApplyFontSize(this, FontSize());
    // SetBold copies the font the widget has at that moment, so it comes after the configured size
    // has been applied.
    SetBold(lbTov, true);
    SetBold(lbNeZakaz, true);
    for (QWidget* w : {static_cast<QWidget*>(edKvo), static_cast<QWidget*>(edPricePost),
                       static_cast<QWidget*>(btOK), static_cast<QWidget*>(btCancel)})
        SetBold(w, true);
    m_comment.clear();
}

// Opens an existing line for editing. The steps depend on their order: InitStr clears the state,
// ShowTovar writes its proposals, and the stored figures then go over those proposals. Set any
// earlier, they would be lost.
void TfmPrihDocStr::InitEditStr(int postKod, int idDoc, const QString& comment,
                                const QString& findKey, const QDate& dateReal, double price,
                                double kvo, int numStrPrih, int tov) {
    // The goods of the previous entry becomes the starting point of the goods browser. Its code is
    // read as an argument before InitStr replaces the record.
    InitStr(m_tovar->Kod, postKod, idDoc);
    m_tovar->FindByKod(tov);
    edShtrCode->setText(findKey.trimmed());
    // The stored code counts as looked up already, so Enter on it goes on to the quantity and does
    // not bring the proposals back over the stored figures.
    m_lookedUpCode = edShtrCode->text();
    ShowTovar();
    edNumStrNakl->setText(QString::number(numStrPrih));
    SetKvo(kvo);
    SetPrice(price);
    SetSrokReal(dateReal);
    // InitStr has set the edit state back, so it can be set only after that call. The old goods
    // and quantity are kept for LineForRules.
    m_editMode = true;
    m_editTov = tov;
    m_editKvo = kvo;
    // ShowTovar has put the goods' own comment into the label and into m_comment; the comment of
    // the line now replaces it in both.
    ShowTovInfo(comment);
}

// Reads the fields at the moment of the call. An invoice line number or price that is no number
// throws ELotbookError here, so the caller needs a line that btOKClick has accepted.
TReceiptLineData TfmPrihDocStr::Line() const {
    return {m_tov,         GetKvo(),           GetPrice(), GetNumStrNakl(),
            GetSrokReal(), edShtrCode->text(), m_comment};
}

double TfmPrihDocStr::GetKvo() const {
    return StrToLineFigure(edKvo->text(), TLineFigure::Quantity);
}

// An empty field counts as 0, while other text that is no whole number throws to the caller.
int TfmPrihDocStr::GetNumStrNakl() const {
    const QString t = edNumStrNakl->text().trimmed();
    return t.isEmpty() ? 0 : StrToInt(t);
}

double TfmPrihDocStr::GetPrice() const {
    return StrToLineFigure(edPricePost->text(), TLineFigure::Price);
}

// Both an empty and an unreadable text come back as an invalid date; the difference shows in the
// log, where only the unreadable one is noted.
QDate TfmPrihDocStr::GetSrokReal() const {
    const QString t = edSrokReal->text().trimmed();
    if (t.isEmpty()) return QDate();
    const QDate d = ParseExpiryDate(t);
    if (!d.isValid()) WriteLog(QStringLiteral("'") + t + QStringLiteral("' is not a valid date"));
    return d;
}

void TfmPrihDocStr::SetKvo(double kvo) {
    edKvo->setText(Shortest(kvo));
}

void TfmPrihDocStr::SetPrice(double price) {
    edPricePost->setText(FormatNumber(2, false, price));
}

void TfmPrihDocStr::SetSrokReal(const QDate& date) {
    edSrokReal->setText(FormatExpiryDate(date));
}

// Scales the quantity that stands in the field, so SetKvo must come first and a second call would
// scale again. With 250 in the field and a factor of 0.001 the quantity becomes 0.25.
void TfmPrihDocStr::SetKoef(double k) {
    m_koef = k;
    SetKvo(LenientNumber(edKvo->text()) * k);
}

void TfmPrihDocStr::ShowTovInfo(const QString& comment) {
    // The comment is kept even when the record has no goods and the label therefore stays as it
    // was.
    m_comment = comment;
    if (m_tovar->Kod != 0)
        lbTov->setText(QString::number(m_tovar->Kod) + QLatin1Char(':') + m_tovar->Name +
                       QLatin1Char(':') + comment + QStringLiteral("\nАрт.") +
                       m_tovar->Articul.trimmed());
}

// Makes the goods in m_tovar the goods of the line and fills in the proposals. For the quantity a
// later source replaces an earlier one: first the figure of the goods record or 1, scaled by the
// unit, then the rest of the order, then the quantity of a label. Moving these steps changes which
// one wins.
void TfmPrihDocStr::ShowTovar() {
    ++m_timesShown;
    m_tov = m_tovar->Kod;
    ShowTovInfo(m_tovar->Comment);
    lbEdUch_val->setText(m_tovar->EdUch);
    // A KvoVes of 0 means that the code brought no quantity. The 1 proposed in its place still
    // goes through SetKoef, so goods with IsDiv set to 1 start at 0.001.
    SetKvo(m_tovar->KvoVes != 0 ? m_tovar->KvoVes : 1);
    if (m_tovar->IsDiv == 1) {
        lbKoef_Val->setText(QStringLiteral("Мерный"));
        SetKoef(0.001);
    } else {
        lbKoef_Val->setText(QStringLiteral("Штучный"));
        SetKoef(1);
    }
    // The shelf life proposes the expiry date; the least expiry date the
    // rules accept (SrokGodnVerify) is tomorrow.
    m_srokDays = m_tovar->SrokHran;
    const QDate today = QDate::currentDate();
    m_minSrokReal = today.addDays(1);
    lbMinSrokReal->setText(FormatExpiryDate(m_minSrokReal));
    const TPrihodRules& rules = m_session.Settings().Prihod;
    // The shelf life fills an empty field only, so a date already entered stays. With 30 days and
    // today the 1st of March it proposes the 31st.
    if (!rules.NoInputSrokGodn && m_srokDays > 0 && edSrokReal->text().trimmed().isEmpty())
        SetSrokReal(today.addDays(m_srokDays));

    // The order line is kept in m_order, because LineForRules needs its figures again when OK is
    // pressed.
    m_order = TOrders(m_session.Db()).FindLine(m_postKod, m_tov);
    if (const std::optional<TOrderLine>& order = m_order) {
        const double kvo = order->Kvo;
        const double kvoPrih = order->KvoPrih;
        const double price = order->Price;
        // The rules compare with the price the operator sees.
        m_order->Price = LenientNumber(FormatNumber(2, false, price));
        const double rest = kvo - kvoPrih;
        // With 10 ordered and 4 received this proposes 6; with 12 received the rest would be -2,
        // and 0 is proposed.
        SetKvo(rest > 0 ? rest : 0);
        if (!rules.NoInputPrice) SetPrice(price);
        lbNeZakaz->hide();
        lbKvoZak->show();
        lbKvoZakaz_Capt->show();
        lbKvoZak->setText(Shortest(kvo));
        lbPriceZak->setText(FormatNumber(2, false, price));
        lbKvoOprih_val->setText(Shortest(kvoPrih));
    } else {
        // Without an order line the price field is not touched, so a price that has been typed or
        // set before remains.
        lbKvoZak->hide();
        lbKvoZakaz_Capt->hide();
        lbNeZakaz->show();
        lbKvoZak->clear();
        lbPriceZak->clear();
        lbKvoOprih_val->clear();
    }
    // A GS1 label states what the carton holds and until when it keeps: its
    // weight or count and its expiry date take the place of the proposals.
    if (m_tovar->KvoLabel > 0) SetKvo(m_tovar->KvoLabel);
    if (!rules.NoInputSrokGodn && m_tovar->Expiry.isValid()) SetSrokReal(m_tovar->Expiry);
}

// Runs on Enter or Tab in the code field. A code that leads to no goods is not remembered in
// m_lookedUpCode, so the same code can be looked up again.
void TfmPrihDocStr::edShtrCodeKeyDown() {
    if (m_tov != 0 && CodeUnchanged()) {
        // The line's code as it was: on to the quantity, which stays as entered.
        FocusIfPossible(edKvo, true);
        return;
    }
    // ShowTovar raises this count. If it stands at 3 here and at 4 after LookUp, the goods has
    // been shown during the lookup and the last block is skipped.
    const int shownBefore = m_timesShown;
    // A GS1 code is shown, kept and remembered as its GTIN.
    const bool found =
        TfmInputTovar::LookUp(m_session, *m_tovar, edShtrCode->text(), m_docType, m_postKod,
                              [this](const QString& code) { edShtrCode->setText(code); });
    if (found) ScanSound(true);
    // A goods picked in the goods-not-found dialog has been shown by its
    // picker, and the operator may already be typing its quantity and price:
    // showing it again would put the proposals back over what was typed.
    if (m_tovar->Found) m_lookedUpCode = edShtrCode->text();
    if (m_tovar->Found && m_timesShown == shownBefore) {
        ShowTovar();
        FocusIfPossible(edKvo, true);
    }
}

void TfmPrihDocStr::btSprClick() {
    TfmGoods* goods = m_session.Shared<TfmGoods>(TScreen::BaseScreen());
    // The browser is shared within the session, so its row and picker mode are set before it is
    // shown, whatever its last use left behind.
    goods->LocateTovar(m_startKod);
    goods->SetPickerMode(true);
    if (goods->ShowModal() == QDialog::Accepted && goods->SelectedKod() > 0) {
        TakePicked(goods->SelectedKod());
    }
    Activate();
}

void TfmPrihDocStr::btFindInZakClick() {
    TfmZakazi* orders = m_session.Shared<TfmZakazi>(TScreen::BaseScreen());
    orders->SetPickerMode(true);
    orders->RefreshOrders(m_tov, m_postKod);
    if (orders->ShowModal() == QDialog::Accepted && orders->SelectedKod() > 0) {
        // This 1 remains only if TakePicked does not find the goods; otherwise ShowTovar writes
        // its own quantity over it.
        SetKvo(1);
        TakePicked(orders->SelectedKod());
    }
    Activate();
}

// Goods picked in a browser becomes the line's goods.
void TfmPrihDocStr::TakePicked(int kod) {
    // Goods picked for a GS1 label whose GTIN was not found keeps the label's
    // expiry date.
    const bool forLabel = !m_tovar->Gtin.isEmpty() && m_tovar->Gtin == edShtrCode->text().trimmed();
    // The date is saved before FindByKod loads the picked goods into the same record, and put back
    // before ShowTovar, which proposes it. Without a matching label the saved date is invalid, and
    // then no label date is proposed.
    const QDate labelExpiry = forLabel ? m_tovar->Expiry : QDate();
    m_tovar->FindByKod(kod);
    if (!m_tovar->Found) {
        if (!m_tovar->NotFound.isEmpty()) ShowMessage(m_tovar->NotFound);
        return;
    }
    m_tovar->Expiry = labelExpiry;
    ShowTovar();
    // The goods picked for the code stands.
    m_lookedUpCode = edShtrCode->text();
    FocusIfPossible(edKvo, true);
    // Comes last because it compares with m_tov and quotes the text of lbTov, both of which
    // ShowTovar has just set.
    CheckKodPostav();
}

// Offers to remember the code in the field for the goods just picked. Up to 6 characters it is
// taken as the supplier's own code, which has to be a number: "12345" goes that way, while a
// 13-digit code goes to RememberShtrCode. An empty field asks nothing.
void TfmPrihDocStr::CheckKodPostav() {
    const QString code = edShtrCode->text().trimmed();
    if (code.isEmpty()) return;
    // Its own record: the screen's record keeps describing the goods of the line.
    TTovar known(m_session.Db());
    if (code.size() < 7) {
        int number = 0;
        try {
            number = StrToInt(code);
        } catch (const ELotbookError& e) {
            WriteLog(e.Message()); // no supplier's code
            return;
        }
        known.FindByPostKod(m_postKod, number);
        // The supplier's code already leads to this goods, so there is nothing to ask. A code that
        // is unknown, or belongs to other goods, goes on to the question.
        if ((known.Found ? known.Kod : 0) == m_tov) return;
        if (!AskYesNo(QStringLiteral("Запомнить ") + code + QStringLiteral(" как код товара \"") +
                      lbTov->text() + QStringLiteral("\" у поставщика?")))
            return;
        WriteOrReport(kSupplierCodeNotSaved, [&] {
            TReceiptLines(m_session.Db()).InsertSupplierCode(m_tov, m_postKod, code);
        });
        return;
    }
    RememberShtrCode(m_session, code, m_tov, lbTov->text());
}

// Returns false in every case, so that a check can refuse and end in one statement. The focus is
// moved after the message, which takes the focus itself while it is open.
bool TfmPrihDocStr::Refuse(const QString& message, QWidget* focus) {
    ScanSound(false);
    ShowMessage(message);
    if (focus) FocusIfPossible(focus, true);
    return false;
}

// The supplier's invoice line may already be in the document: the same goods
// adds to it after a question, other goods are refused.
bool TfmPrihDocStr::CheckSupplierLine(double kvo, int numStrPrih) {
    // An invoice line that is not yet in the document is passed on as nullopt. The cases below
    // read line without testing it again, so CheckInvoiceLine may answer AskToAdd or OtherGoods
    // only for a line that was found.
    const std::optional<TInvoiceLine> line =
        TReceiptLines(m_session.Db()).FindInvoiceLine(m_idDoc, numStrPrih);
    switch (
        CheckInvoiceLine(line ? std::optional<int>(line->Tov) : std::nullopt, m_tov, m_editMode)) {
    case TInvoiceLineVerdict::Free:
        return true;
    case TInvoiceLineVerdict::AskToAdd:
        return AskYesNo(AddToInvoiceLineQuestion(line->Kvo, kvo));
    case TInvoiceLineVerdict::OtherGoods:
        break;
    }
    QString missing;
    const QString name = m_session.Db().GetGoodsName(line->Tov, &missing);
    // A goods name that cannot be found is reported on its own, and the refusal follows all the
    // same.
    if (!missing.isEmpty()) ShowMessage(missing);
    return Refuse(OtherGoodsOnInvoiceLine(name), edNumStrNakl);
}

// The line as the receipt rules see it: the order line and the least expiry
// date as this entry keeps them, and the figures the operator typed.
TReceiptLine TfmPrihDocStr::LineForRules(double kvo, std::optional<ELotbookError>& numError,
                                         std::optional<ELotbookError>& priceError) const {
    // Reading errors are handed out through the two parameters instead of thrown, so that the
    // rules decide which problem the operator hears of first. A figure that cannot be read keeps
    // its default in the line.
    TReceiptLine line;
    line.Kvo = kvo;
    try {
        line.NumStrNakl = GetNumStrNakl();
    } catch (const ELotbookError& e) {
        numError = e;
    }
    line.Ordered = m_order ? m_order->Kvo : 0;
    line.Received = m_order ? m_order->KvoPrih : 0;
    // Changing a line from 3 to 5 passes 3 as OwnReceived beside the new Kvo of 5. Once the goods
    // has been changed, the old quantity belongs to another goods and is left out.
    if (m_editMode && m_tov == m_editTov) line.OwnReceived = m_editKvo;
    if (m_order) line.OrderPrice = m_order->Price;
    try {
        line.Price = GetPrice();
    } catch (const ELotbookError& e) {
        priceError = e;
    }
    line.SrokReal = GetSrokReal();
    // Until ShowTovar has run there is no least date, and the field of the line keeps its default.
    if (m_minSrokReal.isValid()) line.MinSrokReal = m_minSrokReal;
    line.SrokDays = m_srokDays;
    return line;
}

QWidget* TfmPrihDocStr::FieldWidget(TReceiptField field) const {
    switch (field) {
    case TReceiptField::Code:
        return edShtrCode;
    case TReceiptField::Kvo:
        return edKvo;
    case TReceiptField::NumStrNakl:
        return edNumStrNakl;
    case TReceiptField::PricePost:
        return edPricePost;
    case TReceiptField::SrokReal:
        return edSrokReal;
    case TReceiptField::None:
        break;
    }
    // With no field to point at, Refuse gets a null pointer and leaves the focus where it is.
    return nullptr;
}

void TfmPrihDocStr::btOKClick() {
    // An acceptance from an earlier press must not outlast a refusal in this one.
    m_accepted = false;
    if (m_tov == 0) m_tov = kPlaceholderKod; // goods not identified
    double kvo = 0;
    // An unreadable quantity ends the attempt here, before the rules are asked. An unreadable
    // invoice line number or price goes on to them as an error beside the line.
    if (!NumberRead(edKvo, [&] { kvo = GetKvo(); })) return;
    std::optional<ELotbookError> numError;
    std::optional<ELotbookError> priceError;
    const TReceiptLine line = LineForRules(kvo, numError, priceError);
    const TReceiptCheck check = CheckReceiptLine(line, m_session.Settings().Prihod);
    switch (check.Verdict) {
    case TReceiptVerdict::Refused:
        // A price that is no number has counted as 0.
        if (priceError) WriteLog(priceError->Message());
        Refuse(check.Message, FieldWidget(check.Focus));
        return;
    case TReceiptVerdict::Unreadable: {
        // The operator reads which figure is no number, in its field.
        const std::optional<ELotbookError>& error =
            check.Focus == TReceiptField::NumStrNakl ? numError : priceError;
        // Only the error of the field the rules point to is logged and shown; where there is none,
        // their own message is used.
        if (error) WriteLog(error->Message());
        Refuse(error ? error->Message() : check.Message, FieldWidget(check.Focus));
        return;
    }
    case TReceiptVerdict::Accepted:
        break;
    }
    // The number is dereferenced without a test, so the rules must not accept a line whose invoice
    // line number could not be read.
    if (!CheckSupplierLine(kvo, *line.NumStrNakl)) return;
    m_accepted = true;
    ConfirmLine();
}

void TfmPrihDocStr::OpenCalendar() {
    TCalendarDialog calendar(this);
    const QDate current = ParseExpiryDate(edSrokReal->text());
    // An empty or unreadable date opens the calendar at today. Cancel leaves the text as it was.
    calendar.Calendar->setSelectedDate(current.isValid() ? current : QDate::currentDate());
    calendar.move(mapToGlobal(QPoint(2, 60)));
    if (calendar.exec() == QDialog::Accepted) {
        SetSrokReal(calendar.Calendar->selectedDate());
        FocusIfPossible(edSrokReal);
    }
}

// Checks the date after the field has been left; an empty one passes. On a wrong date the focus
// goes back to the field, with the text kept for correction.
void TfmPrihDocStr::edSrokRealExit() {
    const QString text = edSrokReal->text().trimmed();
    if (text.isEmpty() || ParseExpiryDate(text).isValid()) return;
    WriteLog(QStringLiteral("'") + text + QStringLiteral("' is not a valid date"));
    ShowMessage(QStringLiteral("Неправильно введена дата!"));
    FocusIfPossible(edSrokReal);
}

void TfmPrihDocStr::FormShow() {
    edShtrCode->setFocus();
}

// Enter presses the focused button; the edit key opens the expiry date's
// calendar.
void TfmPrihDocStr::OtherKey(int& key, QWidget* focused) {
    if (key == VK::Enter || key == VK::TermEnter) {
        if (auto* b = qobject_cast<QPushButton*>(focused)) {
            // key is a reference to the caller's value and is set to 0 before the click, which may
            // open or close a screen.
            key = 0;
            b->click();
        }
    } else if (key != 0 && key == m_session.Settings().EditButtonHotKey && focused == edSrokReal) {
        // The test of key against 0 keeps a hot key setting of 0 from matching a key that has
        // already been used up.
        key = 0;
        OpenCalendar();
    }
}

// Returning true swallows the event. The focus cases break instead, so that the base class still
// receives them.
bool TfmPrihDocStr::eventFilter(QObject* watched, QEvent* event) {
    return FilterAtEdge([&]() -> bool {
        switch (event->type()) {
        case QEvent::FocusIn:
            // The selection waits for the event loop, because a mouse press that brings the focus
            // places the cursor after this event and would undo a selection made now.
            if (watched == edKvo || watched == edNumStrNakl)
                QTimer::singleShot(0, static_cast<QLineEdit*>(watched), &QLineEdit::selectAll);
            if (watched == btFindInZak || watched == btSpr)
                SetBold(static_cast<QWidget*>(watched), true);
            break;
        case QEvent::FocusOut:
            if (watched == btFindInZak || watched == btSpr)
                SetBold(static_cast<QWidget*>(watched), false);
            if (watched == edSrokReal && isVisible()) {
                const auto reason = static_cast<QFocusEvent*>(event)->reason();
                // Leaving for another window or a popup is no end of the entry, so the date is not
                // checked then. Otherwise the check waits until the focus has settled, and runs
                // only if the screen is still visible and the field has not got the focus back.
                // Closing the screen thus brings no message.
                if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
                    QTimer::singleShot(0, this, AtEdge([this] {
                                           if (isVisible() && !edSrokReal->hasFocus())
                                               edSrokRealExit();
                                       }));
            }
            break;
        case QEvent::MouseButtonDblClick:
            if (watched == edSrokReal) {
                OpenCalendar();
                return true;
            }
            break;
        default:
            break;
        }
        if (event->type() != QEvent::KeyPress) return TScreen::eventFilter(watched, event);
        auto* ke = static_cast<QKeyEvent*>(event);
        const int key = WinKeyCode(ke);
        const bool enter = key == VK::Enter || key == VK::TermEnter;
        // Tab is caught as well as Enter, so the code is looked up before the focus leaves the
        // field; edShtrCodeKeyDown then decides where it goes.
        if (watched == edShtrCode && (enter || key == VK::Tab)) {
            edShtrCodeKeyDown();
            return true;
        }
        if (enter && (watched == edKvo || watched == edPricePost || watched == edSrokReal)) {
            // Follows the tab order set in the constructor and passes over hidden fields: from the
            // quantity to the invoice line number, and from the expiry date to OK.
            focusNextPrevChild(true);
            return true;
        }
        if (enter && watched == edNumStrNakl) {
            const TPrihodRules& rules = m_session.Settings().Prihod;
            // With price and expiry date both hidden this is the last field of the entry, so Enter
            // confirms the line at once.
            if (rules.NoInputPrice && rules.NoInputSrokGodn)
                btOKClick();
            else
                focusNextPrevChild(true);
            return true;
        }
        if (DropsKey(watched, ke, {edKvo, edNumStrNakl, edPricePost})) return true;
        if ((watched == edPricePost || watched == edKvo) && ke->text() == QLatin1String(",")) {
            // A comma is read as the decimal point.
            static_cast<QLineEdit*>(watched)->insert(QStringLiteral("."));
            return true;
        }
        return TScreen::eventFilter(watched, event);
    });
}
