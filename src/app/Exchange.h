#pragma once

class TSession;

// The unloading as the operator starts it (main menu key 4): on the
// session's database and settings, its progress on the status bar, its end in a
// message.
void UnloadDocuments(TSession& session);

// The load of the reference files as the operator starts it (main menu key
// 3; `mode` as data/LoadData.h says): its progress on the status bar, its
// messages and its summary shown.
void LoadData(TSession& session, int mode);
