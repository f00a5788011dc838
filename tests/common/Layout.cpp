#include "Layout.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionComboBox>
#include <QToolButton>
#include <QWidget>

namespace {

// The terminal's display.
const QRect kDisplay(0, 0, 240, 320);

QString Name(const QWidget* w) {
    return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                     : w->objectName();
}

// A part of a composite control (the edit of a spin box, a grid's header or
// scroll bar, a calendar's cells): the control itself is what is checked.
bool IsPart(const QWidget* w, const QWidget* screen) {
    if (qobject_cast<const QScrollBar*>(w)) return true;
    // A scroll area's view and page: their controls are what is checked.
    if (auto* area = qobject_cast<const QScrollArea*>(w->parentWidget());
        area && area->viewport() == w)
        return true;
    if (auto* view = w->parentWidget();
        view && qobject_cast<const QScrollArea*>(view->parentWidget()) &&
        static_cast<const QScrollArea*>(view->parentWidget())->widget() == w)
        return true;
    for (const QWidget* p = w->parentWidget(); p && p != screen; p = p->parentWidget())
        if (qobject_cast<const QAbstractSpinBox*>(p) || qobject_cast<const QComboBox*>(p) ||
            qobject_cast<const QAbstractItemView*>(p) || qobject_cast<const QCalendarWidget*>(p))
            return true;
    return false;
}

// The part of `w` the operator can bring into view, in the screen's
// coordinates: what its parents leave visible, where a scrolled page counts
// whole along its scrolling direction for a control no taller than its view.
// `tooTall` tells of a control taller than the view it scrolls in.
QRect ReachablePart(const QWidget* w, const QWidget* screen, bool& tooTall) {
    tooTall = false;
    QRect r = w->geometry();
    for (const QWidget* p = w->parentWidget(); p && p != screen; p = p->parentWidget()) {
        auto* area = qobject_cast<const QScrollArea*>(p->parentWidget());
        if (area && area->viewport() == p &&
            area->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff) {
            // Scrolled until the control shows, when it can.
            if (r.height() > p->height())
                tooTall = true;
            else if (r.top() < 0)
                r.moveTop(0);
            else if (r.bottom() >= p->height())
                r.moveBottom(p->height() - 1);
        }
        r &= p->rect();
        r.translate(p->pos());
    }
    return r;
}

// The text a control shows as its caption or value, and the room it has for it.
bool TextAndRoom(const QWidget* w, QString& text, QRect& room, int& flags) {
    flags = 0;
    if (auto* label = qobject_cast<const QLabel*>(w)) {
        if (!label->pixmap().isNull()) return false;
        text = label->text();
        const int m = label->margin();
        room = label->contentsRect().adjusted(m, m, -m, -m);
        flags = int(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0);
        // A framed label keeps its text off the frame on the sides it is
        // aligned to (half an "x" unless it has an indent of its own).
        int indent = label->indent();
        if (indent < 0 && label->frameWidth() > 0)
            indent = label->fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2 - m;
        if (indent > 0) {
            const Qt::Alignment align = label->alignment();
            room.adjust(align & Qt::AlignLeft ? indent : 0, align & Qt::AlignTop ? indent : 0,
                        align & Qt::AlignRight ? -indent : 0,
                        align & Qt::AlignBottom ? -indent : 0);
        }
        return true;
    }
    if (auto* list = qobject_cast<const QComboBox*>(w)) {
        // The chosen item in the drop-down's field.
        text = list->currentText();
        QStyleOptionComboBox option;
        option.initFrom(list);
        option.editable = list->isEditable();
        room = list->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                             QStyle::SC_ComboBoxEditField, list);
        flags = Qt::AlignLeft | Qt::AlignVCenter;
        return true;
    }
    if (auto* box = qobject_cast<const QCheckBox*>(w)) {
        text = box->text();
        // The indicator and its spacing come before the caption.
        const int indicator = box->sizeHint().width() -
                              QFontMetrics(box->font()).size(Qt::TextShowMnemonic, text).width();
        room = box->rect().adjusted(qMax(0, indicator - 1), 0, 0, 0);
        return true;
    }
    if (auto* button = qobject_cast<const QAbstractButton*>(w)) {
        text = button->text();
        const int icon = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
        // Inside the button's frame (a tool button's is a line at most).
        const int frame = qobject_cast<const QToolButton*>(w) ? 1 : 2;
        room = button->rect().adjusted(frame + icon, frame, -frame, -frame);
        return true;
    }
    return false;
}

bool ShowsText(const QWidget* w) {
    // Fields, even empty.
    if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
        qobject_cast<const QComboBox*>(w))
        return true;
    QString text;
    QRect room;
    int flags = 0;
    return TextAndRoom(w, text, room, flags) && !text.isEmpty();
}

// Where the window shows `w`, scrolled or not.
QRect InWindow(const QWidget* w) {
    return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size());
}

bool Overlap(int a1, int a2, int b1, int b2) {
    return a1 <= b2 && b1 <= a2;
}

// The controls of `controls` that their window shows.
QList<QWidget*> Shown(const QList<QWidget*>& controls) {
    QList<QWidget*> shown;
    for (QWidget* w : controls)
        if (w->isVisibleTo(w->window())) shown << w;
    return shown;
}

} // namespace

QStringList CaptionFaults(QWidget* screen, const QList<std::pair<QWidget*, QWidget*>>& pairs) {
    QList<std::pair<QWidget*, QWidget*>> all = pairs;
    for (QLabel* caption : screen->findChildren<QLabel*>())
        if (caption->buddy() && caption->window() == screen)
            all.append({caption, caption->buddy()});
    QStringList faults;
    for (const auto& [caption, field] : all) {
        if (!caption->isVisibleTo(screen) || !field->isVisibleTo(screen)) continue;
        const QRect c = InWindow(caption);
        const QRect f = InWindow(field);
        const bool beside =
            f.left() > c.right() && Overlap(c.top(), c.bottom(), f.top(), f.bottom());
        const bool below =
            f.top() > c.bottom() && Overlap(c.left(), c.right(), f.left(), f.right());
        // The room between them, where no other text or field may stand.
        const QRect between = beside ? QRect(QPoint(c.right() + 1, qMax(c.top(), f.top())),
                                             QPoint(f.left() - 1, qMin(c.bottom(), f.bottom())))
                                     : QRect(QPoint(qMax(c.left(), f.left()), c.bottom() + 1),
                                             QPoint(qMin(c.right(), f.right()), f.top() - 1));
        QWidget* inBetween = nullptr;
        if (beside || below)
            for (QWidget* w : screen->findChildren<QWidget*>()) {
                if (w == caption || w == field || w->isAncestorOf(caption) ||
                    w->isAncestorOf(field) || field->isAncestorOf(w) || w->isWindow() ||
                    !w->isVisibleTo(screen) || IsPart(w, screen) || !ShowsText(w))
                    continue;
                if (InWindow(w).intersects(between)) inBetween = w;
            }
        if (inBetween)
            faults << QStringLiteral("%1 stands between %2 and its caption %3")
                          .arg(Name(inBetween), Name(field), Name(caption));
        else if (f.top() < c.top() || !(beside || below))
            faults << QStringLiteral("%1 (%2,%3 %4×%5) is neither beside nor below its caption %6 "
                                     "(%7,%8 %9×%10)")
                          .arg(Name(field))
                          .arg(f.x())
                          .arg(f.y())
                          .arg(f.width())
                          .arg(f.height())
                          .arg(Name(caption))
                          .arg(c.x())
                          .arg(c.y())
                          .arg(c.width())
                          .arg(c.height());
    }
    return faults;
}

QStringList TopDownFaults(const QList<QWidget*>& given) {
    const QList<QWidget*> topDown = Shown(given);
    QStringList faults;
    for (int i = 1; i < topDown.size(); ++i)
        if (InWindow(topDown[i]).top() <= InWindow(topDown[i - 1]).bottom())
            faults
                << QStringLiteral("%1 is not below %2").arg(Name(topDown[i]), Name(topDown[i - 1]));
    return faults;
}

QStringList LeftToRightFaults(const QList<QWidget*>& given) {
    const QList<QWidget*> leftToRight = Shown(given);
    QStringList faults;
    for (int i = 1; i < leftToRight.size(); ++i) {
        const QRect before = InWindow(leftToRight[i - 1]);
        const QRect r = InWindow(leftToRight[i]);
        if (r.left() <= before.right() ||
            !Overlap(before.top(), before.bottom(), r.top(), r.bottom()))
            faults << QStringLiteral("%1 is not beside %2 on its right")
                          .arg(Name(leftToRight[i]), Name(leftToRight[i - 1]));
    }
    return faults;
}

QStringList ReadingOrderFaults(const QList<QWidget*>& given) {
    const QList<QWidget*> reading = Shown(given);
    QStringList faults;
    for (int i = 1; i < reading.size(); ++i) {
        const QRect before = InWindow(reading[i - 1]);
        const QRect r = InWindow(reading[i]);
        const bool beside = r.left() > before.right() &&
                            Overlap(before.top(), before.bottom(), r.top(), r.bottom());
        if (!beside && r.top() <= before.bottom())
            faults << QStringLiteral("%1 does not follow %2")
                          .arg(Name(reading[i]), Name(reading[i - 1]));
    }
    return faults;
}

QStringList LayoutFaults(QWidget* screen) {
    // As the operator sees it: after the layouts have taken in the last texts.
    for (int round = 0; round < 3; ++round)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QStringList faults;
    if (!kDisplay.contains(QRect(QPoint(0, 0), screen->size())))
        faults << QStringLiteral("%1 is larger than the display").arg(Name(screen));
    QList<std::pair<QWidget*, QRect>> texts;
    for (QWidget* w : screen->findChildren<QWidget*>()) {
        if (w->isWindow() || !w->isVisibleTo(screen) || IsPart(w, screen)) continue;
        bool tooTall = false;
        const QRect reach = ReachablePart(w, screen, tooTall);
        // Kept out of sight by its panel on purpose.
        if (reach.isEmpty()) continue;
        if (tooTall)
            faults << QStringLiteral("%1 is taller than the view it scrolls in").arg(Name(w));
        if (!kDisplay.contains(reach))
            faults << QStringLiteral("%1 lies outside the display").arg(Name(w));
        else if (reach.size() != w->size())
            faults << QStringLiteral("%1 is cut to %2×%3 of its %4×%5")
                          .arg(Name(w))
                          .arg(reach.width())
                          .arg(reach.height())
                          .arg(w->width())
                          .arg(w->height());
        // Where it is, scrolled or not: controls of one page scroll together.
        if (ShowsText(w)) texts.append({w, QRect(w->mapTo(screen, QPoint(0, 0)), w->size())});
        QString text;
        QRect room;
        int flags = 0;
        if (!TextAndRoom(w, text, room, flags) || text.isEmpty()) continue;
        const QRect needed =
            QFontMetrics(w->font()).boundingRect(room, flags | Qt::TextShowMnemonic, text);
        if (needed.width() > room.width() || needed.height() > room.height())
            faults << QStringLiteral("%1: \"%2\" needs %3×%4, has %5×%6")
                          .arg(Name(w), text)
                          .arg(needed.width())
                          .arg(needed.height())
                          .arg(room.width())
                          .arg(room.height());
    }
    if (auto* group = qobject_cast<QGroupBox*>(screen); group && !group->title().isEmpty()) {
        // A group's title is drawn by the group itself.
        if (QFontMetrics(group->font()).horizontalAdvance(group->title()) > group->width())
            faults << QStringLiteral("%1: title cut").arg(Name(group));
    }
    for (QGroupBox* group : screen->findChildren<QGroupBox*>())
        if (group->isVisibleTo(screen) &&
            QFontMetrics(group->font()).horizontalAdvance(group->title()) > group->width())
            faults << QStringLiteral("%1: title \"%2\" cut").arg(Name(group), group->title());
    // No two texts over each other.
    for (int i = 0; i < texts.size(); ++i)
        for (int j = i + 1; j < texts.size(); ++j) {
            QWidget* a = texts[i].first;
            QWidget* b = texts[j].first;
            if (a->isAncestorOf(b) || b->isAncestorOf(a)) continue;
            if (texts[i].second.intersects(texts[j].second))
                faults << QStringLiteral("%1 and %2 overlap").arg(Name(a), Name(b));
        }
    return faults + CaptionFaults(screen);
}
