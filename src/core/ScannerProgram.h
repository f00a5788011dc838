#pragma once

#include <QString>

// The scanner companion program of a device model (exact spelling), or an
// empty text when the model has none.
QString ScannerProgram(const QString& model);

struct TSettings;

// Starts the companion program of the Model of `settings`, minimised; a
// failure is written to the event log and nothing is shown.
void StartScannerProgram(const TSettings& settings);
