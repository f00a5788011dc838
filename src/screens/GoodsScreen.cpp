/*
 * Shows the goods catalogue one level at a time in a grid, with a bar of path buttons above it and
 * the current row's name, price and unit below. Entering a group appends a path button and loads
 * its level; pressing a button cuts the path back to it and loads that level again. A search by
 * code, barcode, article or scan rebuilds the whole path from the found goods' parents. The path
 * buttons and the loaded level are separate state, so whatever changes one has to change the
 * other. In picker mode entering goods records their code and accepts the dialog; otherwise it
 * shows a card.
 */
#include "screens/GoodsScreen.h"

#include "app/ScanInput.h"
#include "app/Session.h"
#include "core/Messages.h"
#include "core/Numbers.h"
#include "data/DbUnit.h"
#include "data/GoodsTree.h"
#include "data/Tovar.h"
#include "platform/KeyCodes.h"
#include "screens/Grid.h"
#include "screens/InpValScreen.h"
#include "screens/Layouts.h"
#include "screens/SelectTovarScreen.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Result columns of the level query.
enum { colIsElem, colKod, colName, colPrice, colEdUch, colIsDiv, colSrokHran, colArticul };

// Groups on light yellow, goods on white, the current row on blue.
class TGoodsRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Draws the cell by itself, without the base class, so the focus frame and other style
    // decoration do not appear.
    void paint(QPainter* p, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const bool current = opt.state & QStyle::State_Selected;
        // The kind of row comes from a sibling column, which the grid hides but the model still
        // holds: 0 is a group, anything else is goods.
        const bool group = index.sibling(index.row(), colIsElem).data().toInt() == 0;
        // The view paints its cells with one painter, so the pen and font set here must not reach
        // the next cell.
        p->save();
        if (current) {
            p->fillRect(opt.rect, QColor(0, 0, 255));
            p->setPen(Qt::white);
        } else {
            // Two pixels at the right and the bottom stay unfilled, which leaves a gap between
            // rows; the current row is filled to its full rectangle.
            p->fillRect(opt.rect.adjusted(0, 0, -2, -2),
                        group ? QColor(253, 245, 157) : QColor(Qt::white));
            p->setPen(Qt::black);
        }
        p->setFont(opt.font);
        const QRect text = opt.rect.adjusted(2, 0, -2, 0);
        p->drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                    opt.fontMetrics.elidedText(opt.text, Qt::ElideRight, text.width()));
        p->restore();
    }
};

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    return l;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& text) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    // In a dialog Enter presses an auto-default button, while here FormKeyDown uses Enter to open
    // the current row.
    b->setAutoDefault(false);
    // Tapping a button must not take the keyboard focus away from the grid.
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

} // namespace

TfmGoods::TfmGoods(TSession& session, QWidget* parent)
    : TScreen(session, parent),
      Tovar(std::make_unique<TTovar>(m_session.Db(), m_session.Settings().WeightMasks,
                                     TfmSelectTovar::ChooserOf(m_session))) {
    setObjectName(QStringLiteral("fmGoods"));
    setWindowTitle(QStringLiteral("Товары"));
    setFixedSize(240, 320);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);

    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setMinimumHeight(24);
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextOnly);
    ToolBar1->setMovable(false);
    layout->addWidget(ToolBar1);

    Splitter1 = new QSplitter(Qt::Vertical, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setChildrenCollapsible(false);
    layout->addWidget(Splitter1, 1);

    qGoods = new QSqlQueryModel(this);
    gr = MakeGrid(Splitter1, qGoods, 19, true);
    gr->setItemDelegate(new TGoodsRowDelegate(gr));
    gr->horizontalHeader()->setSectionsMovable(true);
    Splitter1->addWidget(gr);

    lbName = MakeLabel(Splitter1, "lbName", QString());
    lbName->setFrameStyle(QFrame::Box | QFrame::Plain);
    lbName->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lbName->setWordWrap(true);
    lbName->setMinimumHeight(30);
    // The label takes the room the splitter gives it; a long name is cut to
    // that room with "…" rather than pushing the screen beyond the display.
    lbName->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    // Resize and Show events of the label reach eventFilter, which cuts the name again for the new
    // room.
    lbName->installEventFilter(this);
    Splitter1->addWidget(lbName);
    // The grid, at index 0, takes the height the splitter gains.
    Splitter1->setStretchFactor(0, 1);

    pnBottomDescr = new QFrame(this);
    pnBottomDescr->setObjectName(QStringLiteral("pnBottomDescr"));
    pnBottomDescr->setMinimumHeight(18);
    auto* descr = new TFlowRow(pnBottomDescr);
    descr->setContentsMargins(2, 0, 2, 0);
    descr->setSpacing(6);
    lbCaptPrice = MakeLabel(pnBottomDescr, "lbCaptPrice", QStringLiteral("Цена:"));
    lbPrice = MakeLabel(pnBottomDescr, "lbPrice", QString());
    lbEdUch_Capt = MakeLabel(pnBottomDescr, "lbEdUch_Capt", QStringLiteral("Ед. уч.:"));
    lbEdUch_val = MakeLabel(pnBottomDescr, "lbEdUch_val", QString());
    QPalette brown = lbEdUch_val->palette();
    brown.setColor(QPalette::WindowText, QColor(100, 50, 0));
    lbEdUch_val->setPalette(brown);
    // Each value beside its caption, or under it where the font leaves no room.
    for (auto [caption, value] :
         {std::pair(lbCaptPrice, lbPrice), std::pair(lbEdUch_Capt, lbEdUch_val)}) {
        caption->setBuddy(value);
        descr->AddWidget(caption);
        descr->AddWidget(value, 1);
    }
    layout->addWidget(pnBottomDescr);

    pnBottomBtn = new QFrame(this);
    pnBottomBtn->setObjectName(QStringLiteral("pnBottomBtn"));
    pnBottomBtn->setMinimumHeight(26);
    // The digits in these captions are the keys Scaner_TimerTimer acts on, so a caption and its
    // case there have to change together.
    btFindKode = MakeButton(pnBottomBtn, "btFindKode", QStringLiteral("1:Код"));
    btFindShtrCode = MakeButton(pnBottomBtn, "btFindShtrCode", QStringLiteral("2:Ш-код"));
    btFindArtiul = MakeButton(pnBottomBtn, "btFindArtiul", QStringLiteral("3:Арт-л"));
    btOK = MakeButton(pnBottomBtn, "btOK", QStringLiteral("OK"));
    TFlowRow* buttons = ButtonRow({btFindKode, btFindShtrCode, btFindArtiul, btOK}, 2);
    buttons->setContentsMargins(1, 2, 1, 3);
    pnBottomBtn->setLayout(buttons);
    layout->addWidget(pnBottomBtn);

    connect(btFindKode, &QPushButton::clicked, this, AtEdge(this, &TfmGoods::btFindKodeClick));
    connect(btFindShtrCode, &QPushButton::clicked, this,
            AtEdge(this, &TfmGoods::btFindShtrCodeClick));
    connect(btFindArtiul, &QPushButton::clicked, this, AtEdge(this, &TfmGoods::btFindArtiulClick));
    connect(btOK, &QPushButton::clicked, this, AtEdge(this, &TfmGoods::btOKClick));
    // A tap on a row enters it, as a double click does.
    connect(gr, &QTableView::clicked, this, AtEdge(this, &TfmGoods::grDblClick));
    // A model reset, as caused by setQuery or clear, invalidates the grid's current index, so the
    // labels below are emptied here until a row is selected again.
    connect(qGoods, &QAbstractItemModel::modelReset, this,
            AtEdge(this, &TfmGoods::dsGoodsDataChange));

    // OpenGroup ends in dsGoodsDataChange, which writes to the name, price and unit labels, so it
    // can run only after all of them are built.
    OpenGroup(0);
    // This root button stays for the life of the screen: no caller cuts the path below index 0,
    // and LocateTovar relies on m_path[0] being there.
    AddPathButton(QStringLiteral("0"), 0);
    ApplyFontSize(this, FontSize());
    // The font is read back after ApplyFontSize, so bold is added to the font each control has by
    // then.
    for (QWidget* w : {static_cast<QWidget*>(lbPrice), static_cast<QWidget*>(btOK)}) {
        QFont f = w->font();
        f.setBold(true);
        w->setFont(f);
    }
    // The name's room: the design's, or three lines of a larger font.
    const int name =
        qMax(63, 3 * lbName->fontMetrics().lineSpacing() + 2 * lbName->frameWidth() + 4);
    // Shares out the 320 pixels: 24 for the tool bar, 44 for the two bottom panels (18 + 26), the
    // rest for grid and name. With a line spacing of 13 the name needs 45, so 63 stands and the
    // grid gets 189; with 24 it needs 78 and the grid gets 174.
    Splitter1->setSizes({320 - 24 - name - 44, name});
}

TfmGoods::~TfmGoods() = default;

// Clears the last choice as well, so a code picked earlier is not taken for a new one.
void TfmGoods::SetPickerMode(bool on) {
    m_pickerMode = on;
    m_selectedKod = 0;
}

// A row or column outside the model gives an invalid QVariant, which toInt turns into 0 and
// toString into an empty string.
QVariant TfmGoods::Field(int row, int column) const {
    return qGoods->index(row, column).data();
}

// With a database driver that does not report a query's size, this counts the rows fetched so far,
// which on a long level can be fewer than it has.
int TfmGoods::RowCount() const {
    return qGoods->rowCount();
}

// Gives 0 when no row is current. On a group row the result is the group's code, so it does not by
// itself mean goods.
int TfmGoods::CurrentKod() const {
    const QModelIndex current = gr->currentIndex();
    return current.isValid() ? Field(current.row(), colKod).toInt() : 0;
}

QStringList TfmGoods::PathCaptions() const {
    QStringList captions;
    for (QToolButton* b : m_path)
        captions << b->text();
    return captions;
}

QList<int> TfmGoods::PathCodes() const {
    QList<int> codes;
    for (QToolButton* b : m_path)
        codes << b->property("tag").toInt();
    return codes;
}

// Loads the level under `code`, 0 being the top, and makes its first row current. The path buttons
// are left alone; callers bring them into line themselves.
void TfmGoods::OpenGroup(int code) {
    // While this is set, the row change caused by selectRow below does not count as a move by the
    // user and leaves m_atBeginning alone.
    m_opening = true;
    // The model reads the rows as the grid needs them, not the whole level.
    qGoods->setQuery(TGoodsTree(m_session.Db()).OpenLevel(code));
    const QStringList titles = {QString(), QStringLiteral("Код"), QStringLiteral("Наименование"),
                                QStringLiteral("Цена")};
    // The model accepts titles just for columns it has, so they are set after the query.
    for (int c = 0; c < titles.size(); ++c)
        qGoods->setHeaderData(c, Qt::Horizontal, titles[c]);
    // Only the name is seen; the other columns stay readable through Field and for the row
    // delegate.
    for (int c = 0; c < qGoods->columnCount(); ++c)
        gr->setColumnHidden(c, c != colName);
    gr->setColumnWidth(colName, 220);
    // OpenGroup runs for each level, and a second connection would run the handler twice per row
    // change. The mark sits on the selection model itself, so a new one would be connected afresh.
    if (!gr->selectionModel()->property("lotbookConnected").toBool()) {
        connect(gr->selectionModel(), &QItemSelectionModel::currentRowChanged, this, AtEdge([this] {
                    if (!m_opening) m_atBeginning = false;
                    dsGoodsDataChange();
                }));
        gr->selectionModel()->setProperty("lotbookConnected", true);
    }
    if (qGoods->rowCount() > 0) gr->selectRow(0);
    m_atBeginning = true;
    m_opening = false;
    // Needed for an empty level too, where selectRow is skipped and no row change refreshes the
    // labels.
    dsGoodsDataChange();
}

// Appends a step to the path. Callers that deepen the path run FitPathButtons afterwards, once the
// last button is known.
void TfmGoods::AddPathButton(const QString& name, int code) {
    auto* b = new QToolButton(ToolBar1);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setText(name + QLatin1Char('>'));
    // The tooltip keeps the full caption, from which a shortened button gets its text back.
    b->setToolTip(name + QLatin1Char('>'));
    // The group's code travels with the button; ToolButton1Click and PathCodes read it from here.
    b->setProperty("tag", code);
    b->setFocusPolicy(Qt::NoFocus);
    b->setFont(ToolBar1->font());
    ToolBar1->addWidget(b);
    connect(b, &QToolButton::pressed, this, AtEdge([this, b] { ToolButton1Click(b); }));
    m_path << b;
}

// Makes the path fit in up to three steps, each stopping as soon as there is room: middle captions
// become their position, as in "1>" and "2>", then middle buttons are hidden, then the last
// caption is elided. The first and last buttons are never numbered or hidden.
void TfmGoods::FitPathButtons() {
    // What the tool bar really lays out: its buttons side by side with the
    // bar's spacing between them, inside its margins.
    QLayout* bar = ToolBar1->layout();
    const QMargins margins = bar->contentsMargins();
    // The bar spans the screen (whether or not it is laid out yet).
    const int room = width() - margins.left() - margins.right();
    // Each button as wide as its caption and a little air, no wider.
    const auto shape = [](QToolButton* b) {
        b->setFixedWidth(b->fontMetrics().horizontalAdvance(b->text()) + 8);
    };
    // Hidden buttons count neither for width nor for spacing. Shown widths of 20, 60 and 50 with a
    // spacing of 2 need 130 + 4 = 134.
    const auto needed = [&] {
        int sum = 0, shown = 0;
        for (QToolButton* b : m_path) {
            if (!PathAction(b)->isVisible()) continue;
            sum += b->width();
            ++shown;
        }
        return sum + qMax(0, shown - 1) * bar->spacing();
    };
    for (QToolButton* b : m_path) {
        // Buttons hidden by an earlier fit come back first. On a tool bar a widget is shown and
        // hidden through its action, not directly.
        PathAction(b)->setVisible(true);
        shape(b);
    }
    for (int i = 1; i + 1 < m_path.size() && needed() > room; ++i) {
        m_path[i]->setText(QString::number(i) + QLatin1Char('>'));
        shape(m_path[i]);
    }
    // A path too deep even for short captions leaves out its middle, from the
    // top down, so that the first and the current group stay on the bar.
    for (int i = 1; i + 1 < m_path.size() && needed() > room; ++i)
        PathAction(m_path[i])->setVisible(false);
    // A current group whose name alone is wider than the bar shows as much of
    // it as fits, with the whole name as its hint.
    if (m_path.size() > 1 && needed() > room) {
        QToolButton* last = m_path.last();
        // The 8 is the air that shape adds again. With a room of 236, 300 needed and a last button
        // of 200, the others take 100, so the text gets 128 and the button at most 136.
        const int left = room - (needed() - last->width()) - 8;
        last->setText(last->fontMetrics().elidedText(last->toolTip(), Qt::ElideMiddle, left));
        shape(last);
    }
}

// Gives null for a button that is not on the bar. FitPathButtons uses the result unchecked, so a
// button has to stay on the bar as long as it is in m_path.
QAction* TfmGoods::PathAction(QToolButton* button) const {
    for (QAction* a : ToolBar1->actions())
        if (ToolBar1->widgetForAction(a) == button) return a;
    return nullptr;
}

// Keeps the buttons up to and including `index`; 0 leaves just the root.
void TfmGoods::RemovePathButtonsAfter(int index) {
    while (m_path.size() > index + 1) {
        QToolButton* b = m_path.takeLast();
        if (QAction* a = PathAction(b)) ToolBar1->removeAction(a);
        // The button leaves the bar at once but is destroyed later, from the event loop, so events
        // in progress can still finish with it.
        b->deleteLater();
    }
}

void TfmGoods::ToolButton1Click(QToolButton* button) {
    const int index = int(m_path.indexOf(button));
    if (index < 0) return;
    // The pressed button becomes the last one, so a caption cut to a number gets its full name
    // back before the bar is fitted again.
    button->setText(button->toolTip());
    RemovePathButtonsAfter(index);
    FitPathButtons();
    OpenGroup(button->property("tag").toInt());
}

void TfmGoods::LevelUp() {
    // The last button is the open group and the one before it its parent; at the root there is no
    // such button and nothing happens.
    if (m_path.size() >= 2) ToolButton1Click(m_path[m_path.size() - 2]);
}

// Searches the loaded level only, so the parent group has to be open already.
bool TfmGoods::MoveTo(int kod) {
    return LocateRow(gr, qGoods, colName,
                     [&](int row) { return Field(row, colKod).toInt() == kod; });
}

// Opens the group that holds `kod`, makes its row current and rebuilds the path. Code 0 means the
// top level and always succeeds; false means no parent was found for the code.
bool TfmGoods::LocateTovar(int kod) {
    RemovePathButtonsAfter(0);
    m_path[0]->setText(m_path[0]->toolTip());
    if (kod == 0) {
        OpenGroup(0);
        return true;
    }
    const std::optional<int> found = TGoodsTree(m_session.Db()).Parent(kod);
    if (!found) return false;
    const int parent = *found;
    OpenGroup(parent);
    MoveTo(kod);
    // The groups above, from the goods' own group upwards (at most ten levels).
    QList<QPair<int, QString>> groups;
    // Walking upwards and prepending gives top-down order: goods in group 12, itself in group 5 at
    // the top, yield 5, 12. Goods at the top level yield no groups. The limit also ends a chain of
    // parents that runs in a circle.
    for (int code = parent; code != 0 && groups.size() < 10;) {
        const std::optional<TGoodsGroup> group = TGoodsTree(m_session.Db()).Group(code);
        if (!group) break;
        groups.prepend(qMakePair(code, group->Name));
        code = group->Parent;
    }
    for (const auto& [code, name] : groups)
        AddPathButton(name, code);
    FitPathButtons();
    return true;
}

bool TfmGoods::eventFilter(QObject* watched, QEvent* event) {
    return FilterAtEdge([&]() -> bool {
        // The lines the name has change with the room the screen gives it.
        if (watched == lbName && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
            ShowName();
        return TScreen::eventFilter(watched, event);
    });
}

// Drops one character at a time from the end of the name until the wrapped text fits. The article
// line is always kept whole, so "15:Молоко" may become "15:Мол…" above it.
void TfmGoods::ShowName() {
    if (m_nameText.isEmpty()) return;
    // Until the screen is up the label has no room of its own yet.
    if (!lbName->isVisible()) {
        // The full text stands in for now; the Show event brings the call that cuts it.
        lbName->setText(m_nameText + m_articleText);
        return;
    }
    // The part of the label the screen shows, which may be less than the
    // label, less what keeps the text off its frame at the left and the top
    // (half an "x").
    const QFontMetrics metrics = lbName->fontMetrics();
    const int indent = metrics.horizontalAdvance(QLatin1Char('x')) / 2;
    const QRect room = (lbName->contentsRect() & lbName->visibleRegion().boundingRect())
                           .adjusted(indent, indent, 0, 0);
    const auto fits = [&](const QString& text) {
        // Wrapping at the real width with practically unlimited height gives the height the text
        // would need.
        return metrics.boundingRect(QRect(0, 0, room.width(), INT_MAX), Qt::TextWordWrap, text)
                   .height() <= room.height();
    };
    QString name = m_nameText;
    QString text = name + m_articleText;
    // At least one character of the name remains, which also ends the loop when the room is too
    // small for any text.
    while (!fits(text) && name.size() > 1) {
        name.chop(1);
        text = name.trimmed() + QStringLiteral("…") + m_articleText;
    }
    lbName->setText(text);
}

// Brings the labels below the grid into line with its current row. The name and article parts are
// stored because ShowName needs them again at each resize.
void TfmGoods::dsGoodsDataChange() {
    const QModelIndex current = gr->currentIndex();
    if (!current.isValid()) {
        // An empty name also makes ShowName return early, so a later resize does not bring the old
        // text back.
        m_nameText.clear();
        lbName->clear();
        lbPrice->clear();
        lbEdUch_val->clear();
        return;
    }
    const int row = current.row();
    m_nameText = Field(row, colKod).toString() + QLatin1Char(':') + Field(row, colName).toString();
    m_articleText = QStringLiteral("\nАрт.") + Field(row, colArticul).toString();
    ShowName();
    lbPrice->setText(FormatNumber(2, false, Field(row, colPrice).toDouble()));
    lbEdUch_val->setText(Field(row, colEdUch).toString());
}

// Serves Enter and taps alike by acting on the current row, not on a clicked index.
void TfmGoods::grDblClick() {
    const QModelIndex current = gr->currentIndex();
    if (qGoods->rowCount() == 0 || !current.isValid()) return;
    const int row = current.row();
    if (Field(row, colIsElem).toInt() == 0) {
        // The row's name and code are read while its level is still loaded; OpenGroup comes last
        // because it replaces the rows.
        AddPathButton(Field(row, colName).toString(), Field(row, colKod).toInt());
        FitPathButtons();
        OpenGroup(Field(row, colKod).toInt());
        return;
    }
    m_selectedKod = Field(row, colKod).toInt();
    if (m_pickerMode) {
        // A picker that is not modal stays open with just the code recorded.
        if (isModal()) accept();
        return;
    }
    ShowCard(row);
}

void TfmGoods::ShowCard(int row) {
    const int kod = Field(row, colKod).toInt();
    QString card =
        QStringLiteral("Код: ") + QString::number(kod) + QStringLiteral("\nАртикул: ") +
        Field(row, colArticul).toString() + QLatin1Char('\n') + Field(row, colName).toString() +
        QStringLiteral("\nЕд.уч: ") + Field(row, colEdUch).toString() + QStringLiteral(",   ") +
        (Field(row, colIsDiv).toInt() == 1 ? QStringLiteral("Мерный") : QStringLiteral("Штучный")) +
        QStringLiteral("\nЦена: ") + FormatNumber(2, false, Field(row, colPrice).toDouble()) +
        QStringLiteral("\nСрок хранения ") + Field(row, colSrokHran).toString() +
        QStringLiteral(" дней\nШтрихкода:");
    for (const QString& code : TGoodsTree(m_session.Db()).Barcodes(kod))
        card += QLatin1Char('\n') + code;
    ShowMessage(card);
}

void TfmGoods::FocusGrid() {
    if (gr->isVisible() && gr->isEnabled()) gr->setFocus();
}

void TfmGoods::btFindKodeClick() {
    int code = 0;
    // LocateTovar is tried only if InputCode returned true, so otherwise no message appears.
    // Entering 0 goes to the top level.
    if (InputCode(m_session, code, QStringLiteral("Введите код")) && !LocateTovar(code))
        ShowMessage(QStringLiteral("Товар с кодом ") + QString::number(code) +
                    QStringLiteral(" не найден!"));
    FocusGrid();
}

void TfmGoods::btFindShtrCodeClick() {
    QString text;
    if (InputText(m_session, text, QStringLiteral("Введите штрихкод"))) {
        text = text.trimmed();
        // An empty entry is passed over without a message. Length is checked before content:
        // "12ab" is told it is too short, "1234abc" that it must be digits.
        if (text.isEmpty()) {
        } else if (text.size() <= 6) {
            ShowMessage(QStringLiteral("Длина штрихкода должна составлять минимум 7 символов!"));
        } else if (std::any_of(text.begin(), text.end(), [](QChar c) {
                       // Compares with the ASCII digits, since QChar::isDigit would also accept
                       // those of other scripts.
                       return c < QLatin1Char('0') || c > QLatin1Char('9');
                   })) {
            ShowMessage(QStringLiteral("Штрихкод должен состоять только из цифр!"));
        } else {
            Tovar->FindByShtrCode(text);
            ShowFound();
        }
    }
    FocusGrid();
}

void TfmGoods::btFindArtiulClick() {
    QString text;
    if (InputText(m_session, text, QStringLiteral("Введите артикул"))) {
        text = text.trimmed();
        if (!text.isEmpty()) {
            Tovar->FindByArticul(text);
            ShowFound();
        }
    }
    FocusGrid();
}

// Takes the code as scanned, without the length and digit checks made for typed barcodes.
void TfmGoods::FindByScan(const QString& code) {
    Tovar->FindByScannedCode(code);
    ScanSound(Tovar->Found);
    ShowFound();
    FocusGrid();
}

// Acts on what the preceding search left in Tovar, so it must follow a Find call. With neither a
// hit nor a NotFound text it does nothing.
void TfmGoods::ShowFound() {
    if (Tovar->Found)
        LocateTovar(Tovar->Kod);
    else if (!Tovar->NotFound.isEmpty())
        ShowMessage(Tovar->NotFound);
}

// Picks the current row only in picker mode and only if it is goods; on a group, on an empty level
// or outside picker mode it closes the screen as rejected.
void TfmGoods::btOKClick() {
    const QModelIndex current = gr->currentIndex();
    if (m_pickerMode && qGoods->rowCount() > 0 && current.isValid() &&
        Field(current.row(), colIsElem).toInt() != 0) {
        m_selectedKod = Field(current.row(), colKod).toInt();
        if (isModal()) accept();
        return;
    }
    reject();
}

void TfmGoods::FormActivate() {
    FocusGrid();
}

void TfmGoods::FormClose() {
    // Clearing resets the model, which empties the labels through dsGoodsDataChange.
    qGoods->clear();
    ScanFlush();
}

void TfmGoods::CodeScanned(const QString& code) {
    FindByScan(code);
}

void TfmGoods::FormKeyDown(int& key, Qt::KeyboardModifiers /*shift*/) {
    switch (key) {
    case VK::Enter:
    case VK::TermEnter:
        key = 0;
        grDblClick();
        break;
    case VK::Escape:
    case VK::TermEscape:
        key = 0;
        reject();
        break;
    case VK::Left:
        if (m_path.size() >= 2) {
            key = 0;
            LevelUp();
        }
        break;
    case VK::Up:
        // Right after a level opens, Up goes straight to the parent. Once a move between rows has
        // cleared m_atBeginning, an Up on row 0 just sets it again and the next one goes to the
        // parent.
        if (m_atBeginning && m_path.size() >= 2) {
            key = 0;
            LevelUp();
        } else if (gr->currentIndex().row() <= 0) {
            // An attempt to move above the first row: the list now stands at its beginning.
            m_atBeginning = true;
        }
        break;
    // Right is swallowed without an action.
    case VK::Right:
        key = 0;
        break;
    default:
        break;
    }
}

void TfmGoods::Scaner_TimerTimer() {
    ScanFlush();
    switch (DigitOfKey(LastKey())) {
    case 1:
        btFindKodeClick();
        break;
    case 2:
        btFindShtrCodeClick();
        break;
    case 3:
        btFindArtiulClick();
        break;
    default:
        break;
    }
}
