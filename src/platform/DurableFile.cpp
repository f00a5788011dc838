#include "platform/DurableFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSysInfo>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/utsname.h>
#include <unistd.h>
#ifdef Q_OS_LINUX
#include <sys/vfs.h>
#endif
#endif

namespace {

// This terminal's part of the temporary names: its host name, letters,
// digits and '_' only.
QString TerminalTag() {
    QString tag = QSysInfo::machineHostName();
    for (QChar& c : tag)
        if (!(c.isLetterOrNumber() && c.unicode() < 0x80)) c = QLatin1Char('_');
    return tag.isEmpty() ? QStringLiteral("terminal") : tag;
}

} // namespace

QString TemporaryFileName(const QString& folder) {
    return QDir(folder).filePath(
        QStringLiteral(".lotbook-%1-%2-%3.part")
            .arg(TerminalTag())
            .arg(QCoreApplication::applicationPid())
            .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0')));
}

namespace {

// Whether the process `pid` of this machine still runs.
bool ProcessRuns(qint64 pid) {
#ifdef Q_OS_WIN
    HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, DWORD(pid));
    if (!h) return false;
    const bool running = WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
    CloseHandle(h);
    return running;
#else
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
#endif
}

} // namespace

QString FileErrorText(int code) {
#ifdef Q_OS_WIN
    switch (code) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return QStringLiteral("нет места на диске");
    case ERROR_ACCESS_DENIED:
        return QStringLiteral("нет доступа");
    case ERROR_WRITE_PROTECT:
        return QStringLiteral("диск доступен только для чтения");
    case ERROR_FILE_NOT_FOUND:
        return QStringLiteral("файл не найден");
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DIRECTORY:
        return QStringLiteral("папка не найдена");
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return QStringLiteral("файл занят другой программой");
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return QStringLiteral("файл уже существует");
    case ERROR_FILENAME_EXCED_RANGE:
        return QStringLiteral("слишком длинное имя файла");
    case ERROR_INVALID_NAME:
        return QStringLiteral("недопустимое имя файла");
    case ERROR_BAD_NETPATH:
    case ERROR_NETNAME_DELETED:
    case ERROR_UNEXP_NET_ERR:
        return QStringLiteral("сетевая папка недоступна");
    default:
        break;
    }
#else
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
        break;
    }
#endif
    // The system's own words for an unusual code go to the event log only.
    return QStringLiteral("системная ошибка %1").arg(code);
}

TFileError FileError(int code) {
#ifdef Q_OS_WIN
    return {FileErrorText(code), qt_error_string(code)};
#else
    return {FileErrorText(code), QString::fromLocal8Bit(std::strerror(code))};
#endif
}

TFileError FileError(const QFileDevice& file) {
    QString text;
    switch (file.error()) {
    case QFileDevice::NoError:
        break;
    case QFileDevice::ResourceError:
        text = QStringLiteral("нет места на диске или не хватает ресурсов");
        break;
    case QFileDevice::PermissionsError:
        text = QStringLiteral("нет доступа");
        break;
    case QFileDevice::OpenError:
        text = QStringLiteral("файл не открывается");
        break;
    case QFileDevice::ReadError:
        text = QStringLiteral("ошибка чтения");
        break;
    case QFileDevice::WriteError:
        text = QStringLiteral("ошибка записи");
        break;
    case QFileDevice::CopyError:
        text = QStringLiteral("ошибка копирования");
        break;
    case QFileDevice::RenameError:
        text = QStringLiteral("переименование не удалось");
        break;
    case QFileDevice::RemoveError:
        text = QStringLiteral("файл не удаляется");
        break;
    default:
        text = QStringLiteral("ошибка файла");
        break;
    }
    return {text, file.errorString()};
}

namespace {

#ifndef Q_OS_WIN
TNewFileResult RenameNoReplaceAt(int fromDir, const char* from, int toDir, const char* to,
                                 TFileError* error);
#endif

bool g_syncEachFile = false;

#if defined(Q_OS_LINUX)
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
#endif

} // namespace

#if defined(Q_OS_LINUX)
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
#endif

void SetSyncEachFileForTests(bool each) {
    g_syncEachFile = each;
}

TFileBatch::TFileBatch(const QString& folder)
    : m_folder(folder), m_prefix(".lotbook-" + TerminalTag().toLatin1() + '-' +
                                 QByteArray::number(QCoreApplication::applicationPid()) + '-'),
      m_random(QRandomGenerator::global()->generate64()) {
#ifndef Q_OS_WIN
    m_dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_dir < 0) m_openError = errno;
#endif
#ifdef Q_OS_LINUX
    m_syncOnce = m_dir >= 0 && !g_syncEachFile && OneSyncServes(m_dir);
#endif
}

TFileBatch::~TFileBatch() {
    for (int i = 0; i < int(m_parts.size()); ++i)
        Drop(i);
#ifndef Q_OS_WIN
    if (m_dir >= 0) ::close(m_dir);
#endif
}

#ifdef Q_OS_WIN
bool TFileBatch::Add(const QByteArray& bytes, TFileError* error) {
    QFile part;
    for (int attempt = 0;; ++attempt) {
        part.setFileName(m_folder + QLatin1Char('/') + QString::fromLatin1(m_prefix) +
                         QStringLiteral("%1.part").arg(m_random++, 16, 16, QLatin1Char('0')));
        if (part.open(QIODevice::WriteOnly | QIODevice::NewOnly)) break;
        if (!QFileInfo::exists(part.fileName()) || attempt >= 100) {
            *error = FileError(part);
            return false;
        }
        m_random = QRandomGenerator::global()->generate64();
    }
    const auto fail = [&](const TFileError& why) {
        *error = why;
        part.close();
        part.remove();
        return false;
    };
    // A buffered write reports success before the bytes are on the disk: the
    // flush and the device's error state tell the truth.
    if (part.write(bytes) != bytes.size() || !part.flush() || part.error() != QFileDevice::NoError)
        return fail(FileError(part));
    if (_commit(part.handle()) != 0)
        return fail({QStringLiteral("сброс на диск не удался"), QString()});
    part.close();
    if (part.error() != QFileDevice::NoError) return fail(FileError(part));
    m_parts.push_back(QFile::encodeName(QFileInfo(part.fileName()).fileName()));
    return true;
}

bool TFileBatch::Sync(TFileError*) {
    return true; // each file was synced as it was written
}

TNewFileResult TFileBatch::Name(int index, const QString& name, TFileError* error) {
    const TNewFileResult r =
        RenameNoReplace(m_folder + QLatin1Char('/') + QFile::decodeName(m_parts[size_t(index)]),
                        m_folder + QLatin1Char('/') + name, error);
    if (r == TNewFileResult::Written) m_parts[size_t(index)].clear();
    return r;
}

void TFileBatch::Drop(int index) {
    QByteArray& part = m_parts[size_t(index)];
    if (part.isEmpty()) return;
    QFile::remove(m_folder + QLatin1Char('/') + QFile::decodeName(part));
    part.clear();
}

bool TFileBatch::SyncNames(TFileError*) {
    return true; // NTFS keeps its directory entries in its own journal
}

#else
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
#ifdef Q_OS_LINUX
    // Reports every write error of the file system since the folder was
    // opened, which was before the first file.
    if (::syncfs(m_dir) == 0) return true;
    *error = FileError(errno);
#endif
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
#endif

bool TFileBatch::SameAs(int index, const QString& name) const {
    const QDir folder(m_folder);
    QFile ours(folder.filePath(QFile::decodeName(m_parts[size_t(index)])));
    QFile theirs(folder.filePath(name));
    if (!ours.open(QIODevice::ReadOnly) || !theirs.open(QIODevice::ReadOnly) ||
        ours.size() != theirs.size())
        return false;
    return ours.readAll() == theirs.readAll();
}
#ifndef Q_OS_WIN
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

} // namespace
#endif

TNewFileResult RenameNoReplace(const QString& from, const QString& to, TFileError* error) {
#ifdef Q_OS_WIN
    const std::wstring source = QDir::toNativeSeparators(from).toStdWString();
    const std::wstring target = QDir::toNativeSeparators(to).toStdWString();
    if (MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH))
        return TNewFileResult::Written;
    const DWORD code = GetLastError();
    if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS) return TNewFileResult::NameTaken;
    *error = FileError(int(code));
    error->Text = QStringLiteral("переименование не удалось: ") + error->Text;
    return TNewFileResult::Failed;
#else
    return RenameNoReplaceAt(AT_FDCWD, QFile::encodeName(from).constData(), AT_FDCWD,
                             QFile::encodeName(to).constData(), error);
#endif
}

int RemoveLeftoverParts(const QString& folder) {
    const QString prefix = QStringLiteral(".lotbook-") + TerminalTag() + QLatin1Char('-');
    int removed = 0;
    const QStringList parts =
        QDir(folder).entryList({prefix + QStringLiteral("*.part")}, QDir::Files | QDir::Hidden);
    for (const QString& name : parts) {
        // .lotbook-<terminal>-<process>-<random>.part
        bool ok = false;
        const qint64 pid = name.mid(prefix.size()).section(QLatin1Char('-'), 0, 0).toLongLong(&ok);
        if (!ok || pid == QCoreApplication::applicationPid() || ProcessRuns(pid)) continue;
        if (QFile::remove(QDir(folder).filePath(name))) ++removed;
    }
    return removed;
}
