#pragma once

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>

// Number and date conversions. Every conversion between text and numbers uses
// "." as the decimal separator, whatever the regional settings.

// The program's number format: "." as decimal separator, no group separator
// written or accepted.
QLocale NumberLocale();

// `decimals` 1..4 gives that many decimals, anything else none; an empty text
// for 0 unless `showZero`.
QString FormatNumber(int decimals, bool showZero, double value);

// `text` without the blanks and control characters (codes up to 32) at both ends.
QString TrimmedBlanks(const QString& text);
// `text` with its control characters written as their codes (\x1d), for
// messages and the event log.
QString ControlsShown(const QString& text);

// Strict conversions: the whole text must be the number; ELotbookError otherwise.
int StrToInt(const QString& text);
double StrToFloat(const QString& text);

// A line's quantity or price has at most six digits before the point: more
// is no real line (a barcode typed into the field, a slip of the finger).
constexpr double kLineFigureLimit = 1000000; // refused from here on, either sign
enum class TLineFigure { Quantity, Price };
// `text` as a line's quantity or price: StrToFloat (0 for an empty text), and
// ELotbookError, naming the figure and the limit, when it has more digits.
double StrToLineFigure(const QString& text, TLineFigure figure);

// Dates are held as days since 30 December 1899 00:00 (the fraction is the time
// of day) and stored as Julian day numbers: that count + 2415018.5.
constexpr double kJulianOffset = 2415018.5;
double DateTimeToDays(const QDateTime& dt);
QDateTime DaysToDateTime(double days);
double DateTimeToJulian(const QDateTime& dt);
QDateTime JulianToDateTime(double julian);
// The date and time of a Julian day number as stored, with no time zone
// (UTC): for texts that show them, without a local-time conversion per value.
QDateTime JulianToStoredDateTime(double julian);
double DateToJulian(const QDate& date);
QDate JulianToDate(double julian);
