/*
 * Asks the operator for one value in a small modal dialog and hands the text back to the caller.
 * InputCode and InputText both go through TfmInpVal::Ask, which fills the session's shared dialog,
 * runs it and reads the edit only after OK. Keyboard, buttons and scanner all act on that one
 * edit, and a cancelled prompt leaves the caller's variable as it was.
 */
#include "screens/InpValScreen.h"

#include "core/Errors.h"
#include "core/EventLog.h"
#include "core/Messages.h"
#include "core/Numbers.h"

#include "app/ScanInput.h"
#include "app/Session.h"
#include "platform/KeyCodes.h"
#include "screens/Layouts.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

TfmInpVal::TfmInpVal(TSession& session, QWidget* parent) : TScreen(session, parent) {
    setObjectName(QStringLiteral("fmInpVal"));
    // Not a key-preview screen: its edit handles Enter and Escape itself.
    SetKeyPreview(false);
    setFixedWidth(212);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 24, 12, 22);
    layout->setSpacing(0);

    ed = new QLineEdit(this);
    ed->setObjectName(QStringLiteral("ed"));
    ed->setMinimumHeight(24);
    // Lets eventFilter see Enter and Escape before the edit does.
    ed->installEventFilter(this);
    layout->addWidget(ed);
    layout->addStretch();
    layout->addSpacing(32);

    btCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    btOK = new QPushButton(QStringLiteral("OK"), this);
    btOK->setObjectName(QStringLiteral("btOK"));
    for (QPushButton* b : {btCancel, btOK}) {
        b->setMinimumHeight(28);
        b->setAutoDefault(false);
    }
    layout->addLayout(ButtonRow({btCancel, btOK}, 12));
    FitDialogHeight(this, 130);

    setTabOrder(ed, btCancel);
    setTabOrder(btCancel, btOK);
    connect(btOK, &QPushButton::clicked, this, AtEdge(this, &TfmInpVal::btOKClick));
    connect(btCancel, &QPushButton::clicked, this, AtEdge(this, &TfmInpVal::btCancelClick));
}

bool TfmInpVal::Ask(TSession& session, const QString& caption, QString& value) {
    TfmInpVal* dialog = session.Shared<TfmInpVal>();
    dialog->setWindowTitle(caption);
    // The dialog is reused between prompts, so the text of the previous one must be overwritten
    // before each showing.
    dialog->ed->setText(value);
    if (dialog->ShowModal() != QDialog::Accepted) return false;
    value = dialog->ed->text();
    return true;
}

void TfmInpVal::FormShow() {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // rect() starts at 0,0, so its centre is half the dialog's size: on a 480x640 area, a
        // 212x130 dialog moves to 134,255.
        move(area.center() - rect().center());
    }
    ed->setFocus();
    // With the text selected, the first key typed replaces the old value.
    ed->selectAll();
}

bool TfmInpVal::eventFilter(QObject* watched, QEvent* event) {
    return FilterAtEdge([&]() -> bool {
        if (watched == ed && event->type() == QEvent::KeyPress) {
            const int key = WinKeyCode(static_cast<QKeyEvent*>(event));
            if (key == VK::Enter || key == VK::TermEnter) {
                btOKClick();
                // True ends the key here, so the edit never gets it after the dialog has been
                // closed.
                return true;
            }
            if (key == VK::Escape || key == VK::TermEscape) {
                btCancelClick();
                return true;
            }
        }
        return TScreen::eventFilter(watched, event);
    });
}

// Keys typed by hand reach the field; a scanned code takes its place.
void TfmInpVal::Scaner_TimerTimer() {
    ScanFlush(ed);
}

void TfmInpVal::CodeScanned(const QString& code) {
    // A scan only fills the field; the operator still has to confirm it.
    ed->setText(code);
    ed->setFocus();
}

void TfmInpVal::btOKClick() {
    accept();
}

void TfmInpVal::btCancelClick() {
    reject();
}

bool InputCode(TSession& session, int& code, const QString& caption) {
    // A code of 0 counts as none and shows an empty field.
    QString text = code == 0 ? QString() : QString::number(code);
    if (!TfmInpVal::Ask(session, caption, text)) return false;
    const QString trimmed = TrimmedBlanks(text);
    // OK on an empty field still succeeds: called with 15, the caller gets true and keeps 15, so
    // true doesn't prove that a code was typed.
    if (trimmed.isEmpty()) return true;
    try {
        // When the conversion throws, the assignment is not reached and `code` keeps its old
        // value.
        code = StrToInt(trimmed);
        return true;
    } catch (const ELotbookError& e) {
        WriteLog(e.Message() + QStringLiteral(" : Неправильное значение кода - ") + trimmed);
        ShowMessage(QStringLiteral("Неправильное значение кода - ") + trimmed);
        return false;
    }
}

bool InputText(TSession& session, QString& text, const QString& caption) {
    QString value = text;
    if (!TfmInpVal::Ask(session, caption, value)) return false;
    // Unlike InputCode, the text is passed on untrimmed, and an empty entry replaces the old text.
    text = value;
    return true;
}
