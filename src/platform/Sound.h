#pragma once

#include <functional>

// The outcome of a scan as the operator hears it: a short sound when the
// goods is found, a longer, lower one when nothing is found or the line is
// refused.
enum class TSound { Found, Refused };

// Sounds `sound` through the installed output.
void PlaySound(TSound sound);

// Where sounds go: the system's sounds (Windows: the message beeps; X11:
// the display's bell) until something else is installed. Tests install a
// recorder, so that they stay silent and can see what would sound.
std::function<void(TSound)>& SoundOutput();
