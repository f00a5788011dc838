#pragma once

#include <QStringList>

class QWidget;

// What the operator sees of `screen`: every shown control lies on the
// terminal's display whole (a control in a scrolled page counts where
// scrolling brings it), every caption and value of a label, button, check box
// and group's title fits its control at the control's own font, and no two
// controls that show text lie over each other. Returns the faults found, one
// line each naming the control; empty when there are none.
QStringList LayoutFaults(QWidget* screen);

// Fails the running test, listing the faults, when `screen` has any.
#define VERIFY_LAYOUT(screen)                                                                      \
    do {                                                                                           \
        const QStringList layoutFaults_ = LayoutFaults(screen);                                    \
        QVERIFY2(layoutFaults_.isEmpty(), qPrintable(layoutFaults_.join(QLatin1Char('\n'))));      \
    } while (false)
