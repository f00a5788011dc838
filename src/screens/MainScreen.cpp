/*
 * Builds the start window of the terminal and runs its commands: journals, reference lists,
 * loading, unloading, settings and exit. A command is reached by a click, by Enter on the focused
 * button or, for the numbered ones, by a digit, and the ways meet in the same bt...Click methods.
 * Some of these open a popup menu whose items do the work, others act at once, and settings and
 * exit go through PasswordAccepted first. Leaving depends on m_quitting, which btQuitClick sets
 * and closeEvent reads. While the window lives it also receives the progress texts of long work
 * through the status sink.
 */
#include "screens/MainScreen.h"

#include "app/Exchange.h"
#include "app/RunServices.h"
#include "app/ScanInput.h"
#include "app/Session.h"
#include "core/BatteryTimer.h"
#include "core/Errors.h"
#include "core/EventLog.h"
#include "core/Messages.h"
#include "core/ServicePassword.h"
#include "core/Settings.h"
#include "core/Status.h"
#include "data/DbUnit.h"
#include "data/LoadData.h"
#include "data/Unload.h"
#include "platform/KeyCodes.h"
#include "screens/GoodsScreen.h"
#include "screens/InputTovarScreen.h"
#include "screens/JornScreen.h"
#include "screens/Layouts.h"
#include "screens/MenuDigits.h"
#include "screens/Panels.h"
#include "screens/PostScreen.h"
#include "screens/SettingsScreen.h"
#include "screens/ZakaziScreen.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

namespace {
constexpr int kWidth = 240;
constexpr int kHeight = 321;
} // namespace

TfmMain::TfmMain(TRunServices& services)
    : TScreen(services.RunSession(), nullptr), m_services(services), m_appDir(services.AppDir()) {
    setObjectName(QStringLiteral("fmMain"));
    setFixedSize(kWidth, kHeight);

    const TSettings& s = m_session.Settings();
    setWindowTitle(QStringLiteral("Lotbook"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The terminal's number in the middle of the top row, the exchange's
    // picture at its right.
    auto* top = new QHBoxLayout;
    top->setSpacing(0);
    // 40 at the left and 24 + 24 at the right leave 152 of the 240 for the number, so its centre
    // lies at 116, close to the middle of the screen.
    top->addSpacing(40);
    lbPdaNum = new QLabel(QStringLiteral("N ") + s.PdaNumber, this);
    lbPdaNum->setObjectName(QStringLiteral("lbPdaNum"));
    lbPdaNum->setAlignment(Qt::AlignCenter);
    top->addWidget(lbPdaNum, 1, Qt::AlignTop);
    top->addSpacing(24);
    ImageList1 = DrawExchangePictures();
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setFixedSize(24, 24);
    top->addWidget(Image1, 0, Qt::AlignTop);
    layout->addLayout(top);

    // The commands one under another in the middle of the screen, the way out
    // apart at the bottom.
    btJorn = AddButton("btJorn", QStringLiteral("1. Ввод документов"));
    btView = AddButton("btView", QStringLiteral("2. Справочники"));
    btLoadIn = AddButton("btLoadIn", QStringLiteral("3. Загрузка"));
    btLoadOut = AddButton("btLoadOut", QStringLiteral("4. Выгрузка"));
    btSettings = AddButton("btSettings", QStringLiteral("5. Настройки"));
    btQuit = AddButton("btQuit", QStringLiteral("Выход"));
    for (QPushButton* b : {btJorn, btView, btLoadIn, btLoadOut, btSettings}) {
        // The gap goes before each button but the first, so the first one follows the top row
        // directly.
        if (b != btJorn) layout->addSpacing(7);
        layout->addWidget(b, 0, Qt::AlignHCenter);
    }
    layout->addSpacing(7);
    // Takes the spare height and so pushes the exit down. With each part at its least height the
    // top row takes 24, five commands with five gaps 160, the exit 25, the spacer 28 and the
    // status bar 20: 257 of 321, which leaves 64 here.
    layout->addStretch();
    layout->addWidget(btQuit, 0, Qt::AlignHCenter);
    // Room above the status bar, given up first where a large font needs it.
    layout->addItem(new QSpacerItem(0, 28, QSizePolicy::Minimum, QSizePolicy::Preferred));
    // The same order is written out in FormKeyDown for the arrows; a button added or moved must
    // change in both places, and in the list of Enter commands there.
    setTabOrder(btJorn, btView);
    setTabOrder(btView, btLoadIn);
    setTabOrder(btLoadIn, btLoadOut);
    setTabOrder(btLoadOut, btSettings);
    setTabOrder(btSettings, btQuit);
    connect(btJorn, &QPushButton::clicked, this, AtEdge(this, &TfmMain::btJornClick));
    connect(btView, &QPushButton::clicked, this, AtEdge(this, &TfmMain::btViewClick));
    connect(btLoadIn, &QPushButton::clicked, this, AtEdge(this, &TfmMain::btLoadInClick));
    connect(btLoadOut, &QPushButton::clicked, this, AtEdge(this, &TfmMain::btLoadOutClick));
    connect(btSettings, &QPushButton::clicked, this, AtEdge(this, &TfmMain::btSettingsClick));
    connect(btQuit, &QPushButton::clicked, this, AtEdge(this, &TfmMain::btQuitClick));

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setMinimumHeight(20);
    layout->addWidget(StatusBar1);
    StatusBar1->setSizeGripEnabled(false);
    // The progress text has the bar's whole width, and a text longer than
    // one line at the screen's font is shown smaller or on two lines.
    m_statusText = new TWholeTextLabel(StatusBar1);
    m_statusText->setObjectName(QStringLiteral("StatusPanel0"));
    m_statusText->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    StatusBar1->addWidget(m_statusText, 1);
    // The status bar takes no input, but its text must stay readable.
    QPalette p = StatusBar1->palette();
    p.setColor(QPalette::Disabled, QPalette::WindowText,
               p.color(QPalette::Active, QPalette::WindowText));
    StatusBar1->setPalette(p);
    StatusBar1->setEnabled(false);

    // Goes before the number's own font is set, so that the bold, larger one is the last applied.
    // With a configured size of 10 the number gets 12 points.
    ApplyFontSize(this, FontSize());
    QFont f = lbPdaNum->font();
    f.setBold(true);
    f.setPointSize(s.FontSize + 2);
    lbPdaNum->setFont(f);
    // The design's height, or what the number's font needs.
    lbPdaNum->setMinimumHeight(qMax(19, lbPdaNum->sizeHint().height()));
    // A command too long for the screen's width at the configured font takes two lines.
    for (QPushButton* b : {btJorn, btView, btLoadIn, btLoadOut, btSettings, btQuit})
        WrapCaption(b, kWidth);

    BuildMenus();
    // The work that reports here runs on this thread without returning to the event loop, so the
    // bar is repainted at once or the text would show only at the end. The sink captures `this`,
    // which is why the destructor must remove it.
    SetStatusSink([this](const QString& text) {
        m_statusText->setText(text);
        StatusBar1->repaint();
        // Paint what is pending, but take no key while the work goes on.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
}

TfmMain::~TfmMain() {
    // The screens kept for the run hold statements on the database: they go before it.
    qDeleteAll(findChildren<TScreen*>(Qt::FindDirectChildrenOnly));
    // Left in place, the sink would write to a destroyed label at the next status text. It goes
    // after the child screens, so a text reported while they are deleted still finds the label.
    SetStatusSink(nullptr);
}

// Makes a command button as a child of the window; the caller puts it into the layout. The event
// filter installed here is what lets eventFilter turn the focused button bold.
QPushButton* TfmMain::AddButton(const char* name, const QString& caption) {
    auto* b = new QPushButton(caption, this);
    b->setObjectName(QLatin1String(name));
    b->setMinimumSize(200, 25);
    // A QDialog makes its push buttons auto-default, and Enter would then click one by itself;
    // here FormKeyDown decides what Enter runs.
    b->setAutoDefault(false);
    b->setFocusPolicy(Qt::StrongFocus);
    b->installEventFilter(this);
    return b;
}

void TfmMain::BuildMenus() {
    pmKidDocs = new QMenu(this);
    pmKidDocs->setObjectName(QStringLiteral("pmKidDocs"));
    for (int kind = 1; kind <= 5; ++kind) {
        QAction* item = pmKidDocs->addAction(m_session.Settings().TypeDocs[kind].Name);
        // The item carries the entry's DocType, not its index in TypeDocs, and that is the value
        // SetKind receives.
        item->setData(m_session.Settings().TypeDocs[kind].DocType);
    }
    connect(pmKidDocs, &QMenu::triggered, this, AtEdge([this](QAction* item) {
                // A new journal for each use, released when it closes.
                const auto jorn = std::make_unique<TfmJorn>(m_session, this);
                // The kind is set before the journal is shown. The journal also has this window as
                // parent, but the unique_ptr deletes it first and a deleted QObject leaves its
                // parent's list, so it is not deleted twice.
                jorn->SetKind(item->data().toInt());
                jorn->ShowModal();
            }));

    pmVew = new QMenu(this);
    pmVew->setObjectName(QStringLiteral("pmVew"));
    miViewTov = pmVew->addAction(QStringLiteral("Товары"));
    miViewTov->setObjectName(QStringLiteral("miViewTov"));
    miViewPost = pmVew->addAction(QStringLiteral("Поставщики"));
    miViewPost->setObjectName(QStringLiteral("miViewPost"));
    miViewZakazi = pmVew->addAction(QStringLiteral("Заказы"));
    miViewZakazi->setObjectName(QStringLiteral("miViewZakazi"));
    connect(miViewTov, &QAction::triggered, this, AtEdge(this, &TfmMain::miViewTovClick));
    connect(miViewPost, &QAction::triggered, this, AtEdge(this, &TfmMain::miViewPostClick));
    connect(miViewZakazi, &QAction::triggered, this, AtEdge(this, &TfmMain::miViewZakaziClick));

    pmWiFi = new QMenu(this);
    pmWiFi->setObjectName(QStringLiteral("pmWiFi"));
    miZakaz = pmWiFi->addAction(QStringLiteral("Заказы"));
    miZakaz->setObjectName(QStringLiteral("miZakaz"));
    // The number is the second argument miClick gives to LoadData: 1 here, 2 for the other item.
    // Loading without this menu passes 0.
    miZakaz->setData(1);
    miNomenkl = pmWiFi->addAction(QStringLiteral("Номенклатура"));
    miNomenkl->setObjectName(QStringLiteral("miNomenkl"));
    miNomenkl->setData(2);
    connect(pmWiFi, &QMenu::triggered, this, AtEdge(this, &TfmMain::miClick));
    // The menus are created after the constructor's ApplyFontSize call, so they get the configured
    // size here.
    for (QMenu* m : {pmKidDocs, pmVew, pmWiFi}) {
        ChooseByDigits(m);
        QFont f = m->font();
        f.setPointSize(m_session.Settings().FontSize);
        m->setFont(f);
    }
}

// Draws both states of the indicator in 24 by 24 pixels, the size of Image1. The position in the
// array is the state: 0 is the grey folder crossed out, 1 the green one with arrows, as
// UpdateExchangeIndicator picks them.
std::array<QPixmap, 2> TfmMain::DrawExchangePictures() {
    std::array<QPixmap, 2> pictures;
    for (int i = 0; i < 2; ++i) {
        QPixmap pm(24, 24);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        // A folder...
        const QColor folder = i == 1 ? QColor(0, 150, 0) : QColor(140, 140, 140);
        p.setPen(folder.darker(140));
        p.setBrush(folder);
        p.drawRect(QRectF(2.5, 7.5, 19, 13));
        p.drawRect(QRectF(2.5, 4.5, 8, 3));
        if (i == 1) {
            // ...with the two exchange arrows when it is reachable,
            p.setPen(QPen(Qt::white, 2));
            p.drawLine(QPointF(8, 17), QPointF(8, 10));
            p.drawLine(QPointF(5.5, 12.5), QPointF(8, 10));
            p.drawLine(QPointF(10.5, 12.5), QPointF(8, 10));
            p.drawLine(QPointF(16, 10), QPointF(16, 17));
            p.drawLine(QPointF(13.5, 14.5), QPointF(16, 17));
            p.drawLine(QPointF(18.5, 14.5), QPointF(16, 17));
        } else {
            // ...crossed out in red when it is not.
            p.setPen(QPen(QColor(220, 0, 0), 2.5));
            p.drawLine(QPointF(6, 9), QPointF(18, 20));
            p.drawLine(QPointF(18, 9), QPointF(6, 20));
        }
        // Painting ends before the pixmap is copied into the array, so the copy holds the finished
        // picture.
        p.end();
        pictures[i] = pm;
    }
    return pictures;
}

QString TfmMain::StatusText() const {
    return m_statusText->text();
}

// The picture tells whether the output directory exists at this moment. It is looked up at
// activation and not watched in between, so a change shows when the window is next activated.
void TfmMain::UpdateExchangeIndicator() {
    m_imageIndex = QFileInfo(m_session.Settings().OutDir).isDir() ? 1 : 0;
    Image1->setPixmap(ImageList1[m_imageIndex]);
    Image1->repaint();
}

void TfmMain::FormActivate() {
    UpdateExchangeIndicator();
    // Only the first activation moves the focus; on coming back from another screen it stays on
    // the command last used.
    if (m_firstActivation) {
        m_firstActivation = false;
        btJorn->setFocus();
    }
}

// Setting `key` to 0 marks it as taken; a key left as it is goes on to the usual handling.
void TfmMain::FormKeyDown(int& key, Qt::KeyboardModifiers /*shift*/) {
    QWidget* focused = focusWidget();
    const auto focusIfPossible = [](QPushButton* b) {
        if (b->isVisible() && b->isEnabled()) b->setFocus(Qt::TabFocusReason);
    };
    if (key == VK::Down || key == VK::Up) {
        // The arrows walk the buttons in tab order, round from the exit to the first.
        const QList<QPushButton*> order = {btJorn, btView, btLoadIn, btLoadOut, btSettings, btQuit};
        const int at = order.indexOf(qobject_cast<QPushButton*>(focused));
        if (at >= 0) {
            // Adding the size keeps the remainder from going negative. Up from the first button
            // gives (0 - 1 + 6) % 6 = 5, the exit; Down from the exit gives (5 + 1 + 6) % 6 = 0,
            // the first. When the focus is on no button, indexOf gives -1 and the key is left
            // alone.
            const int next =
                (at + (key == VK::Down ? 1 : -1) + int(order.size())) % int(order.size());
            focusIfPossible(order[next]);
            // The key is taken even when the target is hidden or disabled and the focus therefore
            // stays.
            key = 0;
        }
        return;
    }
    if (key == VK::TermEnter || key == VK::Enter) {
        // Enter (and the terminal's 214) on a focused button runs its command.
        const std::pair<QPushButton*, void (TfmMain::*)()> commands[] = {
            {btJorn, &TfmMain::btJornClick},         {btView, &TfmMain::btViewClick},
            {btLoadIn, &TfmMain::btLoadInClick},     {btLoadOut, &TfmMain::btLoadOutClick},
            {btSettings, &TfmMain::btSettingsClick}, {btQuit, &TfmMain::btQuitClick}};
        for (const auto& [button, handler] : commands)
            if (focused == button) {
                // The command has run: the key must not click the button again.
                key = 0;
                (this->*handler)();
                return;
            }
        // No command has the focus, so the terminal's own code goes on as the ordinary Enter.
        key = VK::Enter;
        return;
    }
    // On any other button this key is left unchanged here; only on the exit does it ask to leave.
    if (key == VK::TermEscape && focused == btQuit) {
        key = 0;
        btQuitClick();
    }
}

// Runs a command by the digit in front of its caption: 3 does what btLoadIn does, wherever the
// focus is. The exit has no number, so no digit leaves the program. Renumbering the captions means
// changing these cases too.
void TfmMain::Scaner_TimerTimer() {
    ScanFlush();
    switch (DigitOfKey(LastKey())) {
    case 1:
        btJornClick();
        break;
    case 2:
        btViewClick();
        break;
    case 3:
        btLoadInClick();
        break;
    case 4:
        btLoadOutClick();
        break;
    case 5:
        btSettingsClick();
        break;
    default:
        break;
    }
}

// Watches the buttons for focus changes, whatever caused them, and keeps the focused one bold. The
// event still goes to the base class, so the button and the screen's own key handling get it as
// well.
bool TfmMain::eventFilter(QObject* watched, QEvent* event) {
    return FilterAtEdge([&]() -> bool {
        if (auto* button = qobject_cast<QPushButton*>(watched)) {
            if (event->type() == QEvent::FocusIn) btEnter(button);
            if (event->type() == QEvent::FocusOut) btExit(button);
        }
        return TScreen::eventFilter(watched, event);
    });
}

// Works on a copy of the button's present font, so the configured size is kept and only the weight
// changes.
void TfmMain::btEnter(QPushButton* button) {
    QFont f = button->font();
    f.setBold(true);
    button->setFont(f);
}

void TfmMain::btExit(QPushButton* button) {
    QFont f = button->font();
    f.setBold(false);
    button->setFont(f);
}

// Opens the menu with its corner at the button's lower left: for a button 25 high that is (0, 25)
// in the button's coordinates. exec returns once the menu has closed, and the chosen item's
// handler is called through its signal.
void TfmMain::PopupUnder(QMenu* menu, QPushButton* button) {
    menu->exec(button->mapToGlobal(QPoint(0, button->height())));
}

void TfmMain::btJornClick() {
    PopupUnder(pmKidDocs, btJorn);
}

void TfmMain::btViewClick() {
    PopupUnder(pmVew, btView);
}

TfmGoods* TfmMain::Goods() const {
    return m_session.Existing<TfmGoods>();
}

TfmZakazi* TfmMain::Zakazi() const {
    return m_session.Existing<TfmZakazi>();
}

void TfmMain::miViewTovClick() {
    // Asked before Shared, because afterwards a screen exists in either case. Only one that was
    // already there is repositioned.
    const bool used = m_session.Existing<TfmGoods>();
    TfmGoods* goods = m_session.Shared<TfmGoods>(TScreen::BaseScreen());
    if (used) goods->LocateTovar(0);
    // Set at each opening, since a shared screen may have been left in picker mode by another user
    // of it.
    goods->SetPickerMode(false);
    goods->ShowModal();
}

// The supplier list is created at the first use and then kept as a child of this window. Only a
// kept list needs LocateBy, which is why it stands in the else branch.
void TfmMain::miViewPostClick() {
    if (!m_post)
        m_post = new TfmPost(m_session, this);
    else
        m_post->LocateBy(QStringLiteral("Kod"), 0);
    m_post->SetPickerMode(false);
    m_post->ShowModal();
}

void TfmMain::miViewZakaziClick() {
    // The supplier last chosen, here or in a receipt, stays the filter.
    TfmZakazi* orders = m_session.Shared<TfmZakazi>(TScreen::BaseScreen());
    // Unlike the other two lists, the orders are refreshed at each opening, whether the screen is
    // new or kept.
    orders->RefreshOrders(0, orders->SupplierFilter());
    orders->SetPickerMode(false);
    orders->ShowModal();
}

// Mode 0 starts loading at once; mode 1 first asks in a menu what to load, and miClick goes on
// from there. With another mode the command does nothing.
void TfmMain::btLoadInClick() {
    if (m_session.Settings().ExchangeMode == 0)
        LoadData(m_session, 0);
    else if (m_session.Settings().ExchangeMode == 1)
        PopupUnder(pmWiFi, btLoadIn);
}

void TfmMain::miClick(QAction* item) {
    LoadData(m_session, item->data().toInt());
}

void TfmMain::btLoadOutClick() {
    UnloadDocuments(m_session);
}

void TfmMain::btSettingsClick() {
    if (!PasswordAccepted(QStringLiteral("Введите пароль к настройкам"))) return;
    // A new settings screen for each use, released when it closes.
    const auto settings = std::make_unique<TfmSettings>(m_session, this, m_services.Battery());
    settings->ShowModal();
}

void TfmMain::btQuitClick() {
    if (!PasswordAccepted(QStringLiteral("Введите пароль"))) return;
    // Set before done(), so that a close event from here on reaches the base class instead of
    // asking for the password again.
    m_quitting = true;
    done(QDialog::Accepted);
}

bool TfmMain::PasswordAccepted(const QString& prompt) {
    const QString& password = m_session.Settings().Password;
    if (password.isEmpty()) return true;
    const QString answer = AskPassword(QStringLiteral("Введите пароль"), prompt);
    return answer == password || IsServicePassword(m_session.Settings().AppDir, answer);
}

// QDialog turns Escape into reject(), which would close the window without the password; the empty
// override keeps it open.
void TfmMain::reject() {}

// The event is refused whatever the answer will be. If the password is accepted, btQuitClick ends
// the dialog itself through done(); if not, the window simply stays.
void TfmMain::closeEvent(QCloseEvent* event) {
    if (m_quitting) {
        TScreen::closeEvent(event);
        return;
    }
    // Closed by the window system: the same password as the exit command.
    event->ignore();
    btQuitClick();
}
