#pragma once

#include <QString>
#include <functional>

// Progress text in the main menu's status bar, shown at once, for long work.
void ShowStatus(const QString& text);

// The main menu installs where the text goes (nullptr: nowhere).
void SetStatusSink(std::function<void(const QString&)> sink);
