#pragma once

#include <QLayout>
#include <QList>
#include <QScrollArea>

class QAbstractButton;
class QLabel;
class QPushButton;
class QVBoxLayout;

// The shapes the screens are built of. A screen is laid out once, in its
// constructor, for the configured font size: what the operator sees at the
// default size is its design, and at a larger size every row takes the height
// its texts need, controls that cannot stand side by side take lines of their
// own, and content taller than the display scrolls.

// The page of a screen whose content may be taller than the display: it
// scrolls up and down (never sideways) and always keeps the focused control
// in view. The page's rows are laid out top down in Rows().
class TScrollPage : public QScrollArea {
    Q_OBJECT
public:
    explicit TScrollPage(QWidget* parent = nullptr);

    // The page that scrolls, and its rows.
    QWidget* Page() const { return widget(); }
    QVBoxLayout* Rows() const { return m_rows; }

    // Scrolls the focused control of the page into view.
    void ShowFocus();

    // Controls that some uses of the screen hide keep their room while the
    // page holds all its rows without scrolling, so that the rows below stay
    // where the operator knows them; on a page that scrolls anyway they give
    // it up. (Called once the controls have their fonts.)
    void KeepRoomWhenHidden(const QList<QWidget*>& controls);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QVBoxLayout* m_rows;
};

// A scroll page that fills `screen` edge to edge: the screen's rows go on it
// top down as the design has them at the default font, and at a larger font
// the page scrolls.
TScrollPage* FillWithPage(QWidget* screen);

// A row of controls side by side while the row holds what each of them needs
// (a caption its text on one line, a field its least width), each line as
// full as it can be otherwise: the rest go on lines below, in order (a caption
// goes on with the field it names, its buddy, where they fit together). On a line
// an item takes its given width (its own size hint when none) and the items
// that stretch share what the line leaves; an item alone on its line takes the
// whole line (a button that does not stretch keeps its width).
class TFlowRow : public QLayout {
    Q_OBJECT
public:
    explicit TFlowRow(QWidget* parent = nullptr);
    ~TFlowRow() override;

    // `width`: the width the item takes beside others (0: its size hint);
    // `stretch`: its share of the room its line leaves.
    void AddWidget(QWidget* w, int stretch = 0, int width = 0);
    void AddLayout(QLayout* layout, int stretch = 0, int width = 0);
    // Room between the items before and after it, as wide as the line leaves.
    void AddStretch(int stretch = 1);
    // The room between lines (the spacing is the room between items of a line).
    void SetLineSpacing(int spacing);

    // How many lines the row takes at its present width.
    int LineCount() const;

    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;
    void invalidate() override;

private:
    struct TItem {
        QLayoutItem* item;
        int stretch;
        int width;
    };
    // Lays the items out in `rect` (placing them when `place`); returns the
    // height they take and the number of lines.
    int Arrange(const QRect& rect, bool place, int* lines = nullptr) const;

    QList<TItem> m_items;
    int m_lineSpacing = 2;
    mutable int m_hfwWidth = -1;
    mutable int m_hfwHeight = 0;
};

// The width a field needs at the least: `digits` digits of its font (a
// quantity, a price, a date), whatever the design gives it.
void SetLeastDigits(QWidget* field, int digits);

// A caption and the field or value it names (its buddy) on one row: the
// field `fieldWidth` wide at the right and the caption in what is left, or
// (no width) the caption as wide as its text and the field in the rest; when
// the row cannot hold the caption's text beside the field, the field goes
// under its caption.
TFlowRow* CaptionBeside(QLabel* caption, QWidget* field, int fieldWidth = 0);

// A caption over the field it names (its buddy), the field as wide as the
// caption or, with `fieldAlignment`, as its own size hint.
QVBoxLayout* CaptionOver(QLabel* caption, QWidget* field, Qt::Alignment fieldAlignment = {});

// A check box's or button's caption that is wider than `width` goes on
// lines of their own at its spaces (a check box cannot wrap its caption).
void WrapCaption(QAbstractButton* button, int width);

// Buttons side by side, sharing the row's width; on more lines when their
// captions need it.
TFlowRow* ButtonRow(const QList<QPushButton*>& buttons, int spacing);

// A fixed-width dialog smaller than the display as tall as its design, or
// as its content needs at the configured font (at most the display's height).
void FitDialogHeight(QWidget* dialog, int designHeight);
