#include "screens/InpValScreen.h"

#include "core/Errors.h"
#include "core/EventLog.h"
#include "core/Messages.h"
#include "core/Numbers.h"

#include "app/ScanInput.h"
#include "app/Session.h"
#include "platform/KeyCodes.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>

TfmInpVal::TfmInpVal(TSession& session, QWidget* parent) : TScreen(session, parent) {
    setObjectName(QStringLiteral("fmInpVal"));
    // Not a key-preview screen: its edit handles Enter and Escape itself.
    SetKeyPreview(false);
    setFixedSize(212, 130);

    ed = new QLineEdit(this);
    ed->setObjectName(QStringLiteral("ed"));
    ed->setGeometry(12, 24, 188, 24);
    ed->installEventFilter(this);

    btCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    btCancel->setGeometry(12, 80, 88, 28);
    btCancel->setAutoDefault(false);

    btOK = new QPushButton(QStringLiteral("OK"), this);
    btOK->setObjectName(QStringLiteral("btOK"));
    btOK->setGeometry(112, 80, 88, 28);
    btOK->setAutoDefault(false);

    setTabOrder(ed, btCancel);
    setTabOrder(btCancel, btOK);
    connect(btOK, &QPushButton::clicked, this, AtEdge(this, &TfmInpVal::btOKClick));
    connect(btCancel, &QPushButton::clicked, this, AtEdge(this, &TfmInpVal::btCancelClick));
}

bool TfmInpVal::Ask(TSession& session, const QString& caption, QString& value) {
    TfmInpVal* dialog = session.Shared<TfmInpVal>();
    dialog->setWindowTitle(caption);
    dialog->ed->setText(value);
    if (dialog->ShowModal() != QDialog::Accepted) return false;
    value = dialog->ed->text();
    return true;
}

void TfmInpVal::FormShow() {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - rect().center());
    }
    ed->setFocus();
    ed->selectAll();
}

bool TfmInpVal::eventFilter(QObject* watched, QEvent* event) {
    return FilterAtEdge([&]() -> bool {
        if (watched == ed && event->type() == QEvent::KeyPress) {
            const int key = WinKeyCode(static_cast<QKeyEvent*>(event));
            if (key == VK::Enter || key == VK::TermEnter) {
                btOKClick();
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
    QString text = code == 0 ? QString() : QString::number(code);
    if (!TfmInpVal::Ask(session, caption, text)) return false;
    const QString trimmed = TrimmedBlanks(text);
    if (trimmed.isEmpty()) return true;
    try {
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
    text = value;
    return true;
}
