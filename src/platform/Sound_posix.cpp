#include "platform/PlatformOs.h"

#include <QtGlobal>

#ifdef LOTBOOK_HAVE_X11
#include <X11/Xlib.h>

namespace {

// The display of the program's own screens; no sound without one.
Display* BellDisplay() {
    static Display* display = [] {
        return qEnvironmentVariableIsEmpty("DISPLAY") ? nullptr : XOpenDisplay(nullptr);
    }();
    return display;
}

} // namespace

void SystemSound(TSound sound) {
    Display* display = BellDisplay();
    if (!display) return;
    // The bell's pitch and length are the display's settings: set them for
    // this one ring and put the operator's own back.
    XKeyboardState before;
    XGetKeyboardControl(display, &before);
    XKeyboardControl bell;
    bell.bell_pitch = sound == TSound::Found ? 1200 : 400;
    bell.bell_duration = sound == TSound::Found ? 60 : 400;
    XChangeKeyboardControl(display, KBBellPitch | KBBellDuration, &bell);
    XBell(display, 0);
    bell.bell_pitch = before.bell_pitch;
    bell.bell_duration = int(before.bell_duration);
    XChangeKeyboardControl(display, KBBellPitch | KBBellDuration, &bell);
    XFlush(display);
}

#else

// Built without Xlib: no bell to ring.
void SystemSound(TSound) {}

#endif
