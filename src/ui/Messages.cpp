#include "ui/Messages.h"

#include "app/Settings.h"

#include <QApplication>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>

namespace {

IMessageResponder* g_responder = nullptr;

// Message boxes use the screens' font size; on the terminal's small display
// Qt makes them as wide as the screen at most and wraps long lines.
void FitScreen(QMessageBox& box) {
    // Qt would wrap at half the screen's width; use most of it instead.
    if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
        const QScreen* screen = QGuiApplication::primaryScreen();
        const int width = screen ? screen->availableGeometry().width() : 240;
        label->setMinimumWidth(qBound(100, width - 50, 200));
    }
    QFont f = box.font();
    f.setPointSize(Settings().FontSize > 0 ? Settings().FontSize : 8);
    box.setFont(f);
}

QWidget* Owner() {
    if (QWidget* w = QApplication::activeModalWidget()) return w;
    return QApplication::activeWindow();
}

} // namespace

void SetMessageResponder(IMessageResponder* responder) {
    g_responder = responder;
}

void ShowMessage(const QString& text) {
    if (g_responder) {
        g_responder->Message(text);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, QString(), text, QMessageBox::Ok, Owner());
    FitScreen(box);
    box.exec();
}

bool AskYesNo(const QString& text) {
    if (g_responder) return g_responder->YesNo(text);
    QMessageBox box(QMessageBox::Question, QString(), text, QMessageBox::Yes | QMessageBox::No,
                    Owner());
    // The terminal's message boxes default to their first button: Enter (and
    // its 214) answers Yes, Escape (and its 213) No.
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::No);
    FitScreen(box);
    return box.exec() == QMessageBox::Yes;
}

QString AskPassword(const QString& caption, const QString& prompt) {
    QString value;
    if (g_responder) {
        if (!g_responder->Password(caption, prompt, value)) return QString();
        return value;
    }
    QInputDialog dialog(Owner());
    dialog.setWindowTitle(caption);
    dialog.setLabelText(prompt);
    dialog.setTextEchoMode(QLineEdit::Password);
    if (dialog.exec() != QDialog::Accepted) return QString();
    return dialog.textValue();
}
