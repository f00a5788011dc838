#pragma once

#include "data/DbUnit.h"

#include <QString>

struct TSettings;

// Loading the back office's reference files into `db` with the folders of
// `settings`:
//   0: ASync — all five files from the local In folder;
//   1: Wi-Fi orders — suppliers and orders copied from InDir;
//   2: Wi-Fi nomenclature — goods, barcodes and supplier codes copied from InNomenklDir.
// Returns what the operator reads at the end: a summary of the counts per
// table, or the error that stopped the load; its progress and the messages
// on the way go to `report`. In ASync a file that cannot be loaded does not
// stop the others: its summary line gives the reason, the files that refer
// to its table are passed over, and all of them stay in In. The event log
// gets the summary.
QString LoadData(TDBUnit& db, const TSettings& settings, int mode, const TLoadReport& report);

using TImport = TLoadCounts (TDBUnit::*)(const QString& folder, const TLoadReport& report);

// Copies `source` over `target` and checks the copy's size after a second;
// false (with the reason in the event log) when either fails. When both
// name the same file there is nothing to copy: the file is left untouched.
bool CopyChecked(const QString& source, const QString& target, const TLoadReport& report);

// Imports `path` (a file of the local In folder `folder`) into `db` once no
// other process has it open, then deletes it unless `keep`. A file that
// stays in use is reported and left alone.
TLoadCounts ImportUnlocked(TDBUnit& db, const QString& path, TImport import, const QString& folder,
                           const TLoadReport& report, bool keep = false);
