#pragma once

#include <QString>
#include <functional>

// Opens a file for reading with no other process sharing it, and closes it
// again: true when nobody else has the file open for writing (on Windows:
// open at all). On failure `error` says why.
//
// Linux has no sharing modes: a read lease is granted exactly when no process
// has the file open for writing. Where the file system refuses leases, an
// exclusive advisory lock stands in for it.
bool ProbeExclusive(const QString& path, QString* error);

// Pauses the program (the user interface included).
void SleepMs(int ms);

// Tests replace the pause (nullptr restores it).
void SetSleepForTests(std::function<void(int)> sleep);
