#pragma once

#include <QString>

// Every message box and question of the program goes through here, so that
// tests can script the answers and read the texts shown.

class IMessageResponder {
public:
    virtual ~IMessageResponder() = default;
    virtual void Message(const QString& text) = 0;
    virtual bool YesNo(const QString& text) = 0;
    // A masked password prompt; false when cancelled.
    virtual bool Password(const QString& caption, const QString& prompt, QString& value) = 0;
};

// Installs a responder in place of the real boxes (nullptr restores them).
void SetMessageResponder(IMessageResponder* responder);

// The program's message boxes, installed by the screens' layer at start.
// Without them (and without a responder) a message goes to the event log and
// a question is answered No.
void SetMessageBoxes(IMessageResponder* boxes);

// A modal message with an OK button.
void ShowMessage(const QString& text);
// A modal question with Yes and No buttons and an empty title; true on Yes.
bool AskYesNo(const QString& text);
// A modal prompt with masked input; cancelling gives an empty answer.
QString AskPassword(const QString& caption, const QString& prompt);
