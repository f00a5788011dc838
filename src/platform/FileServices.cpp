#include "platform/FileServices.h"

#include <QFile>
#include <QThread>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace {
std::function<void(int)>& SleepHook() {
    static std::function<void(int)> hook;
    return hook;
}
} // namespace

bool ProbeExclusive(const QString& path, QString* error) {
#ifdef Q_OS_WIN
    HANDLE h = CreateFileW(reinterpret_cast<const wchar_t*>(path.utf16()), GENERIC_READ, 0, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        if (error) *error = QStringLiteral("%1: ошибка %2").arg(path).arg(GetLastError());
        return false;
    }
    CloseHandle(h);
    return true;
#else
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (error)
            *error =
                QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    bool free = false;
    if (::fcntl(fd, F_SETLEASE, F_RDLCK) == 0) {
        ::fcntl(fd, F_SETLEASE, F_UNLCK);
        free = true;
    } else if (errno == EAGAIN || errno == EBUSY) {
        if (error) *error = QStringLiteral("%1: файл открыт другим процессом").arg(path);
    } else if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        // No leases on this file system: an exclusive lock is the next best sign.
        ::flock(fd, LOCK_UN);
        free = true;
    } else if (error) {
        *error = QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    }
    ::close(fd);
    return free;
#endif
}

void SleepMs(int ms) {
    if (SleepHook())
        SleepHook()(ms);
    else
        QThread::msleep(ulong(ms));
}

void SetSleepForTests(std::function<void(int)> sleep) {
    SleepHook() = std::move(sleep);
}
