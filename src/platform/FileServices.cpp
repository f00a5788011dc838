#include "platform/FileServices.h"

#include "platform/DurableFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

#ifndef Q_OS_WIN
// True when a process whose descriptors this one may see has the file open
// for writing (read from /proc: the descriptors' targets and their flags).
bool OpenForWritingByAnyone(const struct stat& file) {
    const QDir proc(QStringLiteral("/proc"));
    for (const QString& pid : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (!pid.front().isDigit()) continue;
        const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
        for (const QString& fd :
             fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
            struct stat st {};
            if (::stat(QFile::encodeName(fds.filePath(fd)).constData(), &st) != 0) continue;
            if (st.st_dev != file.st_dev || st.st_ino != file.st_ino) continue;
            QFile info(QStringLiteral("/proc/%1/fdinfo/%2").arg(pid, fd));
            if (!info.open(QIODevice::ReadOnly)) continue;
            for (const QByteArray& line : info.readAll().split('\n')) {
                if (!line.startsWith("flags:")) continue;
                bool ok = false;
                const int flags = line.mid(6).trimmed().toInt(&ok, 8);
                if (ok && (flags & O_ACCMODE) != O_RDONLY) return true;
            }
        }
    }
    return false;
}
#endif

// A failure as the event log keeps it: the file, the reason, the system's words.
QString LoggedReason(const QString& path, const TFileError& e) {
    return QStringLiteral("%1: %2 [%3]").arg(path, e.Text, e.System);
}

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
        if (error) *error = LoggedReason(path, FileError(int(GetLastError())));
        return false;
    }
    CloseHandle(h);
    return true;
#else
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (error) *error = LoggedReason(path, FileError(errno));
        return false;
    }
    bool free = false;
    struct stat st {};
    if (::fcntl(fd, F_SETLEASE, F_RDLCK) == 0) {
        ::fcntl(fd, F_SETLEASE, F_UNLCK);
        free = true;
    } else if (errno == EAGAIN || errno == EBUSY) {
        if (error) *error = QStringLiteral("%1: файл открыт другим процессом").arg(path);
    } else if (::fstat(fd, &st) == 0 && OpenForWritingByAnyone(st)) {
        // No lease for this file (another owner, or a file system without
        // leases): look for writers among the processes we can see.
        if (error) *error = QStringLiteral("%1: файл открыт другим процессом").arg(path);
    } else if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        ::flock(fd, LOCK_UN);
        free = true;
    } else if (error) {
        *error = LoggedReason(path, FileError(errno));
    }
    ::close(fd);
    return free;
#endif
}

bool FileHasWriter(const QString& path) {
#ifdef Q_OS_WIN
    Q_UNUSED(path);
    return false;
#else
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && OpenForWritingByAnyone(st);
#endif
}

bool SameFile(const QString& a, const QString& b) {
#ifndef Q_OS_WIN
    // The file itself, not its path: a folder reached under another path (a
    // bind mount, a share mounted twice) shows the same device and inode.
    struct stat first {};
    struct stat second {};
    if (::stat(QFile::encodeName(a).constData(), &first) != 0 ||
        ::stat(QFile::encodeName(b).constData(), &second) != 0)
        return false;
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
#else
    const QString first = QFileInfo(a).canonicalFilePath();
    return !first.isEmpty() && first == QFileInfo(b).canonicalFilePath();
#endif
}

bool ReplaceFile(const QString& from, const QString& to, TFileError* error) {
#ifdef Q_OS_WIN
    const std::wstring source = QDir::toNativeSeparators(from).toStdWString();
    const std::wstring target = QDir::toNativeSeparators(to).toStdWString();
    if (MoveFileExW(source.c_str(), target.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    *error = FileError(int(GetLastError()));
    return false;
#else
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    *error = FileError(errno);
    return false;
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

#ifdef Q_OS_WIN
// Windows refuses to remove a file that is open: the file is opened for each
// line and closed again, so that it can be copied or deleted meanwhile.
bool TAppendFile::Append(const QString& path, const QByteArray& bytes, bool empty) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | (empty ? QIODevice::Truncate : QIODevice::Append)))
        return false;
    const bool written = file.write(bytes) == bytes.size();
    file.close();
    return written && file.error() == QFileDevice::NoError;
}

void TAppendFile::Close() {}

bool TAppendFile::StillNamed() const {
    return false;
}
#else
bool TAppendFile::Append(const QString& path, const QByteArray& bytes, bool empty) {
    if (path != m_path) {
        Close();
        m_path = path;
        m_nativePath = QFile::encodeName(path);
    }
    if (m_fd >= 0 && (empty || !StillNamed())) Close();
    if (m_fd < 0) {
        m_fd = ::open(m_nativePath.constData(),
                      O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | (empty ? O_TRUNC : 0), 0666);
        if (m_fd < 0) return false;
        struct stat st {};
        if (::fstat(m_fd, &st) != 0) {
            Close();
            return false;
        }
        m_device = quint64(st.st_dev);
        m_inode = quint64(st.st_ino);
    }
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(m_fd, data, std::size_t(left));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        left -= n;
    }
    return true;
}

void TAppendFile::Close() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

// One stat of the name per line: far cheaper than opening and closing the
// file, and it sees a removal, a rename and a file put in its place.
bool TAppendFile::StillNamed() const {
    struct stat st {};
    return ::stat(m_nativePath.constData(), &st) == 0 && quint64(st.st_dev) == m_device &&
           quint64(st.st_ino) == m_inode;
}
#endif
