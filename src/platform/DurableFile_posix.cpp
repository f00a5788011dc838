#include "platform/DurableFile.h"

#include "platform/PlatformOs.h"

#include <QFile>
#include <QRandomGenerator>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/utsname.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace {

// RenameNoReplace within open folders (AT_FDCWD: the current one).
TNewFileResult RenameNoReplaceAt(int fromDir, const char* from, int toDir, const char* to,
                                 TFileError* error) {
    const auto failed = [&](int code) {
        *error = FileError(code);
        return TNewFileResult::Failed;
    };
    if (::renameat2(fromDir, from, toDir, to, RENAME_NOREPLACE) == 0)
        return TNewFileResult::Written;
    if (errno == EEXIST) return TNewFileResult::NameTaken;
    // A file system without the no-replace rename (many network shares): a
    // hard link under the new name fails when the name is taken.
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return failed(errno);
    if (::linkat(fromDir, from, toDir, to, 0) != 0) {
        if (errno == EEXIST) return TNewFileResult::NameTaken;
        if (errno == EPERM || errno == ENOSYS || errno == EOPNOTSUPP) {
            *error = {QStringLiteral("папка не позволяет дать файлу имя, не заменив другой файл "
                                     "(нет ни переименования без замены, ни жёстких ссылок)"),
                      QString::fromLocal8Bit(std::strerror(errno))};
            return TNewFileResult::Failed;
        }
        return failed(errno);
    }
    // Both names lead to the data now; the temporary one goes.
    if (::unlinkat(fromDir, from, 0) != 0) return failed(errno);
    return TNewFileResult::Written;
}

// Whether one syncfs of the folder's file system makes every file written
// there durable and says when it could not. Linux reports the write errors
// of a whole-file-system sync only since 5.8; a network share's or FUSE's
// sync may stop at this machine's cache (or say nothing of the server's
// failures), and an overlay passes its upper disk's errors on only in later
// kernels: there each file is synced on its own.
bool OneSyncServes(int dir) {
    static const bool kernelReports = [] {
        utsname u{};
        int major = 0, minor = 0;
        if (::uname(&u) != 0 || std::sscanf(u.release, "%d.%d", &major, &minor) != 2) return false;
        return major > 5 || (major == 5 && minor >= 8);
    }();
    if (!kernelReports) return false;
    struct statfs fs {};
    if (::fstatfs(dir, &fs) != 0) return false;
    return quint32(fs.f_type) != 0x794c7630 /* overlay */ && !OnSharedFileSystem(dir);
}

} // namespace

bool ProcessRuns(qint64 pid) {
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

QString FileErrorText(int code) {
    switch (code) {
    case ENOSPC:
        return QStringLiteral("нет места на диске");
    case EDQUOT:
        return QStringLiteral("превышена дисковая квота");
    case EFBIG:
        return QStringLiteral("превышен допустимый размер файла");
    case EACCES:
    case EPERM:
        return QStringLiteral("нет доступа");
    case EROFS:
        return QStringLiteral("диск доступен только для чтения");
    case EIO:
        return QStringLiteral("ошибка ввода-вывода");
    case ENOENT:
        return QStringLiteral("файл или папка не найдены");
    case ENOTDIR:
        return QStringLiteral("в пути вместо папки находится файл");
    case EISDIR:
        return QStringLiteral("вместо файла находится папка");
    case EBUSY:
    case ETXTBSY:
    case EAGAIN:
        return QStringLiteral("файл занят другой программой");
    case EXDEV:
        return QStringLiteral("файлы находятся на разных дисках");
    case EEXIST:
        return QStringLiteral("файл уже существует");
    case ENAMETOOLONG:
        return QStringLiteral("слишком длинное имя файла");
    case EINVAL:
        return QStringLiteral("недопустимое имя файла");
    case ELOOP:
        return QStringLiteral("в пути слишком много ссылок");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("открыто слишком много файлов");
    case ENOMEM:
        return QStringLiteral("не хватает памяти");
    case ENODEV:
    case ENXIO:
        return QStringLiteral("устройство недоступно");
    case ESTALE:
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ENETDOWN:
    case ENETUNREACH:
    case ETIMEDOUT:
    case ECONNRESET:
    case ECONNREFUSED:
        return QStringLiteral("сетевая папка недоступна");
    default:
        // The system's own words for an unusual code go to the event log only.
        return QStringLiteral("системная ошибка %1").arg(code);
    }
}

TFileError FileError(int code) {
    return {FileErrorText(code), QString::fromLocal8Bit(std::strerror(code))};
}

bool OnSharedFileSystem(int fd) {
    struct statfs fs {};
    if (::fstatfs(fd, &fs) != 0) return true;
    switch (quint32(fs.f_type)) {
    case 0x6969:     // NFS
    case 0x517b:     // SMB
    case 0xfe534d42: // SMB2
    case 0xff534d42: // CIFS
    case 0x65735546: // FUSE (sshfs, davfs, NTFS-3G ...)
    case 0x01021997: // 9P
    case 0x6b414653: // AFS
    case 0x5346414f: // OpenAFS
    case 0x73757245: // Coda
    case 0x00c36400: // Ceph
    case 0x564c:     // NCP
    case 0x20030528: // OrangeFS
    case 0x0bd00bd0: // Lustre
    case 0x01161970: // GFS2
    case 0x7461636f: // OCFS2
        return true;
    default:
        return false;
    }
}

TFileBatch::TFileBatch(const QString& folder)
    : m_folder(folder), m_prefix(PartPrefix()), m_random(QRandomGenerator::global()->generate64()) {
    m_dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_dir < 0) m_openError = errno;
    m_syncOnce = m_dir >= 0 && !SyncEachFileForTests() && OneSyncServes(m_dir);
}

TFileBatch::~TFileBatch() {
    for (int i = 0; i < int(m_parts.size()); ++i)
        Drop(i);
    if (m_dir >= 0) ::close(m_dir);
}

bool TFileBatch::Add(const QByteArray& bytes, TFileError* error) {
    if (m_dir < 0) {
        *error = FileError(m_openError);
        return false;
    }
    // The file is written with the system's own calls: each one's error is
    // the true reason (a buffered write can lose it, and a full disk would
    // read as an unknown error).
    QByteArray part;
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        part = m_prefix + QByteArray::number(m_random++, 16).rightJustified(16, '0') + ".part";
        fd = ::openat(m_dir, part.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) break;
        if (errno != EEXIST || attempt >= 100) {
            *error = FileError(errno);
            return false;
        }
        // Names of a killed run of the same process number: leave their range.
        m_random = QRandomGenerator::global()->generate64();
    }
    const auto fail = [&](int code) {
        *error = FileError(code);
        if (fd >= 0) ::close(fd);
        ::unlinkat(m_dir, part.constData(), 0);
        return false;
    };
    const char* data = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, size_t(left));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(errno);
        if (n == 0) return fail(ENOSPC);
        data += n;
        left -= n;
    }
    if (!m_syncOnce && ::fsync(fd) != 0) return fail(errno);
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0) return fail(errno);
    m_parts.push_back(std::move(part));
    return true;
}

bool TFileBatch::Sync(TFileError* error) {
    if (!m_syncOnce || m_parts.empty()) return true;
    // Reports every write error of the file system since the folder was
    // opened, which was before the first file.
    if (::syncfs(m_dir) == 0) return true;
    *error = FileError(errno);
    return false;
}

TNewFileResult TFileBatch::Name(int index, const QString& name, TFileError* error) {
    QByteArray& part = m_parts[size_t(index)];
    const TNewFileResult r = RenameNoReplaceAt(m_dir, part.constData(), m_dir,
                                               QFile::encodeName(name).constData(), error);
    if (r == TNewFileResult::Written) part.clear();
    return r;
}

void TFileBatch::Drop(int index) {
    QByteArray& part = m_parts[size_t(index)];
    if (part.isEmpty()) return;
    ::unlinkat(m_dir, part.constData(), 0);
    part.clear();
}

bool TFileBatch::SyncNames(TFileError* error) {
    if (m_dir < 0) {
        *error = FileError(m_openError);
        return false;
    }
    if (::fsync(m_dir) == 0) return true;
    *error = FileError(errno);
    return false;
}

TNewFileResult RenameNoReplace(const QString& from, const QString& to, TFileError* error) {
    return RenameNoReplaceAt(AT_FDCWD, QFile::encodeName(from).constData(), AT_FDCWD,
                             QFile::encodeName(to).constData(), error);
}
