#pragma once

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

// Runs `handler` at the edge of Qt's dispatch (a slot, an event filter, a
// key handler): an error it throws is written to the event log and shown to
// the operator here, and never passes back through Qt's own code.
void RunAtEdge(const std::function<void()>& handler);

// An event filter's body run at the edge: an event whose handler failed is
// taken (true) and goes no further.
bool FilterAtEdge(const std::function<bool()>& filter);

// A slot for connect() that runs a screen's method, or a lambda, at the edge.
template <typename T, typename C, typename R, typename... Args>
auto AtEdge(T* object, R (C::*method)(Args...)) {
    return [object, method](Args... args) { RunAtEdge([&] { (object->*method)(args...); }); };
}
template <typename F> struct TEdgeSlot : TEdgeSlot<decltype(&F::operator())> {};
template <typename C, typename R, typename... Args> struct TEdgeSlot<R (C::*)(Args...) const> {
    template <typename F> static auto Wrap(F f) {
        return [f = std::move(f)](Args... args) { RunAtEdge([&] { f(args...); }); };
    }
};
template <typename F> auto AtEdge(F f) {
    return TEdgeSlot<F>::Wrap(std::move(f));
}

// The base of every screen: a dialog that sees each key before its controls
// (as a Windows key code), maps Qt's events to the screen's life cycle, takes
// the scanned codes and the keys typed by hand while it is the window that
// takes the keys, and can colour the focused field. Every focused button,
// check box and grid shows a solid focus frame.
class TScreen : public QDialog {
    Q_OBJECT
public:
    // A screen of `session` (screens/Session.h): its database, settings,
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
    int FontSize() const;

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

    // The window that takes the keys now: an open menu or drop-down, else the
    // modal window on top (also while it is still coming up), else the active
    // window, else the topmost screen.
    static QWidget* KeyWindow();
    // A scanned code for the window that takes the keys: a screen that uses
    // codes gets it whole; any other window refuses it.
    static void DeliverScan(TScanInput& input, const QString& code);
    // Keys typed by hand, once the scanner's pause has passed: the screen's
    // own handler, or, in prompts and menus, the focused control. A message
    // box takes no text: keys typed for the window below before the message
    // came up are kept for its field until the message closes, any others
    // are refused (RefuseTypedKeys).
    static void DeliverTypedKeys(TScanInput& input);
    // A window has closed: the keys kept for a field go into it when its
    // window takes the keys again, or are refused when it is gone.
    static void ReleaseKeptKeys(TScanInput& input);
    // Keys typed by hand that no field takes: the long sound, an event-log
    // line, and `why` with the keys on a message box or a screen's note.
    static void RefuseTypedKeys(TScanInput& input, QWidget* window, const QString& chars,
                                const QString& why);
    // A scan that cannot be used in `window`: the long sound, an event-log
    // line, and where the window has room the code and `why`.
    static void RefuseScan(TScanInput& input, QWidget* window, const QString& code,
                           const QString& why);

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
    class TFontFit* m_fontFit = nullptr;
};

// Why a scanned code is refused.
inline const char* const kScanCloseMessage = "Сначала закройте сообщение";
inline const char* const kTypedBeforeMessage = "Команда не выполнена: открылось сообщение";
inline const char* const kTypedFieldGone = "Поле ввода закрыто";
inline const char* const kScanCloseWindow = "Сначала закройте окно";
inline const char* const kScanNotUsed = "Код здесь не используется";
