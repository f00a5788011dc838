#include "screens/Exchange.h"

#include "core/Messages.h"
#include "core/Settings.h"
#include "core/Status.h"
#include "data/DbUnit.h"
#include "data/Unload.h"

void UnloadDocuments() {
    if (!DBUnit) return;
    const TUnloadResult result =
        UnloadDocuments(*DBUnit, Settings(), [](const QString& text) { ShowStatus(text); });
    if (!result.Message.isEmpty()) ShowMessage(result.Message);
}
