#pragma once

#include <QStringList>

class QWidget;

// What the operator sees of `screen`: every shown control lies on the
// terminal's display, and every label's whole text fits the part of the
// label that is shown, at the label's own font. Returns the faults found, one
// line each naming the control; empty when there are none.
QStringList LayoutFaults(QWidget* screen);

// Fails the running test, listing the faults, when `screen` has any.
#define VERIFY_LAYOUT(screen)                                                                      \
    do {                                                                                           \
        const QStringList layoutFaults_ = LayoutFaults(screen);                                    \
        QVERIFY2(layoutFaults_.isEmpty(), qPrintable(layoutFaults_.join(QLatin1Char('\n'))));      \
    } while (false)
