#pragma once

#include "screens/Screen.h"

class QLineEdit;
class QPushButton;

// The value dialog of the code and text prompts: one edit, OK and Cancel.
class TfmInpVal : public TScreen {
    Q_OBJECT
public:
    explicit TfmInpVal(TSession& session, QWidget* parent = nullptr);

    // Shows the dialog (the session's, made on first use) with
    // `caption` and `value`; true on OK, and `value` then holds the edit's text.
    static bool Ask(TSession& session, const QString& caption, QString& value);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void FormShow() override;
    void Scaner_TimerTimer() override;
    void CodeScanned(const QString& code) override;

private:
    void btOKClick();
    void btCancelClick();

    // The screen's controls; each has the object name of its member.
    QLineEdit* ed = nullptr;
    QPushButton* btOK = nullptr;
    QPushButton* btCancel = nullptr;
};

// Prompts used by the browsers' search buttons. InputCode leaves `code`
// unchanged on an empty entry; a non-numeric entry is reported and gives false.
bool InputCode(TSession& session, int& code, const QString& caption);
bool InputText(TSession& session, QString& text, const QString& caption);
