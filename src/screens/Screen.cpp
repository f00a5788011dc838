#include "screens/Screen.h"

#include "app/ScanInput.h"
#include "app/Session.h"
#include "core/Errors.h"
#include "core/EventLog.h"
#include "core/Messages.h"
#include "core/Settings.h"
#include "data/DocWrite.h"
#include "platform/KeyCodes.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyleOption>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

namespace {

bool TakesFontSize(QWidget* w) {
    // A grid's column titles keep the grid's own font, as its widths do.
    if (qobject_cast<QHeaderView*>(w)) return false;
    if (qobject_cast<QLabel*>(w) || qobject_cast<QLineEdit*>(w) || qobject_cast<QPushButton*>(w) ||
        qobject_cast<QToolButton*>(w) || qobject_cast<QToolBar*>(w) ||
        qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QAbstractItemView*>(w))
        return true;
    // Panels: plain frames that group other controls.
    return w->metaObject() == &QFrame::staticMetaObject;
}

// Styles show the focus frame of buttons, check boxes and grids only once a
// key has moved the focus, and faintly; on the terminal the focus is set by the
// screens themselves and must be seen from the start: every focused control
// that draws a focus frame gets a solid one in the highlight colour.
class TFocusStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        if (element != PE_FrameFocusRect) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        m_frameDrawn = true;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->setBrush(Qt::NoBrush);
        // On a highlighted grid row the highlight colour would not show.
        QColor colour = option->palette.color(QPalette::Active, QPalette::Highlight);
        if (const auto* focus = qstyleoption_cast<const QStyleOptionFocusRect*>(option))
            if (focus->backgroundColor == colour)
                colour = option->palette.color(QPalette::Active, QPalette::WindowText);
        painter->setPen(QPen(colour, kFocusFrameWidth));
        const int inset = kFocusFrameWidth / 2;
        painter->drawRect(option->rect.adjusted(inset, inset, -inset - 1, -inset - 1));
        painter->restore();
    }

    // Some styles mark a focused push button only with a faint tint of its
    // border: it gets the same frame as every other control.
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        if (element == CE_PushButton) m_frameDrawn = false;
        QProxyStyle::drawControl(element, option, painter, widget);
        if (element != CE_PushButton || !(option->state & State_HasFocus) || m_frameDrawn) return;
        QStyleOptionFocusRect frame;
        frame.QStyleOption::operator=(*option);
        frame.rect = option->rect.adjusted(1, 1, -1, -1);
        drawPrimitive(PE_FrameFocusRect, &frame, painter, widget);
    }

    static constexpr int kFocusFrameWidth = 2;
    // Whether the style underneath drew the button's frame itself (widgets
    // are painted in the GUI thread only).
    mutable bool m_frameDrawn = false;
};

void InstallFocusStyle() {
    if (dynamic_cast<TFocusStyle*>(QApplication::style())) return;
    // A new instance of the current style underneath: the application owns its style.
    QApplication::setStyle(new TFocusStyle(QApplication::style()->name()));
}

bool TakesFocusColour(QWidget* w) {
    return qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractSpinBox*>(w) ||
           qobject_cast<QComboBox*>(w);
}

void SetBase(QWidget* w, const QColor& colour) {
    QPalette p = w->palette();
    p.setColor(QPalette::Base, colour);
    // A drop-down list without an edit is drawn in the button's colour.
    if (auto* combo = qobject_cast<QComboBox*>(w); combo && !combo->isEditable())
        p.setColor(QPalette::Button, colour == QColor(Qt::white)
                                         ? QApplication::palette().color(QPalette::Button)
                                         : colour);
    w->setPalette(p);
}

} // namespace

void ApplyFontSize(QWidget* screen, int size) {
    if (size <= 0) return;
    for (QWidget* w : screen->findChildren<QWidget*>()) {
        if (!TakesFontSize(w)) continue;
        QFont f = w->font();
        f.setPointSize(size);
        w->setFont(f);
    }
}

TScreen::TScreen(TSession& session, QWidget* parent) : QDialog(parent), m_session(session) {
    // The dialog kind of border: no resizing, no system menu beyond closing.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setSizeGripEnabled(false);
    InstallFocusStyle();
}

TScreen::~TScreen() {
    // Before the widget parts go: a focus change while they are destroyed
    // must not reach this screen any more.
    QObject::disconnect(m_focusConnection);
    StackWindow(this, false);
}

int TScreen::ShowModal() {
    const int result = exec();
    if (TScreen* below = ActiveScreen()) below->Activate();
    return result;
}

TScreen* TScreen::ActiveScreen() {
    return qobject_cast<TScreen*>(TopKeyClient());
}

TScreen* TScreen::BaseScreen() {
    return qobject_cast<TScreen*>(BottomKeyClient());
}

void TScreen::SetFocusColouring(bool on) {
    m_focusColouring = on;
    if (on && isVisible()) Activate();
}

void TScreen::Activate() {
    QObject::disconnect(m_focusConnection);
    if (m_focusColouring)
        m_focusConnection =
            connect(qApp, &QApplication::focusChanged, this, AtEdge(this, &TScreen::FocusChanged));
    FormActivate();
}

void TScreen::FocusChanged(QWidget* /*old*/, QWidget* now) {
    if (!now || now->window() != this) return;
    // Labels, panels and check boxes leave the colours alone.
    if (qobject_cast<QLabel*>(now) || qobject_cast<QCheckBox*>(now) ||
        now->metaObject() == &QFrame::staticMetaObject)
        return;
    if (m_coloured && m_coloured != now) SetBase(m_coloured, Qt::white);
    // A grid or a button takes no colour and is not remembered.
    if (!TakesFocusColour(now)) {
        m_coloured = nullptr;
        return;
    }
    SetBase(now, QColor(0, 255, 0));
    m_coloured = now;
}

void TScreen::FormKeyDown(int& /*key*/, Qt::KeyboardModifiers /*shift*/) {}

void TScreen::Scaner_TimerTimer() {
    ScanFlush();
}

void TScreen::CodeScanned(const QString& code) {
    RefuseScan(code, QString::fromUtf8(kScanNotUsed));
}

void TScreen::TakeScan(const QString& code) {
    CodeScanned(code);
}

void TScreen::TakeTypedKeys() {
    // A key typed by hand: the operator has seen the note.
    HideScanNote();
    Scaner_TimerTimer();
}

TScanInput& TScreen::KeyInput() const {
    return m_session.Input();
}

void TScreen::RefuseScan(const QString& code, const QString& why) {
    ::RefuseScan(m_session.Input(), this, code, why);
}

int TScreen::FontSize() const {
    return m_session.Settings().FontSize;
}

void TScreen::ScanFlush(QWidget* target) {
    m_session.Input().ScanFlush(target);
}

quint16 TScreen::LastKey() const {
    return m_session.Input().LastKey;
}

void TScreen::ScanSound(bool found) const {
    m_session.Input().Sound(found);
}

void TScreen::ShowScanNote(const QString& text) {
    if (!m_scanNote) {
        m_scanNote = new QLabel(this);
        m_scanNote->setObjectName(QStringLiteral("lbScanNote"));
        m_scanNote->setWordWrap(true);
        m_scanNote->setAlignment(Qt::AlignCenter);
        m_scanNote->setFrameStyle(QFrame::Box | QFrame::Plain);
        m_scanNote->setAutoFillBackground(true);
        QPalette p = m_scanNote->palette();
        p.setColor(QPalette::Window, QColor(255, 255, 160));
        p.setColor(QPalette::WindowText, Qt::black);
        m_scanNote->setPalette(p);
        QFont f = m_scanNote->font();
        if (const int size = m_session.Settings().FontSize; size > 0) f.setPointSize(size);
        f.setBold(true);
        m_scanNote->setFont(f);
        m_scanNoteTimer = new QTimer(this);
        m_scanNoteTimer->setSingleShot(true);
        connect(m_scanNoteTimer, &QTimer::timeout, this, AtEdge(this, &TScreen::HideScanNote));
    }
    m_scanNote->setText(text);
    // Across the bottom of the screen, over whatever is there, until it times out.
    const int width = this->width() - 8;
    const int height = qMin(this->height() - 8, m_scanNote->heightForWidth(width) + 8);
    m_scanNote->setGeometry(4, this->height() - height - 4, width, height);
    m_scanNote->raise();
    m_scanNote->show();
    m_scanNoteTimer->start(kScanNoteMs);
}

void TScreen::HideScanNote() {
    if (m_scanNote) m_scanNote->hide();
}

void TScreen::SeeKey(int& key, Qt::KeyboardModifiers modifiers) {
    HideScanNote();
    if (!m_keyPreview) return;
    bool failed = true;
    RunAtEdge([&] {
        FormKeyDown(key, modifiers);
        failed = false;
    });
    // A key whose handler failed has done all it will.
    if (failed) key = 0;
}

void TScreen::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (event->spontaneous()) return;
    // On the window stack before its own showing runs.
    StackWindow(this, true);
    RunAtEdge([this] { FormShow(); });
    // Whatever the screen showed, hid or filled in for this showing.
    if (layout()) layout()->activate();
    Activate();
}

void TScreen::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    if (event->spontaneous()) return;
    StackWindow(this, false);
    QObject::disconnect(m_focusConnection);
    // A refused code belongs to this showing only.
    HideScanNote();
}

void TScreen::done(int result) {
    FormClose();
    QDialog::done(result);
}

bool TScreen::WriteOrReport(const QString& what, const std::function<void()>& write) {
    const QString failure = WriteUnit(m_session.Db(), what, write);
    if (failure.isEmpty()) return true;
    ShowMessage(failure);
    return false;
}
