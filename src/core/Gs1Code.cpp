#include "core/Gs1Code.h"

#include <QStringList>

namespace {

// An application identifier, or a family of them that share its first
// digits: how many digits the identifier has, then either the fixed length
// of its data or the longest data a separator may end.
struct TAi {
    const char* prefix;
    int aiLength;
    int fixed;   // 0: variable length
    int most;    // longest variable data
    bool digits; // the data is digits only
};

// The identifiers the GS1 standard defines, most specific first
// where a family has members of another length.
constexpr TAi kAis[] = {
    {"00", 2, 18, 0, true},   {"01", 2, 14, 0, true},   {"02", 2, 14, 0, true},
    {"03", 2, 14, 0, true},   {"10", 2, 0, 20, false},  {"11", 2, 6, 0, true},
    {"12", 2, 6, 0, true},    {"13", 2, 6, 0, true},    {"15", 2, 6, 0, true},
    {"16", 2, 6, 0, true},    {"17", 2, 6, 0, true},    {"20", 2, 2, 0, true},
    {"21", 2, 0, 20, false},  {"22", 2, 0, 20, false},  {"235", 3, 0, 28, false},
    {"240", 3, 0, 30, false}, {"241", 3, 0, 30, false}, {"242", 3, 0, 6, true},
    {"243", 3, 0, 20, false}, {"250", 3, 0, 30, false}, {"251", 3, 0, 30, false},
    {"253", 3, 0, 30, false}, {"254", 3, 0, 20, false}, {"255", 3, 0, 25, true},
    {"30", 2, 0, 8, true},    {"31", 4, 6, 0, true},    {"32", 4, 6, 0, true},
    {"33", 4, 6, 0, true},    {"34", 4, 6, 0, true},    {"35", 4, 6, 0, true},
    {"36", 4, 6, 0, true},    {"37", 2, 0, 8, true},    {"390", 4, 0, 15, true},
    {"391", 4, 0, 18, true},  {"392", 4, 0, 15, true},  {"393", 4, 0, 18, true},
    {"394", 4, 4, 0, true},   {"395", 4, 6, 0, true},   {"400", 3, 0, 30, false},
    {"401", 3, 0, 30, false}, {"402", 3, 17, 0, true},  {"403", 3, 0, 30, false},
    {"41", 3, 13, 0, true},   {"420", 3, 0, 20, false}, {"421", 3, 0, 12, false},
    {"422", 3, 3, 0, true},   {"423", 3, 0, 15, true},  {"424", 3, 3, 0, true},
    {"425", 3, 0, 15, true},  {"426", 3, 3, 0, true},   {"427", 3, 0, 3, false},
    {"7001", 4, 13, 0, true}, {"7003", 4, 10, 0, true}, {"7006", 4, 6, 0, true},
    {"7040", 4, 4, 0, false}, {"70", 4, 0, 30, false},  {"71", 3, 0, 20, false},
    {"72", 4, 0, 30, false},  {"8001", 4, 14, 0, true}, {"8005", 4, 6, 0, true},
    {"8006", 4, 18, 0, true}, {"8017", 4, 18, 0, true}, {"8018", 4, 18, 0, true},
    {"8026", 4, 18, 0, true}, {"80", 4, 0, 70, false},  {"81", 4, 0, 70, false},
    {"82", 4, 0, 70, false},  {"90", 2, 0, 30, false},  {"91", 2, 0, 90, false},
    {"92", 2, 0, 90, false},  {"93", 2, 0, 90, false},  {"94", 2, 0, 90, false},
    {"95", 2, 0, 90, false},  {"96", 2, 0, 90, false},  {"97", 2, 0, 90, false},
    {"98", 2, 0, 90, false},  {"99", 2, 0, 90, false},
};

const TAi* FindAi(const QString& s, int at) {
    for (const TAi& ai : kAis) {
        const QLatin1String prefix(ai.prefix);
        if (s.mid(at, prefix.size()) == prefix) return &ai;
    }
    return nullptr;
}

bool AllDigits(const QString& s) {
    if (s.isEmpty()) return false;
    for (QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}

// YYMMDD; day 00 is the month's last day. The century is the one that puts
// the year within 49 years back and 50 years ahead of `today`.
QDate ExpiryDate(const QString& yymmdd, const QDate& today) {
    const int yy = yymmdd.left(2).toInt();
    const int mm = yymmdd.mid(2, 2).toInt();
    const int dd = yymmdd.mid(4, 2).toInt();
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

bool Gs1CheckDigitOk(const QString& digits) {
    if (digits.size() < 2 || !AllDigits(digits)) return false;
    int sum = 0;
    // From the right, leaving out the check digit: weights 3, 1, 3, 1...
    for (int i = digits.size() - 2, weight = 3; i >= 0; --i, weight = 4 - weight)
        sum += (digits[i].unicode() - '0') * weight;
    return (10 - sum % 10) % 10 == digits.back().unicode() - '0';
}

QString AimPrefix(const QString& code) {
    if (code.size() >= 3 && code[0] == QLatin1Char(']') && code[1].isLetter() && code[2].isDigit())
        return code.left(3);
    return QString();
}

bool IsGs1Aim(const QString& aim) {
    for (const char* gs1 : {"]C1", "]e0", "]d2", "]Q3", "]J1"})
        if (aim == QLatin1String(gs1)) return true;
    return false;
}

TGs1Code ParseGs1(const QString& code, const QDate& today) {
    TGs1Code result;
    QString s = code;
    const QString aim = AimPrefix(s);
    if (!aim.isEmpty()) {
        if (!IsGs1Aim(aim)) return result;
        s.remove(0, aim.size());
    }
    int at = 0;
    bool anyElement = false;
    while (at < s.size()) {
        // A separator after a fixed-length element, or in place of the
        // leading FNC1, is allowed and means nothing.
        if (s[at] == QChar(kGroupSeparator)) {
            ++at;
            continue;
        }
        const TAi* ai = FindAi(s, at);
        if (!ai || at + ai->aiLength > s.size()) return TGs1Code();
        const QString id = s.mid(at, ai->aiLength);
        if (!AllDigits(id)) return TGs1Code();
        at += ai->aiLength;
        QString data;
        if (ai->fixed > 0) {
            data = s.mid(at, ai->fixed);
            if (data.size() != ai->fixed) return TGs1Code();
            at += ai->fixed;
        } else {
            int end = s.indexOf(QChar(kGroupSeparator), at);
            if (end < 0) end = s.size();
            data = s.mid(at, end - at);
            if (data.isEmpty() || data.size() > ai->most) return TGs1Code();
            at = end;
        }
        if (ai->digits && !AllDigits(data)) return TGs1Code();
        for (QChar c : data)
            if (c.unicode() < 32) return TGs1Code();
        anyElement = true;

        if (id == QLatin1String("01") || id == QLatin1String("02")) {
            if (!Gs1CheckDigitOk(data) || !result.Gtin.isEmpty()) return TGs1Code();
            result.Gtin = data;
        } else if (id == QLatin1String("17")) {
            result.Expiry = ExpiryDate(data, today);
            if (!result.Expiry.isValid()) return TGs1Code();
        } else if (id.startsWith(QLatin1String("310"))) {
            const int decimals = id.back().unicode() - '0';
            double kg = data.toDouble();
            for (int i = 0; i < decimals; ++i)
                kg /= 10;
            result.HasWeight = true;
            result.WeightKg = kg;
        } else if (id == QLatin1String("30") || id == QLatin1String("37")) {
            result.HasCount = true;
            result.Count = data.toInt();
        } else if (id == QLatin1String("10")) {
            result.Lot = data;
        } else if (id == QLatin1String("21")) {
            result.Serial = data;
        } else if (id == QLatin1String("00") && !Gs1CheckDigitOk(data)) {
            return TGs1Code();
        }
    }
    result.Valid = anyElement && !result.Gtin.isEmpty();
    if (!result.Valid) return TGs1Code();
    return result;
}

QStringList GtinShortForms(const QString& gtin14) {
    QStringList forms;
    for (int drop : {1, 2, 6}) {
        if (gtin14.size() != 14) break;
        if (gtin14.left(drop) != QString(drop, QLatin1Char('0'))) break;
        forms << gtin14.mid(drop);
    }
    return forms;
}
