/*
 * Connects the session's unloading and loading to the screen: progress goes out through callbacks
 * while the work runs, and the returned text is shown last.
 */
#include "app/Exchange.h"

#include "app/Session.h"
#include "core/Messages.h"
#include "core/Status.h"
#include "data/DbUnit.h"
#include "data/LoadData.h"
#include "data/Unload.h"

void UnloadDocuments(TSession& session) {
    // Three arguments select the overload that does the work, not this function again.
    const QString message = UnloadDocuments(session.Db(), session.Settings(),
                                            [](const QString& text) { ShowStatus(text); });
    if (!message.isEmpty()) ShowMessage(message);
}

void LoadData(TSession& session, int mode) {
    const TLoadReport report{[](const QString& text) { ShowStatus(text); },
                             [](const QString& text) { ShowMessage(text); }};
    const QString end = LoadData(session.Db(), session.Settings(), mode, report);
    // An empty result ends without a message.
    if (!end.isEmpty()) ShowMessage(end);
}
