#pragma once

#include "app/Edge.h"
#include "app/KeyClient.h"
#include "app/KeyDelivery.h"

#include <QDialog>
#include <QPointer>
#include <functional>
#include <utility>

class QKeyEvent;
class TScanInput;
class TSession;

// Applies the font size `size` (none when 0) to the controls of a screen that
// show text (grids, labels, tool bars, edits, buttons, date and spin edits,
// panels, lists).
void ApplyFontSize(QWidget* screen, int size);

// The base of every screen: a dialog that sees each key before its controls
// (as a Windows key code), maps Qt's events to the screen's life cycle, takes
// the scanned codes and the keys typed by hand while it is the window that
// takes the keys, and can colour the focused field. Every focused button,
// check box and grid shows a solid focus frame.
class TScreen : public QDialog, public TKeyClient {
    Q_OBJECT
public:
    // A screen of `session` (app/Session.h): its database, settings,
    // scanner input and shared screens.
    explicit TScreen(TSession& session, QWidget* parent = nullptr);
    ~TScreen() override;

    // Shows the screen modally; afterwards the screen below is activated again.
    int ShowModal();

    // Runs `write` as one unit on the session's database (WriteUnit); when
    // the database refuses, shows why and returns false, so that the screen
    // keeps what the operator entered for another try.
    bool WriteOrReport(const QString& what, const std::function<void()>& write);

    // The configured font size its controls take (0: Qt's own).
    int FontSize() const override;

    // Whether the screen sees keys before its controls.
    bool KeyPreview() const { return m_keyPreview; }
    void SetKeyPreview(bool on) { m_keyPreview = on; }

    // The newly focused field gets a lime background, the previous one white.
    void SetFocusColouring(bool on);

    // The topmost shown screen, and the one at the bottom (the main menu).
    static TScreen* ActiveScreen();
    static TScreen* BaseScreen();

    // Its part in the key delivery (app/KeyClient.h).
    void SeeKey(int& key, Qt::KeyboardModifiers modifiers) override;
    void TakeScan(const QString& code) override;
    void TakeTypedKeys() override;
    void ShowNote(const QString& text) override { ShowScanNote(text); }
    TScanInput& KeyInput() const override;

protected:
    // A scan this screen cannot use now, refused as above.
    void RefuseScan(const QString& code, const QString& why);
    // The scanner input's held keys replayed into `target` (none: dropped),
    // the last key it saw, and the sound of a scan's outcome.
    void ScanFlush(QWidget* target = nullptr);
    quint16 LastKey() const;
    void ScanSound(bool found) const;

    // Life cycle, mapped from Qt's events.
    virtual void FormShow() {}
    virtual void FormActivate() {}
    virtual void FormClose() {}
    // Sees each key first; set `key` to 0 to consume it, or change it.
    virtual void FormKeyDown(int& key, Qt::KeyboardModifiers shift);
    // Runs when the keystroke timer fires while this screen takes the keys.
    // By default typed keys are dropped.
    virtual void Scaner_TimerTimer();
    // A scanned code while this screen takes the keys. By default it is
    // refused: a scan means nothing here.
    virtual void CodeScanned(const QString& code);
    // Shows a refused code and why on the screen for a few seconds.
    void ShowScanNote(const QString& text);

    // Runs the activation now (focus colouring, FormActivate).
    void Activate();

    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    // Every way of closing (OK, Cancel, Escape, close()) ends here.
    void done(int result) override;

    // The session the screen belongs to.
    TSession& m_session;

private:
    void FocusChanged(QWidget* old, QWidget* now);
    void HideScanNote();

    bool m_keyPreview = true;
    bool m_focusColouring = false;
    QPointer<QWidget> m_coloured;
    QMetaObject::Connection m_focusConnection;
    static constexpr int kScanNoteMs = 4000;
    class QLabel* m_scanNote = nullptr;
    class QTimer* m_scanNoteTimer = nullptr;
};
