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
#include <unistd.h>
#endif

namespace {

#ifdef Q_OS_WIN
bool SyncToDisk(QFile& file, TFileError* error) {
    if (_commit(file.handle()) == 0) return true;
    *error = {QStringLiteral("сброс на диск не удался"), QString()};
    return false;
}
#endif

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

#ifdef Q_OS_WIN
TNewFileResult WriteNewFile(const QString& path, const QByteArray& bytes, TFileError* error) {
    if (QFileInfo::exists(path)) return TNewFileResult::NameTaken;
    QFile part;
    for (int attempt = 0;; ++attempt) {
        part.setFileName(TemporaryFileName(QFileInfo(path).absolutePath()));
        if (part.open(QIODevice::WriteOnly | QIODevice::NewOnly)) break;
        if (!QFileInfo::exists(part.fileName()) || attempt >= 100) {
            *error = FileError(part);
            return TNewFileResult::Failed;
        }
    }
    const auto fail = [&](const TFileError& why) {
        *error = why;
        part.close();
        part.remove();
        return TNewFileResult::Failed;
    };
    // A buffered write reports success before the bytes are on the disk: the
    // flush, the device's error state and the size on the disk tell the truth.
    if (part.write(bytes) != bytes.size() || !part.flush() || part.error() != QFileDevice::NoError)
        return fail(FileError(part));
    TFileError syncError;
    if (!SyncToDisk(part, &syncError)) return fail(syncError);
    part.close();
    if (part.error() != QFileDevice::NoError) return fail(FileError(part));
    if (QFileInfo(part.fileName()).size() != bytes.size())
        return fail({QStringLiteral("записано меньше, чем требовалось"), QString()});
    // Renaming never replaces a file that appeared meanwhile (another terminal
    // writing into the same folder).
    const TNewFileResult renamed = RenameNoReplace(part.fileName(), path, error);
    if (renamed != TNewFileResult::Written) part.remove();
    return renamed;
}

#else
TNewFileResult WriteNewFile(const QString& path, const QByteArray& bytes, TFileError* error) {
    if (QFileInfo::exists(path)) return TNewFileResult::NameTaken;
    const QString folder = QFileInfo(path).absolutePath();
    // The file is written with the system's own calls: each one's error is
    // the true reason (a buffered write can lose it, and a full disk would
    // read as an unknown error).
    QByteArray part;
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        part = QFile::encodeName(TemporaryFileName(folder));
        fd = ::open(part.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && (errno != EEXIST || attempt >= 100)) {
            *error = FileError(errno);
            return TNewFileResult::Failed;
        }
    }
    const auto fail = [&](int code) {
        *error = FileError(code);
        if (fd >= 0) ::close(fd);
        ::unlink(part.constData());
        return TNewFileResult::Failed;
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
    if (::fsync(fd) != 0) return fail(errno);
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0) return fail(errno);
    // Renaming never replaces a file that appeared meanwhile (another terminal
    // writing into the same folder).
    const TNewFileResult renamed = RenameNoReplace(QFile::decodeName(part), path, error);
    if (renamed != TNewFileResult::Written) ::unlink(part.constData());
    return renamed;
}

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
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    const auto failed = [&](int code) {
        *error = FileError(code);
        return TNewFileResult::Failed;
    };
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) ==
        0)
        return TNewFileResult::Written;
    if (errno == EEXIST) return TNewFileResult::NameTaken;
    // A file system without the no-replace rename (many network shares): a
    // hard link under the new name fails when the name is taken.
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return failed(errno);
    if (::link(source.constData(), target.constData()) != 0) {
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
    if (::unlink(source.constData()) != 0) return failed(errno);
    return TNewFileResult::Written;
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

bool SyncFolder(const QString& folder, TFileError* error) {
#ifdef Q_OS_WIN
    Q_UNUSED(folder);
    Q_UNUSED(error);
    return true; // NTFS keeps its directory entries in its own journal
#else
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) {
        *error = FileError(errno);
        return false;
    }
    const bool ok = ::fsync(fd) == 0;
    if (!ok) *error = FileError(errno);
    ::close(fd);
    return ok;
#endif
}
