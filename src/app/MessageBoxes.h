#pragma once

// Makes every message, question and password prompt of the program a modal
// box on the screen on top: as wide as its text and its screen allow, in
// Russian, at the screens' font size.
void InstallMessageBoxes();
