#include "ui/Messages.h"

#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

namespace {

IMessageResponder* g_responder = nullptr;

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
    box.exec();
}

bool AskYesNo(const QString& text) {
    if (g_responder) return g_responder->YesNo(text);
    QMessageBox box(QMessageBox::Question, QString(), text, QMessageBox::Yes | QMessageBox::No,
                    Owner());
    box.setDefaultButton(QMessageBox::No);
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
