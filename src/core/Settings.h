#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <functional>

// Document kinds: the value of DocsHead.DocType, the name shown to the
// operator and the two-letter code that starts every export file name.
struct TTypeDocsRec {
    int DocType = 0;
    QString Name;
    QString Code;
};

// Rules of the receipt line entry, each switched on by "1" in Settings.xml.
struct TPrihodRules {
    bool NoInputEpsendInZakaz = false;
    bool NoKvoMoreZakaz = false;
    bool NoInputPrice = false;
    bool PriceNoEmpty = false;
    bool PriceLowZakaz = false;
    bool NoInputSrokGodn = false;
    bool SrokGodnNoEmpty = false;
    bool SrokGodnVerify = false;
};

// The scanner's interval: its default and the values Settings.xml may give.
constexpr int kDefaultScanInterval = 50;
constexpr int kMinScanInterval = 20;
constexpr int kMaxScanInterval = 500;

// The font sizes Settings.xml may give: every screen is laid out for each of
// them on the terminal's 240 × 320 display.
constexpr int kDefaultFontSize = 8;
constexpr int kMinFontSize = 6;
constexpr int kMaxFontSize = 16;

// The run-time settings: read once at start-up from Settings.xml beside the
// executable, never written back. Folders hold '/' separators.
struct TSettings {
    // Folders
    QString AppDir;
    QString LogDir;
    QString LocalInDir;
    QString LocalOutDir;
    QString SettingsFile;

    // Dirs
    QString OutDir;
    QString InDir;
    QString InNomenklDir;

    QStringList WeightMasks;
    QString PdaNumber;
    int FontSize = kDefaultFontSize;
    int EditButtonHotKey = 0;
    bool FullScreen = false;
    QString Model;
    QString Password;
    int ExchangeMode = 0;
    bool InputPriceInInvent = false;
    int LimitCharge = 20;
    int BatteryCheckInterval = 300000;
    bool Sound = true; // a sound for each scan's outcome
    int ScanInterval =
        kDefaultScanInterval; // ms: the longest pause between two keys of a scanner burst
    TPrihodRules Prihod;

    // Indexed by DocType 1..5; entry 0 is unused.
    std::array<TTypeDocsRec, 6> TypeDocs;
};

// Start-up: fixes the folders (creating LOG), starts the event log with
// "Начало работы.", sets the defaults, reads Settings.xml if present and fills
// TypeDocs. Problems go to the event log only.
TSettings LoadSettings(const QString& appDir);

// Reads the settings of an XML text into `s` (defaults must already be set).
// Each problem is passed to `log`.
void ParseSettingsXml(const QByteArray& xml, TSettings& s,
                      const std::function<void(const QString&)>& log);

void SetDefaults(TSettings& s, const QString& appDir);
void FillTypeDocs(TSettings& s);

// A folder value of Settings.xml: ".\x" and ".x" are relative to appDir, other
// values are used unchanged; '\' is read as a folder separator.
QString ResolveDir(const QString& value, const QString& appDir);

// WeightMask: masks separated by commas; a mask may be quoted (and then hold commas).
QStringList SplitWeightMasks(const QString& value);

// Whole number: decimal, optionally signed.
bool ParseWholeNumber(const QString& text, int& value);
// Yes/no: a whole number (non-zero is yes) or True/False in any letter case.
bool ParseYesNo(const QString& text, bool& value);
