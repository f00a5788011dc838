#pragma once

#include <QDate>
#include <QString>

#include <array>
#include <cstdint>
#include <span>

// The application identifiers of GS1 element strings as GS1's Barcode Syntax
// Dictionary defines them (gs1-syntax-dictionary.txt beside this file): each
// identifier's data is made of components, each of a character set and a
// length, with the content rules ("linters") the dictionary names.
//
// Checked: every part's length and characters, the separator the dictionary
// asks for, and every content rule it names (TGs1Rule; a rule the reader
// does not know stops the build). The company prefix rules check the
// prefix's digits only: no register of the prefixes GS1 has given out is at
// hand. Not checked: the pairings with other identifiers (req=, ex=), which
// the dictionary means for all the symbols of an item together, not for one
// label; the reader refuses (01) with (02) and two net weights that differ
// as contradictions of their own.

// One line of the dictionary: an identifier or a range of them, its flags and
// its format, as the dictionary writes them.
struct TGs1SyntaxRow {
    const char* First;
    const char* Last;
    const char* Flags;  // "*": a length fixed in advance, no separator after it
    const char* Format; // e.g. "N14,csum,gcppos2" or "N3,iso3166 [N3],iso3166"
};
// The rows labels are read by, in the dictionary's order.
std::span<const TGs1SyntaxRow> Gs1SyntaxRows();

// Characters: N digits, X GS1's 82 characters, Y its 39 characters, Z the
// file-safe base64 with optional padding.
enum class TGs1Cset : std::uint8_t { N, X, Y, Z };

enum class TGs1Rule : std::uint8_t {
    None,
    Csum,           // GS1 check digit
    CsumAlpha,      // GS1 alphanumeric check pair
    Gcppos1,        // starts with the four digits of a company prefix at least
    Gcppos2,        // the same from the second character
    Yymmd0,         // a date, day 00 meaning the month's last day
    Yymmdd,         // a date
    Yyyymmdd,       // a date with the century
    Hhmi,           // hours and minutes
    Hh,             // hours
    Mi,             // minutes
    Ss,             // seconds
    Iso3166,        // a numeric country code
    Iso3166With999, // ... or 999
    Iso3166Alpha2,  // a two-letter country code
    Iso4217,        // a numeric currency code
    Iso5218,        // a sex code
    Pcenc,          // percent-encoding
    Latitude,       // 0..1800000000
    Longitude,      // 0..3600000000
    YesNo,          // 0 or 1
    Hyphen,         // "-"
    ImporterIdx,    // one character of digits, letters, "-" and "_"
    PackageType,    // a package type code (UN/ECE Recommendation 21 and GS1's own)
    MediaType,      // an AIDC media type 01..10, 80..99
    PosInSeqSlash,  // "n/m", n from 1 to m, no leading zeros
    NonZero,        // not all zeros
    Winding,        // 0, 1 or 9
    Zero,           // "0"
    PieceOfTotal,   // piece and total of equal width, 1 <= piece <= total
    Iban,           // an IBAN with a right check
    NoZeroPrefix,   // no leading zero
    HasNonDigit,    // not digits only
    CouponCode,     // a North American coupon code (8110)
    CouponPosOffer, // a positive offer file coupon code (8112)
};

struct TGs1Part {
    TGs1Cset Cset = TGs1Cset::N;
    std::uint8_t Min = 0;
    std::uint8_t Max = 0;
    bool Optional = false;
    std::array<TGs1Rule, 3> Rules{};
};

// An identifier's definition, compiled from its row.
struct TGs1Ai {
    bool Predefined = false; // its data has Fixed characters and needs no separator
    std::uint8_t Fixed = 0;  // the data's length when every part is fixed and required
    std::uint8_t PartCount = 0;
    std::array<TGs1Part, 5> Parts{};
};

// The identifier that starts at `at` (two to four digits): its definition,
// its length in `length` and its key (its digits with their count in front:
// "01" is 20001, "3103" is 43103), or null.
const TGs1Ai* FindGs1Ai(QStringView s, qsizetype at, int* length, int* key);

constexpr int Gs1AiKey(const char* ai) {
    int length = 0, value = 0;
    for (; ai[length]; ++length)
        value = value * 10 + (ai[length] - '0');
    return length * 10000 + value;
}

// What is wrong with an element's data, if anything.
struct TGs1ElementCheck {
    enum TFault : std::uint8_t { None, TooShort, TooLong, BadCharacter, RuleBroken };
    TFault Fault = None;
    TGs1Rule Rule = TGs1Rule::None; // the rule broken
    char16_t Bad = 0;               // the character not allowed
    // The structure could not be followed (a length or a character): the
    // element may have lost its separator, and what follows cannot be read.
    bool Structural() const { return Fault != None && Fault != RuleBroken; }
};

// Checks `data` against its identifier's parts: lengths, characters and every
// content rule the dictionary gives it. `today` decides the century of a
// two-digit year.
TGs1ElementCheck CheckGs1Element(const TGs1Ai& ai, QStringView data, const QDate& today);

// Why an element was not taken, in the operator's words ("(7006): невозможная
// дата").
QString Gs1FaultText(QStringView id, const TGs1ElementCheck& check);

// YYMMDD; day 00 is the month's last day. The century is the one that puts
// the year within 49 years back and 50 years ahead of `today`. Invalid for an
// impossible date.
QDate Gs1Date(QStringView yymmdd, const QDate& today);

// True when the last digit of `digits` is the GS1 check digit of the others.
bool Gs1CheckDigitOk(QStringView digits);
