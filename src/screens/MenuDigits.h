#pragma once

class QMenu;

// The digits 1 to 9 choose a menu's items in their order: the digit is shown
// beside each item, and a digit typed while the menu is open closes it and
// triggers that item (the menu's triggered signal follows, as on a click).
// Keys reach an open menu once the scanner's pause has shown them typed by
// hand, so a scan never chooses.
void ChooseByDigits(QMenu* menu);
