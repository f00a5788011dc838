#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QRect>

class QScrollArea;
class QBoxLayout;
class QWidget;

// Keeps a screen readable at the configured font size. The screens place
// their controls for the default size; at another size this fit, run when the
// screen is shown and whenever a control is shown, hidden, moved or changes
// its text:
// - absolutely placed controls are taken in rows by their vertical extent;
//   each row gets the height its texts need and the rows below move down;
//   a row whose texts cannot stand side by side gets a line per control,
//   and a caption longer than the screen is wrapped at its spaces;
// - a row of a layout that cannot hold its texts wraps its captions and
//   narrows its edits, else continues on another line; panels of a fixed
//   height grow to what their layouts need;
// - content taller than the screen scrolls, and the focused control is
//   always scrolled into view.
// At the default size every control keeps the place the screen gave it.
class TFontFit : public QObject {
    Q_OBJECT
public:
    // `fontSize`: the configured size the screen's controls took.
    TFontFit(QWidget* screen, int fontSize);

    // Fits the controls now.
    void Fit();

    // A control the fit leaves as the screen sizes it (an overlay over the
    // screen, a text that shortens itself to the room it is given).
    static void Exclude(QWidget* w);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int FitChildren(QWidget* container, int width);
    void FitLayouts();
    void Watch(QWidget* w);
    void FocusChanged(QWidget* now);
    QWidget* Container() const;
    // The screen's controls (not those of the screens it owns).
    QList<QWidget*> Own() const;

    QWidget* m_screen;
    int m_fontSize;
    // Where the screen placed each control (as its designer meant it), and
    // where the fit put it last: a control found elsewhere was moved by the
    // screen, which makes its new place the meant one.
    QHash<QWidget*, QRect> m_design;
    QHash<QWidget*, QRect> m_placed;
    QPointer<QScrollArea> m_scroll;
    QPointer<QWidget> m_content;
    bool m_fitting = false;
};
