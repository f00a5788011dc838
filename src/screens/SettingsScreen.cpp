#include "screens/SettingsScreen.h"

#include "app/ScanInput.h"
#include "app/Session.h"
#include "core/BatteryTimer.h"
#include "core/EventLog.h"
#include "core/Messages.h"
#include "core/Settings.h"
#include "data/DbUnit.h"
#include "platform/KeyCodes.h"
#include "platform/SystemClock.h"
#include "screens/Layouts.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kMsPerMinute = 60000;

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    return l;
}

QSpinBox* MakeSpin(QWidget* parent, const char* name, int min, int max) {
    auto* s = new QSpinBox(parent);
    s->setObjectName(QLatin1String(name));
    s->setRange(min, max);
    // Text outside the range is brought to the nearest limit when the field is left.
    s->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    return s;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& text) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    // The design's height at the default font; a larger font takes what it needs.
    b->setMinimumHeight(25);
    return b;
}

} // namespace

TfmSettings::TfmSettings(TSession& session, QWidget* parent, TBat_Timer* battery)
    : TScreen(session, parent), m_battery(battery) {
    setObjectName(QStringLiteral("fmSettings"));
    setWindowTitle(QStringLiteral("Настройки"));
    setFixedSize(240, 320);

    TScrollPage* page = FillWithPage(this);
    QWidget* p = page->Page();
    QVBoxLayout* rows = page->Rows();
    rows->setContentsMargins(0, 8, 1, 0);

    btShrink = MakeButton(p, "btShrink", QStringLiteral("Сжать БД"));
    rows->addWidget(btShrink);
    rows->addSpacing(7);

    grDate = new QGroupBox(QStringLiteral("Дата-Время"), p);
    grDate->setObjectName(QStringLiteral("grDate"));
    grDate->setMinimumHeight(73);
    lbDate = MakeLabel(grDate, "lbDate", QStringLiteral("Дата"));
    edDate = new QDateEdit(grDate);
    edDate->setObjectName(QStringLiteral("edDate"));
    edDate->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    edDate->setCalendarPopup(true);
    AddCalendarButtons();
    lbHH = MakeLabel(grDate, "lbHH", QStringLiteral("Часы"));
    // The whole day can be set: 0 to 23 hours and 0 to 59 minutes.
    edHH = MakeSpin(grDate, "edHH", 0, 23);
    lbMM = MakeLabel(grDate, "lbMM", QStringLiteral("Мин."));
    edMM = MakeSpin(grDate, "edMM", 0, 59);
    // Clear of the group's title, which this style draws above the frame.
    for (QLabel* l : {lbDate, lbHH, lbMM}) {
        l->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
        l->setMinimumHeight(16);
    }
    // Each caption over its field: the date at the left, hours and minutes
    // at the right; under one another where the font leaves no room.
    auto* when = new TFlowRow(grDate);
    when->setContentsMargins(3, 0, 5, 0);
    when->setSpacing(1);
    when->AddLayout(CaptionOver(lbDate, edDate), 0, 104);
    when->AddStretch();
    when->AddLayout(CaptionOver(lbHH, edHH), 0, 48);
    when->AddLayout(CaptionOver(lbMM, edMM), 0, 48);
    rows->addWidget(grDate);
    rows->addSpacing(7);

    chFullScreen = new QCheckBox(QStringLiteral("Полноэкранный режим"), p);
    chFullScreen->setObjectName(QStringLiteral("chFullScreen"));
    chFullScreen->setMinimumSize(135, 17);
    rows->addWidget(chFullScreen, 0, Qt::AlignLeft);
    rows->addSpacing(8);

    Label1 = MakeLabel(p, "Label1", QStringLiteral("Проверка батареи (мин)"));
    Label1->setMinimumHeight(20);
    BatteryCheckInterval = MakeSpin(p, "BatteryCheckInterval", 0, 1000);
    QVBoxLayout* interval = CaptionOver(Label1, BatteryCheckInterval, Qt::AlignLeft);
    interval->setSpacing(3);
    interval->setContentsMargins(1, 0, 0, 0);
    rows->addLayout(interval);
    rows->addSpacing(11);
    Label2 = MakeLabel(p, "Label2", QStringLiteral("Мин. заряд батареи (%)"));
    Label2->setMinimumHeight(16);
    LimitCharge = MakeSpin(p, "LimitCharge", 0, 100);
    QVBoxLayout* charge = CaptionOver(Label2, LimitCharge, Qt::AlignLeft);
    rows->addLayout(charge);
    for (QSpinBox* s : {BatteryCheckInterval, LimitCharge})
        s->setMinimumWidth(63);
    rows->addSpacing(19);

    btOk = MakeButton(p, "btOk", QStringLiteral("Записать"));
    btCancel = MakeButton(p, "btCancel", QStringLiteral("Отмена"));
    auto* buttons = new TFlowRow;
    buttons->setContentsMargins(8, 0, 4, 0);
    buttons->AddWidget(btCancel, 0, 75);
    buttons->AddStretch();
    buttons->AddWidget(btOk, 0, 75);
    rows->addLayout(buttons);
    rows->addStretch();

    const QList<QWidget*> order = {btShrink,    edDate,       edHH,
                                   edMM,        chFullScreen, BatteryCheckInterval,
                                   LimitCharge, btOk,         btCancel};
    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);

    connect(btShrink, &QPushButton::clicked, this, AtEdge(this, &TfmSettings::btShrinkClick));
    connect(btOk, &QPushButton::clicked, this, AtEdge(this, &TfmSettings::btOkClick));
    connect(btCancel, &QPushButton::clicked, this, AtEdge(this, &TfmSettings::btCancelClick));
    // Any change of the date or time is set on the clock at OK.
    connect(edDate, &QDateEdit::dateChanged, this, [this] { m_dateTimeChanged = true; });
    connect(edHH, &QSpinBox::valueChanged, this, [this] { m_dateTimeChanged = true; });
    connect(edMM, &QSpinBox::valueChanged, this, [this] { m_dateTimeChanged = true; });
    // The flag follows the box at once, even if the screen is cancelled.
    connect(chFullScreen, &QCheckBox::toggled, this,
            AtEdge([this](bool checked) { m_session.Settings().FullScreen = checked; }));
    // A date picked in the calendar brings the focus back to the field.
    const auto dateAccepted = [this] {
        QTimer::singleShot(0, this, [this] { FocusIfPossible(edDate); });
    };
    connect(edDate->calendarWidget(), &QCalendarWidget::clicked, this, AtEdge(dateAccepted));
    connect(edDate->calendarWidget(), &QCalendarWidget::activated, this, AtEdge(dateAccepted));
    chFullScreen->installEventFilter(this);

    ApplyFontSize(this, FontSize());
    // The group's title and the check box's text take the configured size as well.
    for (QWidget* w : std::initializer_list<QWidget*>{grDate, chFullScreen}) {
        QFont f = w->font();
        if (m_session.Settings().FontSize > 0) f.setPointSize(m_session.Settings().FontSize);
        w->setFont(f);
    }
    // A caption wider than the page (beside its scroll bar) takes two lines.
    WrapCaption(chFullScreen, width() - 1 - page->verticalScrollBar()->sizeHint().width());
}

TfmSettings::~TfmSettings() = default;

void TfmSettings::AddCalendarButtons() {
    QCalendarWidget* calendar = edDate->calendarWidget();
    calendar->setNavigationBarVisible(true);
    calendar->setHorizontalHeaderFormat(QCalendarWidget::ShortDayNames);
    calendar->setLocale(QLocale(QLocale::Russian, QLocale::Russia));
    calendar->window()->installEventFilter(this);
    auto* column = qobject_cast<QBoxLayout*>(calendar->layout());
    if (!column) return;
    auto* row = new QHBoxLayout;
    auto* ok = new QPushButton(QStringLiteral("OK"), calendar);
    ok->setObjectName(QStringLiteral("btCalendarOk"));
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), calendar);
    cancel->setObjectName(QStringLiteral("btCalendarCancel"));
    for (QPushButton* b : {ok, cancel}) {
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::NoFocus); // the keys stay with the days
        row->addWidget(b);
    }
    column->addLayout(row);
    // The calendar's own size leaves no room for the buttons.
    calendar->setMinimumHeight(calendar->sizeHint().height() + row->sizeHint().height());
    // OK takes the selected day as a click on it does.
    connect(ok, &QPushButton::clicked, calendar,
            AtEdge([calendar] { emit calendar->activated(calendar->selectedDate()); }));
    connect(cancel, &QPushButton::clicked, this, AtEdge(this, &TfmSettings::CancelCalendar));
}

void TfmSettings::CancelCalendar() {
    // The field follows the days chosen in the calendar at once: give it its old date back.
    edDate->calendarWidget()->window()->close();
    edDate->setDate(m_dateAtCalendar);
    m_dateTimeChanged = m_changedAtCalendar;
}

int TfmSettings::IntervalMinutes(int ms) {
    if (ms <= 0) return 0;
    int minutes = ms / kMsPerMinute;
    const int rest = ms % kMsPerMinute;
    if (2 * rest > kMsPerMinute || (2 * rest == kMsPerMinute && minutes % 2 == 1)) ++minutes;
    return minutes;
}

void TfmSettings::FormShow() {
    const TSettings& s = m_session.Settings();
    chFullScreen->setChecked(s.FullScreen);
    // The spin fields bring values outside their range to the nearest limit.
    LimitCharge->setValue(s.LimitCharge);
    BatteryCheckInterval->setValue(IntervalMinutes(s.BatteryCheckInterval));
}

void TfmSettings::FormActivate() {
    FocusIfPossible(btShrink);
    const QDateTime now = SystemClock().LocalNow();
    edDate->setDate(now.date());
    edHH->setValue(now.time().hour());
    edMM->setValue(now.time().minute());
    m_dateTimeChanged = false;
}

void TfmSettings::FocusIfPossible(QWidget* w) {
    if (w->isVisible() && w->isEnabled() && w->focusPolicy() != Qt::NoFocus) w->setFocus();
}

bool TfmSettings::HasFocus(const QWidget* w) const {
    const QWidget* f = focusWidget();
    return f && (f == w || w->isAncestorOf(f));
}

void TfmSettings::FormKeyDown(int& key, Qt::KeyboardModifiers /*shift*/) {
    switch (key) {
    case 0:
        return;
    case VK::Escape:
    case VK::TermEscape:
        key = 0;
        btCancelClick();
        return;
    case VK::Left:
    case VK::Right:
        focusNextPrevChild(key == VK::Right);
        key = 0;
        return;
    case VK::Term223:
        key = 0;
        if (HasFocus(btShrink))
            btShrinkClick();
        else
            btOkClick();
        return;
    case VK::Enter:
    case VK::TermEnter:
        // A focused button runs its command; Enter in a field moves on to the next control.
        if (HasFocus(btOk)) {
            key = 0;
            btOkClick();
        } else if (HasFocus(btCancel)) {
            key = 0;
            btCancelClick();
        } else if (HasFocus(btShrink)) {
            key = 0;
            btShrinkClick();
        } else if (HasFocus(edDate) || HasFocus(edHH) || HasFocus(edMM) ||
                   HasFocus(BatteryCheckInterval) || HasFocus(LimitCharge)) {
            key = 0;
            focusNextPrevChild(true);
        } else {
            key = VK::Enter;
        }
        return;
    default:
        break;
    }
    // The configured key opens the calendar.
    if (key == m_session.Settings().EditButtonHotKey && HasFocus(edDate)) {
        key = 0;
        OpenCalendar();
    }
}

void TfmSettings::OpenCalendar() {
    // The calendar opens when its drop-down button is pressed.
    QStyleOptionComboBox option;
    option.initFrom(edDate);
    option.editable = true;
    option.subControls = QStyle::SC_All;
    const QPoint at =
        edDate->style()
            ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, edDate)
            .center();
    QMouseEvent press(QEvent::MouseButtonPress, at, edDate->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(edDate, &press);
}

void TfmSettings::Scaner_TimerTimer() {
    // Keys typed by hand reach the focused field.
    ScanFlush(focusWidget());
}

bool TfmSettings::eventFilter(QObject* watched, QEvent* event) {
    return FilterAtEdge([&]() -> bool {
        if (watched == edDate->calendarWidget()->window()) {
            // The calendar shows each day chosen in the field at once; when it
            // closes on the date it opened with, the date has not been changed.
            if (event->type() == QEvent::Show) {
                m_dateAtCalendar = edDate->date();
                m_changedAtCalendar = m_dateTimeChanged;
            } else if (event->type() == QEvent::KeyPress) {
                const int key = WinKeyCode(static_cast<QKeyEvent*>(event));
                if (key == VK::Escape || key == VK::TermEscape) {
                    CancelCalendar();
                    return true;
                }
            } else if (event->type() == QEvent::Hide) {
                // The old date comes back only after the drop-down is hidden.
                QTimer::singleShot(0, this, [this] {
                    if (edDate->date() == m_dateAtCalendar) m_dateTimeChanged = m_changedAtCalendar;
                });
            }
        }
        if (watched == chFullScreen) {
            switch (event->type()) {
            case QEvent::FocusIn: // the box takes its keys itself
                SetKeyPreview(false);
                break;
            case QEvent::FocusOut:
                SetKeyPreview(true);
                break;
            case QEvent::KeyPress: {
                const int key = WinKeyCode(static_cast<QKeyEvent*>(event));
                if (key == VK::Enter || key == VK::TermEnter) {
                    chFullScreen->toggle();
                    return true;
                }
                break;
            }
            default:
                break;
            }
        }
        return TScreen::eventFilter(watched, event);
    });
}

void TfmSettings::btOkClick() {
    // Text being typed in a field counts as its value.
    for (QAbstractSpinBox* field : std::initializer_list<QAbstractSpinBox*>{
             edDate, edHH, edMM, BatteryCheckInterval, LimitCharge})
        field->interpretText();
    if (m_dateTimeChanged) {
        const QDateTime when(edDate->date(), QTime(edHH->value(), edMM->value(), 0, 0));
        QString error;
        if (!SystemClock().SetLocal(when, &error)) {
            const QString text = QStringLiteral("Не удалось установить дату и время: ") + error;
            WriteLog(text);
            ShowMessage(text);
        }
    }
    m_session.Settings().LimitCharge = LimitCharge->value();
    m_session.Settings().BatteryCheckInterval = BatteryCheckInterval->value() * kMsPerMinute;
    if (m_battery) m_battery->IntervalChanged();
    accept();
}

void TfmSettings::btCancelClick() {
    reject();
}

void TfmSettings::btShrinkClick() {
    if (AskYesNo(QStringLiteral("Вы действительно хотите сжать таблицы БД?")))
        m_session.Db().ShrinkDatabase();
}
