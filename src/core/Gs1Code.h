#pragma once

#include "core/Gs1Syntax.h"

#include <QDate>
#include <QString>

// The group separator that ends a variable-length element of a GS1 code.
constexpr char16_t kGroupSeparator = 29;

// What a GS1 element string (a GS1-128 carton label, a GS1 DataMatrix or
// QR marking code) carries that the terminal uses. Elements it does not use
// are read past and dropped.
struct TGs1Code {
    bool Valid = false; // the whole string parsed and holds a GTIN with a valid check digit
    QString Gtin;       // (01) or (02): 14 digits
    QDate Expiry;       // (17), else (15): day 00 is the last day of its month
    bool HasWeight = false;
    double WeightKg = 0; // (310n): net weight in kg
    bool HasCount = false;
    int Count = 0;  // (30) or (37)
    QString Lot;    // (10)
    QString Serial; // (21)
    // The code starts with a whole (01) whose check digit is right, but what
    // follows could not be read (an identifier GS1 never defined, a separator
    // the scanner dropped): only the GTIN is taken.
    bool RestUnreadable = false;
    // Why a label that reads whole was refused because it contradicts
    // itself, in the operator's words; empty otherwise.
    QString Refusal;
    // Why the code, or its rest after the GTIN (RestUnreadable), is not read:
    // the identifier and the rule its element breaks, for the event log.
    QString Fault;
};

// Takes `code` apart by its application identifiers, after an optional AIM
// symbology identifier of a GS1 symbol (]C1, ]e0, ]d2, ]Q3, ]J1) or a leading
// group separator, each identifier by its definition in GS1's Barcode Syntax
// Dictionary (core/Gs1Syntax.h): its parts' lengths and characters, the
// separator after every element whose length is not fixed in advance, and
// its content rules (check digits, dates, country and currency codes, ...).
// Not Valid when an element breaks a content rule, the label contradicts
// itself (one identifier twice with other data, two net weights that differ,
// (01) and (02)), or there is no GTIN. A code that starts with a whole (01)
// but whose rest cannot be taken apart (an identifier the dictionary does
// not define, an element too short or too long, a character out of its set,
// a separator missing) gives that GTIN alone (RestUnreadable). Fault says
// why. `today` decides the century of a two-digit year.
TGs1Code ParseGs1(const QString& code, const QDate& today = QDate::currentDate());

// An AIM symbology identifier at the start of `code` ("]" + a letter + a
// digit), or an empty text.
QStringView AimPrefix(QStringView code);
// True for the AIM identifiers of symbols that carry GS1 element strings.
bool IsGs1Aim(QStringView aim);

// The shorter barcodes a GTIN-14 stands for, longest first: the EAN-13 (one
// leading 0 dropped), the UPC-A (two) and the EAN-8 (six), where its leading
// zeros allow.
QStringList GtinShortForms(const QString& gtin14);
