#include "platform/SingleInstance.h"

#include <QSocketNotifier>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr char kRaise[] = "raise\n";

// The socket's address in the abstract namespace: it leaves no file behind,
// even after a crash, and goes with the process that holds it.
socklen_t AbstractAddress(const QString& name, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    const QByteArray bytes = name.toUtf8().left(int(sizeof address.sun_path) - 1);
    std::memcpy(address.sun_path + 1, bytes.constData(), size_t(bytes.size()));
    return socklen_t(offsetof(sockaddr_un, sun_path) + 1 + size_t(bytes.size()));
}

} // namespace

TSingleInstance::~TSingleInstance() {
    if (m_fd >= 0) ::close(m_fd);
}

bool TSingleInstance::SignalRunningCopy() {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un address;
    const socklen_t length = AbstractAddress(m_name, address);
    const bool running = ::connect(fd, reinterpret_cast<sockaddr*>(&address), length) == 0;
    if (running) {
        // The running copy comes forward on the connection itself; the word
        // is a courtesy, and a copy that has stopped reading changes nothing.
        [[maybe_unused]] const ssize_t sent = ::send(fd, kRaise, sizeof kRaise - 1, MSG_NOSIGNAL);
    }
    ::close(fd);
    return running;
}

bool TSingleInstance::Listen() {
    m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_fd < 0) return false;
    sockaddr_un address;
    const socklen_t length = AbstractAddress(m_name, address);
    if (::bind(m_fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(m_fd, 8) != 0) {
        ::close(m_fd);
        m_fd = -1;
        return false;
    }
    auto* notifier = new QSocketNotifier(qintptr(m_fd), QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this] {
        for (;;) {
            const int client = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) {
                if (errno == EINTR) continue;
                break; // EAGAIN: every waiting start has been seen
            }
            ::close(client);
            emit BringToFront();
        }
    });
    return true;
}
