#pragma once

// What the key codes ask of each operating system's file (KeyCodes_posix.cpp
// or KeyCodes_win.cpp). Nothing outside src/platform includes this.

class QKeyEvent;

// The Windows key code the window system gave the event, where it gives one
// (Windows); 0 elsewhere and for a key event that another program or a test
// made up.
int NativeKeyCode(const QKeyEvent* e);
