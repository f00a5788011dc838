#pragma once

#include <QList>
#include <QStringList>
#include <utility>

class QWidget;

// What the operator sees of `screen`: every shown control lies on the
// terminal's display whole (a control in a scrolled page counts where
// scrolling brings it), every caption and value of a label, button, check box
// and group's title fits its control at the control's own font, no two
// controls that show text lie over each other, and each caption stands beside
// or over the control it names (CaptionFaults). Returns the faults found, one
// line each naming the control; empty when there are none.
QStringList LayoutFaults(QWidget* screen);

// Each caption of `screen` and the control it names (a label's buddy, and
// the pairs given as caption and control): the control's top is not above the
// caption's, and it lies to the caption's right on the same row (their heights
// overlap) or below the caption, overlapping it across. A pair of which
// either is hidden is not checked. LayoutFaults checks the buddies.
QStringList CaptionFaults(QWidget* screen, const QList<std::pair<QWidget*, QWidget*>>& pairs = {});

// Controls in order where their window shows them: each of `topDown` wholly
// below the one before it; each of `leftToRight` wholly to the right of the
// one before it and on the same row; each of `reading` after the one before
// it as a text is read: to its right on the same row, or wholly below it.
// Hidden controls are passed over.
QStringList TopDownFaults(const QList<QWidget*>& topDown);
QStringList LeftToRightFaults(const QList<QWidget*>& leftToRight);
QStringList ReadingOrderFaults(const QList<QWidget*>& reading);

// Fails the running test, listing the faults, when `screen` has any.
#define VERIFY_LAYOUT(screen)                                                                      \
    do {                                                                                           \
        const QStringList layoutFaults_ = LayoutFaults(screen);                                    \
        QVERIFY2(layoutFaults_.isEmpty(), qPrintable(layoutFaults_.join(QLatin1Char('\n'))));      \
    } while (false)

// Fails the running test, listing the faults, when `faults` has any.
#define VERIFY_NO_FAULTS(faults)                                                                   \
    do {                                                                                           \
        const QStringList faults_ = (faults);                                                      \
        QVERIFY2(faults_.isEmpty(), qPrintable(faults_.join(QLatin1Char('\n'))));                  \
    } while (false)
