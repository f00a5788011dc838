#include "platform/KeyCodesOs.h"

#include <QKeyEvent>

namespace {
// VK_PACKET: a character that another program (a scanner's wedge sending
// Unicode) put in as text, with no key of its own: Qt's key tells it.
constexpr quint32 kPacket = 0xE7;
} // namespace

int NativeKeyCode(const QKeyEvent* e) {
    const quint32 native = e->nativeVirtualKey();
    return native == kPacket ? 0 : int(native);
}
