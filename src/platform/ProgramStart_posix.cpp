#include "platform/PlatformOs.h"

// A program of this system opens its windows as its window manager and its
// own settings say: there is nothing to ask for at the start.
void OpenMinimised(QProcess&) {}
