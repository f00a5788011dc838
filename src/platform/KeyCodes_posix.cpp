#include "platform/KeyCodesOs.h"

// X11's and Wayland's native key codes are key symbols and scan codes, not
// Windows key codes: every key is read from Qt's key.
int NativeKeyCode(const QKeyEvent*) {
    return 0;
}
