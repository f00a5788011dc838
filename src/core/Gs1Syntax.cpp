/*
 * Checks the elements of a GS1 code against a table of application identifiers that is turned into
 * lookup tables while the program is built, so a row the reader cannot handle stops the build
 * instead of failing on a label. At run time a caller first asks FindGs1Ai which identifier starts
 * at a position, cuts out that element's data by the definition it gets back, and passes both to
 * CheckGs1Element. That check splits the data into parts, tests lengths and characters, and only
 * then applies the content rules through RuleHolds. A fault comes back as a small record that
 * Gs1FaultText puts into words. The tables are constant, and the one outside influence is `today`,
 * which settles the century of two-digit years.
 */
#include "core/Gs1Syntax.h"

#include <algorithm>
#include <iterator>
#include <string_view>

namespace {

// GS1 Barcode Syntax Dictionary, Copyright (c) 2020-2021 BWIPP project,
// Copyright (c) 2020-2021 Zint Project, Copyright (c) 2021-2025 GS1 AISBL,
// licensed under the Apache License, Version 2.0
// (http://www.apache.org/licenses/LICENSE-2.0).
//
// Each row is an entry of gs1-syntax-dictionary.txt as it stands there (its
// pairings with other identifiers, its key attributes and its title left
// out): tst_gs1 compares the two row by row, so a new edition of the
// dictionary is taken by copying the file and these rows again. The rows are
// compiled into the definitions below when the program is built.
// clang-format off
constexpr TGs1SyntaxRow kRows[] = {
    {"00", "00",     "*?",  "N18,csum,gcppos2"},
    {"01", "01",     "*?",  "N14,csum,gcppos2"},
    {"02", "02",     "*?",  "N14,csum,gcppos2"},
    {"03", "03",     "*",   "N14,csum,gcppos2"},
    {"10", "10",     "?",   "X..20"},
    {"11", "11",     "*?",  "N6,yymmd0"},
    {"12", "12",     "*?",  "N6,yymmd0"},
    {"13", "13",     "*?",  "N6,yymmd0"},
    {"15", "15",     "*?",  "N6,yymmd0"},
    {"16", "16",     "*?",  "N6,yymmd0"},
    {"17", "17",     "*?",  "N6,yymmd0"},
    {"20", "20",     "*?",  "N2"},
    {"21", "21",     "",    "X..20"},
    {"22", "22",     "",    "X..20"},
    {"235", "235",   "",    "X..28"},
    {"240", "240",   "?",   "X..30"},
    {"241", "241",   "?",   "X..30"},
    {"242", "242",   "?",   "N..6"},
    {"243", "243",   "?",   "X..20"},
    {"250", "250",   "?",   "X..30"},
    {"251", "251",   "?",   "X..30"},
    {"253", "253",   "?",   "N13,csum,gcppos1 [X..17]"},
    {"254", "254",   "",    "X..20"},
    {"255", "255",   "?",   "N13,csum,gcppos1 [N..12]"},
    {"30", "30",     "?",   "N..8"},
    {"3100", "3105", "*?",  "N6"},
    {"3110", "3115", "*?",  "N6"},
    {"3120", "3125", "*?",  "N6"},
    {"3130", "3135", "*?",  "N6"},
    {"3140", "3145", "*?",  "N6"},
    {"3150", "3155", "*?",  "N6"},
    {"3160", "3165", "*?",  "N6"},
    {"3200", "3205", "*?",  "N6"},
    {"3210", "3215", "*?",  "N6"},
    {"3220", "3225", "*?",  "N6"},
    {"3230", "3235", "*?",  "N6"},
    {"3240", "3245", "*?",  "N6"},
    {"3250", "3255", "*?",  "N6"},
    {"3260", "3265", "*?",  "N6"},
    {"3270", "3275", "*?",  "N6"},
    {"3280", "3285", "*?",  "N6"},
    {"3290", "3295", "*?",  "N6"},
    {"3300", "3305", "*?",  "N6"},
    {"3310", "3315", "*?",  "N6"},
    {"3320", "3325", "*?",  "N6"},
    {"3330", "3335", "*?",  "N6"},
    {"3340", "3345", "*?",  "N6"},
    {"3350", "3355", "*?",  "N6"},
    {"3360", "3365", "*?",  "N6"},
    {"3370", "3375", "*?",  "N6"},
    {"3400", "3405", "*?",  "N6"},
    {"3410", "3415", "*?",  "N6"},
    {"3420", "3425", "*?",  "N6"},
    {"3430", "3435", "*?",  "N6"},
    {"3440", "3445", "*?",  "N6"},
    {"3450", "3455", "*?",  "N6"},
    {"3460", "3465", "*?",  "N6"},
    {"3470", "3475", "*?",  "N6"},
    {"3480", "3485", "*?",  "N6"},
    {"3490", "3495", "*?",  "N6"},
    {"3500", "3505", "*?",  "N6"},
    {"3510", "3515", "*?",  "N6"},
    {"3520", "3525", "*?",  "N6"},
    {"3530", "3535", "*?",  "N6"},
    {"3540", "3545", "*?",  "N6"},
    {"3550", "3555", "*?",  "N6"},
    {"3560", "3565", "*?",  "N6"},
    {"3570", "3575", "*?",  "N6"},
    {"3600", "3605", "*?",  "N6"},
    {"3610", "3615", "*?",  "N6"},
    {"3620", "3625", "*?",  "N6"},
    {"3630", "3635", "*?",  "N6"},
    {"3640", "3645", "*?",  "N6"},
    {"3650", "3655", "*?",  "N6"},
    {"3660", "3665", "*?",  "N6"},
    {"3670", "3675", "*?",  "N6"},
    {"3680", "3685", "*?",  "N6"},
    {"3690", "3695", "*?",  "N6"},
    {"37", "37",     "?",   "N..8"},
    {"3900", "3909", "?",   "N..15"},
    {"3910", "3919", "?",   "N3,iso4217 N..15"},
    {"3920", "3929", "?",   "N..15"},
    {"3930", "3939", "?",   "N3,iso4217 N..15"},
    {"3940", "3943", "?",   "N4"},
    {"3950", "3955", "?",   "N6"},
    {"400", "400",   "?",   "X..30"},
    {"401", "401",   "?",   "X..30,gcppos1"},
    {"402", "402",   "?",   "N17,csum,gcppos1"},
    {"403", "403",   "?",   "X..30"},
    {"410", "410",   "*?",  "N13,csum,gcppos1"},
    {"411", "411",   "*?",  "N13,csum,gcppos1"},
    {"412", "412",   "*?",  "N13,csum,gcppos1"},
    {"413", "413",   "*?",  "N13,csum,gcppos1"},
    {"414", "414",   "*?",  "N13,csum,gcppos1"},
    {"415", "415",   "*?",  "N13,csum,gcppos1"},
    {"416", "416",   "*?",  "N13,csum,gcppos1"},
    {"417", "417",   "*?",  "N13,csum,gcppos1"},
    {"420", "420",   "?",   "X..20"},
    {"421", "421",   "?",   "N3,iso3166 X..9"},
    {"422", "422",   "?",   "N3,iso3166"},
    {"423", "423",   "?",   "N3,iso3166 [N3],iso3166 [N3],iso3166 [N3],iso3166 [N3],iso3166"},
    {"424", "424",   "?",   "N3,iso3166"},
    {"425", "425",   "?",   "N3,iso3166 [N3],iso3166 [N3],iso3166 [N3],iso3166 [N3],iso3166"},
    {"426", "426",   "?",   "N3,iso3166"},
    {"427", "427",   "?",   "X..3"},
    {"4300", "4300", "?",   "X..35,pcenc"},
    {"4301", "4301", "?",   "X..35,pcenc"},
    {"4302", "4302", "?",   "X..70,pcenc"},
    {"4303", "4303", "?",   "X..70,pcenc"},
    {"4304", "4304", "?",   "X..70,pcenc"},
    {"4305", "4305", "?",   "X..70,pcenc"},
    {"4306", "4306", "?",   "X..70,pcenc"},
    {"4307", "4307", "?",   "X2,iso3166alpha2"},
    {"4308", "4308", "?",   "X..30"},
    {"4309", "4309", "?",   "N10,latitude N10,longitude"},
    {"4310", "4310", "?",   "X..35,pcenc"},
    {"4311", "4311", "?",   "X..35,pcenc"},
    {"4312", "4312", "?",   "X..70,pcenc"},
    {"4313", "4313", "?",   "X..70,pcenc"},
    {"4314", "4314", "?",   "X..70,pcenc"},
    {"4315", "4315", "?",   "X..70,pcenc"},
    {"4316", "4316", "?",   "X..70,pcenc"},
    {"4317", "4317", "?",   "X2,iso3166alpha2"},
    {"4318", "4318", "?",   "X..20"},
    {"4319", "4319", "?",   "X..30"},
    {"4320", "4320", "?",   "X..35,pcenc"},
    {"4321", "4321", "?",   "N1,yesno"},
    {"4322", "4322", "?",   "N1,yesno"},
    {"4323", "4323", "?",   "N1,yesno"},
    {"4324", "4324", "?",   "N6,yymmd0 N4,hhmi"},
    {"4325", "4325", "?",   "N6,yymmd0 N4,hhmi"},
    {"4326", "4326", "?",   "N6,yymmdd"},
    {"4330", "4330", "?",   "N6 [X1],hyphen"},
    {"4331", "4331", "?",   "N6 [X1],hyphen"},
    {"4332", "4332", "?",   "N6 [X1],hyphen"},
    {"4333", "4333", "?",   "N6 [X1],hyphen"},
    {"7001", "7001", "?",   "N13"},
    {"7002", "7002", "?",   "X..30"},
    {"7003", "7003", "?",   "N6,yymmdd N4,hhmi"},
    {"7004", "7004", "?",   "N..4"},
    {"7005", "7005", "?",   "X..12"},
    {"7006", "7006", "?",   "N6,yymmdd"},
    {"7007", "7007", "?",   "N6,yymmdd [N6],yymmdd"},
    {"7008", "7008", "?",   "X..3"},
    {"7009", "7009", "?",   "X..10"},
    {"7010", "7010", "?",   "X..2"},
    {"7011", "7011", "?",   "N6,yymmdd [N4],hhmi"},
    {"7020", "7020", "?",   "X..20"},
    {"7021", "7021", "?",   "X..20"},
    {"7022", "7022", "?",   "X..20"},
    {"7023", "7023", "?",   "X..30,gcppos1"},
    {"7030", "7030", "?",   "N3,iso3166999 X..27"},
    {"7031", "7031", "?",   "N3,iso3166999 X..27"},
    {"7032", "7032", "?",   "N3,iso3166999 X..27"},
    {"7033", "7033", "?",   "N3,iso3166999 X..27"},
    {"7034", "7034", "?",   "N3,iso3166999 X..27"},
    {"7035", "7035", "?",   "N3,iso3166999 X..27"},
    {"7036", "7036", "?",   "N3,iso3166999 X..27"},
    {"7037", "7037", "?",   "N3,iso3166999 X..27"},
    {"7038", "7038", "?",   "N3,iso3166999 X..27"},
    {"7039", "7039", "?",   "N3,iso3166999 X..27"},
    {"7040", "7040", "",    "N1 X1 X1 X1,importeridx"},
    {"7041", "7041", "",    "X..4,packagetype"},
    {"710", "710",   "?",   "X..20"},
    {"711", "711",   "?",   "X..20"},
    {"712", "712",   "?",   "X..20"},
    {"713", "713",   "?",   "X..20"},
    {"714", "714",   "?",   "X..20"},
    {"715", "715",   "?",   "X..20"},
    {"716", "716",   "?",   "X..20"},
    {"717", "717",   "?",   "X..20"},
    {"7230", "7230", "?",   "X2 X..28"},
    {"7231", "7231", "?",   "X2 X..28"},
    {"7232", "7232", "?",   "X2 X..28"},
    {"7233", "7233", "?",   "X2 X..28"},
    {"7234", "7234", "?",   "X2 X..28"},
    {"7235", "7235", "?",   "X2 X..28"},
    {"7236", "7236", "?",   "X2 X..28"},
    {"7237", "7237", "?",   "X2 X..28"},
    {"7238", "7238", "?",   "X2 X..28"},
    {"7239", "7239", "?",   "X2 X..28"},
    {"7240", "7240", "?",   "X..20"},
    {"7241", "7241", "?",   "N2,mediatype"},
    {"7242", "7242", "?",   "X..25"},
    {"7250", "7250", "?",   "N8,yyyymmdd"},
    {"7251", "7251", "?",   "N8,yyyymmdd N4,hhmi"},
    {"7252", "7252", "?",   "N1,iso5218"},
    {"7253", "7253", "?",   "X..40,pcenc"},
    {"7254", "7254", "?",   "X..40,pcenc"},
    {"7255", "7255", "?",   "X..10"},
    {"7256", "7256", "?",   "X..90,pcenc"},
    {"7257", "7257", "?",   "X..70,pcenc"},
    {"7258", "7258", "?",   "X3,posinseqslash"},
    {"7259", "7259", "?",   "X..40,pcenc"},
    {"8001", "8001", "?",   "N4,nonzero N5,nonzero N3,nonzero N1,winding N1"},
    {"8002", "8002", "?",   "X..20"},
    {"8003", "8003", "?",   "N1,zero N13,csum,gcppos1 [X..16]"},
    {"8004", "8004", "?",   "X..30,gcppos1"},
    {"8005", "8005", "?",   "N6"},
    {"8006", "8006", "?",   "N14,csum,gcppos2 N4,pieceoftotal"},
    {"8007", "8007", "?",   "X..34,iban"},
    {"8008", "8008", "?",   "N6,yymmdd N2,hh [N2],mi [N2],ss"},
    {"8009", "8009", "?",   "X..50"},
    {"8010", "8010", "?",   "Y..30,gcppos1"},
    {"8011", "8011", "",    "N..12,nozeroprefix"},
    {"8012", "8012", "?",   "X..20"},
    {"8013", "8013", "?",   "X..25,csumalpha,gcppos1"},
    {"8014", "8014", "",    "X..25,csumalpha,gcppos1,hasnondigit"},
    {"8017", "8017", "?",   "N18,csum,gcppos1"},
    {"8018", "8018", "?",   "N18,csum,gcppos1"},
    {"8019", "8019", "",    "N..10"},
    {"8020", "8020", "",    "X..25"},
    {"8026", "8026", "?",   "N14,csum,gcppos2 N4,pieceoftotal"},
    {"8030", "8030", "?",   "Z..90"},
    {"8040", "8040", "",    "N15"},
    {"8041", "8041", "",    "N15"},
    {"8042", "8042", "",    "N32"},
    {"8043", "8043", "",    "N18 [N..2]"},
    {"8110", "8110", "?",   "X..70,couponcode"},
    {"8111", "8111", "?",   "N4"},
    {"8112", "8112", "?",   "X..70,couponposoffer"},
    {"8200", "8200", "",    "X..70"},
    {"90", "90",     "?",   "X..30"},
    {"91", "99",     "?",   "X..90"},
};
// clang-format on

} // namespace

// Gives code outside this unit its only view of the rows, which sit in an unnamed namespace. The
// span points at a constant table that lives as long as the program, so nothing is copied or
// released. kAis and kSlots are built from the same rows, so comparing these with the dictionary
// covers the definitions too.
std::span<const TGs1SyntaxRow> Gs1SyntaxRows() {
    return kRows;
}

namespace {

// Turns a rule's name in a row into its enum value by comparing whole names, so "csum" does not
// match "csumalpha". A new rule needs three entries here: its name in this list, its test in
// RuleHolds and its words in RuleText. Reaching the throw during constant evaluation is a compile
// error, which is how an unknown name stops the build.
constexpr TGs1Rule RuleNamed(std::string_view name) {
    constexpr std::pair<std::string_view, TGs1Rule> names[] = {
        {"csum", TGs1Rule::Csum},
        {"csumalpha", TGs1Rule::CsumAlpha},
        {"gcppos1", TGs1Rule::Gcppos1},
        {"gcppos2", TGs1Rule::Gcppos2},
        {"yymmd0", TGs1Rule::Yymmd0},
        {"yymmdd", TGs1Rule::Yymmdd},
        {"yyyymmdd", TGs1Rule::Yyyymmdd},
        {"hhmi", TGs1Rule::Hhmi},
        {"hh", TGs1Rule::Hh},
        {"mi", TGs1Rule::Mi},
        {"ss", TGs1Rule::Ss},
        {"iso3166", TGs1Rule::Iso3166},
        {"iso3166999", TGs1Rule::Iso3166With999},
        {"iso3166alpha2", TGs1Rule::Iso3166Alpha2},
        {"iso4217", TGs1Rule::Iso4217},
        {"iso5218", TGs1Rule::Iso5218},
        {"pcenc", TGs1Rule::Pcenc},
        {"latitude", TGs1Rule::Latitude},
        {"longitude", TGs1Rule::Longitude},
        {"yesno", TGs1Rule::YesNo},
        {"hyphen", TGs1Rule::Hyphen},
        {"importeridx", TGs1Rule::ImporterIdx},
        {"packagetype", TGs1Rule::PackageType},
        {"mediatype", TGs1Rule::MediaType},
        {"posinseqslash", TGs1Rule::PosInSeqSlash},
        {"nonzero", TGs1Rule::NonZero},
        {"winding", TGs1Rule::Winding},
        {"zero", TGs1Rule::Zero},
        {"pieceoftotal", TGs1Rule::PieceOfTotal},
        {"iban", TGs1Rule::Iban},
        {"nozeroprefix", TGs1Rule::NoZeroPrefix},
        {"hasnondigit", TGs1Rule::HasNonDigit},
        {"couponcode", TGs1Rule::CouponCode},
        {"couponposoffer", TGs1Rule::CouponPosOffer},
    };
    for (const auto& [text, rule] : names)
        if (text == name) return rule;
    // A rule this reader does not check stops the build: no identifier is
    // read with a rule left out.
    throw "a rule of the dictionary that the reader does not know";
}

// Works on the characters of the rows while the tables are compiled; Digit below does the same for
// the QChar data of a scanned code.
constexpr bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// One part of a format: "N13,csum,gcppos1", "[N3],iso3166", "X..28".
constexpr TGs1Part CompilePart(std::string_view text) {
    // Reads the text from left to right: an optional "[", the character set, the length, the
    // closing "]" and then the rules. For "[N3],iso3166" this gives an optional part of set N with
    // Min and Max 3 and one rule; the rules stand outside the bracket.
    TGs1Part part;
    std::size_t at = 0;
    if (text[at] == '[') {
        part.Optional = true;
        ++at;
    }
    switch (text[at++]) {
    case 'N':
        part.Cset = TGs1Cset::N;
        break;
    case 'X':
        part.Cset = TGs1Cset::X;
        break;
    case 'Y':
        part.Cset = TGs1Cset::Y;
        break;
    case 'Z':
        part.Cset = TGs1Cset::Z;
        break;
    default:
        throw "a character set the reader does not know";
    }
    // A single number is an exact length, so "N13" gives Min 13 and Max 13. In "X..28" no digits
    // stand before the dots: least stays 0 here and is raised to 1 below, giving 1 to 28. A part
    // that is present therefore holds at least one character, which lets rules such as
    // NoZeroPrefix look at the first one without a size test.
    int least = 0;
    while (at < text.size() && IsDigit(text[at]))
        least = least * 10 + (text[at++] - '0');
    int most = least;
    if (text.substr(at, 2) == "..") {
        at += 2;
        most = 0;
        while (at < text.size() && IsDigit(text[at]))
            most = most * 10 + (text[at++] - '0');
        if (least == 0) least = 1;
    }
    // Both bounds are stored in one byte, so a length above 255 would be cut by the casts below. A
    // length of 0 is refused as well, which also catches a character set written without a length.
    if (least < 1 || most < least || most > 255) throw "a length the reader cannot hold";
    part.Min = static_cast<std::uint8_t>(least);
    part.Max = static_cast<std::uint8_t>(most);
    // The increment happens only for an optional part, because the left side of the && is tested
    // first. Afterwards `at` stands on the comma of the first rule or at the end of the text.
    if (part.Optional && text[at++] != ']') throw "an optional part not closed";
    std::size_t rules = 0;
    while (at < text.size()) {
        // Each rule must be introduced by a comma, and there must be a free place for it in the
        // fixed-size array. Places left over keep their default, and CheckGs1Element skips the
        // ones that hold TGs1Rule::None.
        if (text[at++] != ',' || rules == part.Rules.size())
            throw "a rule list the reader cannot hold";
        std::size_t end = text.find(',', at);
        if (end == std::string_view::npos) end = text.size();
        part.Rules[rules++] = RuleNamed(text.substr(at, end - at));
        at = end;
    }
    return part;
}

// Splits a row's format at its blanks, compiles each part and adds up the lengths.
// "N14,csum,gcppos2 N4,pieceoftotal" becomes two parts with Fixed 18, while "N13,csum,gcppos1
// [X..17]" gets Fixed 0 because its total length depends on the data.
constexpr TGs1Ai CompileRow(const TGs1SyntaxRow& row) {
    TGs1Ai ai;
    std::string_view format = row.Format;
    int length = 0;
    bool fixed = true;
    while (!format.empty()) {
        const std::size_t end = format.find(' ');
        const std::string_view text = format.substr(0, end);
        format = end == std::string_view::npos ? std::string_view() : format.substr(end + 1);
        while (!format.empty() && format.front() == ' ')
            format.remove_prefix(1);
        if (ai.PartCount == ai.Parts.size()) throw "more parts than the reader holds";
        // Only the last part may vary in length, and no required part may
        // follow an optional one.
        if (ai.PartCount > 0) {
            // With a part of varying length in front, nothing in the data would show where the
            // next part begins. CheckGs1Element relies on this when it gives a varying part as
            // many of the remaining characters as its Max allows.
            const TGs1Part& before = ai.Parts[ai.PartCount - 1];
            if (before.Min != before.Max) throw "a part after one of varying length";
        }
        const TGs1Part part = CompilePart(text);
        // The check ends at the first optional part for which no data is left. A required part
        // behind it would then be skipped without a fault. Several optional parts in a row are
        // allowed, as in (423) with its four optional country codes.
        if (ai.PartCount > 0 && ai.Parts[ai.PartCount - 1].Optional && !part.Optional)
            throw "a required part after an optional one";
        ai.Parts[ai.PartCount++] = part;
        length += part.Max;
        fixed = fixed && !part.Optional && part.Min == part.Max;
    }
    // Fixed is 0 for a varying length, so it is a usable length only when it is not 0. It does not
    // say that the separator may be left out: (402) has Fixed 17 and still runs to a separator,
    // since its flags lack the "*".
    ai.Fixed = fixed ? static_cast<std::uint8_t>(length) : 0;
    ai.Predefined = std::string_view(row.Flags).find('*') != std::string_view::npos;
    // ParseGs1 ends a Predefined element at its start plus Fixed. With Fixed 0 such an element
    // would come out empty and its data would be read as the next identifier.
    if (ai.Predefined && !fixed) throw "no separator after data of varying length";
    return ai;
}

// Entry i describes kRows[i]. kSlots stores row numbers and FindGs1Ai uses them as indexes here,
// so the two must stay in the same order. Being constexpr, the lambda runs in the compiler, and
// the throws in CompileRow appear as build errors.
constexpr auto kAis = [] {
    std::array<TGs1Ai, std::size(kRows)> ais{};
    for (std::size_t i = 0; i < std::size(kRows); ++i)
        ais[i] = CompileRow(kRows[i]);
    return ais;
}();

// Leading zeros vanish in the number: "01" gives 1, and so would "001". That is why SlotOf takes
// the number of digits along with the value.
constexpr int DigitsValue(std::string_view digits) {
    int value = 0;
    for (char c : digits) {
        if (!IsDigit(c)) throw "an identifier that is not digits";
        value = value * 10 + (c - '0');
    }
    return value;
}

// Identifiers of two, three and four digits, each in a slot of its own.
constexpr int SlotOf(int length, int value) {
    // Two digits take slots 0 to 99, three digits 100 to 1099 and four digits 1100 to 11099. So
    // "01" goes to 1, "240" to 340 and "3103" to 4203. Any other length would be treated as four
    // digits; the callers pass 2 to 4.
    return length == 2 ? value : length == 3 ? 100 + value : 1100 + value;
}
// One more than the highest slot, which is 1100 + 9999 = 11099.
constexpr int kSlotCount = 11100;

// For each slot, the row of its identifier plus one, or 0.
constexpr auto kSlots = [] {
    std::array<std::uint8_t, kSlotCount> rowOf{};
    // The table holds the row number plus one in a byte, and 0 means that no identifier is there.
    // With fewer than 255 rows the highest entry is 254. A table that outgrows this needs a wider
    // element type here.
    static_assert(std::size(kRows) < 255);
    for (std::size_t row = 0; row < std::size(kRows); ++row) {
        const std::string_view first = kRows[row].First, last = kRows[row].Last;
        if (first.size() < 2 || first.size() > 4 || first.size() != last.size())
            throw "an identifier's range the reader cannot hold";
        const int length = static_cast<int>(first.size());
        // A row can cover a range: "91" to "99" fills nine slots with the same row, and "3100" to
        // "3105" fills six. The identifiers of one range therefore share one definition, and the
        // reader must look at the digits themselves where they matter, as ParseGs1 does for the
        // decimal places of a weight.
        for (int value = DigitsValue(first); value <= DigitsValue(last); ++value) {
            if (rowOf[SlotOf(length, value)]) throw "an identifier twice";
            rowOf[SlotOf(length, value)] = static_cast<std::uint8_t>(row + 1);
        }
    }
    // An identifier is found by the first of its digits that make one: none
    // may be the start of another.
    for (int value = 0; value < 1000; ++value)
        if (rowOf[SlotOf(3, value)] && rowOf[SlotOf(2, value / 10)])
            throw "an identifier that starts another";
    // Dropping one digit and then two gives the shorter identifiers that could hide this one: 3103
    // is tested against 310 and 31. If either existed, FindGs1Ai would stop there and the
    // four-digit one could not be found.
    for (int value = 0; value < 10000; ++value)
        if (rowOf[SlotOf(4, value)] &&
            (rowOf[SlotOf(3, value / 10)] || rowOf[SlotOf(2, value / 100)]))
            throw "an identifier that starts another";
    return rowOf;
}();

// Character sets by bit: 1 N, 2 X (GS1's 82), 4 Y (its 39), 8 Z (base64url).
constexpr auto kCsetBits = [] {
    // One byte per ASCII character, so a character can belong to several sets at once: "A" has the
    // bits of X, Y and Z, a digit has all four. A reader must test that the character is below 128
    // before it uses it as an index.
    std::array<std::uint8_t, 128> bits{};
    for (char c : std::string_view("!\"%&'()*+,-./0123456789:;<=>?ABCDEFGHIJKLMNOPQRSTUVWXYZ_"
                                   "abcdefghijklmnopqrstuvwxyz"))
        bits[static_cast<unsigned char>(c)] |= 2;
    for (char c : std::string_view("#-/0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"))
        bits[static_cast<unsigned char>(c)] |= 4;
    for (char c :
         std::string_view("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"))
        bits[static_cast<unsigned char>(c)] |= 8;
    for (char c = '0'; c <= '9'; ++c)
        bits[static_cast<unsigned char>(c)] |= 1;
    return bits;
}();

// Must agree with the bits that kCsetBits sets. The 0 after the switch belongs to no character, so
// a value outside the enum would make CheckGs1Element refuse the data.
constexpr std::uint8_t CsetBit(TGs1Cset cset) {
    switch (cset) {
    case TGs1Cset::N:
        return 1;
    case TGs1Cset::X:
        return 2;
    case TGs1Cset::Y:
        return 4;
    case TGs1Cset::Z:
        return 8;
    }
    return 0;
}

// Accepts the ten ASCII digits alone, unlike QChar::isDigit, which also accepts digits of other
// scripts. The arithmetic in Number and DigitAt subtracts '0' and would give nonsense for those.
bool Digit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}
int DigitAt(QStringView s, qsizetype at) {
    return s[at].unicode() - '0';
}
// Expects digits that have been checked already and does not guard against overflow. The callers
// here pass at most four digits; a ten-digit coordinate goes through toLongLong instead.
int Number(QStringView digits) {
    int value = 0;
    for (QChar c : digits)
        value = value * 10 + (c.unicode() - '0');
    return value;
}

// The country and currency codes in force (ISO 3166-1, ISO 4217, as Debian's
// iso-codes 4.15 lists them).
constexpr std::uint16_t kCountries[] = {
    4,   8,   10,  12,  16,  20,  24,  28,  31,  32,  36,  40,  44,  48,  50,  51,  52,  56,
    60,  64,  68,  70,  72,  74,  76,  84,  86,  90,  92,  96,  100, 104, 108, 112, 116, 120,
    124, 132, 136, 140, 144, 148, 152, 156, 158, 162, 166, 170, 174, 175, 178, 180, 184, 188,
    191, 192, 196, 203, 204, 208, 212, 214, 218, 222, 226, 231, 232, 233, 234, 238, 239, 242,
    246, 248, 250, 254, 258, 260, 262, 266, 268, 270, 275, 276, 288, 292, 296, 300, 304, 308,
    312, 316, 320, 324, 328, 332, 334, 336, 340, 344, 348, 352, 356, 360, 364, 368, 372, 376,
    380, 384, 388, 392, 398, 400, 404, 408, 410, 414, 417, 418, 422, 426, 428, 430, 434, 438,
    440, 442, 446, 450, 454, 458, 462, 466, 470, 474, 478, 480, 484, 492, 496, 498, 499, 500,
    504, 508, 512, 516, 520, 524, 528, 531, 533, 534, 535, 540, 548, 554, 558, 562, 566, 570,
    574, 578, 580, 581, 583, 584, 585, 586, 591, 598, 600, 604, 608, 612, 616, 620, 624, 626,
    630, 634, 638, 642, 643, 646, 652, 654, 659, 660, 662, 663, 666, 670, 674, 678, 682, 686,
    688, 690, 694, 702, 703, 704, 705, 706, 710, 716, 724, 728, 729, 732, 740, 744, 748, 752,
    756, 760, 762, 764, 768, 772, 776, 780, 784, 788, 792, 795, 796, 798, 800, 804, 807, 818,
    826, 831, 832, 833, 834, 840, 850, 854, 858, 860, 862, 876, 882, 887, 894};
// Each code has a blank on both sides, including the first and the last one, because InWordList
// searches for the code together with its blanks. A line added to the list must start with a
// blank, and the last one must also end with one.
constexpr std::string_view kCountryLetters =
    " AD AE AF AG AI AL AM AO AQ AR AS AT AU AW AX AZ BA BB BD BE BF BG BH BI BJ BL BM BN BO BQ"
    " BR BS BT BV BW BY BZ CA CC CD CF CG CH CI CK CL CM CN CO CR CU CV CW CX CY CZ DE DJ DK DM"
    " DO DZ EC EE EG EH ER ES ET FI FJ FK FM FO FR GA GB GD GE GF GG GH GI GL GM GN GP GQ GR GS"
    " GT GU GW GY HK HM HN HR HT HU ID IE IL IM IN IO IQ IR IS IT JE JM JO JP KE KG KH KI KM KN"
    " KP KR KW KY KZ LA LB LC LI LK LR LS LT LU LV LY MA MC MD ME MF MG MH MK ML MM MN MO MP MQ"
    " MR MS MT MU MV MW MX MY MZ NA NC NE NF NG NI NL NO NP NR NU NZ OM PA PE PF PG PH PK PL PM"
    " PN PR PS PT PW PY QA RE RO RS RU RW SA SB SC SD SE SG SH SI SJ SK SL SM SN SO SR SS ST SV"
    " SX SY SZ TC TD TF TG TH TJ TK TL TM TN TO TR TT TV TW TZ UA UG UM US UY UZ VA VC VE VG VI"
    " VN VU WF WS YE YT ZA ZM ZW ";
constexpr std::uint16_t kCurrencies[] = {
    8,   12,  32,  36,  44,  48,  50,  51,  52,  60,  64,  68,  72,  84,  90,  96,  104, 108, 116,
    124, 132, 136, 144, 152, 156, 170, 174, 188, 191, 192, 203, 208, 214, 222, 230, 232, 238, 242,
    262, 270, 292, 320, 324, 328, 332, 340, 344, 348, 352, 356, 360, 364, 368, 376, 388, 392, 398,
    400, 404, 408, 410, 414, 417, 418, 422, 426, 430, 434, 446, 454, 458, 462, 480, 484, 496, 498,
    504, 512, 516, 524, 532, 533, 548, 554, 558, 566, 578, 586, 590, 598, 600, 604, 608, 634, 643,
    646, 654, 682, 690, 694, 702, 704, 706, 710, 728, 748, 752, 756, 760, 764, 776, 780, 784, 788,
    800, 807, 818, 826, 834, 840, 858, 860, 882, 886, 901, 925, 926, 927, 928, 929, 930, 931, 932,
    933, 934, 936, 938, 940, 941, 943, 944, 946, 947, 948, 949, 950, 951, 952, 953, 955, 956, 957,
    958, 959, 960, 961, 962, 963, 964, 965, 967, 968, 969, 970, 971, 972, 973, 975, 976, 977, 978,
    979, 980, 981, 984, 985, 986, 990, 994, 997, 999};
// InNumbers uses a binary search, which can miss values in an unsorted list, so an entry put in
// the wrong place stops the build. The entries have no leading zeros because the data is compared
// as a number: "004" is looked up as 4.
static_assert(std::is_sorted(std::begin(kCountries), std::end(kCountries)));
static_assert(std::is_sorted(std::begin(kCurrencies), std::end(kCurrencies)));

// Package type codes: UN/ECE Recommendation 21 and GS1's additions.
constexpr std::string_view kPackageTypes =
    " 1A 1B 1D 1F 1G 1W 200 201 202 203 204 205 206 210 211 212 2C 3A 3H 43 44 4A 4B 4C 4D 4F 4G"
    " 4H 5H 5L 5M 6H 6P 7A 7B 8 8A 8B 8C 9 AA AB AC AD AF AG AH AI AJ AL AM AP APE AT AV B4 BB BC"
    " BD BE BF BG BGE BH BI BJ BK BL BM BME BN BO BP BQ BR BRI BS BT BU BV BW BX BY BZ CA CB CBL"
    " CC CCE CD CE CF CG CH CI CJ CK CL CM CN CO CP CQ CR CS CT CU CV CW CX CY CZ DA DB DC DG DH"
    " DI DJ DK DL DM DN DP DPE DR DS DT DU DV DW DX DY E1 E2 E3 EC ED EE EF EG EH EI EN FB FC FD"
    " FE FI FL FO FOB FP FPE FR FT FW FX GB GI GL GR GU GY GZ HA HB HC HG HN HR IA IB IC ID IE IF"
    " IG IH IK IL IN IZ JB JC JG JR JT JY KG KI LAB LE LG LT LU LV LZ MA MB MC ME MPE MR MS MT MW"
    " MX NA NE NF NG NS NT NU NV OA OB OC OD OE OF OK OPE OT OU P2 PA PAE PB PC PD PE PF PG PH PI"
    " PJ PK PL PLP PN PO POP PP PPE PR PT PU PUE PV PX PY PZ QA QB QC QD QF QG QH QJ QK QL QM QN"
    " QP QQ QR QS RB1 RB2 RB3 RCB RD RG RJ RK RL RO RT RZ S1 SA SB SC SD SE SEC SH SI SK SL SM SO"
    " SP SS ST STL SU SV SW SX SY SZ T1 TB TC TD TE TEV TG THE TI TK TL TN TO TR TRE TS TT TTE TU"
    " TV TW TWE TY TZ UC UN UUE VA VG VI VK VL VN VO VP VQ VR VS VY WA WB WC WD WF WG WH WJ WK WL"
    " WM WN WP WQ WR WRP WS WT WU WV WW WX WY WZ X11 X12 X15 X16 X17 X18 X19 X20 X3 XA XB XC XD"
    " XF XG XH XJ XK YA YB YC YD YF YG YH YJ YK YL YM YN YP YQ YR YS YT YV YW YX YY YZ ZA ZB ZC"
    " ZD ZF ZG ZH ZJ ZK ZL ZM ZN ZP ZQ ZR ZS ZT ZU ZV ZW ZX ZY ZZ ";

// `code` is one of the blank-separated words of `list`.
bool InWordList(std::string_view list, QStringView code) {
    // The limit of four characters fits the buffer below: a blank, four characters and a blank
    // take six of its seven bytes. It also covers the longest data that (7041) can hold.
    if (code.isEmpty() || code.size() > 4) return false;
    char word[7] = {' '};
    for (qsizetype i = 0; i < code.size(); ++i) {
        const char16_t c = code[i].unicode();
        // A blank inside the code could match across two neighbouring words: "8 8A" stands in the
        // package list as the end of one entry and the whole of the next. The upper bound keeps
        // out characters that the cast to char would change into others.
        if (c <= ' ' || c > '~') return false;
        word[i + 1] = static_cast<char>(c);
    }
    // Closing the word with a blank makes this a search for a whole word. Without it "PU" would
    // already be found in "PUE".
    word[code.size() + 1] = ' ';
    return list.find(std::string_view(word, code.size() + 2)) != std::string_view::npos;
}

// The list must be sorted in ascending order, which the static_asserts above ensure for the two
// lists used with it.
bool InNumbers(std::span<const std::uint16_t> list, int value) {
    return std::binary_search(list.begin(), list.end(), value);
}

// The primes that weigh the characters of an alphanumeric check pair, the
// last character before the pair by 2, the one before by 3, and so on.
constexpr auto kPrimes = [] {
    // Found by trial division: a candidate is divided by the primes already found whose square
    // does not exceed it. The array has 97 places, so the last prime is 509. The index is the
    // distance from the check pair, with primes[0] = 2 for the character next to it.
    std::array<int, 97> primes{};
    std::size_t found = 0;
    for (int n = 2; found < primes.size(); ++n) {
        bool prime = true;
        for (std::size_t i = 0; i < found && primes[i] * primes[i] <= n; ++i)
            prime = prime && n % primes[i] != 0;
        if (prime) primes[found++] = n;
    }
    return primes;
}();

// Tests the last two characters against a weighted sum of the ones before. For "1A56" the values
// are 14 for "1" and 29 for "A" in cset82, so the sum is 14 * 3 + 29 * 2 = 100. Then 100 >> 5 is 3
// and 100 & 31 is 4, which are "5" and "6" in cset32, and the pair holds.
bool CheckPairOk(QStringView s) {
    constexpr std::string_view cset82 = "!\"%&'()*+,-./0123456789:;<=>?ABCDEFGHIJKLMNOPQRSTUVWXYZ_"
                                        "abcdefghijklmnopqrstuvwxyz";
    constexpr std::string_view cset32 = "23456789ABCDEFGHJKLMNPQRSTUVWXYZ";
    // The weights come from kPrimes, so the data before the pair may be no longer than that table.
    // The cast to an unsigned type is correct only after the first test has ruled out a negative
    // length.
    if (s.size() < 2 || static_cast<std::size_t>(s.size() - 2) > kPrimes.size()) return false;
    int sum = 0;
    for (qsizetype i = 0, weight = s.size() - 3; i < s.size() - 2; ++i, --weight) {
        // The position in this string is the character's value, so the order of cset82 is part of
        // the calculation and must not change. The cast keeps the low byte only, and U+0141 would
        // pass for "A"; the comparison with 127 in the next line refuses it.
        const std::size_t value = cset82.find(static_cast<char>(s[i].unicode()));
        if (s[i].unicode() > 127 || value == std::string_view::npos) return false;
        sum += static_cast<int>(value) * kPrimes[weight];
    }
    // The remainder is at most 1020, so both halves are indexes from 0 to 31, which fits the 32
    // characters of cset32. The sum itself stays below two million even for 97 characters of the
    // highest value 81, well within an int.
    sum %= 1021;
    return s[s.size() - 2] == QLatin1Char(cset32[sum >> 5]) &&
           s[s.size() - 1] == QLatin1Char(cset32[sum & 31]);
}

// Looks at the country letters and the overall length, then calculates the remainder modulo 97;
// the length that a particular country prescribes is not compared. Small letters are refused.
bool IbanOk(QStringView s) {
    if (s.size() <= 10 || s.size() > 34 || !InWordList(kCountryLetters, s.left(2))) return false;
    int remainder = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        // The first four characters go to the end.
        const char16_t c = s[(i + 4) % s.size()].unicode();
        // The whole number would be far too long for an integer, so only its remainder is carried
        // along. A digit shifts it by one decimal place, a letter by two, since A to Z stand for
        // 10 to 35. After a remainder of 5 an "A" gives 510 % 97 = 25.
        if (c >= '0' && c <= '9')
            remainder = (remainder * 10 + (c - '0')) % 97;
        else if (c >= 'A' && c <= 'Z')
            remainder = (remainder * 100 + (c - 'A' + 10)) % 97;
        else
            return false;
    }
    return remainder == 1;
}

// Two digit strings of the same length compared as numbers.
int CompareDigits(QStringView a, QStringView b) {
    // Comparing as text gives the numeric order only because the lengths are equal: "09" comes
    // before "10", but "9" would come after "10". Callers must make sure of that first.
    return a.compare(b);
}

// Splits the data in the middle, so "0103" is piece 01 of 03. "0301" fails because the piece is
// greater than the total, and "0003" because there is no piece 0.
bool PieceOfTotalOk(QStringView s) {
    if (s.isEmpty() || s.size() % 2 != 0) return false;
    const QStringView piece = s.left(s.size() / 2), total = s.mid(s.size() / 2);
    const auto zero = [](QStringView d) {
        return std::all_of(d.begin(), d.end(), [](QChar c) { return c == QLatin1Char('0'); });
    };
    return !zero(piece) && !zero(total) && CompareDigits(piece, total) <= 0;
}

bool PositionInSequenceOk(QStringView s) {
    const qsizetype slash = s.indexOf(QLatin1Char('/'));
    // The first test covers both no slash at all (-1) and nothing in front of it (0), the second
    // nothing behind it. Both numbers therefore have a first character when it is read below.
    if (slash <= 0 || slash == s.size() - 1) return false;
    const QStringView position = s.left(slash), end = s.mid(slash + 1);
    if (!std::all_of(position.begin(), position.end(), Digit) ||
        !std::all_of(end.begin(), end.end(), Digit))
        return false;
    // Without leading zeros the shorter number is the smaller one, which the comparison of sizes
    // below depends on. It also rules out position 0.
    if (position[0] == QLatin1Char('0') || end[0] == QLatin1Char('0')) return false;
    return position.size() < end.size() ||
           (position.size() == end.size() && CompareDigits(position, end) <= 0);
}

bool PercentEncodingOk(QStringView s) {
    const auto hex = [](QChar c) {
        return Digit(c) || (c >= QLatin1Char('A') && c <= QLatin1Char('F')) ||
               (c >= QLatin1Char('a') && c <= QLatin1Char('f'));
    };
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] != QLatin1Char('%')) continue;
        // A "%" too close to the end is refused before the two characters behind it are read: "%4"
        // fails, "%41" passes. The jump by 2, together with the loop's own step, continues after
        // the second hex digit.
        if (i + 2 >= s.size() || !hex(s[i + 1]) || !hex(s[i + 2])) return false;
        i += 2;
    }
    return true;
}

bool YyyymmddOk(QStringView s) {
    // The year has four digits here, so no century has to be chosen. QDate refuses impossible
    // days, for example 20230229, while 20240229 is valid. Day 00 is not accepted.
    return QDate(Number(s.left(4)), Number(s.mid(4, 2)), Number(s.mid(6, 2))).isValid();
}

// The parts of a coupon code, read in order. A part's length indicator
// (VLI) is one digit: the length is that digit plus `add`, and only the
// digits from `least` to `most` (or 9, when `nine` is the length it stands
// for) are allowed.
class TCoupon {
public:
    // Keeps a view of the text, which must outlive the object. The reading methods move m_at
    // forward, and some have already moved it when they fail, so a caller must give up at the
    // first failure. Next is the exception: when it returns false, nothing was consumed and the
    // optional field is simply absent.
    TCoupon(QStringView s, const QDate& today) : m_s(s), m_today(today) {}
    bool AtEnd() const { return m_at == m_s.size(); }
    bool Next(char16_t c) {
        if (m_at < m_s.size() && m_s[m_at] == QChar(c)) {
            ++m_at;
            return true;
        }
        return false;
    }
    // Counts characters without looking at them. It skips digits only because both coupon checks
    // first make sure that the whole text consists of digits; Vli needs the same for its
    // subtraction.
    bool DigitRun(int count) {
        if (m_s.size() - m_at < count) return false;
        m_at += count;
        return true;
    }
    bool OneOf(const char* allowed) {
        if (AtEnd() || std::string_view(allowed).find(static_cast<char>(m_s[m_at].unicode())) ==
                           std::string_view::npos)
            return false;
        ++m_at;
        return true;
    }
    // The length digit is consumed first, then the characters it announces. With (0, 6, 6, 0) a 2
    // skips eight digits, a 9 skips none, and 7 or 8 fails. The 9 is looked at before the range,
    // so that it can have its own meaning; without `nine` it is an ordinary length, as in (0, 9,
    // 6), where it stands for 15.
    bool Vli(int least, int most, int add, int nine = -1) {
        if (AtEnd()) return false;
        const int digit = DigitAt(m_s, m_at++);
        if (digit == 9 && nine >= 0) return DigitRun(nine);
        return digit >= least && digit <= most && DigitRun(digit + add);
    }
    bool Date(QStringView* date) {
        if (m_s.size() - m_at < 6) return false;
        *date = m_s.mid(m_at, 6);
        m_at += 6;
        // Gs1Date reads day 00 as the end of the month, which a coupon date may not use, so it is
        // refused separately. The view is handed out before the test, and the caller must use it
        // only when the result is true.
        return Gs1Date(*date, m_today).isValid() && date->right(2) != u"00";
    }

private:
    QStringView m_s;
    QDate m_today;
    qsizetype m_at = 0;
};

// The North American coupon code of (8110): company prefix, offer code, save
// value, the first purchase requirement, then optional fields 1 to 6 and 9
// in that order.
bool CouponCodeOk(QStringView s, const QDate& today) {
    if (!std::all_of(s.begin(), s.end(), Digit)) return false;
    TCoupon c(s, today);
    // These required fields take at least 21 digits: 7 for the shortest company prefix with its
    // length digit, 6 for the offer code, 2 for each of the two values, 1 for the requirement code
    // and 3 at the end.
    if (!c.Vli(0, 6, 6) || !c.DigitRun(6) || !c.Vli(1, 5, 0) || !c.Vli(1, 5, 0) ||
        !c.OneOf("012349") || !c.DigitRun(3))
        return false;
    if (c.Next('1') && (!c.OneOf("0123") || !c.Vli(1, 5, 0) || !c.OneOf("012349") ||
                        !c.DigitRun(3) || !c.Vli(0, 6, 6, 0)))
        return false;
    if (c.Next('2') &&
        (!c.Vli(1, 5, 0) || !c.OneOf("012349") || !c.DigitRun(3) || !c.Vli(0, 6, 6, 0)))
        return false;
    QStringView expiry;
    if (c.Next('3') && !c.Date(&expiry)) return false;
    QStringView start;
    // Both dates are six digits with the year first, so comparing them as text puts them in
    // calendar order within a century. An empty `expiry` means that field 3 was absent, and the
    // start date then stands alone.
    if (c.Next('4') && (!c.Date(&start) || (!expiry.isEmpty() && start.compare(expiry) > 0)))
        return false;
    if (c.Next('5') && !c.Vli(0, 9, 6)) return false;
    if (c.Next('6') && !c.Vli(1, 7, 6)) return false;
    if (c.Next('9') && (!c.OneOf("01256") || !c.OneOf("012") || !c.DigitRun(1) || !c.OneOf("01")))
        return false;
    // Digits left over mean an unknown field, one given twice or one out of order. If field 4
    // comes before field 3, for instance, the 3 is not consumed by any later test and the code is
    // refused here.
    return c.AtEnd();
}

// The positive offer file coupon code of (8112): format, funder, offer code,
// serial number.
bool CouponPosOfferOk(QStringView s, const QDate& today) {
    if (!std::all_of(s.begin(), s.end(), Digit)) return false;
    TCoupon c(s, today);
    // The && chain reads the fields from left to right, so its order is the layout of the code.
    // The shortest one has 1 + 7 + 6 + 7 = 21 digits.
    return c.OneOf("01") && c.Vli(0, 6, 6) && c.DigitRun(6) && c.Vli(0, 9, 6) && c.AtEnd();
}

// Decides one content rule for one part. CheckGs1Element calls it after the lengths and characters
// of the whole element have been accepted, and the tests here build on that: Number gets digits,
// and `s` is not empty.
bool RuleHolds(TGs1Rule rule, QStringView s, const QDate& today) {
    switch (rule) {
    case TGs1Rule::None:
        return true;
    case TGs1Rule::Csum:
        return Gs1CheckDigitOk(s);
    case TGs1Rule::CsumAlpha:
        return CheckPairOk(s);
    case TGs1Rule::Gcppos1:
        // A company prefix must begin with four digits. Here it starts at the first character; in
        // Gcppos2 one character comes before it, so positions 1 to 4 are looked at. In a purely
        // numeric part this holds by itself, so it matters for parts such as the X..30 of (8004).
        return s.size() >= 4 && std::all_of(s.begin(), s.begin() + 4, Digit);
    case TGs1Rule::Gcppos2:
        return s.size() >= 5 && std::all_of(s.begin() + 1, s.begin() + 5, Digit);
    case TGs1Rule::Yymmd0:
        return Gs1Date(s, today).isValid();
    case TGs1Rule::Yymmdd:
        // Differs from Yymmd0 in the last test alone: Gs1Date accepts day 00 as the last day of
        // the month, and this rule wants a real day.
        return Gs1Date(s, today).isValid() && s.right(2) != u"00";
    case TGs1Rule::Yyyymmdd:
        return YyyymmddOk(s);
    case TGs1Rule::Hhmi:
        return Number(s.left(2)) <= 23 && Number(s.mid(2, 2)) <= 59;
    case TGs1Rule::Hh:
        return Number(s) <= 23;
    case TGs1Rule::Mi:
    case TGs1Rule::Ss:
        return Number(s) <= 59;
    case TGs1Rule::Iso3166:
        return InNumbers(kCountries, Number(s));
    case TGs1Rule::Iso3166With999:
        // 999 is not in kCountries, so it has to be allowed separately for the identifiers that
        // carry this rule.
        return s == u"999" || InNumbers(kCountries, Number(s));
    case TGs1Rule::Iso3166Alpha2:
        return s.size() == 2 && InWordList(kCountryLetters, s);
    case TGs1Rule::Iso4217:
        return InNumbers(kCurrencies, Number(s));
    case TGs1Rule::Iso5218:
        return s == u"0" || s == u"1" || s == u"2" || s == u"9";
    case TGs1Rule::Pcenc:
        return PercentEncodingOk(s);
    case TGs1Rule::Latitude:
        // The ten digits are degrees with seven decimal places, so 1800000000 is 180 degrees and
        // the longitude limit of 3600000000 is 360. The larger values do not fit a 32-bit int,
        // hence toLongLong.
        return s.size() == 10 && s.toLongLong() <= 1800000000LL;
    case TGs1Rule::Longitude:
        return s.size() == 10 && s.toLongLong() <= 3600000000LL;
    case TGs1Rule::YesNo:
        return s == u"0" || s == u"1";
    case TGs1Rule::Hyphen:
        return s == u"-";
    case TGs1Rule::ImporterIdx:
        return s.size() == 1 && s[0].unicode() < 128 &&
               (kCsetBits[s[0].unicode()] & 8) != 0; // the characters of base64url
    case TGs1Rule::PackageType:
        return InWordList(kPackageTypes, s);
    case TGs1Rule::MediaType: {
        const int type = Number(s);
        // Two digits end at 99, so the accepted values are 01 to 10 and 80 to 99.
        return s.size() == 2 && ((type >= 1 && type <= 10) || type >= 80);
    }
    case TGs1Rule::PosInSeqSlash:
        return PositionInSequenceOk(s);
    case TGs1Rule::NonZero:
        return std::any_of(s.begin(), s.end(), [](QChar c) { return c != QLatin1Char('0'); });
    case TGs1Rule::Winding:
        return s == u"0" || s == u"1" || s == u"9";
    case TGs1Rule::Zero:
        return s == u"0";
    case TGs1Rule::PieceOfTotal:
        return PieceOfTotalOk(s);
    case TGs1Rule::Iban:
        return IbanOk(s);
    case TGs1Rule::NoZeroPrefix:
        // A lone "0" is a valid number; only a longer one may not begin with 0.
        return s.size() == 1 || s[0] != QLatin1Char('0');
    case TGs1Rule::HasNonDigit:
        return !std::all_of(s.begin(), s.end(), Digit);
    case TGs1Rule::CouponCode:
        return CouponCodeOk(s, today);
    case TGs1Rule::CouponPosOffer:
        return CouponPosOfferOk(s, today);
    }
    // Reached only by a value outside the enum. It counts as a broken rule, so the element is
    // refused.
    return false;
}

// Base64url's padding: at most two "=" at the end, and then the data's
// length a multiple of three.
bool PaddingOk(QStringView s, qsizetype* padding) {
    qsizetype pads = 0;
    while (pads < s.size() && s[s.size() - 1 - pads] == QLatin1Char('='))
        ++pads;
    *padding = pads;
    return pads == 0 || (pads <= 2 && s.size() % 3 == 0);
}

} // namespace

// Tries two, three and then four digits and takes the first that has a slot, which is unambiguous
// because kSlots refuses an identifier that starts another. For "3103..." the slots of 31 and 310
// are empty and 3103 matches. On failure it returns null and leaves *length and *key as they were.
const TGs1Ai* FindGs1Ai(QStringView s, qsizetype at, int* length, int* key) {
    int value = 0;
    for (int digits = 1; digits <= 4 && at + digits <= s.size(); ++digits) {
        const char16_t c = s[at + digits - 1].unicode();
        if (c < '0' || c > '9') break;
        value = value * 10 + (c - '0');
        // A single digit is not an identifier, but its value has to be collected for the longer
        // ones.
        if (digits < 2) continue;
        // The key handed out below puts the number of digits in front of the value: "01" gives
        // 20001 and "3103" gives 43103. This keeps identifiers of different lengths apart, and it
        // must match what Gs1AiKey produces, since ParseGs1 selects its cases by it.
        const int row = kSlots[SlotOf(digits, value)];
        if (row == 0) continue;
        *length = digits;
        *key = digits * 10000 + value;
        return &kAis[row - 1];
    }
    return nullptr;
}

TGs1ElementCheck CheckGs1Element(const TGs1Ai& ai, QStringView data, const QDate& today) {
    TGs1ElementCheck check;
    // The size is taken from TGs1Ai::Parts, so it follows when a definition may hold more parts.
    // The pieces are views into `data` and copy nothing.
    std::array<QStringView, std::tuple_size_v<decltype(TGs1Ai::Parts)>> pieces;
    // The structure first: a part that is too short, too long or has a
    // character out of its set means the element may not end where it
    // seems to, and its content is not looked at.
    qsizetype at = 0;
    // Ends as the number of parts actually present. For (8008) the data "2507011430" gives three
    // pieces, 250701, 14 and 30; the optional seconds are absent, and their rule is not applied.
    int count = 0;
    for (; count < ai.PartCount; ++count) {
        const TGs1Part& part = ai.Parts[count];
        const qsizetype left = data.size() - at;
        if (left == 0 && part.Optional) break;
        // An optional part that has begun must be complete too: a single digit after the minutes
        // of (8008) is reported as too short, not ignored.
        if (left < part.Min) {
            check.Fault = TGs1ElementCheck::TooShort;
            return check;
        }
        const qsizetype length =
            part.Min == part.Max ? part.Min : std::min<qsizetype>(left, part.Max);
        const QStringView piece = data.mid(at, length);
        qsizetype padding = 0;
        // A wrong padding is reported as a bad "=" character, so it counts as a fault of structure
        // like the others in this loop.
        if (part.Cset == TGs1Cset::Z && !PaddingOk(piece, &padding)) {
            check.Fault = TGs1ElementCheck::BadCharacter;
            check.Bad = u'=';
            return check;
        }
        const std::uint8_t bit = CsetBit(part.Cset);
        // The padding is left out because "=" does not have the bit of set Z and would be refused.
        // In the other sets `padding` stays 0 and the whole piece is tested.
        for (qsizetype i = 0; i < piece.size() - padding; ++i) {
            const char16_t c = piece[i].unicode();
            if (c >= 128 || (kCsetBits[c] & bit) == 0) {
                check.Fault = TGs1ElementCheck::BadCharacter;
                check.Bad = c;
                return check;
            }
        }
        pieces[count] = piece;
        at += length;
    }
    // Typical of a lost separator: if (422) with "643" runs on into "21AB", its data is "64321AB",
    // and four characters remain after the one part of three. ParseGs1 then keeps just a leading
    // GTIN, whereas a broken rule makes it refuse the label.
    if (at < data.size()) {
        check.Fault = TGs1ElementCheck::TooLong;
        return check;
    }
    // Goes through the parts in order and reports the first rule that fails; later ones are not
    // tried. Unused places in Rules hold None and are skipped.
    for (int i = 0; i < count; ++i)
        for (TGs1Rule rule : ai.Parts[i].Rules)
            if (rule != TGs1Rule::None && !RuleHolds(rule, pieces[i], today)) {
                check.Fault = TGs1ElementCheck::RuleBroken;
                check.Rule = rule;
                return check;
            }
    return check;
}

namespace {

// Gives the words that follow "(identifier): " in a fault, so they start in lower case and have no
// full stop. Rules with the same meaning for the reader share a text. They end up in the event
// log, which is written in Windows-1251, so a new text should keep to the characters of that code
// page.
QString RuleText(TGs1Rule rule) {
    switch (rule) {
    case TGs1Rule::None:
        break;
    case TGs1Rule::Csum:
        return QStringLiteral("неверная контрольная цифра");
    case TGs1Rule::CsumAlpha:
        return QStringLiteral("неверная пара контрольных знаков");
    case TGs1Rule::Gcppos1:
    case TGs1Rule::Gcppos2:
        return QStringLiteral("нет префикса компании GS1");
    case TGs1Rule::Yymmd0:
    case TGs1Rule::Yymmdd:
    case TGs1Rule::Yyyymmdd:
        return QStringLiteral("невозможная дата");
    case TGs1Rule::Hhmi:
    case TGs1Rule::Hh:
    case TGs1Rule::Mi:
    case TGs1Rule::Ss:
        return QStringLiteral("невозможное время");
    case TGs1Rule::Iso3166:
    case TGs1Rule::Iso3166With999:
    case TGs1Rule::Iso3166Alpha2:
        return QStringLiteral("нет такого кода страны");
    case TGs1Rule::Iso4217:
        return QStringLiteral("нет такого кода валюты");
    case TGs1Rule::Iso5218:
        return QStringLiteral("нет такого кода пола");
    case TGs1Rule::Pcenc:
        return QStringLiteral("неверный знак «%» (нужны две шестнадцатеричные цифры)");
    case TGs1Rule::Latitude:
        return QStringLiteral("широта больше 180°");
    case TGs1Rule::Longitude:
        return QStringLiteral("долгота больше 360°");
    case TGs1Rule::YesNo:
        return QStringLiteral("не 0 и не 1");
    case TGs1Rule::Hyphen:
        return QStringLiteral("знак не «-»");
    case TGs1Rule::ImporterIdx:
        return QStringLiteral("неверный индекс импортёра");
    case TGs1Rule::PackageType:
        return QStringLiteral("нет такого вида упаковки");
    case TGs1Rule::MediaType:
        return QStringLiteral("нет такого вида носителя");
    case TGs1Rule::PosInSeqSlash:
        return QStringLiteral("номер не в виде «n/m», n от 1 до m");
    case TGs1Rule::NonZero:
        return QStringLiteral("ноль");
    case TGs1Rule::Winding:
        return QStringLiteral("направление намотки не 0, 1 или 9");
    case TGs1Rule::Zero:
        return QStringLiteral("не 0");
    case TGs1Rule::PieceOfTotal:
        return QStringLiteral("номер части больше их числа или 0");
    case TGs1Rule::Iban:
        return QStringLiteral("неверный IBAN");
    case TGs1Rule::NoZeroPrefix:
        return QStringLiteral("ведущий ноль");
    case TGs1Rule::HasNonDigit:
        return QStringLiteral("только цифры");
    case TGs1Rule::CouponCode:
    case TGs1Rule::CouponPosOffer:
        return QStringLiteral("неверное строение кода купона");
    }
    return QString();
}

} // namespace

// `check` must be the result for the element that `id` names, as the record itself does not hold
// the identifier. With no fault the text is just the identifier and the colon, so callers ask for
// it after a failure.
QString Gs1FaultText(QStringView id, const TGs1ElementCheck& check) {
    QString text = QStringLiteral("(") + id.toString() + QStringLiteral("): ");
    switch (check.Fault) {
    case TGs1ElementCheck::None:
        break;
    case TGs1ElementCheck::TooShort:
        return text + QStringLiteral("не хватает знаков");
    case TGs1ElementCheck::TooLong:
        return text + QStringLiteral("лишние знаки");
    case TGs1ElementCheck::BadCharacter:
        // Control characters would be invisible in the log, so their number is shown. A group
        // separator inside an element of predefined length, which ParseGs1 cuts out by count,
        // appears as code 29.
        if (check.Bad < 32 || check.Bad == 127)
            return text + QStringLiteral("недопустимый знак с кодом ") +
                   QString::number(int(check.Bad));
        return text + QStringLiteral("недопустимый знак «") + QChar(check.Bad) +
               QStringLiteral("»");
    case TGs1ElementCheck::RuleBroken:
        return text + RuleText(check.Rule);
    }
    return text;
}

// Checks its input itself, because callers also pass text that has not been through
// CheckGs1Element. A null date means that the text is not a date. `today` must be valid, since the
// century is taken from its year.
QDate Gs1Date(QStringView yymmdd, const QDate& today) {
    if (yymmdd.size() != 6 || !std::all_of(yymmdd.begin(), yymmdd.end(), Digit)) return QDate();
    const int yy = Number(yymmdd.left(2));
    const int mm = Number(yymmdd.mid(2, 2));
    const int dd = Number(yymmdd.mid(4, 2));
    const int thisYear = today.year();
    int year = thisYear / 100 * 100 + yy;
    // Chooses the year from 49 years back to 50 years ahead. In 2025, 75 differs by 50 and stays
    // 2075, while 76 differs by 51 and becomes 1976. In 2060, 10 differs by -50 and becomes 2110,
    // while 11 stays 2011.
    const int diff = yy - thisYear % 100;
    if (diff >= 51) year -= 100;
    if (diff <= -50) year += 100;
    if (mm < 1 || mm > 12) return QDate();
    // Going to the first of the next month and one day back finds the month's length, leap years
    // included: "250200" gives 28 February 2025, and "240200" the 29th.
    if (dd == 0) return QDate(year, mm, 1).addMonths(1).addDays(-1);
    return QDate(year, mm, dd); // invalid for an impossible day
}

// Works for any length from two digits up, so the same test serves 13, 14 and 18 digits. The
// digits are checked here as well, because GtinOnly passes characters taken straight from the
// scanned code.
bool Gs1CheckDigitOk(QStringView digits) {
    if (digits.size() < 2) return false;
    for (QChar c : digits)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    int sum = 0;
    // From the right, leaving out the check digit: weights 3, 1, 3, 1...
    for (int i = int(digits.size()) - 2, weight = 3; i >= 0; --i, weight = 4 - weight)
        sum += (digits[i].unicode() - '0') * weight;
    // For "00012345678905" the weighted sum of the first 13 digits is 85, and 10 - 5 gives the
    // check digit 5. The outer % 10 is for a sum that is a multiple of ten, where 10 - 0 must
    // become 0.
    return (10 - sum % 10) % 10 == digits.back().unicode() - '0';
}
