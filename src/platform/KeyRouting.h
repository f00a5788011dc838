#pragma once

// The window system sends each key to the window that holds its input focus.
// When a modal screen or message box has just come up, that is for a few
// milliseconds still the window below it, which the modal window blocks: Qt
// would throw those keys away, and a scanner burst sent at that moment would
// lose its first characters. Once installed, a key sent to a window that a
// modal window blocks goes to that modal window instead, in its place in the
// order of keys.
void InstallKeyRouting();
