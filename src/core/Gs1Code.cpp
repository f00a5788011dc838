#include "core/Gs1Code.h"

#include "core/Gs1Syntax.h"
#include "core/Numbers.h"

#include <QStringList>
#include <QVarLengthArray>

#include <algorithm>
#include <utility>

namespace {

// The number that at most nine digits write.
int Digits(QStringView digits) {
    int value = 0;
    for (QChar c : digits)
        value = value * 10 + (c.unicode() - '0');
    return value;
}

} // namespace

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
// the code cannot be taken apart (`why`).
TGs1Code GtinOnly(QStringView s, const QString& why) {
    TGs1Code result;
    result.Fault = why;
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
        // A separator after an element of a length fixed in advance, or in
        // place of the leading FNC1, is allowed and means nothing.
        if (s[at] == QChar(kGroupSeparator)) {
            ++at;
            continue;
        }
        int idLength = 0, key = 0;
        const TGs1Ai* ai = FindGs1Ai(s, at, &idLength, &key);
        if (!ai)
            return GtinOnly(s, QStringLiteral("нет такого идентификатора: «") +
                                   ControlsShown(s.mid(at, 4).toString()) + QStringLiteral("…»"));
        const QStringView id = s.mid(at, idLength);
        at += idLength;
        // An element of a length fixed in advance ends there; any other runs
        // to its separator, which the dictionary asks for even when its length
        // is fixed.
        qsizetype end = ai->Predefined ? std::min(at + ai->Fixed, s.size())
                                       : s.indexOf(QChar(kGroupSeparator), at);
        if (end < 0) end = s.size();
        const QStringView data = s.mid(at, end - at);
        at = end;
        const TGs1ElementCheck check = CheckGs1Element(*ai, data, today);
        if (check.Structural()) return GtinOnly(s, Gs1FaultText(id, check));
        if (check.Fault != TGs1ElementCheck::None) {
            // A check digit, a date or a code that is wrong: the label as a
            // whole is not one GS1 defines, its GTIN included.
            TGs1Code refused;
            refused.Fault = Gs1FaultText(id, check);
            return refused;
        }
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
        case Gs1AiKey("01"):
        case Gs1AiKey("02"):
            if (!result.Gtin.isEmpty())
                return Contradiction(QStringLiteral("в коде и (01), и (02)"));
            result.Gtin = data.toString();
            break;
        case Gs1AiKey("15"):
            bestBefore = Gs1Date(data, today);
            break;
        case Gs1AiKey("17"):
            result.Expiry = Gs1Date(data, today);
            break;
        case Gs1AiKey("3100"):
        case Gs1AiKey("3101"):
        case Gs1AiKey("3102"):
        case Gs1AiKey("3103"):
        case Gs1AiKey("3104"):
        case Gs1AiKey("3105"): {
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
        case Gs1AiKey("30"):
        case Gs1AiKey("37"):
            result.HasCount = true;
            result.Count = Digits(data);
            break;
        case Gs1AiKey("10"):
            result.Lot = data.toString();
            break;
        case Gs1AiKey("21"):
            result.Serial = data.toString();
            break;
        default:
            break;
        }
    }
    // The best-before date stands in for an expiry date the label lacks.
    if (!result.Expiry.isValid()) result.Expiry = bestBefore;
    result.Valid = anyElement && !result.Gtin.isEmpty();
    if (!result.Valid) {
        TGs1Code none;
        none.Fault = anyElement ? QStringLiteral("нет GTIN: ни (01), ни (02)")
                                : QStringLiteral("пустой код");
        return none;
    }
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
