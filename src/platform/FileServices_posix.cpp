#include "platform/FileServices.h"

#include "platform/PlatformOs.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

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

} // namespace

bool ProbeExclusive(const QString& path, QString* error) {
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
}

bool FileHasWriter(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && OpenForWritingByAnyone(st);
}

bool SameFile(const QString& a, const QString& b) {
    // The file itself, not its path: a folder reached under another path (a
    // bind mount, a share mounted twice) shows the same device and inode.
    struct stat first {};
    struct stat second {};
    if (::stat(QFile::encodeName(a).constData(), &first) != 0 ||
        ::stat(QFile::encodeName(b).constData(), &second) != 0)
        return false;
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

bool ReplaceFile(const QString& from, const QString& to, TFileError* error) {
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    *error = FileError(errno);
    return false;
}

namespace {

bool SyncOpened(const QString& path, int flags, TFileError* error) {
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
    if (fd < 0) {
        *error = FileError(errno);
        return false;
    }
    const int synced = ::fsync(fd);
    const int code = errno;
    ::close(fd);
    if (synced == 0) return true;
    *error = FileError(code);
    return false;
}

} // namespace

bool SyncFile(const QString& path, TFileError* error) {
    // Open for writing: a network share flushes its server's cache only for
    // a handle that may write.
    return SyncOpened(path, O_WRONLY, error);
}

bool SyncFolder(const QString& folder, TFileError* error) {
    return SyncOpened(folder, O_RDONLY | O_DIRECTORY, error);
}

std::FILE* OpenStdioFile(const QString& path, const char* mode) {
    return std::fopen(QFile::encodeName(path).constData(), mode);
}

TAppendFile::~TAppendFile() {
    Close();
    if (m_notify >= 0) ::close(m_notify);
}

bool TAppendFile::Append(const QString& path, const QByteArray& bytes, bool empty) {
    if (path != m_path) {
        Close();
        m_path = path;
        m_nativePath = QFile::encodeName(path);
    }
    if (m_fd >= 0 && (empty || NameChanged())) Close();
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
        Watch();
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
    Unwatch();
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

// The name leads to the open file.
bool TAppendFile::StillNamed() const {
    struct stat st {};
    return ::stat(m_nativePath.constData(), &st) == 0 && quint64(st.st_dev) == m_device &&
           quint64(st.st_ino) == m_inode;
}

// The system queues its notice of a removal, rename or replacement of the
// file before the call that made it returns, so an empty queue tells for
// certain that the name still leads to the file: one read that finds nothing,
// the cheapest call there is. Any notice (also of a mere change of rights or
// times) is checked against the name. Without a watch the name is looked at
// for each line.
bool TAppendFile::NameChanged() {
    if (m_watch >= 0) {
        alignas(inotify_event) char notices[4096];
        const ssize_t n = ::read(m_notify, notices, sizeof notices);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
        while (::read(m_notify, notices, sizeof notices) > 0) {
        }
    }
    return !StillNamed();
}

// Asks the system to tell of the open file's removal, rename or new links.
// A folder on a network share is changed by other machines too, of which
// this one hears nothing: there, and wherever the watch cannot be had (the
// system's limit of watches reached), each line looks at the name.
void TAppendFile::Watch() {
    if (OnSharedFileSystem(m_fd)) return;
    if (m_notify < 0) m_notify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_notify < 0) return;
    m_watch = ::inotify_add_watch(m_notify, m_nativePath.constData(),
                                  IN_ATTRIB | IN_MOVE_SELF | IN_DELETE_SELF | IN_DONT_FOLLOW);
    // The watch must be on the open file under its own name: not on a file
    // put in its place between the opening and the watch, nor on a link to
    // it (which could be removed unseen). Else the name is looked at.
    struct stat named {};
    if (m_watch >= 0 && (::lstat(m_nativePath.constData(), &named) != 0 ||
                         quint64(named.st_dev) != m_device || quint64(named.st_ino) != m_inode))
        Unwatch();
}

void TAppendFile::Unwatch() {
    if (m_watch < 0) return;
    ::inotify_rm_watch(m_notify, m_watch);
    m_watch = -1;
    // The notices still queued (that of the watch's end among them) are of
    // the file let go.
    alignas(inotify_event) char notices[4096];
    while (::read(m_notify, notices, sizeof notices) > 0) {
    }
}
