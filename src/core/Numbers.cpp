#include "core/Numbers.h"

#include "core/Errors.h"

#include <QLocale>
#include <cmath>

namespace {
const QDate kDayZero(1899, 12, 30);
constexpr qint64 kMsPerDay = 86400000;
} // namespace

namespace {

// |value| rounded half away from zero to `places` decimals, taken from its
// 15 significant decimal digits (so 2.675 rounds to 2.68, as people expect,
// although its binary value lies just below).
QString RoundedDigits(double value, int places) {
    const QString sci = QString::number(std::fabs(value), 'e', 14); // d.dddddddddddddde+XX
    QString digits = sci.left(1) + sci.mid(2, 14);
    const int exponent = sci.mid(sci.indexOf(QLatin1Char('e')) + 1).toInt();
    int intDigits = exponent + 1; // digits before the point
    const int keep = intDigits + places;
    if (keep < 0) return QString::number(0.0, 'f', places);
    if (keep < digits.size()) {
        const bool up = digits[keep] >= QLatin1Char('5');
        digits.truncate(keep);
        if (up) {
            int i = keep - 1;
            for (; i >= 0; --i) {
                if (digits[i] == QLatin1Char('9')) {
                    digits[i] = QLatin1Char('0');
                } else {
                    digits[i] = QChar(digits[i].unicode() + 1);
                    break;
                }
            }
            if (i < 0) {
                digits.prepend(QLatin1Char('1'));
                ++intDigits;
            }
        }
    }
    // Lay the digits out around the point.
    if (intDigits <= 0) {
        digits.prepend(QString(-intDigits, QLatin1Char('0')));
        intDigits = 0;
    }
    while (digits.size() < intDigits + places)
        digits.append(QLatin1Char('0'));
    QString whole = digits.left(intDigits);
    if (whole.isEmpty()) whole = QStringLiteral("0");
    const QString fraction = digits.mid(intDigits, places);
    return places > 0 ? whole + QLatin1Char('.') + fraction : whole;
}

} // namespace

QString FormatNumber(int decimals, bool showZero, double value) {
    if (value == 0 && !showZero) return QString();
    const int places = decimals >= 1 && decimals <= 4 ? decimals : 0;
    if (!std::isfinite(value)) return QString::number(value);
    const QString text = RoundedDigits(value, places);
    // A negative value that rounds to zero is shown without its sign.
    bool zero = true;
    for (QChar c : text)
        if (c.isDigit() && c != QLatin1Char('0')) zero = false;
    return value < 0 && !zero ? QLatin1Char('-') + text : text;
}

QLocale NumberLocale() {
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
    return c;
}

QString TrimmedBlanks(const QString& text) {
    int from = 0, to = int(text.size());
    while (from < to && text[from].unicode() <= 32)
        ++from;
    while (to > from && text[to - 1].unicode() <= 32)
        --to;
    return text.mid(from, to - from);
}

QString ControlsShown(const QString& text) {
    QString shown;
    for (QChar c : text)
        shown += c.unicode() < 0x20 || c.unicode() == 0x7f
                     ? QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'))
                     : QString(c);
    return shown;
}

int StrToInt(const QString& text) {
    // Up to nine plain digits (every goods code typed or scanned) need no locale.
    if (!text.isEmpty() && text.size() <= 9) {
        int v = 0;
        bool digits = true;
        for (QChar c : text) {
            const char16_t u = c.unicode();
            digits = digits && u >= '0' && u <= '9';
            v = v * 10 + (u - '0');
        }
        if (digits) return v;
    }
    bool ok = false;
    const int v = NumberLocale().toInt(text, &ok);
    if (!ok) throw ELotbookError(QStringLiteral("'%1' не является целым числом").arg(text));
    return v;
}

double StrToFloat(const QString& text) {
    bool ok = false;
    const double v = NumberLocale().toDouble(text, &ok);
    if (!ok || !std::isfinite(v))
        throw ELotbookError(QStringLiteral("'%1' не является числом").arg(text));
    return v;
}

double StrToLineFigure(const QString& text, TLineFigure figure) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return 0;
    const double v = StrToFloat(trimmed);
    if (std::fabs(v) < kLineFigureLimit) return v;
    throw ELotbookError((figure == TLineFigure::Quantity
                             ? QStringLiteral("Слишком большое количество: %1 (не больше 999999)")
                             : QStringLiteral("Слишком большая цена: %1 (не больше 999999)"))
                            .arg(trimmed));
}

double DateTimeToDays(const QDateTime& dt) {
    return double(kDayZero.daysTo(dt.date())) +
           double(dt.time().msecsSinceStartOfDay()) / double(kMsPerDay);
}

namespace {

QDateTime DaysToDateTime(double days, Qt::TimeSpec zone) {
    const double whole = std::floor(days);
    qint64 ms = qint64(std::llround((days - whole) * double(kMsPerDay)));
    qint64 dayCount = qint64(whole);
    if (ms >= kMsPerDay) {
        ms -= kMsPerDay;
        ++dayCount;
    }
    return QDateTime(kDayZero.addDays(dayCount), QTime::fromMSecsSinceStartOfDay(int(ms)), zone);
}

} // namespace

QDateTime DaysToDateTime(double days) {
    return DaysToDateTime(days, Qt::LocalTime);
}

double DateTimeToJulian(const QDateTime& dt) {
    return DateTimeToDays(dt) + kJulianOffset;
}

QDateTime JulianToDateTime(double julian) {
    return DaysToDateTime(julian - kJulianOffset);
}

QDateTime JulianToStoredDateTime(double julian) {
    return DaysToDateTime(julian - kJulianOffset, Qt::UTC);
}

double DateToJulian(const QDate& date) {
    return DateTimeToJulian(QDateTime(date, QTime(0, 0)));
}

QDate JulianToDate(double julian) {
    return JulianToDateTime(julian).date();
}
