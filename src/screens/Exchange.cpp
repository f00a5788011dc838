/*
 * Runs the unloading and loading for the screens on the shared DBUnit and settings, with progress
 * on the status bar and any closing text in a message; without a DBUnit nothing happens.
 */
#include "screens/Exchange.h"

#include "core/Messages.h"
#include "core/Settings.h"
#include "core/Status.h"
#include "data/DbUnit.h"
#include "data/LoadData.h"
#include "data/Unload.h"

void UnloadDocuments() {
    if (!DBUnit) return;
    // The arguments select the other overload, so this does not call itself.
    const TUnloadResult result =
        UnloadDocuments(*DBUnit, Settings(), [](const QString& text) { ShowStatus(text); });
    if (!result.Message.isEmpty()) ShowMessage(result.Message);
}

void LoadData(int mode) {
    if (!DBUnit) return;
    const TLoadReport report{[](const QString& text) { ShowStatus(text); },
                             [](const QString& text) { ShowMessage(text); }};
    const QString end = LoadData(*DBUnit, Settings(), mode, report);
    if (!end.isEmpty()) ShowMessage(end);
}
