#pragma once

#include "screens/Screen.h"

#include <functional>
#include <initializer_list>

class QKeyEvent;
class QLineEdit;

// Why a code scanned while a receipt line waits for its figures is not used.
inline const char* const kScanConfirmLine = "Сначала подтвердите строку (Enter)";
// Why a key typed into a code or number field is not taken.
inline const char* const kKeyCodeTooLong = "Код вводится не длиннее 13 знаков";
inline const char* const kKeyDigitsOnly = "здесь вводятся только цифры";

// What both line entries do alike: the kind of document they serve, the code
// field that a scanned code goes to, Escape (cancel), Left and Right (the
// previous and next field), hand-typed keys replayed into the focused field,
// and the characters the code and number fields take.
class TLineEntryScreen : public TScreen {
    Q_OBJECT
public:
    ~TLineEntryScreen() override;

    void SetDocType(int kind);
    int DocType() const { return m_docType; }
    void btCancelClick();

    // Set by the document while the entry is shown for its lines: writes a
    // confirmed line and tells whether the entry stays up for another one.
    // The entry then stays shown from line to line, so that no key of the
    // next scan falls between two windows.
    void SetLineSink(std::function<bool()> sink) { m_lineSink = std::move(sink); }

    // The goods of the line (0: none yet), and whether the line shown was
    // accepted by OK, for the document to store.
    int Tov() const { return m_tov; }
    bool Accepted() const { return m_accepted; }
    // The document could not store the accepted line: the entry stays with it.
    virtual void LineRefused() { m_accepted = false; }

protected:
    TLineEntryScreen(TSession& session, QWidget* parent, int docType);

    void FocusIfPossible(QWidget* w, bool selectAll = false);
    // True when key `ke` typed into `watched` is to be dropped: typing in the
    // code stops at 13 characters (a scanned code is taken whole), and the
    // code and the `numberFields` take digits, blank, comma and point only.
    // A dropped key is refused aloud: the long sound and a note saying why.
    bool DropsKey(const QObject* watched, const QKeyEvent* ke,
                  std::initializer_list<const QObject*> numberFields);
    // Runs `read`, which takes a number from `field`; when the field holds no
    // number, the operator hears the long sound, reads why, and is put back in
    // the field. False then.
    bool NumberRead(QWidget* field, const std::function<void()>& read);
    // The code field's text as last looked up (or as the edited line had it):
    // Enter on an unchanged code moves on and keeps what was entered.
    QString m_lookedUpCode;
    bool CodeUnchanged() const;

    // Hands a confirmed line over: to the document's sink while there is one
    // (and the entry stays for the next line), else the entry closes with OK.
    void ConfirmLine();
    // The entry stays up for another line (the fields are already cleared).
    virtual void NextLine() {}
    // A code waiting to be looked up goes first, before the next scan.
    virtual void LookUpWaitingCode() {}
    // Looks up the code in the code field, as Enter there does.
    virtual void LookUpCode() = 0;

    // A scanned code: shown in the code field and looked up when that has
    // the focus, else ScannedElsewhere.
    void CodeScanned(const QString& code) override;
    // A code scanned while the focus is not on the code field.
    virtual void ScannedElsewhere(const QString& code);
    // A key the entry's own fields handle; set it to 0 when taken.
    virtual void OtherKey(int& /*key*/, QWidget* /*focused*/) {}

    void FormKeyDown(int& key, Qt::KeyboardModifiers shift) override;
    void Scaner_TimerTimer() override;

    int m_docType = 0;
    int m_tov = 0;
    bool m_accepted = false;
    std::function<bool()> m_lineSink;

    // The screen's controls; each has the object name of its member.
    QLineEdit* edShtrCode = nullptr;
};
