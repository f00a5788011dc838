/*
 * Sends sounds through one replaceable function; an emptied one means silence.
 */
#include "platform/Sound.h"

#include "platform/PlatformOs.h"

std::function<void(TSound)>& SoundOutput() {
    static std::function<void(TSound)> output = SystemSound;
    return output;
}

void PlaySound(TSound sound) {
    if (SoundOutput()) SoundOutput()(sound);
}
