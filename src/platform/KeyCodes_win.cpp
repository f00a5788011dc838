#include "platform/KeyCodesOs.h"

#include <QKeyEvent>

int NativeKeyCode(const QKeyEvent* e) {
    return int(e->nativeVirtualKey());
}
