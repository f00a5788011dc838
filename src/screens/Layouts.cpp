/*
 * Fits captions, fields and buttons into a narrow display at varying font sizes, with rows that
 * wrap, a page that scrolls to the focused control, and helpers that pair captions with fields.
 * The measuring functions walk a layout tree, ItemNeed calling WidgetNeed or LayoutNeed, and give
 * the least width at which texts still show whole. TFlowRow feeds these widths to Arrange, which
 * does both the measuring and the placing, so that its reported height and its final geometry
 * break lines alike. A label's buddy links a caption to its field: the pairing helpers set it,
 * Arrange keeps the two together and TScrollPage scrolls to both.
 */
#include "screens/Layouts.h"

#include "screens/Panels.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>

namespace {

// The terminal's display.
constexpr int kDisplayHeight = 320;
// Room kept above and below the focused control when the page scrolls to it.
constexpr int kFocusMargin = 2;
// Name of the dynamic property that carries the digit count from SetLeastDigits to WidgetNeed.
const char* const kLeastDigits = "lotbookLeastDigits";

// The width of a text's longest line as it is drawn.
int TextWidth(const QFontMetrics& metrics, const QString& text) {
    // A rectangle this wide forces no wrapping, so only line breaks in the text itself count. The
    // mnemonic flag leaves the marker out: "&OK" measures as "OK".
    constexpr int kWide = 100000;
    return metrics.boundingRect(QRect(0, 0, kWide, kWide), Qt::TextShowMnemonic, text).width();
}

// What a push button needs for its caption, plain or bold (a focused button
// may show it bold), without the least width the style gives every button.
int ButtonWidth(const QPushButton* b) {
    QStyleOptionButton option;
    option.initFrom(b);
    option.text = b->text();
    option.icon = b->icon();
    option.iconSize = b->iconSize();
    constexpr int kWide = 400;
    // Asks the style for the size around contents 400 wide and takes the 400 off again, which
    // leaves the frame and padding. If the style answers 412, the room is 12. Asked with a short
    // caption, the style could answer with its least button width instead.
    const int room = b->style()
                         ->sizeFromContents(QStyle::CT_PushButton, &option,
                                            QSize(kWide, b->fontMetrics().height()), b)
                         .width() -
                     kWide;
    QFont bold = b->font();
    bold.setBold(true);
    const int text =
        qMax(TextWidth(b->fontMetrics(), b->text()), TextWidth(QFontMetrics(bold), b->text()));
    const int icon = b->icon().isNull() ? 0 : b->iconSize().width() + 4;
    // Counts at least 8 for the frame, even where the style reports less.
    return text + icon + qMax(8, room);
}

// The least width of a control for its text: a caption's or value's text on
// one line, a button's caption, a field the digits it was given.
int WidgetNeed(QWidget* w) {
    // Picture labels and TWholeTextLabel skip the one-line rule and fall through to their own
    // minimum size hint.
    int need = 0;
    auto* label = qobject_cast<QLabel*>(w);
    if (label && label->pixmap().isNull() && !qobject_cast<TWholeTextLabel*>(w)) {
        need = TextWidth(label->fontMetrics(), label->text()) +
               (label->width() - label->contentsRect().width()) + 2 * label->margin();
    } else if (auto* button = qobject_cast<QPushButton*>(w)) {
        need = ButtonWidth(button);
    } else if (qobject_cast<QComboBox*>(w)) {
        // Every item of a drop-down shows whole.
        need = w->sizeHint().width();
    } else if (auto* edit = qobject_cast<QLineEdit*>(w);
               edit && w->property(kLeastDigits).toInt() > 0) {
        // The frame, margins and actions as the edit's own size hint counts
        // them around 17 characters.
        const QFontMetrics metrics = edit->fontMetrics();
        // With a size hint of 112 and an "x" 6 wide, 112 - 102 leaves 10 around the text. Five
        // digits 7 wide each then need 35 + 10 = 45.
        const int around =
            edit->sizeHint().width() - 17 * metrics.horizontalAdvance(QLatin1Char('x'));
        need = metrics.horizontalAdvance(
                   QString(w->property(kLeastDigits).toInt(), QLatin1Char('0'))) +
               qMax(0, around);
    } else {
        need = w->minimumSizeHint().width();
    }
    // The widget's own limits come last, and its maximum wins: a need of 50 with a maximum of 40
    // gives 40.
    return qMin(qMax(need, w->minimumWidth()), w->maximumWidth());
}

// Whether an item takes part in the layout: a shown control, or room (a
// spacer, which Qt counts as empty).
bool Takes(QLayoutItem* item) {
    return !item->isEmpty() || item->spacerItem();
}

// Declared ahead because ItemNeed and LayoutNeed call each other for nested layouts.
int ItemNeed(QLayoutItem* item);

int LayoutNeed(QLayout* layout) {
    const QMargins m = layout->contentsMargins();
    int need = 0;
    if (auto* box = qobject_cast<QBoxLayout*>(layout)) {
        // A row adds up its items' needs, a column needs as much as its widest item.
        const bool across = box->direction() == QBoxLayout::LeftToRight ||
                            box->direction() == QBoxLayout::RightToLeft;
        int shown = 0;
        for (int i = 0; i < box->count(); ++i) {
            QLayoutItem* item = box->itemAt(i);
            if (item->isEmpty()) continue;
            need = across ? need + ItemNeed(item) : qMax(need, ItemNeed(item));
            ++shown;
        }
        // Gaps lie between shown items: three of them with a spacing of 2 add 4. A negative
        // spacing counts as none.
        if (across) need += qMax(0, shown - 1) * qMax(0, box->spacing());
    } else if (qobject_cast<TFlowRow*>(layout)) {
        // A flow row can put each item on a line of its own, so its widest item sets the need.
        for (int i = 0; i < layout->count(); ++i)
            need = qMax(need, ItemNeed(layout->itemAt(i)));
    } else {
        return layout->minimumSize().width();
    }
    return need + m.left() + m.right();
}

int ItemNeed(QLayoutItem* item) {
    if (item->isEmpty()) return 0;
    if (QWidget* w = item->widget()) return WidgetNeed(w);
    if (QLayout* l = item->layout()) return LayoutNeed(l);
    return item->minimumSize().width();
}

// The width an item takes beside others on a line.
int ItemPreferred(QLayoutItem* item, int width) {
    // A width given by the caller wins. A label is measured on one line, because the size hint of
    // a word-wrapped label is a shape Qt picks for several lines.
    if (width > 0) return width;
    if (auto* label = qobject_cast<QLabel*>(item->widget())) return WidgetNeed(label);
    return item->sizeHint().width();
}

// Depends on the width for wrapped texts and nested flow rows, so it has to be asked with the
// final width.
int ItemHeight(QLayoutItem* item, int width) {
    const int height =
        item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
    return qMax(height, item->minimumSize().height());
}

} // namespace

TScrollPage::TScrollPage(QWidget* parent) : QScrollArea(parent) {
    setObjectName(QStringLiteral("ScrollPage"));
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The page takes the width of the view, so rows wrap to fit it; with the horizontal bar off
    // there is no scrolling sideways.
    setWidgetResizable(true);
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("ScrollPageRows"));
    m_rows = new QVBoxLayout(page);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    setWidget(page);
    // The page shows the screen's own background.
    viewport()->setAutoFillBackground(false);
    // Has to follow setWidget, which switches the page's background filling on.
    page->setAutoFillBackground(false);
    page->installEventFilter(this);
    // Listens to the whole application, since a control in the page reports its focus to nobody
    // else here. Focus outside the page is ignored, and `this` as context ends the connection with
    // the page.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now && Page()->isAncestorOf(now)) ShowFocus();
    });
}

void TScrollPage::ShowFocus() {
    // The window's focus widget is known even while the window is not active, for example as it is
    // being shown.
    QWidget* focus = window()->focusWidget();
    if (!focus || !Page()->isAncestorOf(focus)) return;
    // A composite control (the edit of a spin box or drop-down) shows whole.
    for (QWidget* p = focus->parentWidget(); p && p != Page(); p = p->parentWidget())
        if (qobject_cast<QAbstractSpinBox*>(p) || qobject_cast<QComboBox*>(p)) focus = p;
    // The whole control (not only an edit's cursor, as ensureWidgetVisible
    // would have it), after its caption, so that the operator sees which
    // field it is.
    const auto show = [this](QWidget* w) {
        // ensureVisible wants a point and margins, so the centre and half the size are passed. A
        // control of 100 by 20 gives margins of 52 and 12, which keeps an area of 104 by 24 in
        // view.
        const QRect r(w->mapTo(Page(), QPoint(0, 0)), w->size());
        ensureVisible(r.center().x(), r.center().y(), r.width() / 2 + kFocusMargin,
                      r.height() / 2 + kFocusMargin);
    };
    for (QLabel* caption : Page()->findChildren<QLabel*>())
        if (caption->buddy() == focus && caption->isVisible()) show(caption);
    // Shown last, so that the control wins where the view is too small for it and its caption
    // together.
    show(focus);
}

// Controls hidden later keep their place if the page fits without scrolling, so the rest does not
// jump. On a page that must scroll, their room is given up. The height is measured with what is
// visible at the time of the call.
void TScrollPage::KeepRoomWhenHidden(const QList<QWidget*>& controls) {
    if (QLayout* screen = window()->layout()) screen->activate();
    // The size of the view without scroll bars; a bar shown at the moment must not narrow the
    // measurement.
    const QSize room = maximumViewportSize();
    const bool fits = Page()->layout()->totalHeightForWidth(room.width()) <= room.height();
    for (QWidget* w : controls) {
        QSizePolicy policy = w->sizePolicy();
        policy.setRetainSizeWhenHidden(fits);
        w->setSizePolicy(policy);
    }
}

bool TScrollPage::eventFilter(QObject* watched, QEvent* event) {
    // The scroll area follows its page first (the page's layout has placed
    // its rows by then).
    const bool taken = QScrollArea::eventFilter(watched, event);
    // The page grew, shrank or came up: the focused control stays in view.
    if (watched == Page() && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        ShowFocus();
    // The scroll area's own answer is passed on; following the focus does not change how the event
    // is delivered.
    return taken;
}

TFlowRow::TFlowRow(QWidget* parent) : QLayout(parent) {
    setContentsMargins(0, 0, 0, 0);
    setSpacing(2);
}

TFlowRow::~TFlowRow() {
    // The layout owns its items but not the widgets inside them, which belong to their parent
    // widget.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

// An item with stretch 0 gets its preferred width, `width` if that is positive; one with a stretch
// shares what the line has left.
void TFlowRow::AddWidget(QWidget* w, int stretch, int width) {
    addChildWidget(w);
    m_items.append({new QWidgetItemV2(w), stretch, width});
    invalidate();
}

void TFlowRow::AddLayout(QLayout* layout, int stretch, int width) {
    addChildLayout(layout);
    m_items.append({layout, stretch, width});
    invalidate();
}

void TFlowRow::AddStretch(int stretch) {
    // An empty item with a need of 0. It takes part in lines because Takes lets spacers through.
    m_items.append(
        {new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum), stretch, 0});
    invalidate();
}

void TFlowRow::SetLineSpacing(int spacing) {
    m_lineSpacing = spacing;
    invalidate();
}

void TFlowRow::addItem(QLayoutItem* item) {
    m_items.append({item, 0, 0});
    invalidate();
}

QLayoutItem* TFlowRow::itemAt(int index) const {
    return index >= 0 && index < m_items.size() ? m_items[index].item : nullptr;
}

QLayoutItem* TFlowRow::takeAt(int index) {
    if (index < 0 || index >= m_items.size()) return nullptr;
    QLayoutItem* item = m_items.takeAt(index).item;
    // The caller owns what it takes out. A nested layout is also a child object of this one and
    // would otherwise still be deleted with it.
    if (QLayout* l = item->layout()) l->setParent(nullptr);
    invalidate();
    return item;
}

int TFlowRow::count() const {
    return int(m_items.size());
}

Qt::Orientations TFlowRow::expandingDirections() const {
    return Qt::Horizontal;
}

bool TFlowRow::hasHeightForWidth() const {
    return true;
}

// Drops the height remembered by heightForWidth. Every change to the items has to come through
// here, or the row would report an outdated height.
void TFlowRow::invalidate() {
    m_hfwWidth = -1;
    QLayout::invalidate();
}

int TFlowRow::heightForWidth(int width) const {
    if (width != m_hfwWidth) {
        const QMargins m = contentsMargins();
        // Measures with the margins taken off the width and adds the vertical ones to the result.
        // The last width and height are remembered, as layouts tend to ask for the same width
        // repeatedly.
        m_hfwHeight = Arrange(QRect(0, 0, qMax(0, width - m.left() - m.right()), 0), false) +
                      m.top() + m.bottom();
        m_hfwWidth = width;
    }
    return m_hfwHeight;
}

// The wish is to have everything on one line, with the height that goes with that width.
QSize TFlowRow::sizeHint() const {
    const QMargins m = contentsMargins();
    int width = 0, shown = 0;
    for (const TItem& it : m_items) {
        if (!Takes(it.item)) continue;
        width += qMax(ItemNeed(it.item), ItemPreferred(it.item, it.width));
        ++shown;
    }
    width += qMax(0, shown - 1) * spacing() + m.left() + m.right();
    return QSize(width, heightForWidth(width));
}

// The least width is that of the widest single item, since the rest can wrap. The height here
// covers one line; the true height for a width comes from heightForWidth.
QSize TFlowRow::minimumSize() const {
    const QMargins m = contentsMargins();
    int width = 0, height = 0;
    for (const TItem& it : m_items) {
        if (!Takes(it.item)) continue;
        width = qMax(width, ItemNeed(it.item));
        height = qMax(height, it.item->minimumSize().height());
    }
    return QSize(width + m.left() + m.right(), height + m.top() + m.bottom());
}

void TFlowRow::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    // Lines in the middle of a panel taller than they need.
    QRect room = contentsRect();
    // Measures first, then places. Both runs get the same width and so break the same lines. In a
    // room 40 high, lines needing 26 start 7 lower.
    const int height = Arrange(room, false);
    if (height < room.height()) room.translate(0, (room.height() - height) / 2);
    Arrange(room, true);
}

int TFlowRow::LineCount() const {
    int lines = 0;
    Arrange(contentsRect(), false, &lines);
    return lines;
}

// Works in three steps: collect the shown items with their widths, break them into lines by least
// width, then share out the width of each line. With `place` false nothing is moved, so the const
// size methods can use it. Returns the height of all lines.
int TFlowRow::Arrange(const QRect& rect, bool place, int* lineCount) const {
    struct TPlaced {
        QLayoutItem* item;
        int stretch, need, preferred, width;
    };
    const int room = rect.width();
    const int gap = qMax(0, spacing());
    // Lines as full as the items' least widths let them be; a caption does
    // not end a line that its field does not fit on.
    QList<TPlaced> shown;
    for (const TItem& it : m_items) {
        if (!Takes(it.item)) continue;
        // Capped at the row's width, so an oversized item gets a line to itself and is squeezed
        // into it.
        const int need = qMin(ItemNeed(it.item), room);
        const int preferred = qBound(need, ItemPreferred(it.item, it.width),
                                     qMax(need, it.item->maximumSize().width()));
        shown.append({it.item, it.stretch, need, preferred, 0});
    }
    QList<QList<TPlaced>> lines;
    int used = 0;
    for (int i = 0; i < shown.size(); ++i) {
        const TPlaced& p = shown[i];
        // The partner's need is added for the break test alone; `used` below grows by the item's
        // own need, as the field is counted on its own turn.
        int need = p.need;
        auto* caption = qobject_cast<QLabel*>(p.item->widget());
        if (caption && caption->buddy() && i + 1 < shown.size() &&
            shown[i + 1].item->widget() == caption->buddy())
            need += gap + shown[i + 1].need;
        if (lines.isEmpty() || (!lines.last().isEmpty() && used + gap + need > room)) {
            lines.append(QList<TPlaced>());
            // Starts at minus one gap, which cancels the gap added with the first item. With a
            // room of 100, a gap of 2 and needs of 40, 30 and 30, `used` goes to 40, then 72; the
            // third would reach 104 and opens a new line.
            used = -gap;
        }
        lines.last().append(p);
        used += gap + p.need;
    }
    if (lineCount) *lineCount = int(lines.size());
    int y = rect.y();
    for (QList<TPlaced>& line : lines) {
        if (line.size() == 1) {
            // Alone on its line: the whole line, but for a button of its own width.
            TPlaced& p = line[0];
            const bool button = p.stretch == 0 && qobject_cast<QAbstractButton*>(p.item->widget());
            p.width =
                qMin(room, button ? p.preferred : qMax(p.need, p.item->maximumSize().width()));
        } else {
            const int spaces = gap * int(line.size() - 1);
            // The items that do not stretch take their width, given back down
            // to their least width where the line is short of room; those
            // that stretch share what is left in proportion, each at least
            // its least width.
            int fixedWant = 0, fixedNeed = 0, stretchNeed = 0;
            for (const TPlaced& p : line) {
                if (p.stretch > 0) {
                    stretchNeed += p.need;
                } else {
                    fixedWant += p.preferred;
                    fixedNeed += p.need;
                }
            }
            // What remains for the fixed items once the stretching ones have their least widths,
            // but not less than the fixed items need themselves.
            const int fixedRoom = qMax(fixedNeed, room - spaces - stretchNeed);
            const int slack = fixedWant - fixedNeed;
            const int over = qMax(0, fixedWant - fixedRoom);
            int fixedUsed = 0;
            for (TPlaced& p : line) {
                if (p.stretch > 0) continue;
                const int spare = p.preferred - p.need;
                // Each item gives back in proportion to its spare width, rounded up so that the
                // sum stays within the room. Preferred 60 and 50, both needing 40, in a room of
                // 95: slack is 30 and over is 15, so they give back 10 and 5 and end at 50 and 45.
                p.width = p.preferred - (slack > 0 ? (over * spare + slack - 1) / slack : 0);
                p.width = qMax(p.need, p.width);
                fixedUsed += p.width;
            }
            int left = room - spaces - fixedUsed;
            QList<TPlaced*> sharing;
            for (TPlaced& p : line)
                if (p.stretch > 0) sharing.append(&p);
            // Items whose least width is above their share take it, the
            // others share the rest.
            for (bool changed = true; changed && !sharing.isEmpty();) {
                changed = false;
                int sum = 0;
                for (TPlaced* p : sharing)
                    sum += p->stretch;
                for (int i = 0; i < sharing.size(); ++i) {
                    TPlaced* p = sharing[i];
                    // Compares the need with the item's share without dividing. With 100 left,
                    // equal stretches and needs of 70 and 10, the first takes its 70 and the
                    // second gets the remaining 30. Each removal changes both the rest and the
                    // sum, so the search starts over.
                    if (p->need * sum > left * p->stretch) {
                        p->width = p->need;
                        left -= p->need;
                        sharing.removeAt(i);
                        changed = true;
                        break;
                    }
                }
            }
            int sum = 0;
            for (TPlaced* p : sharing)
                sum += p->stretch;
            for (int i = 0; i < sharing.size(); ++i) {
                TPlaced* p = sharing[i];
                // Both the rest and the sum shrink along the way, so rounding leaves no gap: 100
                // among three equal items gives 33, 33 and 34. Width refused by an item at its
                // maximum passes to those after it.
                const int share = sum > 0 ? left * p->stretch / sum : 0;
                p->width = qMin(share, qMax(p->need, p->item->maximumSize().width()));
                left -= p->width;
                sum -= p->stretch;
            }
        }
        // Taken after the widths are settled, because a narrower caption may wrap onto more lines.
        // Every item on the line then gets this height.
        int height = 0;
        for (const TPlaced& p : line)
            height = qMax(height, ItemHeight(p.item, p.width));
        if (place) {
            int x = rect.x();
            for (const TPlaced& p : line) {
                p.item->setGeometry(QRect(x, y, p.width, height));
                x += p.width + gap;
            }
        }
        y += height + m_lineSpacing;
    }
    // Takes off the spacing added after the last line: two lines of 20 with a spacing of 4 end at
    // 48 and give 44.
    return lines.isEmpty() ? 0 : y - m_lineSpacing - rect.y();
}

// WidgetNeed heeds the number for line edits. Setting a property does not make layouts measure
// again, so updateGeometry asks for that.
void SetLeastDigits(QWidget* field, int digits) {
    field->setProperty(kLeastDigits, digits);
    field->updateGeometry();
}

// Whichever of the two has no set width stretches: the caption beside a field of given width,
// otherwise the field. The row is returned without a parent, for the caller to add to a layout.
TFlowRow* CaptionBeside(QLabel* caption, QWidget* field, int fieldWidth) {
    auto* row = new TFlowRow;
    caption->setWordWrap(true);
    caption->setBuddy(field);
    row->AddWidget(caption, fieldWidth > 0 ? 1 : 0);
    row->AddWidget(field, fieldWidth > 0 ? 0 : 1, fieldWidth);
    return row;
}

QVBoxLayout* CaptionOver(QLabel* caption, QWidget* field, Qt::Alignment fieldAlignment) {
    auto* pair = new QVBoxLayout;
    pair->setContentsMargins(0, 0, 0, 0);
    pair->setSpacing(0);
    caption->setWordWrap(true);
    caption->setBuddy(field);
    pair->addWidget(caption);
    pair->addWidget(field, 0, fieldAlignment);
    return pair;
}

void WrapCaption(QAbstractButton* button, int width) {
    // Earlier line breaks are undone first, so the method can be called again after the font or
    // the width has changed.
    const QString text = QString(button->text()).replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QFontMetrics metrics = button->fontMetrics();
    QFont boldFont = button->font();
    boldFont.setBold(true);
    const QFontMetrics bold(boldFont);
    const auto textWidth = [&](const QString& t) {
        return qMax(metrics.horizontalAdvance(t), bold.horizontalAdvance(t));
    };
    // The room around the caption: the indicator of a check box, the frame of a button.
    auto* push = qobject_cast<QPushButton*>(button);
    // Uses the same text measure that went into the total, so that the difference is the
    // surroundings alone.
    const int around = push ? ButtonWidth(push) - qMax(TextWidth(metrics, push->text()),
                                                       TextWidth(bold, push->text()))
                            : button->sizeHint().width() - TextWidth(metrics, button->text());
    const int room = width - qMax(0, around);
    if (textWidth(text) <= room) {
        button->setText(text);
        return;
    }
    QStringList lines;
    // Fills each line with as many words as fit. In a room of 60, words of 30, 25 and 40 with a
    // space of 5 give two lines: the first two words make exactly 60, the third starts anew. A
    // word wider than the room is not split.
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (!lines.isEmpty() && textWidth(lines.last() + QLatin1Char(' ') + word) <= room)
            lines.last() += QLatin1Char(' ') + word;
        else
            lines << word;
    }
    button->setText(lines.join(QLatin1Char('\n')));
}

TFlowRow* ButtonRow(const QList<QPushButton*>& buttons, int spacing) {
    auto* row = new TFlowRow;
    row->setSpacing(spacing);
    row->SetLineSpacing(spacing);
    // Equal stretches make the buttons on a line equally wide, unless a caption needs more than
    // its share.
    for (QPushButton* b : buttons)
        row->AddWidget(b, 1);
    return row;
}

// The dialog needs its layout and its final width before this call, as wrapped texts decide the
// height. With a design height of 200, a need of 150 gives 200, 260 gives 260 and 400 is held at
// 320.
void FitDialogHeight(QWidget* dialog, int designHeight) {
    QLayout* layout = dialog->layout();
    layout->activate();
    const int need = layout->hasHeightForWidth() ? layout->totalHeightForWidth(dialog->width())
                                                 : layout->totalSizeHint().height();
    dialog->setFixedHeight(qBound(designHeight, need, kDisplayHeight));
}

// For a screen that has no layout yet, since a widget takes just one. The screen owns the returned
// page.
TScrollPage* FillWithPage(QWidget* screen) {
    auto* layout = new QVBoxLayout(screen);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* page = new TScrollPage(screen);
    layout->addWidget(page);
    return page;
}
