#pragma once

#include <QDialog>
#include <QPointer>

class QKeyEvent;
class TSession;

// Applies the configured font size to the controls of a screen that show text
// (grids, labels, tool bars, edits, buttons, date and spin edits, panels, lists).
void ApplyFontSize(QWidget* screen);

// The base of every screen: a dialog that sees each key before its controls
// (as a Windows key code), maps Qt's events to the screen's life cycle, owns
// the keystroke timer while active, and can colour the focused field. Every
// focused button, check box and grid shows a solid focus frame.
class TScreen : public QDialog {
    Q_OBJECT
public:
    explicit TScreen(QWidget* parent = nullptr);
    ~TScreen() override;

    // Shows the screen modally; afterwards the screen below is activated again.
    int ShowModal();

    // The run's session (screens/Session.h): its database, settings and shared
    // screens. Throws ELotbookError when there is none.
    static TSession& Session();

    // Whether the screen sees keys before its controls.
    bool KeyPreview() const { return m_keyPreview; }
    void SetKeyPreview(bool on) { m_keyPreview = on; }

    // The newly focused field gets a lime background, the previous one white.
    void SetFocusColouring(bool on);

    // The topmost shown screen, and the one at the bottom (the main menu).
    static TScreen* ActiveScreen();
    static TScreen* BaseScreen();

    // Key preview entry, called by the application for every key press before
    // its receiver; true when the screen consumed the key.
    static bool PreviewKey(QObject* receiver, QKeyEvent* event);

protected:
    // Life cycle, mapped from Qt's events.
    virtual void FormShow() {}
    virtual void FormActivate() {}
    virtual void FormClose() {}
    // Sees each key first; set `key` to 0 to consume it, or change it.
    virtual void FormKeyDown(int& key, Qt::KeyboardModifiers shift);
    // Runs when the keystroke timer fires while this screen is active. By
    // default typed keys are dropped.
    virtual void Scaner_TimerTimer();

    // Runs the activation now (timer handler, focus colouring, FormActivate).
    void Activate();

    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    // Every way of closing (OK, Cancel, Escape, close()) ends here.
    void done(int result) override;

private:
    void FocusChanged(QWidget* old, QWidget* now);

    bool m_keyPreview = true;
    bool m_focusColouring = false;
    QPointer<QWidget> m_coloured;
    QMetaObject::Connection m_focusConnection;
};
