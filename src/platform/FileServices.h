#pragma once

#include "platform/DurableFile.h"

#include <QByteArray>
#include <QString>
#include <cstdio>
#include <functional>

// Opens a file for reading with no other process sharing it, and closes it
// again: true when nobody else has the file open for writing (on Windows:
// open at all). On failure `error` says why.
//
// Linux has no sharing modes: a read lease is granted exactly when no process
// has the file open for writing. Where no lease can be had (a file of another
// owner, a file system without leases), the writers are looked for in /proc
// among the processes this one may see, and an exclusive advisory lock must
// be free as well.
bool ProbeExclusive(const QString& path, QString* error);

// True when a process this one may see has the file open for writing
// (Linux: read from /proc; elsewhere always false).
bool FileHasWriter(const QString& path);

// True when both paths name one existing file: the same path, paths that meet
// through links or "." and "..", or a folder reached under another path (a
// bind mount): the same device and inode (on Windows: the same volume and
// file number, so also a folder of this machine reached through its share).
bool SameFile(const QString& a, const QString& b);

// Gives the file `from` the name `to`, replacing a file of that name in one
// step; false with `error` when it cannot (`from` then stays).
bool ReplaceFile(const QString& from, const QString& to, TFileError* error);

// Makes the data of the file `path` durable (fsync, FlushFileBuffers): a
// file written through another handle and closed reaches the disk.
bool SyncFile(const QString& path, TFileError* error);

// Makes the names in `folder` durable: a file renamed into it keeps its name
// across a power cut.
bool SyncFolder(const QString& folder, TFileError* error);

// Opens `path` with the C library, for a library that reads and writes
// through stdio (shapelib): any name, Cyrillic folders included, whatever
// the system's code page (Windows: the UTF-16 name). Null when it cannot.
std::FILE* OpenStdioFile(const QString& path, const char* mode);

// Pauses the program (the user interface included).
void SleepMs(int ms);

// Tests replace the pause (nullptr restores it).
void SetSleepForTests(std::function<void(int)> sleep);

// A file that lines are added to often (the event log): kept open between
// lines, and every line handed to the system whole before Append returns, so
// that a program killed at any moment has lost none. When the file was
// removed, renamed or replaced since the last line, the name is opened again
// (and the file created), as if the file had been closed between the lines.
class TAppendFile {
public:
    TAppendFile() = default;
    ~TAppendFile();
    TAppendFile(const TAppendFile&) = delete;
    TAppendFile& operator=(const TAppendFile&) = delete;

    // Adds `bytes` at the end of the file `path`, created when missing;
    // `empty` empties the file first. False when the file cannot be opened or
    // the bytes cannot all be written.
    bool Append(const QString& path, const QByteArray& bytes, bool empty = false);
    // Lets the file go; the next Append opens it again.
    void Close();
    // Whether the system tells of changes to the open file's name, so that a
    // line needs no look at the name (else each line looks).
    bool Watched() const { return m_watch >= 0; }

private:
    bool StillNamed() const;
    bool NameChanged();
    void Watch();
    void Unwatch();

    QString m_path;
    QByteArray m_nativePath;
    int m_fd = -1;
    // The open file's device and inode, to see that its name still leads to it.
    quint64 m_device = 0, m_inode = 0;
    // The system's notices of a removal, rename or new link of the open file
    // (inotify), while its folder is a disk of this machine.
    int m_notify = -1;
    int m_watch = -1;
};
