#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QHash>
#include <QString>
#include <vector>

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

// The operator's words for a system error code (errno; on Windows
// GetLastError()): a full disk, a missing folder, a file in place of a
// folder, no permission, a file in use.
QString FileErrorText(int code);
// Both forms of a system error code.
TFileError FileError(int code);
// Both forms of a Qt file's last error.
TFileError FileError(const QFileDevice& file);

#ifdef Q_OS_LINUX
// Whether the file or folder open as `fd` lies where other machines change
// files too (a network share, a cluster or FUSE file system), or cannot be
// told: there neither one sync of this machine nor its notices of changes
// can be trusted.
bool OnSharedFileSystem(int fd);
#endif

// New files in one folder that become durable together: each is written
// under a temporary name of its own, then all are synced at once, and only
// then does each get its name (never replacing a file). Where one sync of the
// whole file system tells the truth (Linux 5.8 and later, a disk of this
// machine) that one sync serves all files; elsewhere, and always on a network
// share, each file is synced as it is written. Temporary files not named when
// the batch ends are removed.
class TFileBatch {
public:
    explicit TFileBatch(const QString& folder);
    ~TFileBatch();
    TFileBatch(const TFileBatch&) = delete;
    TFileBatch& operator=(const TFileBatch&) = delete;

    // Writes `bytes` as the batch's next file (numbered from 0); false with
    // `error` when it cannot (then nothing of it is left).
    bool Add(const QByteArray& bytes, TFileError* error);
    // Makes the data of every file added durable.
    bool Sync(TFileError* error);
    // Gives file `index` the name `name` in the folder if no file has it.
    TNewFileResult Name(int index, const QString& name, TFileError* error);
    // Whether the file called `name` holds exactly what file `index` holds.
    bool SameAs(int index, const QString& name) const;
    // Removes file `index` (a file of the same content already has its name).
    void Drop(int index);
    // Makes the names given durable.
    bool SyncNames(TFileError* error);
    // Whether one sync serves all files (else each was synced when written).
    bool SyncsOnce() const { return m_syncOnce; }
    // The temporary name in the folder of file `index` (empty once it is named or removed).
    QString PartName(int index) const;
    // Takes the durable temporary file `partName` that an earlier run left in the folder as
    // the batch's next file, to be named; gives its index.
    int Adopt(const QString& partName);
    // The files not named yet stay in the folder when the batch ends: a list in the folder
    // names them for a later run.
    void Release();

private:
    QString m_folder;
    std::vector<QByteArray> m_parts; // temporary names; empty once named or removed
    QByteArray m_prefix;             // of the temporary names: .lotbook-TERMINAL-PID-
    quint64 m_random = 0;
    int m_dir = -1; // the folder, open (POSIX)
    int m_openError = 0;
    bool m_syncOnce = false;
};

// Tests make every batch sync each file, as on a network share.
void SetSyncEachFileForTests(bool each);

// Gives the file `from` the name `to` only if no file has that name, as one
// step of the file system: renameat2 with RENAME_NOREPLACE, or a hard link
// and the removal of the old name where the file system lacks it (network
// shares), MoveFileEx without replacing on Windows. Never copies: a copy
// could replace a file that another writer gave the name meanwhile. On
// NameTaken and on Failed `from` is left as it was; `error` says why it failed
// (a folder that offers no way to rename without replacing says so).
TNewFileResult RenameNoReplace(const QString& from, const QString& to, TFileError* error);

// This terminal in the names of its temporary files: its host name and a
// short hash of the system's machine id (terminals set up from one image
// share a host name), in letters, digits and '_'.
QString TerminalTag();

// A name for a temporary file in `folder` that no other writer uses (a run
// killed earlier may have left its own, another terminal may write into the
// same folder): it tells the terminal and the process that writes it.
QString TemporaryFileName(const QString& folder);

// Whether `name` has the form of a temporary file's name of TemporaryFileName
// or TFileBatch (of any terminal).
bool IsTemporaryFileName(const QString& name);

// This terminal's list, in an output folder, of the unloading of the
// database `databaseFile` whose files wait there under temporary names for
// their own: .lotbook-TERMINAL-HASH.unloading (two copies of the program on
// one machine may unload into one folder).
QString UnloadingListName(const QString& databaseFile);

// Removes the temporary files that this terminal's earlier runs left in
// `folder` (a run killed while it wrote); files of other terminals, of runs
// still going and those this terminal's unloading lists name stay. Gives the
// number removed.
int RemoveLeftoverParts(const QString& folder);

// Writes `bytes` as the file `name` in `folder` so that a power cut leaves
// either the file as it was or the whole new one: under a temporary name,
// synced, renamed over `name`, and the folder synced. False with `error`
// (then no temporary file is left).
bool WriteFileDurably(const QString& folder, const QString& name, const QByteArray& bytes,
                      TFileError* error);

// The names in a folder, read once, and what its files hold, each looked at
// once when asked: on a slow network share a search for a free name then
// costs one reading of the folder, not a round trip per name already taken.
class TFolderListing {
public:
    explicit TFolderListing(const QString& folder);
    bool Contains(const QString& name) const { return m_files.contains(name); }
    // Whether the file `name` holds `size` bytes of MD5 digest `digest`.
    bool Holds(const QString& name, qint64 size, const QByteArray& digest);
    // A file named since the folder was read; a size below 0: not known.
    void Add(const QString& name, qint64 size = -1, const QByteArray& digest = QByteArray());

private:
    struct TContent {
        qint64 Size = -1;  // -1: not looked at yet
        QByteArray Digest; // empty: not read yet
    };
    QString m_folder;
    QHash<QString, TContent> m_files;
};

// The MD5 digest by which TFolderListing compares files.
QByteArray ContentDigest(const QByteArray& bytes);
