#include "platform/Sound.h"

#include <QtGlobal>

#ifdef Q_OS_WIN
#include <windows.h>
#elif defined(LOTBOOK_HAVE_X11)
#include <X11/Xlib.h>
#endif

namespace {

#ifdef Q_OS_WIN
void SystemSound(TSound sound) {
    MessageBeep(sound == TSound::Found ? MB_OK : MB_ICONHAND);
}
#elif defined(LOTBOOK_HAVE_X11)
// The display of the program's own screens; no sound without one.
Display* BellDisplay() {
    static Display* display = [] {
        return qEnvironmentVariableIsEmpty("DISPLAY") ? nullptr : XOpenDisplay(nullptr);
    }();
    return display;
}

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
void SystemSound(TSound) {}
#endif

} // namespace

std::function<void(TSound)>& SoundOutput() {
    static std::function<void(TSound)> output = SystemSound;
    return output;
}

void PlaySound(TSound sound) {
    if (SoundOutput()) SoundOutput()(sound);
}
