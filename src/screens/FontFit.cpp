#include "screens/FontFit.h"

#include "core/Settings.h"
#include "screens/Layouts.h"
#include "screens/Panels.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>

namespace {

const char* const kExcluded = "lotbookFontFitExcluded";
// The terminal's display.
constexpr int kDisplayHeight = 320;
// Room between controls that the fit puts on lines of their own.
constexpr int kLineGap = 2;
// The least gap left between rows when the screen runs out of height.
constexpr int kLeastRowGap = 2;
// An edit keeps room for this many digits: a date, a quantity, a price.
constexpr int kEditDigits = 10;

bool Excluded(const QWidget* w) {
    return w->property(kExcluded).toBool();
}

// The font a control shows at the default size: controls that took the
// configured size (or the main menu's number, two points above it) scale
// back by the difference; controls with a font of their own keep it.
QFont DefaultSizeFont(const QWidget* w, int size) {
    QFont f = w->font();
    const int above = f.pointSize() - size;
    if (f.pointSize() > 0 && above >= 0 && above <= 2) f.setPointSize(kDefaultFontSize + above);
    return f;
}

// How much taller one line of the control's text is than at the default size.
int Growth(const QWidget* w, int size) {
    return qMax(0,
                QFontMetrics(w->font()).height() - QFontMetrics(DefaultSizeFont(w, size)).height());
}

QString TextOf(const QWidget* w) {
    if (auto* l = qobject_cast<const QLabel*>(w))
        return l->pixmap().isNull() ? l->text() : QString();
    if (auto* b = qobject_cast<const QAbstractButton*>(w)) return b->text();
    return {};
}

// Lines of text a control shows in the height the screen gave it.
int DesignLines(const QWidget* w, const QRect& design, int size) {
    auto* l = qobject_cast<const QLabel*>(w);
    if (!l || !l->wordWrap()) return 1;
    const int spacing = QFontMetrics(DefaultSizeFont(w, size)).lineSpacing();
    return qMax(1, (design.height() - 2 * l->frameWidth() - 2 * l->margin()) / qMax(1, spacing));
}

// The width the control's text needs (0: whatever it is given).
int NeededWidth(const QWidget* w) {
    const QFontMetrics fm(w->font());
    if (auto* l = qobject_cast<const QLabel*>(w)) {
        if (TextOf(l).isEmpty()) return 0;
        return l->wordWrap() ? l->minimumSizeHint().width() : l->sizeHint().width();
    }
    if (qobject_cast<const QCheckBox*>(w) || qobject_cast<const QRadioButton*>(w) ||
        qobject_cast<const QToolButton*>(w) || qobject_cast<const QComboBox*>(w))
        return w->sizeHint().width();
    if (auto* b = qobject_cast<const QPushButton*>(w)) {
        // The style's room around the caption (measured where its least
        // button width does not count), for the caption plain or bold: a
        // focused button may show it bold.
        QStyleOptionButton option;
        option.initFrom(b);
        option.text = b->text();
        constexpr int kWide = 400;
        const int room =
            b->style()
                ->sizeFromContents(QStyle::CT_PushButton, &option, QSize(kWide, fm.height()), b)
                .width() -
            kWide;
        QFont bold = b->font();
        bold.setBold(true);
        const int text =
            qMax(fm.horizontalAdvance(b->text()), QFontMetrics(bold).horizontalAdvance(b->text()));
        const int icon = b->icon().isNull() ? 0 : b->iconSize().width() + 4;
        return text + icon + qMax(8, room);
    }
    if (auto* e = qobject_cast<const QLineEdit*>(w))
        return fm.horizontalAdvance(QString(kEditDigits, QLatin1Char('0'))) + 10 +
               20 * int(e->actions().size());
    if (qobject_cast<const QAbstractSpinBox*>(w)) return w->minimumSizeHint().width();
    return 0;
}

// A caption that cannot stand on one line in `width` is given more, at its
// spaces (a check box's caption breaks where its first line is fullest).
bool WrapCaption(QWidget* w, int width) {
    auto* box = qobject_cast<QAbstractButton*>(w);
    if (box && (qobject_cast<QCheckBox*>(w) || qobject_cast<QPushButton*>(w))) {
        const QString text = box->text();
        if (text.contains(QLatin1Char('\n')) || !text.contains(QLatin1Char(' '))) return false;
        const int room = width - (NeededWidth(box) - box->fontMetrics().horizontalAdvance(text));
        int cut = text.indexOf(QLatin1Char(' '));
        for (int next = cut; next >= 0; next = text.indexOf(QLatin1Char(' '), next + 1)) {
            if (box->fontMetrics().horizontalAdvance(text.left(next)) > room) break;
            cut = next;
        }
        box->setText(text.left(cut) + QLatin1Char('\n') + text.mid(cut + 1));
        return true;
    }
    auto* l = qobject_cast<QLabel*>(w);
    if (!l || l->wordWrap() || !l->text().contains(QLatin1Char(' '))) return false;
    l->setWordWrap(true);
    return true;
}

// The height a control needs at its width: its text's lines grown with the font.
int NeededHeight(QWidget* w, const QRect& design, int width, int size) {
    int height = design.height() + Growth(w, size) * DesignLines(w, design, size);
    if (qobject_cast<QAbstractButton*>(w) && TextOf(w).contains(QLatin1Char('\n')))
        height = qMax(height, w->sizeHint().height());
    if (auto* l = qobject_cast<QLabel*>(w); l && l->wordWrap() && !l->text().isEmpty())
        height = qMax(height, l->heightForWidth(width));
    return height;
}

// Puts a control where the fit wants it, whatever fixed size the screen gave it.
void Place(QWidget* w, const QRect& place) {
    if (w->geometry() == place) return;
    if (w->minimumWidth() > place.width() || w->maximumWidth() < place.width()) {
        w->setMinimumWidth(0);
        w->setMaximumWidth(QWIDGETSIZE_MAX);
    }
    if (w->minimumHeight() > place.height() || w->maximumHeight() < place.height()) {
        w->setMinimumHeight(0);
        w->setMaximumHeight(QWIDGETSIZE_MAX);
    }
    w->setGeometry(place);
}

// The width a layout's item needs for its texts: a control what its text
// needs (or the least width it was given), a row the sum of its items.
int RowNeed(QLayout* layout);
int ItemNeed(QLayoutItem* item) {
    if (item->isEmpty()) return 0;
    if (QWidget* w = item->widget()) return qMax(NeededWidth(w), w->minimumWidth());
    if (QLayout* l = item->layout()) return RowNeed(l);
    return item->minimumSize().width();
}
int RowNeed(QLayout* layout) {
    const QMargins m = layout->contentsMargins();
    auto* box = qobject_cast<QBoxLayout*>(layout);
    const bool across = box && (box->direction() == QBoxLayout::LeftToRight ||
                                box->direction() == QBoxLayout::RightToLeft);
    int need = 0, shown = 0;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (item->isEmpty()) continue;
        need = across ? need + ItemNeed(item) : qMax(need, ItemNeed(item));
        ++shown;
    }
    if (across) need += qMax(0, shown - 1) * qMax(0, layout->spacing());
    return need + m.left() + m.right();
}

struct TItem {
    QWidget* w;
    QRect design;
    int need = 0;   // width the text needs
    int width = 0;  // width given
    int height = 0; // height given
    int x = 0, y = 0;
};

} // namespace

TFontFit::TFontFit(QWidget* screen, int fontSize)
    : QObject(screen), m_screen(screen), m_fontSize(fontSize) {
    screen->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget*, QWidget* now) { FocusChanged(now); });
}

void TFontFit::Exclude(QWidget* w) {
    w->setProperty(kExcluded, true);
}

QWidget* TFontFit::Container() const {
    return m_content ? m_content.data() : m_screen;
}

void TFontFit::Watch(QWidget* w) {
    if (w->property("lotbookFontFitWatched").toBool()) return;
    w->setProperty("lotbookFontFitWatched", true);
    w->installEventFilter(this);
}

bool TFontFit::eventFilter(QObject* watched, QEvent* event) {
    if (m_fitting) return false;
    switch (event->type()) {
    case QEvent::LayoutRequest:
        if ((watched == m_screen || watched == m_content) && m_screen->isVisible()) {
            if (m_screen->layout()) m_screen->layout()->activate();
            Fit();
        } else if (m_screen->isVisible()) {
            // A panel's control changed its text.
            QCoreApplication::postEvent(m_screen, new QEvent(QEvent::LayoutRequest));
        }
        break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        // The screen moved or showed a control itself: fit again.
        if (watched != m_screen && watched != m_content && m_screen->isVisible())
            QCoreApplication::postEvent(m_screen, new QEvent(QEvent::LayoutRequest));
        break;
    default:
        break;
    }
    return false;
}

void TFontFit::FocusChanged(QWidget* now) {
    if (m_scroll && now && m_content && m_content->isAncestorOf(now))
        m_scroll->ensureWidgetVisible(now, 0, 4);
}

void TFontFit::Fit() {
    // A screen built of the layout shapes lays itself out.
    if (m_screen->findChild<TScrollPage*>() || m_screen->findChild<TFlowRow*>() ||
        m_screen->objectName() == QLatin1String("fmMain"))
        return;
    if (m_fitting) return;
    m_fitting = true;
    FitLayouts();
    if (!m_screen->layout()) {
        const int width = m_screen->width();
        if (m_content) {
            const int inner = width - m_scroll->verticalScrollBar()->sizeHint().width();
            m_content->setFixedSize(inner, FitChildren(m_content, inner));
        } else {
            int needed = FitChildren(m_screen, width);
            // A dialog smaller than the display grows first.
            if (needed > m_screen->height() && m_screen->height() < kDisplayHeight &&
                m_screen->minimumHeight() == m_screen->maximumHeight()) {
                m_screen->setFixedHeight(qMin(kDisplayHeight, needed));
                needed = FitChildren(m_screen, width);
            }
            if (needed > m_screen->height()) {
                // The content scrolls: the controls move into a scrolled page
                // as they are, keeping their focus and whether they show.
                m_scroll = new QScrollArea(m_screen);
                m_scroll->setObjectName(QStringLiteral("FontFitScroll"));
                m_scroll->setFrameShape(QFrame::NoFrame);
                m_scroll->setFocusPolicy(Qt::NoFocus);
                m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
                m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
                m_scroll->viewport()->setAutoFillBackground(false);
                m_content = new QWidget;
                m_content->setObjectName(QStringLiteral("FontFitPage"));
                m_content->setAutoFillBackground(false);
                QWidget* focus = m_screen->focusWidget();
                const QObjectList children = m_screen->children();
                for (QObject* o : children) {
                    auto* w = qobject_cast<QWidget*>(o);
                    if (!w || w == m_scroll || w->isWindow() || Excluded(w)) continue;
                    const bool hidden = w->isHidden();
                    const QRect place = w->geometry();
                    w->setParent(m_content);
                    w->setGeometry(place);
                    w->setHidden(hidden);
                }
                m_content->installEventFilter(this);
                m_scroll->setWidget(m_content);
                m_scroll->setGeometry(m_screen->rect());
                const int inner = width - m_scroll->verticalScrollBar()->sizeHint().width();
                m_content->setFixedSize(inner, FitChildren(m_content, inner));
                m_scroll->lower();
                m_scroll->show();
                if (focus) focus->setFocus();
            }
        }
        if (m_scroll) {
            m_scroll->setGeometry(m_screen->rect());
            if (QWidget* focus = m_screen->focusWidget()) FocusChanged(focus);
        }
    }
    m_fitting = false;
}

int TFontFit::FitChildren(QWidget* container, int width) {
    // The controls that show, by the place the screen gave them.
    QList<TItem> items, below;
    for (QObject* o : container->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (!w || w->isWindow() || Excluded(w) || w == m_scroll) continue;
        Watch(w);
        QRect& design = m_design[w];
        const auto placed = m_placed.constFind(w);
        if (design.isNull() || (placed != m_placed.constEnd() && *placed != w->geometry()))
            design = w->geometry();
        if (w->isHidden()) continue;
        // Controls a panel keeps below its visible part stay there.
        if (container != m_screen && container != m_content &&
            design.top() >= m_design.value(container, container->geometry()).height()) {
            below.append({w, design});
            continue;
        }
        items.append({w, design});
    }
    // A group's title takes its first rows: the controls in it move down as it grows.
    const int titleGrowth = qobject_cast<QGroupBox*>(container) ? Growth(container, m_fontSize) : 0;
    std::sort(items.begin(), items.end(), [](const TItem& a, const TItem& b) {
        return a.design.top() != b.design.top() ? a.design.top() < b.design.top()
                                                : a.design.left() < b.design.left();
    });
    // Rows: controls whose vertical extents overlap.
    QList<QList<TItem>> rows;
    int rowBottom = -1;
    for (const TItem& item : items) {
        if (rows.isEmpty() || item.design.top() >= rowBottom) {
            rows.append(QList<TItem>());
            rowBottom = item.design.bottom() + 1;
        } else {
            rowBottom = qMax(rowBottom, item.design.bottom() + 1);
        }
        rows.last().append(item);
    }

    // Places a row's controls from `top`; returns the row's height.
    const auto placeRow = [&](QList<TItem>& row, int top) {
        std::sort(row.begin(), row.end(),
                  [](const TItem& a, const TItem& b) { return a.design.left() < b.design.left(); });
        const int designTop = std::min_element(row.begin(), row.end(), [](auto& a, auto& b) {
                                  return a.design.top() < b.design.top();
                              })->design.top();
        const int left = qMax(0, qMin(row.first().design.left(), 4));
        const int right = qMax(0, qMin(width - 1 - row.last().design.right(), 4));
        for (TItem& it : row) {
            if (it.w->layout() == nullptr && !it.w->children().isEmpty() &&
                (qobject_cast<QGroupBox*>(it.w) ||
                 it.w->metaObject() == &QFrame::staticMetaObject ||
                 it.w->metaObject() == &QWidget::staticMetaObject))
                it.need = 0; // a panel: its controls are fitted inside it
            else
                it.need = NeededWidth(it.w);
            it.width = qMin(qMax(it.design.width(), it.need), width - qMin(it.design.left(), left));
        }
        // Wider than the screen gave it, or beyond the edge (of a scrolled page).
        const bool grown = std::any_of(row.begin(), row.end(), [&](const TItem& it) {
            return it.width > it.design.width() || it.design.right() >= width;
        });
        bool oneLine = true;
        if (grown) {
            // Wider texts push their neighbours right, then back from the edge.
            for (int pass = 0; pass < 2; ++pass) {
                for (int i = 0; i < row.size(); ++i) {
                    const int gap =
                        i ? qMax(kLineGap, row[i].design.left() - row[i - 1].design.right() - 1)
                          : 0;
                    row[i].x = i ? qMax(row[i].design.left(), row[i - 1].x + row[i - 1].width + gap)
                                 : row[i].design.left();
                }
                for (int i = int(row.size()) - 1; i >= 0; --i) {
                    const int limit = i + 1 < row.size() ? row[i + 1].x - kLineGap - row[i].width
                                                         : width - right - row[i].width;
                    row[i].x = qMin(row[i].x, limit);
                }
                oneLine = row.first().x >= left;
                if (oneLine || pass) break;
                // Then the controls with room to spare give it up, in
                // proportion, down to what their texts need.
                int used = left + right, slack = 0;
                for (int i = 0; i < row.size(); ++i) {
                    used += row[i].width + (i ? kLineGap : 0);
                    slack += qMax(0, row[i].width - qMax(row[i].need, 1));
                }
                const int over = used - width;
                if (slack < over) {
                    oneLine = false;
                    break;
                }
                for (TItem& it : row) {
                    const int spare = qMax(0, it.width - qMax(it.need, 1));
                    it.width -= (over * spare + slack - 1) / qMax(1, slack);
                }
            }
        } else {
            for (TItem& it : row)
                it.x = it.design.left();
        }
        if (oneLine) {
            int height = 0;
            for (TItem& it : row) {
                it.height = NeededHeight(it.w, it.design, it.width, m_fontSize);
                if (it.w->layout() == nullptr && !it.w->children().isEmpty() && it.need == 0 &&
                    !qobject_cast<QAbstractItemView*>(it.w) && !qobject_cast<QComboBox*>(it.w) &&
                    !qobject_cast<QAbstractSpinBox*>(it.w) && !qobject_cast<QLabel*>(it.w)) {
                    it.height = qMax(it.design.height(), FitChildren(it.w, it.width));
                }
                it.y = top + it.design.top() - designTop;
                height = qMax(height, it.y - top + it.height);
            }
            return height;
        }
        // A line for each control: captions at the left, the rest across.
        int y = top;
        for (TItem& it : row) {
            it.x = left;
            it.width = width - left - right;
            if (it.need > it.width && WrapCaption(it.w, it.width)) it.need = NeededWidth(it.w);
            if (qobject_cast<QPushButton*>(it.w))
                it.width = qMin(it.width, qMax(it.design.width(), it.need));
            it.height = NeededHeight(it.w, it.design, it.width, m_fontSize);
            it.y = y;
            y += it.height + kLineGap;
        }
        return y - kLineGap - top;
    };

    // The rows top-down, each as far below the one above as the screen had it.
    QList<int> gaps;
    int previousBottom = 0;
    for (const QList<TItem>& row : rows) {
        int top = INT_MAX, bottom = 0;
        for (const TItem& it : row) {
            top = qMin(top, it.design.top());
            bottom = qMax(bottom, it.design.bottom() + 1);
        }
        gaps.append(qMax(0, top - previousBottom));
        previousBottom = bottom;
    }
    const auto layOut = [&](double gapShare) {
        int y = 0;
        for (int r = 0; r < rows.size(); ++r) {
            const int gap = gaps[r] <= kLeastRowGap
                                ? gaps[r]
                                : kLeastRowGap + int((gaps[r] - kLeastRowGap) * gapShare);
            y += gap + (r == 0 ? titleGrowth : 0);
            y += placeRow(rows[r], y);
        }
        return y;
    };
    int height = layOut(1.0);
    // Short of height: the gaps between the rows shrink first.
    const int room = container == m_content ? INT_MAX : container->height();
    if (height > room && container == m_screen) {
        int slack = 0;
        for (int g : gaps)
            slack += qMax(0, g - kLeastRowGap);
        if (slack > 0) height = layOut(qMax(0.0, 1.0 - double(height - room) / slack));
    }
    for (const QList<TItem>& row : rows)
        for (const TItem& it : row) {
            const QRect place(it.x, it.y, it.width, it.height);
            Place(it.w, place);
            m_placed[it.w] = place;
        }
    const int designHeight = m_design.value(container, container->geometry()).height();
    for (const TItem& it : below) {
        const QRect place = it.design.translated(0, qMax(0, height - designHeight));
        Place(it.w, place);
        m_placed[it.w] = place;
    }
    return height;
}

QList<QWidget*> TFontFit::Own() const {
    QList<QWidget*> own;
    for (QWidget* w : m_screen->findChildren<QWidget*>())
        if (w->window() == m_screen) own.append(w);
    return own;
}

void TFontFit::FitLayouts() {
    if (QLayout* top = m_screen->layout()) top->activate();
    // Rows of a layout that cannot hold their texts: captions wrap, edits
    // narrow, and what still does not fit continues on another line.
    for (int pass = 0; pass < 8; ++pass) {
        bool changed = false;
        for (QBoxLayout* box : m_screen->findChildren<QBoxLayout*>()) {
            // Rows of this screen only, not of the screens it owns.
            if (!box->parentWidget() || box->parentWidget()->window() != m_screen) continue;
            if (box->direction() != QBoxLayout::LeftToRight &&
                box->direction() != QBoxLayout::RightToLeft)
                continue;
            const int room = box->geometry().width();
            if (room <= 0) continue;
            const auto needed = [box] { return RowNeed(box); };
            if (needed() <= room) continue;
            for (int i = 0; i < box->count(); ++i) {
                QWidget* w = box->itemAt(i)->widget();
                if (!w) continue;
                if (WrapCaption(w, room)) changed = true;
                const int need = qMin(NeededWidth(w), room);
                if (qobject_cast<QLineEdit*>(w) && w->minimumWidth() > need) {
                    w->setMinimumWidth(need);
                    changed = true;
                } else if (!qobject_cast<QLineEdit*>(w) && w->maximumWidth() < need) {
                    w->setMinimumWidth(need);
                    w->setMaximumWidth(need);
                    changed = true;
                }
            }
            if (needed() <= room) continue;
            // The row goes on as a column of lines, each as full as it can be
            // (a row that is a panel's layout or the item of another row).
            QWidget* owner = box->parentWidget();
            auto* outer = qobject_cast<QBoxLayout*>(box->parent());
            if (!(owner && owner->layout() == box) && !outer) continue;
            const int spacing = qMax(kLineGap, box->spacing());
            const QMargins margins = box->contentsMargins();
            struct TTaken {
                QLayoutItem* item;
                int stretch;
            };
            QList<TTaken> taken;
            for (int i = 0; i < box->count(); ++i)
                taken.append({box->itemAt(i), box->stretch(i)});
            while (box->count())
                box->takeAt(0);
            auto* column = new QVBoxLayout;
            column->setSpacing(spacing);
            column->setContentsMargins(margins);
            QHBoxLayout* line = nullptr;
            int used = 0;
            const int inner = room - margins.left() - margins.right();
            for (const TTaken& t : taken) {
                const int need = ItemNeed(t.item);
                if (!line || (used > 0 && used + spacing + need > inner)) {
                    line = new QHBoxLayout;
                    line->setSpacing(box->spacing());
                    column->addLayout(line);
                    used = 0;
                }
                used += (used ? spacing : 0) + need;
                if (QWidget* w = t.item->widget()) {
                    line->addWidget(w, t.stretch, t.item->alignment());
                    delete t.item;
                } else {
                    line->addItem(t.item);
                }
            }
            if (outer) {
                const int index = outer->indexOf(box);
                const int stretch = outer->stretch(index);
                outer->takeAt(index);
                outer->insertLayout(index, column, stretch);
                delete box;
            } else {
                delete box;
                owner->setLayout(column);
            }
            changed = true;
            break;
        }
        // Panels of a fixed height grow to what their layouts need now.
        for (QWidget* w : Own()) {
            QLayout* l = w->layout();
            if (!l || w->isWindow() || w->maximumHeight() >= QWIDGETSIZE_MAX) continue;
            l->activate();
            int need = l->hasHeightForWidth()
                           ? l->totalHeightForWidth(w->width())
                           : qMax(l->totalMinimumSize().height(), l->totalSizeHint().height());
            if (qobject_cast<QToolBar*>(w)) {
                // A tool bar grows with its buttons' text.
                QRect& design = m_design[w];
                if (design.isNull()) design = w->geometry();
                need = design.height();
                for (QToolButton* b : w->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly))
                    need = qMax(need, design.height() + Growth(b, m_fontSize));
            }
            if (need > w->height() && need > w->maximumHeight()) {
                w->setFixedHeight(need);
                changed = true;
            }
        }
        // Controls of a fixed height in a layout grow with their text's line,
        // and wrapped texts in a layout or a splitter keep their lines.
        for (QWidget* w : Own()) {
            QWidget* parent = w->parentWidget();
            if (w->isWindow() || w->layout() || !parent || Excluded(w) ||
                !(parent->layout() || qobject_cast<QSplitter*>(parent)) ||
                qobject_cast<TWholeTextLabel*>(w))
                continue;
            QRect& design = m_design[w];
            if (design.isNull()) design = w->geometry();
            auto* label = qobject_cast<QLabel*>(w);
            if (label && label->wordWrap()) {
                const int lines = DesignLines(w, design, m_fontSize);
                const int need = lines * w->fontMetrics().lineSpacing() + 2 * label->frameWidth() +
                                 2 * label->margin();
                if (need > w->minimumHeight() && need > design.height()) {
                    w->setMinimumHeight(need);
                    // A splitter gives its parts their least sizes only when told.
                    if (auto* splitter = qobject_cast<QSplitter*>(parent)) splitter->refresh();
                    changed = true;
                }
            } else if (w->minimumHeight() == w->maximumHeight() && !TextOf(w).isEmpty()) {
                const int need = design.height() + Growth(w, m_fontSize);
                if (need > w->height()) {
                    w->setFixedHeight(need);
                    changed = true;
                }
            }
        }
        // Panels that place their controls themselves inside a layout.
        for (QWidget* w : Own()) {
            if (w->layout() || w->isWindow() || !w->parentWidget() ||
                !w->parentWidget()->layout() || w->metaObject() != &QFrame::staticMetaObject ||
                w->children().isEmpty())
                continue;
            QRect& design = m_design[w];
            if (design.isNull()) design = w->geometry();
            Watch(w);
            const int need = qMax(design.height(), FitChildren(w, w->width()));
            if (need != w->height() && w->minimumHeight() == w->maximumHeight()) {
                w->setFixedHeight(need);
                changed = true;
            }
        }
        if (QLayout* top = m_screen->layout()) top->activate();
        if (!changed) break;
    }
}
