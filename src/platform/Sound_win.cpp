/*
 * Plays the scan's outcome as one of two Windows message beeps.
 */
#include "platform/PlatformOs.h"

#include <windows.h>

void SystemSound(TSound sound) {
    MessageBeep(sound == TSound::Found ? MB_OK : MB_ICONHAND);
}
