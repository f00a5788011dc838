#include "Layout.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QWidget>

namespace {

// The terminal's display.
const QRect kDisplay(0, 0, 240, 320);

QString Name(const QWidget* w) {
    return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                     : w->objectName();
}

// The part of `w` its parents leave visible, in the screen's coordinates
// (the screen's own edges are what is checked, so they do not clip).
QRect ShownPart(const QWidget* w, const QWidget* screen) {
    QRect shown(w->mapTo(screen, QPoint(0, 0)), w->size());
    for (const QWidget* p = w->parentWidget(); p && p != screen; p = p->parentWidget())
        shown &= QRect(p->mapTo(screen, QPoint(0, 0)), p->size());
    return shown;
}

} // namespace

QStringList LayoutFaults(QWidget* screen) {
    // As the operator sees it: after the layouts have taken in the last texts.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QStringList faults;
    if (!kDisplay.contains(QRect(QPoint(0, 0), screen->size())))
        faults << QStringLiteral("%1 is larger than the display").arg(Name(screen));
    for (QWidget* w : screen->findChildren<QWidget*>()) {
        if (w->isWindow() || !w->isVisibleTo(screen)) continue;
        const QRect shown = ShownPart(w, screen);
        if (shown.isEmpty()) continue;
        if (!kDisplay.contains(shown))
            faults << QStringLiteral("%1 lies outside the display").arg(Name(w));
        auto* label = qobject_cast<QLabel*>(w);
        if (!label || label->text().isEmpty()) continue;
        const int m = label->margin();
        const QRect room = label->contentsRect().adjusted(m, m, -m, -m);
        const QRect shownRoom = QRect(label->mapTo(screen, room.topLeft()), room.size()) & shown;
        const int flags = int(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0);
        const QRect needed = QFontMetrics(label->font()).boundingRect(room, flags, label->text());
        if (needed.width() > shownRoom.width() || needed.height() > shownRoom.height())
            faults << QStringLiteral("%1: \"%2\" needs %3×%4, has %5×%6")
                          .arg(Name(label), label->text())
                          .arg(needed.width())
                          .arg(needed.height())
                          .arg(shownRoom.width())
                          .arg(shownRoom.height());
    }
    return faults;
}
