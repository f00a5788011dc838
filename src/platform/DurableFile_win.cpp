#include "platform/DurableFile.h"

#include "platform/PlatformOs.h"

#include <QDir>
#include <QRandomGenerator>

#include <windows.h>

bool ProcessRuns(qint64 pid) {
    if (pid <= 0 || pid > qint64(MAXDWORD)) return false;
    HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, DWORD(pid));
    // A process of another user may not be opened: it runs.
    if (!h) return GetLastError() == ERROR_ACCESS_DENIED;
    const bool running = WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
    CloseHandle(h);
    return running;
}

QString FileErrorText(int code) {
    switch (code) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return QStringLiteral("нет места на диске");
    case ERROR_ACCESS_DENIED:
    case ERROR_NETWORK_ACCESS_DENIED:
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
    case ERROR_NOT_SAME_DEVICE:
        return QStringLiteral("файлы находятся на разных дисках");
    case ERROR_NOT_READY:
        // A removed flash drive or card, an empty card reader.
        return QStringLiteral("устройство недоступно");
    case ERROR_CRC:
    case ERROR_IO_DEVICE:
        return QStringLiteral("ошибка ввода-вывода");
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_NETNAME_DELETED:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_UNEXP_NET_ERR:
        return QStringLiteral("сетевая папка недоступна");
    default:
        // The system's own words for an unusual code go to the event log only.
        return QStringLiteral("системная ошибка %1").arg(code);
    }
}

TFileError FileError(int code) {
    return {FileErrorText(code), qt_error_string(code)};
}

// Each file is written through with the system's own calls (their errors
// are the true reasons, and Windows has no one sync of a whole disk that
// reports the write errors of every file): the batch syncs each file as it
// is written.
TFileBatch::TFileBatch(const QString& folder)
    : m_folder(folder), m_prefix(PartPrefix()), m_random(QRandomGenerator::global()->generate64()) {
}

TFileBatch::~TFileBatch() {
    for (int i = 0; i < int(m_parts.size()); ++i)
        Drop(i);
}

bool TFileBatch::Add(const QByteArray& bytes, TFileError* error) {
    const QDir folder(m_folder);
    QByteArray part;
    QString path;
    HANDLE file = INVALID_HANDLE_VALUE;
    for (int attempt = 0;; ++attempt) {
        part = m_prefix + QByteArray::number(m_random++, 16).rightJustified(16, '0') + ".part";
        path = folder.filePath(QString::fromLatin1(part));
        file = CreateFileW(TWidePath(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) break;
        const DWORD code = GetLastError();
        if ((code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) || attempt >= 100) {
            *error = FileError(int(code));
            return false;
        }
        // Names of a killed run of the same process number: leave their range.
        m_random = QRandomGenerator::global()->generate64();
    }
    const auto fail = [&](DWORD code) {
        *error = FileError(int(code));
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
        DeleteFileW(TWidePath(path).c_str());
        return false;
    };
    const char* data = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        const DWORD chunk = DWORD(qMin<qint64>(left, 1 << 30));
        DWORD written = 0;
        if (!WriteFile(file, data, chunk, &written, nullptr)) return fail(GetLastError());
        if (written == 0) return fail(ERROR_DISK_FULL);
        data += written;
        left -= written;
    }
    // The data reaches the disk (not just the system's cache) before the
    // file gets its name.
    if (!FlushFileBuffers(file)) return fail(GetLastError());
    const BOOL closed = CloseHandle(file);
    file = INVALID_HANDLE_VALUE;
    if (!closed) return fail(GetLastError());
    m_parts.push_back(std::move(part));
    return true;
}

bool TFileBatch::Sync(TFileError*) {
    return true; // each file was synced as it was written
}

TNewFileResult TFileBatch::Name(int index, const QString& name, TFileError* error) {
    const QDir folder(m_folder);
    const TNewFileResult r = RenameNoReplace(
        folder.filePath(QString::fromLatin1(m_parts[size_t(index)])), folder.filePath(name), error);
    if (r == TNewFileResult::Written) m_parts[size_t(index)].clear();
    return r;
}

void TFileBatch::Drop(int index) {
    QByteArray& part = m_parts[size_t(index)];
    if (part.isEmpty()) return;
    DeleteFileW(TWidePath(QDir(m_folder).filePath(QString::fromLatin1(part))).c_str());
    part.clear();
}

bool TFileBatch::SyncNames(TFileError*) {
    // NTFS keeps its directory entries in its own journal, and each rename
    // was written through before it returned.
    return true;
}

TNewFileResult RenameNoReplace(const QString& from, const QString& to, TFileError* error) {
    // Without MOVEFILE_REPLACE_EXISTING the move fails on a taken name, and
    // without MOVEFILE_COPY_ALLOWED it never copies.
    if (MoveFileExW(TWidePath(from).c_str(), TWidePath(to).c_str(), MOVEFILE_WRITE_THROUGH))
        return TNewFileResult::Written;
    const DWORD code = GetLastError();
    if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS) return TNewFileResult::NameTaken;
    *error = FileError(int(code));
    error->Text = QStringLiteral("переименование не удалось: ") + error->Text;
    return TNewFileResult::Failed;
}
