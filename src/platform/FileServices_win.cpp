#include "platform/FileServices.h"

#include "platform/PlatformOs.h"

#include <QFile>

#include <windows.h>
// <windows.h> names ReplaceFileW so; the program's ReplaceFile is its own.
#undef ReplaceFile

namespace {

// The volume and the file's number on it: Windows' device and inode.
bool FileIdentity(const QString& path, BY_HANDLE_FILE_INFORMATION& info) {
    // Attributes only (a folder too): no sharing mode of another program refuses it.
    HANDLE h = CreateFileW(TWidePath(path).c_str(), FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    const bool known = GetFileInformationByHandle(h, &info);
    CloseHandle(h);
    return known;
}

} // namespace

bool ProbeExclusive(const QString& path, QString* error) {
    HANDLE h = CreateFileW(TWidePath(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        if (error) *error = LoggedReason(path, FileError(int(GetLastError())));
        return false;
    }
    CloseHandle(h);
    return true;
}

bool FileHasWriter(const QString&) {
    // Windows tells of another program's writer only by refusing an open
    // (ProbeExclusive).
    return false;
}

bool SameFile(const QString& a, const QString& b) {
    // The file itself, not its path: a folder reached both on its disk and
    // through a share of this machine is one folder.
    BY_HANDLE_FILE_INFORMATION first{};
    BY_HANDLE_FILE_INFORMATION second{};
    if (!FileIdentity(a, first) || !FileIdentity(b, second)) return false;
    return first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
           first.nFileIndexHigh == second.nFileIndexHigh &&
           first.nFileIndexLow == second.nFileIndexLow;
}

bool ReplaceFile(const QString& from, const QString& to, TFileError* error) {
    if (MoveFileExW(TWidePath(from).c_str(), TWidePath(to).c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    *error = FileError(int(GetLastError()));
    return false;
}

bool SyncFile(const QString& path, TFileError* error) {
    HANDLE h = CreateFileW(TWidePath(path).c_str(), GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        *error = FileError(int(GetLastError()));
        return false;
    }
    const bool flushed = FlushFileBuffers(h);
    const DWORD code = GetLastError();
    CloseHandle(h);
    if (flushed) return true;
    *error = FileError(int(code));
    return false;
}

bool SyncFolder(const QString&, TFileError*) {
    // NTFS keeps its directory entries in its own journal, and the program's
    // renames (MOVEFILE_WRITE_THROUGH) were written through before they returned.
    return true;
}

std::FILE* OpenStdioFile(const QString& path, const char* mode) {
    const QString wideMode = QString::fromLatin1(mode);
    return _wfopen(TWidePath(path).c_str(), reinterpret_cast<const wchar_t*>(wideMode.utf16()));
}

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

TAppendFile::~TAppendFile() = default;

void TAppendFile::Close() {}
