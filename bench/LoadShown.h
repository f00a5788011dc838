#pragma once

#include "core/Messages.h"
#include "core/Settings.h"
#include "core/Status.h"
#include "data/DbUnit.h"
#include "data/LoadData.h"

// A load of the run's database as the main menu runs it: its progress to the
// status sink, its messages and its summary to the message responder.
inline void LoadShown(TDBUnit& db, const TSettings& settings, int mode) {
    const TLoadReport report{[](const QString& text) { ShowStatus(text); },
                             [](const QString& text) { ShowMessage(text); }};
    const QString end = LoadData(db, settings, mode, report);
    if (!end.isEmpty()) ShowMessage(end);
}
