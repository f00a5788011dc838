// Compiled with the data layer's flags by the "layers" test, which expects
// the compiler to refuse it: the data layer cannot see the screens.
#include "screens/Screen.h"
