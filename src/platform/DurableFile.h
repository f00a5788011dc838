#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>

// Files that must survive a full disk and a power cut: every byte is checked,
// the data reaches the disk before the file gets its name, and an existing
// file is never replaced.

enum class TNewFileResult { Written, NameTaken, Failed };

// A failure of the file system in two forms: the operator's words (Russian)
// and the system's own (strerror, QFile::errorString: often English), which
// only the event log gets.
struct TFileError {
    QString Text;
    QString System;
};

// The operator's words for a system error code (errno): a full disk, a
// missing folder, a file in place of a folder, no permission, a file in use.
QString FileErrorText(int code);
// Both forms of a system error code.
TFileError FileError(int code);
// Both forms of a Qt file's last error.
TFileError FileError(const QFileDevice& file);

// Writes `bytes` as the new file `path`: under a temporary name in the same
// folder first, then synced and renamed to `path` only if no file has that
// name (atomically where the system can). On failure nothing is left behind
// and `error` says why.
TNewFileResult WriteNewFile(const QString& path, const QByteArray& bytes, TFileError* error);

// Gives the file `from` the name `to` only if no file has that name, as one
// step of the file system: renameat2 with RENAME_NOREPLACE, or a hard link
// and the removal of the old name where the file system lacks it (network
// shares), MoveFileEx without replacing on Windows. Never copies: a copy
// could replace a file that another writer gave the name meanwhile. On
// NameTaken and on Failed `from` is left as it was; `error` says why it failed
// (a folder that offers no way to rename without replacing says so).
TNewFileResult RenameNoReplace(const QString& from, const QString& to, TFileError* error);

// A name for a temporary file in `folder` that no other writer uses (a run
// killed earlier may have left its own, another terminal may write into the
// same folder): it tells the terminal and the process that writes it.
QString TemporaryFileName(const QString& folder);

// Removes the temporary files that this terminal's earlier runs left in
// `folder` (a run killed while it wrote); files of other terminals and of
// runs still going stay. Gives the number removed.
int RemoveLeftoverParts(const QString& folder);

// Makes the names of files just created in `folder` durable (syncs the folder
// itself where the system needs it); false with `error` when it cannot.
bool SyncFolder(const QString& folder, TFileError* error);
