#include "core/Gs1Code.h"

#include <QHash>
#include <QStringList>

#include <QVarLengthArray>
#include <algorithm>
#include <utility>

namespace {

// An application identifier the GS1 standard defines: the length of its
// data, fixed or the longest a separator may end, and its characters.
struct TAi {
    int fixed = 0;       // 0: variable length
    int most = 0;        // longest variable data
    bool digits = false; // the data is digits only
    int leadDigits = 0;  // of variable alphanumeric data, the first ones that must be digits
};

// Keyed by the identifier's digits with its length in front ("01" is 20001,
// "3103" 43103), so that a code's digits are looked up without a text.
using TAiTable = QHash<int, TAi>;

constexpr int KeyOf(const char* ai) {
    int length = 0, value = 0;
    for (; ai[length]; ++length)
        value = value * 10 + (ai[length] - '0');
    return length * 10000 + value;
}

// The identifiers GS1 defines, each with its own length: no family is
// matched by its first digits, so an identifier GS1 never defined (3106,
// 8100) is an unknown one. No identifier is the start of another, so each is
// found by its exact digits.
const TAiTable& Ais() {
    static const TAiTable table = [] {
        TAiTable t;
        const auto fixedN = [&](const char* ai, int n) { t.insert(KeyOf(ai), {n, 0, true, 0}); };
        const auto varN = [&](const char* ai, int n) { t.insert(KeyOf(ai), {0, n, true, 0}); };
        const auto varX = [&](const char* ai, int n, int lead = 0) {
            t.insert(KeyOf(ai), {0, n, false, lead});
        };
        const auto fixedX = [&](const char* ai, int n) { t.insert(KeyOf(ai), {n, 0, false, 0}); };
        fixedN("00", 18);
        fixedN("01", 14);
        fixedN("02", 14);
        fixedN("03", 14);
        varX("10", 20);
        for (const char* ai : {"11", "12", "13", "15", "16", "17"})
            fixedN(ai, 6);
        fixedN("20", 2);
        varX("21", 20);
        varX("22", 20);
        varX("235", 28);
        varX("240", 30);
        varX("241", 30);
        varN("242", 6);
        varX("243", 20);
        varX("250", 30);
        varX("251", 30);
        varX("253", 30, 13);
        varX("254", 20);
        varN("255", 25);
        varN("30", 8);
        varN("37", 8);
        // Measures: the last digit is the decimal point's position, 0 to 5.
        for (int family : {310, 311, 312, 313, 314, 315, 316, 320, 321, 322, 323, 324, 325, 326,
                           327, 328, 329, 330, 331, 332, 333, 334, 335, 336, 337, 340, 341, 342,
                           343, 344, 345, 346, 347, 348, 349, 350, 351, 352, 353, 354, 355, 356,
                           357, 360, 361, 362, 363, 364, 365, 366, 367, 368, 369})
            for (int d = 0; d <= 5; ++d)
                fixedN(QByteArray::number(family * 10 + d).constData(), 6);
        // Amounts and prices: the last digit is the decimal point's position, 0 to 9.
        for (int d = 0; d <= 9; ++d) {
            const auto ai = [d](int family) { return QByteArray::number(family * 10 + d); };
            varN(ai(390).constData(), 15);
            varN(ai(391).constData(), 18);
            varN(ai(392).constData(), 15);
            varN(ai(393).constData(), 18);
            fixedN(ai(394).constData(), 4);
            fixedN(ai(395).constData(), 6);
        }
        varX("400", 30);
        varX("401", 30);
        fixedN("402", 17);
        varX("403", 30);
        for (const char* ai : {"410", "411", "412", "413", "414", "415", "416", "417"})
            fixedN(ai, 13);
        varX("420", 20);
        varX("421", 12, 3);
        fixedN("422", 3);
        varN("423", 15);
        fixedN("424", 3);
        varN("425", 15);
        fixedN("426", 3);
        varX("427", 3);
        for (const char* ai : {"4300", "4301", "4310", "4311", "4320"})
            varX(ai, 35);
        for (const char* ai :
             {"4302", "4303", "4304", "4305", "4306", "4312", "4313", "4314", "4315", "4316"})
            varX(ai, 70);
        fixedX("4307", 2);
        fixedX("4317", 2);
        varX("4308", 30);
        varX("4319", 30);
        varX("4318", 20);
        fixedN("4309", 20);
        for (const char* ai : {"4321", "4322", "4323"})
            fixedN(ai, 1);
        fixedN("4324", 10);
        fixedN("4325", 10);
        fixedN("4326", 6);
        for (const char* ai : {"4330", "4331", "4332", "4333"})
            varX(ai, 7, 6);
        fixedN("7001", 13);
        varX("7002", 30);
        fixedN("7003", 10);
        varN("7004", 4);
        varX("7005", 12);
        fixedN("7006", 6);
        varN("7007", 12);
        varX("7008", 3);
        varX("7009", 10);
        varX("7010", 2);
        varN("7011", 10);
        for (const char* ai : {"7020", "7021", "7022"})
            varX(ai, 20);
        varX("7023", 30);
        for (const char* ai :
             {"7030", "7031", "7032", "7033", "7034", "7035", "7036", "7037", "7038", "7039"})
            varX(ai, 30, 3);
        fixedX("7040", 4);
        for (const char* ai : {"710", "711", "712", "713", "714", "715", "716", "717"})
            varX(ai, 20);
        varX("7240", 20);
        fixedN("7241", 2);
        varX("7242", 25);
        fixedN("7250", 8);
        fixedN("7251", 12);
        fixedN("7252", 1);
        varX("7253", 40);
        varX("7254", 40);
        varX("7255", 10);
        varX("7256", 90);
        varX("7257", 70);
        fixedX("7258", 3);
        varX("7259", 40);
        fixedN("8001", 14);
        varX("8002", 20);
        varX("8003", 30, 14);
        varX("8004", 30);
        fixedN("8005", 6);
        fixedN("8006", 18);
        varX("8007", 34);
        varN("8008", 12);
        varX("8009", 50);
        varX("8010", 30);
        varN("8011", 12);
        varX("8012", 20);
        varX("8013", 25);
        varX("8014", 25);
        fixedN("8017", 18);
        fixedN("8018", 18);
        varN("8019", 10);
        varX("8020", 25);
        fixedN("8026", 18);
        varX("8030", 90);
        varX("8110", 70);
        fixedN("8111", 4);
        varX("8112", 70);
        varX("8200", 70);
        varX("90", 30);
        for (const char* ai : {"91", "92", "93", "94", "95", "96", "97", "98", "99"})
            varX(ai, 90);
        return t;
    }();
    return table;
}

// The identifier at `at` (two to four digits), its key and its definition,
// or null.
const TAi* FindAi(QStringView s, qsizetype at, QStringView* id, int* key) {
    int value = 0;
    for (int length = 1; length <= 4 && at + length <= s.size(); ++length) {
        const char16_t c = s[at + length - 1].unicode();
        if (c < '0' || c > '9') break;
        value = value * 10 + (c - '0');
        if (length < 2) continue;
        const auto it = Ais().constFind(length * 10000 + value);
        if (it == Ais().constEnd()) continue;
        *id = s.mid(at, length);
        *key = length * 10000 + value;
        return &it.value();
    }
    return nullptr;
}

// The number that at most nine digits write.
int Digits(QStringView digits) {
    int value = 0;
    for (QChar c : digits)
        value = value * 10 + (c.unicode() - '0');
    return value;
}

bool AllDigits(QStringView s) {
    if (s.isEmpty()) return false;
    for (QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}

// YYMMDD; day 00 is the month's last day. The century is the one that puts
// the year within 49 years back and 50 years ahead of `today`.
QDate ExpiryDate(QStringView yymmdd, const QDate& today) {
    // Six digits, as the identifier's definition asks.
    const auto two = [&](int at) {
        return (yymmdd[at].unicode() - '0') * 10 + (yymmdd[at + 1].unicode() - '0');
    };
    const int yy = two(0);
    const int mm = two(2);
    const int dd = two(4);
    const int thisYear = today.year();
    int year = thisYear / 100 * 100 + yy;
    const int diff = yy - thisYear % 100;
    if (diff >= 51) year -= 100;
    if (diff <= -50) year += 100;
    if (mm < 1 || mm > 12) return QDate();
    if (dd == 0) return QDate(year, mm, 1).addMonths(1).addDays(-1);
    return QDate(year, mm, dd); // invalid for an impossible day
}

} // namespace

bool Gs1CheckDigitOk(QStringView digits) {
    if (digits.size() < 2 || !AllDigits(digits)) return false;
    int sum = 0;
    // From the right, leaving out the check digit: weights 3, 1, 3, 1...
    for (int i = digits.size() - 2, weight = 3; i >= 0; --i, weight = 4 - weight)
        sum += (digits[i].unicode() - '0') * weight;
    return (10 - sum % 10) % 10 == digits.back().unicode() - '0';
}

QStringView AimPrefix(QStringView code) {
    if (code.size() >= 3 && code[0] == QLatin1Char(']') && code[1].isLetter() && code[2].isDigit())
        return code.left(3);
    return QStringView();
}

bool IsGs1Aim(QStringView aim) {
    for (const char* gs1 : {"]C1", "]e0", "]d2", "]Q3", "]J1"})
        if (aim == QLatin1String(gs1)) return true;
    return false;
}

namespace {

// The GTIN of a code that starts with a whole (01) element, when the rest of
// the code cannot be taken apart.
TGs1Code GtinOnly(QStringView s) {
    TGs1Code result;
    int at = 0;
    while (at < s.size() && s[at] == QChar(kGroupSeparator))
        ++at;
    if (s.mid(at, 2) != QLatin1String("01")) return result;
    const QString gtin = s.mid(at + 2, 14).toString();
    if (gtin.size() != 14 || !Gs1CheckDigitOk(gtin)) return result;
    result.Valid = true;
    result.Gtin = gtin;
    result.RestUnreadable = true;
    return result;
}

// A label refused because two of its elements disagree.
TGs1Code Contradiction(const QString& why) {
    TGs1Code result;
    result.Refusal = why;
    return result;
}

} // namespace

TGs1Code ParseGs1(const QString& code, const QDate& today) {
    TGs1Code result;
    QStringView s = code;
    const QStringView aim = AimPrefix(code);
    if (!aim.isEmpty()) {
        if (!IsGs1Aim(aim)) return result;
        s = s.mid(aim.size());
    }
    qsizetype at = 0;
    bool anyElement = false;
    // The identifiers read so far and their data (a label has a handful).
    QVarLengthArray<std::pair<QStringView, QStringView>, 8> elements;
    QDate bestBefore;
    QStringView weightId; // the identifier of the net weight read first
    while (at < s.size()) {
        // A separator after a fixed-length element, or in place of the
        // leading FNC1, is allowed and means nothing.
        if (s[at] == QChar(kGroupSeparator)) {
            ++at;
            continue;
        }
        QStringView id;
        int key = 0;
        const TAi* ai = FindAi(s, at, &id, &key);
        if (!ai) return GtinOnly(s);
        at += id.size();
        QStringView data;
        if (ai->fixed > 0) {
            data = s.mid(at, ai->fixed);
            if (data.size() != ai->fixed) return GtinOnly(s);
            at += ai->fixed;
        } else {
            qsizetype end = s.indexOf(QChar(kGroupSeparator), at);
            if (end < 0) end = s.size();
            data = s.mid(at, end - at);
            if (data.isEmpty() || data.size() > ai->most) return GtinOnly(s);
            at = end;
        }
        if (ai->digits && !AllDigits(data)) return GtinOnly(s);
        if (ai->leadDigits > 0 &&
            (data.size() < ai->leadDigits || !AllDigits(data.left(ai->leadDigits))))
            return GtinOnly(s);
        for (QChar c : data)
            if (c.unicode() < 32) return GtinOnly(s);
        // The same identifier twice must say the same thing; a label that
        // contradicts itself is no label.
        const auto seen = std::find_if(elements.begin(), elements.end(),
                                       [&](const auto& element) { return element.first == id; });
        if (seen != elements.end()) {
            if (seen->second != data)
                return Contradiction(QStringLiteral("(") + id.toString() +
                                     QStringLiteral(") указан дважды с разными данными"));
            continue;
        }
        elements.emplace_back(id, data);
        anyElement = true;

        switch (key) {
        case KeyOf("01"):
        case KeyOf("02"):
            if (!Gs1CheckDigitOk(data)) return TGs1Code();
            if (!result.Gtin.isEmpty())
                return Contradiction(QStringLiteral("в коде и (01), и (02)"));
            result.Gtin = data.toString();
            break;
        case KeyOf("15"):
            bestBefore = ExpiryDate(data, today);
            if (!bestBefore.isValid()) return TGs1Code();
            break;
        case KeyOf("17"):
            result.Expiry = ExpiryDate(data, today);
            if (!result.Expiry.isValid()) return TGs1Code();
            break;
        case KeyOf("3100"):
        case KeyOf("3101"):
        case KeyOf("3102"):
        case KeyOf("3103"):
        case KeyOf("3104"):
        case KeyOf("3105"): {
            const int decimals = id.back().unicode() - '0';
            double kg = data.toDouble();
            for (int i = 0; i < decimals; ++i)
                kg /= 10;
            // Two net weights with their points in other places must agree.
            if (result.HasWeight && qAbs(result.WeightKg - kg) > 1e-9)
                return Contradiction(QStringLiteral("вес нетто (") + weightId.toString() +
                                     QStringLiteral(") не совпадает с (") + id.toString() +
                                     QStringLiteral(")"));
            result.HasWeight = true;
            weightId = id;
            result.WeightKg = kg;
            break;
        }
        case KeyOf("30"):
        case KeyOf("37"):
            result.HasCount = true;
            result.Count = Digits(data);
            break;
        case KeyOf("10"):
            result.Lot = data.toString();
            break;
        case KeyOf("21"):
            result.Serial = data.toString();
            break;
        case KeyOf("00"):
            if (!Gs1CheckDigitOk(data)) return TGs1Code();
            break;
        default:
            break;
        }
    }
    // The best-before date stands in for an expiry date the label lacks.
    if (!result.Expiry.isValid()) result.Expiry = bestBefore;
    result.Valid = anyElement && !result.Gtin.isEmpty();
    if (!result.Valid) return TGs1Code();
    return result;
}

QStringList GtinShortForms(const QString& gtin14) {
    QStringList forms;
    if (gtin14.size() != 14) return forms;
    for (int drop : {1, 2, 6}) {
        if (!std::all_of(gtin14.begin(), gtin14.begin() + drop,
                         [](QChar c) { return c == QLatin1Char('0'); }))
            break;
        forms << gtin14.mid(drop);
    }
    return forms;
}
