#include "core/Messages.h"

#include "core/EventLog.h"

namespace {

IMessageResponder* g_responder = nullptr;
IMessageResponder* g_boxes = nullptr;

// The scripted responder of a test or a benchmark, else the program's boxes.
IMessageResponder* Responder() {
    return g_responder ? g_responder : g_boxes;
}

} // namespace

void SetMessageResponder(IMessageResponder* responder) {
    g_responder = responder;
}

void SetMessageBoxes(IMessageResponder* boxes) {
    g_boxes = boxes;
}

void ShowMessage(const QString& text) {
    if (IMessageResponder* r = Responder()) {
        r->Message(text);
        return;
    }
    // Nothing can show it (a tool without screens): it is not lost.
    WriteLog(text);
}

bool AskYesNo(const QString& text) {
    if (IMessageResponder* r = Responder()) return r->YesNo(text);
    WriteLog(text + QStringLiteral(" - нет ответа"));
    return false;
}

QString AskPassword(const QString& caption, const QString& prompt) {
    QString value;
    IMessageResponder* r = Responder();
    if (!r || !r->Password(caption, prompt, value)) return QString();
    return value;
}
