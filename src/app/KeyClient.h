#pragma once

#include <Qt>

class QString;
class TScanInput;

// A window that takes the keys itself (every screen): it sees each key before
// its controls, takes the scanned codes and the keys typed by hand while it
// is the window that takes the keys, and shows a refused code or key on
// itself. The key delivery (app/KeyDelivery.h) finds it among the windows.
class TKeyClient {
public:
    virtual ~TKeyClient() = default;

    // Sees a key first, as a Windows key code, before its control does: sets
    // `key` to 0 when it consumed the key (or its handler failed), or changes it.
    virtual void SeeKey(int& key, Qt::KeyboardModifiers modifiers) = 0;
    // A scanned code while it takes the keys.
    virtual void TakeScan(const QString& code) = 0;
    // The scanner's pause after keys typed by hand has passed while it takes
    // the keys: it replays them into its field, or acts on them.
    virtual void TakeTypedKeys() = 0;
    // Shows a refused code or key, and why, for a few seconds.
    virtual void ShowNote(const QString& text) = 0;
    // The scanner input it replays keys from, and its font size (0: Qt's own).
    virtual TScanInput& KeyInput() const = 0;
    virtual int FontSize() const = 0;
};
