#pragma once

#include "screens/Screen.h"

#include <initializer_list>

class QKeyEvent;
class QLineEdit;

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

protected:
    TLineEntryScreen(QWidget* parent, int docType);

    void FocusIfPossible(QWidget* w, bool selectAll = false);
    // True when key `ke` typed into `watched` is to be dropped: typing in the
    // code stops at 13 characters (a scanned code is taken whole), and the
    // code and the `numberFields` take digits, blank, comma and point only.
    bool DropsKey(const QObject* watched, const QKeyEvent* ke,
                  std::initializer_list<const QObject*> numberFields) const;

    // A code scanned while the focus is not on the code field.
    virtual void ScannedElsewhere(const QString& /*code*/) {}
    // A key the entry's own fields handle; set it to 0 when taken.
    virtual void OtherKey(int& /*key*/, QWidget* /*focused*/) {}

    void FormKeyDown(int& key, Qt::KeyboardModifiers shift) override;
    void Scaner_TimerTimer() override;

    int m_docType = 0;

    // The screen's controls; each has the object name of its member.
    QLineEdit* edShtrCode = nullptr;
};
