#pragma once

// What the platform's shared code asks of each operating system's files
// (X_posix.cpp or X_win.cpp, one of which the build compiles). Nothing
// outside src/platform includes this.

#include "platform/DurableFile.h"
#include "platform/Sound.h"

#include <QByteArray>
#include <QDir>
#include <QString>

class QDateTime;
class QProcess;

// Files (DurableFile, FileServices)

// The start of this process's temporary names: .lotbook-TERMINAL-PID-
// (the terminal's host name in letters, digits and '_').
QByteArray PartPrefix();
// Whether the process `pid` of this machine still runs (one of another user
// counts as running: its files are not ours to remove).
bool ProcessRuns(qint64 pid);
// Whether tests asked every batch to sync each file (SetSyncEachFileForTests).
bool SyncEachFileForTests();
// A failure as the event log keeps it: the file, the reason, the system's words.
QString LoggedReason(const QString& path, const TFileError& e);

// A path as the Windows calls take it: UTF-16 with backslashes, so that a
// folder with Cyrillic letters opens whatever the system's ANSI code page.
// Lives as long as the object: pass a temporary straight to the call.
class TWidePath {
public:
    explicit TWidePath(const QString& path) : m_path(QDir::toNativeSeparators(path)) {}
    const wchar_t* c_str() const { return reinterpret_cast<const wchar_t*>(m_path.utf16()); }

private:
    QString m_path;
};

// The system's own sound for a scan's outcome (SoundOutput's first value).
void SystemSound(TSound sound);

// Sets the system's local date and time (a valid one); false with the reason.
bool SetSystemLocalTime(const QDateTime& local, QString* error);

// Makes the program that `process` starts open with its window minimised,
// where the system has such a thing.
void OpenMinimised(QProcess& process);
