#pragma once

// The unloading as the operator starts it (main menu key 4): on the run's
// database and settings, its progress on the status bar, its end in a
// message.
void UnloadDocuments();
