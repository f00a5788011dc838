/*
 * Tests ParseGs1 and its helpers in three ways: a few edge cases, a table of whole labels with
 * their expected outcome, and cases generated from the syntax dictionary's text file. For the
 * last, the helpers at the top turn the file into entries, an entry's format into parts, and a
 * part into sample data that keeps or breaks its rules. The generated test joins the samples into
 * labels and damages them one way at a time. A damaged structure is expected to leave the rest of
 * the label unread, while a broken content rule is expected to refuse the label. The parser is
 * given a fixed date wherever an expiry or the generated data depends on it, so the results do not
 * change with the calendar.
 */
#include "CoreSupport.h"

#include "core/Gs1Code.h"
#include "core/Gs1Syntax.h"

#include <QFile>
#include <QRegularExpression>

namespace {

// An (01) element: the identifier and a 14-digit GTIN whose last 3 is its check digit. Its length
// is fixed in advance, so further elements can be joined straight on without a separator.
const QString kMilk = QStringLiteral("0104601234567893");
const QString kGs = QString(QChar(kGroupSeparator));

// An entry of GS1's Barcode Syntax Dictionary as its file writes it.
struct TEntry {
    // First and Last bound a range of identifiers and are equal for a single one. Flags and Format
    // are empty when the entry's line has none.
    QString First, Last, Flags, Format;
};

QList<TEntry> DictionaryEntries() {
    QFile file(QStringLiteral(LOTBOOK_SOURCE_DIR "/src/core/gs1-syntax-dictionary.txt"));
    // A file that cannot be opened gives an empty list, which tableIsTheDictionary turns into a
    // failure by asking for more than 200 entries.
    if (!file.open(QIODevice::ReadOnly)) return {};
    // Flags have no column of their own; they are known by being punctuation throughout. "*?"
    // matches, while "N6,yymmdd" has letters and digits and is left to be read as a format.
    static const QRegularExpression flagsOnly(
        QStringLiteral("^[*!?\"$%&'()+,\\-./:;<=>@\\[\\\\\\]^_`{|}~]+$"));
    QList<TEntry> entries;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        // The part before the first "#" is kept and the rest of the line is a remark. Trimming
        // also takes away a carriage return, so the file may have either kind of line ending.
        const QString line = QString::fromUtf8(raw).section(QLatin1Char('#'), 0, 0).trimmed();
        if (line.isEmpty()) continue;
        QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        TEntry entry;
        const QString ai = words.takeFirst();
        // "3100-3105" gives First 3100 and Last 3105; "01" has no dash and gives 01 for both.
        entry.First = ai.section(QLatin1Char('-'), 0, 0);
        entry.Last = ai.contains(QLatin1Char('-')) ? ai.section(QLatin1Char('-'), 1) : entry.First;
        if (!words.isEmpty() && flagsOnly.match(words.first()).hasMatch())
            entry.Flags = words.takeFirst();
        QStringList format;
        // Words with "=" and the bare "dlpkey" say how identifiers combine, not what their data
        // looks like, so they are left out of the format.
        for (const QString& word : words)
            if (!word.contains(QLatin1Char('=')) && word != QLatin1String("dlpkey")) format << word;
        entry.Format = format.join(QLatin1Char(' '));
        entries << entry;
    }
    return entries;
}

// A part of a format as the dictionary writes it ("[N3],iso3166").
struct TPart {
    // Min and Max are equal for a part of fixed length. Rules holds the names of the content rules
    // in the order written, and the first of them decides which valid sample is used.
    bool Optional = false;
    QChar Cset;
    int Min = 0, Max = 0;
    QStringList Rules;
};

QList<TPart> PartsOf(const QString& format) {
    // The groups are the bracket, the character set, the first number, the ".." with its number,
    // that number alone, and the rules. "[N3],iso3166" gives an optional part of set N, Min and
    // Max 3, and one rule.
    static const QRegularExpression part(
        QStringLiteral("^(\\[)?([NXYZ])(\\d*)(\\.\\.(\\d+))?\\]?((,\\w+)*)$"));
    QList<TPart> parts;
    for (const QString& word : format.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch m = part.match(word);
        // One word that does not match empties the whole result, so that a half-read format cannot
        // pass for a shorter one; the caller fails on an empty list.
        if (!m.hasMatch()) return {};
        TPart p;
        p.Optional = !m.captured(1).isEmpty();
        p.Cset = m.captured(2).at(0);
        // Without ".." the first number is both limits. "X..20" has no first number, so toInt
        // gives 0, which is raised to 1: Min 1, Max 20.
        p.Min = m.captured(4).isEmpty() ? m.captured(3).toInt() : qMax(1, m.captured(3).toInt());
        p.Max = m.captured(4).isEmpty() ? p.Min : m.captured(5).toInt();
        p.Rules = m.captured(6).split(QLatin1Char(','), Qt::SkipEmptyParts);
        parts << p;
    }
    return parts;
}

// `length` digits ending in their GS1 check digit.
QString WithCheckDigit(int length) {
    // The 20 source digits serve lengths up to 21. For 14 the first 13 are taken, 4601234567890,
    // and the loop below tries 0 to 9 until the check accepts one, here 7.
    QString digits = QStringLiteral("46012345678901234567").left(length - 1);
    for (QChar check = QLatin1Char('0'); check <= QLatin1Char('9');
         check = QChar(check.unicode() + 1))
        if (Gs1CheckDigitOk(digits + check)) return digits + check;
    return QString();
}

// For a content rule: data that keeps it, data that breaks it alone (empty
// where the part's characters cannot break it), and a word of the reason.
struct TRuleSample {
    QString Valid, Broken, Why;
};

// The Broken sample is meant to fail this one rule and still have characters and a length that the
// part takes, so that the parser's complaint can be traced to the rule.
TRuleSample SampleFor(const QString& rule, const TPart& part) {
    // Fixed parts need their exact length; for the others three characters are enough, or fewer if
    // the part's maximum is lower.
    const int length = part.Min == part.Max ? part.Min : qMin(part.Max, 3);
    if (rule == QLatin1String("csum")) {
        QString broken = WithCheckDigit(length);
        // Moves the check digit on by one, with 9 wrapping to 0: ...907 becomes ...908. The result
        // is still a digit, so only the check digit is wrong.
        broken.back() = QChar('0' + (broken.back().unicode() - '0' + 1) % 10);
        return {WithCheckDigit(length), broken, "контрольная цифра"};
    }
    if (rule == QLatin1String("csumalpha"))
        return {"1987654Ad4X4bL5ttr2310c2K", "1987654Ad4X4bL5ttr2310cXK", "контрольных знаков"};
    // The valid sample has at least five characters and starts with four digits; "12A4" has a
    // letter among its first four. A part of set N cannot hold a letter, so it has no broken
    // sample and the test passes over it.
    if (rule == QLatin1String("gcppos1") || rule == QLatin1String("gcppos2"))
        return {QStringLiteral("1234ABC").left(qMax(length, 5)),
                part.Cset == QLatin1Char('N') ? QString() : QStringLiteral("12A4"), "префикса"};
    if (rule == QLatin1String("hasnondigit"))
        return {"1987654Ad4X4bL5ttr2310c2K", "109999822", "только цифры"};
    // For three characters these are "001" and "000", which differ only in the last digit.
    if (rule == QLatin1String("nonzero"))
        return {QString(length - 1, '0') + '1', QString(length, '0'), "ноль"};
    // Several pairs sit right at a limit: 59 and 60 minutes, 1800000000 and 1800000001 for a
    // latitude, 29 February in 2024 and in 2023. yymmd0 accepts the day 00 that yymmdd refuses, so
    // the same 260100 is valid in one row and broken in the other.
    static const QHash<QString, TRuleSample> fixed = {
        {"yymmd0", {"260100", "261301", "дата"}},
        {"yymmdd", {"260131", "260100", "дата"}},
        {"yyyymmdd", {"20240229", "20230229", "дата"}},
        {"hhmi", {"2359", "2400", "время"}},
        {"hh", {"23", "24", "время"}},
        {"mi", {"59", "60", "время"}},
        {"ss", {"59", "60", "время"}},
        {"iso3166", {"643", "000", "страны"}},
        {"iso3166999", {"999", "998", "страны"}},
        {"iso3166alpha2", {"RU", "XX", "страны"}},
        {"iso4217", {"643", "000", "валюты"}},
        {"iso5218", {"9", "3", "пола"}},
        {"pcenc", {"A%20b", "A%2G", "«%»"}},
        {"latitude", {"1800000000", "1800000001", "широта"}},
        {"longitude", {"3600000000", "3600000001", "долгота"}},
        {"yesno", {"1", "2", "не 0 и не 1"}},
        {"hyphen", {"-", "+", "«-»"}},
        {"importeridx", {"_", ".", "импортёра"}},
        {"packagetype", {"BX", "ZZZ", "упаковки"}},
        {"mediatype", {"80", "11", "носителя"}},
        {"posinseqslash", {"2/3", "3/2", "n/m"}},
        {"winding", {"9", "2", "намотки"}},
        {"zero", {"0", "1", "не 0"}},
        {"pieceoftotal", {"0102", "0201", "части"}},
        {"iban", {"DE91100000000123456789", "DE91100000000123456788", "IBAN"}},
        {"nozeroprefix", {"123", "0123", "ведущий ноль"}},
        {"couponcode", {"012345612345611110123", "712345612345611110123", "купона"}},
        {"couponposoffer", {"001234561234560123456", "201234561234560123456", "купона"}},
    };
    // A rule not listed gets three empty strings. If it is the first rule of a part that needs at
    // least one character, the test's length check fails with "no sample for".
    return fixed.value(rule);
}

// Data a part with no content rule takes.
QString PlainData(const TPart& part, int length) {
    return QString(length, part.Cset == QLatin1Char('N') ? QLatin1Char('1') : QLatin1Char('A'));
}

// A character out of the part's set.
QChar Foreign(const TPart& part) {
    // The sign must be wrong for this very set: a letter is foreign to N but not to Y, where a
    // lower-case letter is used, and "#" serves for the others.
    if (part.Cset == QLatin1Char('N')) return QLatin1Char('A');
    if (part.Cset == QLatin1Char('Y')) return QLatin1Char('a');
    return QLatin1Char('#');
}

} // namespace

// GS1 element strings taken apart: carton labels (GS1-128) and marking codes.
class TestGs1 : public QObject {
    Q_OBJECT

private slots:
    void parserEdges() {
        QVERIFY(Gs1CheckDigitOk(u"04601234567893"));
        QVERIFY(!Gs1CheckDigitOk(u"04601234567894"));
        // The century of a two-digit year: within 49 years back, 50 ahead.
        const QDate today(2026, 12, 15);
        // Counted from 2026, the year 76 is exactly 50 ahead and stays 2076. The year 77 would be
        // 51 ahead, so it becomes 1977, which is 49 back.
        QCOMPARE(ParseGs1("010460123456789317761231", today).Expiry, QDate(2076, 12, 31));
        QCOMPARE(ParseGs1("010460123456789317771231", today).Expiry, QDate(1977, 12, 31));
        // The last digit of 3105 is the number of decimal places: 012345 with five of them is
        // 0.12345 kg.
        QCOMPARE(ParseGs1("01046012345678933105012345", today).WeightKg, 0.12345);
        // A variable element longer than its identifier allows: the rest is
        // unreadable, the GTIN before it stands.
        const TGs1Code longLot = ParseGs1("010460123456789310" + QString(21, 'A'));
        // 21 characters are one more than (10) takes. The lot is left empty instead of being cut
        // to 20, and the label stays valid for its GTIN.
        QVERIFY(longLot.Valid && longLot.RestUnreadable && longLot.Lot.isEmpty());
        QCOMPARE(longLot.Fault, QStringLiteral("(10): лишние знаки"));
        // The short forms are the same number with 13, 12 and 8 digits, each got by dropping
        // leading zeros only. A GTIN that starts with 1 has none to drop and gives an empty list.
        QCOMPARE(GtinShortForms("00000046012340"),
                 (QStringList{"0000046012340", "000046012340", "46012340"}));
        QCOMPARE(GtinShortForms("14601234567890"), QStringList());
    }

    // Labels as GS1 defines them: each identifier with its own format, a
    // separator after every element whose length is not fixed in advance,
    // the same one twice only with the same data, (15) where there is no
    // (17); the identifier families with a valid label each and the rule one
    // of theirs breaks.
    void labelsAsGs1Defines_data() {
        // `whole` is the opposite of RestUnreadable. `refusal` is for elements that contradict
        // each other, `fault` for one element that cannot be read. The fields between them are
        // compared only for valid labels.
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<bool>("whole");
        QTest::addColumn<QDate>("expiry");
        QTest::addColumn<double>("weight");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<QString>("fault");
        const QString& milk = kMilk;
        const QString& gs = kGs;
        const QDate none;
        const QDate feb15(2028, 2, 15);
        QTest::newRow("(17) twice, the same date")
            << milk + "17280215" + "17280215" << true << true << feb15 << 0.0 << 0 << ""
            << "";
        QTest::newRow("(17) twice, other dates")
            << milk + "17280215" + "17290101" << false << false << none << 0.0 << 0
            << "(17) указан дважды с разными данными"
            << "";
        // (30) has a variable length, so the separator has to end it before the second one starts;
        // without it the second identifier would be read as more digits of the count.
        QTest::newRow("(30) twice, the same count")
            << milk + "305" + gs + "305" << true << true << none << 0.0 << 5 << ""
            << "";
        QTest::newRow("(30) twice, other counts")
            << milk + "305" + gs + "306" << false << false << none << 0.0 << 0
            << "(30) указан дважды с разными данными"
            << "";
        QTest::newRow("(01) twice, the same GTIN")
            << milk + milk << true << true << none << 0.0 << 0 << ""
            << "";
        // The same six digits mean 1.750 kg after 3103 and 17.50 kg after 3102, so the two weights
        // contradict each other. The agreeing row further down uses 000175 after 3102, which is
        // 1.75 again.
        QTest::newRow("(3103) and (3102) disagree")
            << milk + "3103001750" + "3102001750" << false << false << none << 0.0 << 0
            << "вес нетто (3103) не совпадает с (3102)"
            << "";
        QTest::newRow("(01) and (02)") << milk + "0204601234567893" << false << false << none << 0.0
                                       << 0 << "в коде и (01), и (02)"
                                       << "";
        QTest::newRow("(01) with a wrong check digit: no label")
            << "0104601234567894" << false << false << none << 0.0 << 0 << ""
            << "(01): неверная контрольная цифра";
        QTest::newRow("(3103) and (3102) agree")
            << milk + "3103001750" + "3102000175" << true << true << none << 1.75 << 0 << ""
            << "";
        // An identifier GS1 never defined after a whole (01): the GTIN alone.
        QTest::newRow("(3106) is not defined: no weight")
            << milk + "3106123456" << true << false << none << 0.0 << 0 << ""
            << "нет такого идентификатора: «3106…»";
        QTest::newRow("(8100) is not defined")
            << milk + "8100123" << true << false << none << 0.0 << 0 << ""
            << "нет такого идентификатора: «8100…»";
        // With no separator (21) runs on to the end of the code: 29 characters where 20 are
        // allowed. The serial number cannot be told from what follows, and only the GTIN is kept.
        QTest::newRow("marking code without its separators")
            << milk + "217HTFlJLN7jbo391EE0692dGVzdA==" << true << false << none << 0.0 << 0 << ""
            << "(21): лишние знаки";
        // Day 00 stands for the last day of the month, and 2028 is a leap year, so 280200 is 29
        // February.
        QTest::newRow("(15) alone, day 00")
            << milk + "15280200" << true << true << QDate(2028, 2, 29) << 0.0 << 0 << ""
            << "";
        // The dates differ on purpose: (15) comes first and is the earlier one, so neither
        // position nor date explains the result, only the identifier.
        QTest::newRow("(15) and (17): (17) counts")
            << milk + "15280215" + "17280301" << true << true << QDate(2028, 3, 1) << 0.0 << 0 << ""
            << "";
        // An impossible date breaks the content, not the structure, so the whole label is refused,
        // GTIN included.
        QTest::newRow("(17) on 30 February: no label")
            << milk + "17280230" << false << false << none << 0.0 << 0 << ""
            << "(17): невозможная дата";
        // The separator: only an element of a length fixed in advance (the
        // dictionary's "*") goes without one, whatever its own length.
        QTest::newRow("(8111) with its separator")
            << milk + "81111234" + gs + "17280215" << true << true << feb15 << 0.0 << 0 << ""
            << "";
        // (8005) always has six digits but is not among the elements that go without a separator.
        // The date joined to it is therefore counted as extra characters, although 000120 alone
        // would be complete.
        QTest::newRow("(8005) without its separator: the GTIN alone")
            << milk + "8005000120" + "17280215" << true << false << none << 0.0 << 0 << ""
            << "(8005): лишние знаки";
        QTest::newRow("(10) with a sign GS1 does not allow")
            << milk + "10LOT#7" << true << false << none << 0.0 << 0 << ""
            << "(10): недопустимый знак «#»";
        // Certification references: a two-character scheme, then the number.
        QTest::newRow("(7230) before the expiry and the count")
            << milk + "7230EMCERT-12" + gs + "17280215" + "3712" << true << true << feb15 << 0.0
            << 12 << ""
            << "";
        QTest::newRow("(7239) with its scheme alone")
            << milk + "7239EM" << true << false << none << 0.0 << 0 << ""
            << "(7239): не хватает знаков";
        QTest::newRow("(7041) a package type")
            << milk + "7041BX" + gs + "17280215" << true << true << feb15 << 0.0 << 0 << ""
            << "";
        QTest::newRow("(7041) no package type")
            << milk + "7041QQQ" << false << false << none << 0.0 << 0 << ""
            << "(7041): нет такого вида упаковки";
        // The expiry is put last, so it can be read only if each element before it ended at its
        // own separator.
        QTest::newRow("(8040)-(8043) a telephone's identities")
            << milk + "21SN7" + gs + "8040490154203237518" + gs + "8041490154203237518" + gs +
                   "8042" + QString(32, '7') + gs + "8043" + "89701234567890123456" + gs +
                   "17280215"
            << true << true << feb15 << 0.0 << 0 << ""
            << "";
        // One digit short is a fault of structure: the label stays valid and the rest is unread.
        // Compare the content faults nearby, such as (4307), which make it invalid.
        QTest::newRow("(8042) short of its 32 digits")
            << milk + "8042" + QString(31, '7') << true << false << none << 0.0 << 0 << ""
            << "(8042): не хватает знаков";
        // Ship-to and return addresses with their content rules.
        QTest::newRow("(4300)-(4309) a ship-to address")
            << milk + "4300ACME%20Ltd" + gs + "4307RU" + gs + "43090557512000" + "0376184000" + gs +
                   "4321" + "1" + gs + "17280215"
            << true << true << feb15 << 0.0 << 0 << ""
            << "";
        QTest::newRow("(4300) a broken percent sign")
            << milk + "4300ACME%2" << false << false << none << 0.0 << 0 << ""
            << "(4300): неверный знак «%» (нужны две шестнадцатеричные цифры)";
        QTest::newRow("(4307) no country")
            << milk + "4307XX" << false << false << none << 0.0 << 0 << ""
            << "(4307): нет такого кода страны";
        // The value is in ten-millionths of a degree, so 1900000000 is 190 and above the limit of
        // 180 that the message names. The longitude after it is within its range.
        QTest::newRow("(4309) latitude beyond the pole")
            << milk + "4309" + "1900000000" + "0376184000" << false << false << none << 0.0 << 0
            << ""
            << "(4309): широта больше 180°";
        QTest::newRow("(4321) neither yes nor no")
            << milk + "43212" << false << false << none << 0.0 << 0 << ""
            << "(4321): не 0 и не 1";
        // The date part, 280215, is a good one; only the hour 24 is out of range, so the complaint
        // must be about the time.
        QTest::newRow("(4324) at 24:00")
            << milk + "43242802152400" << false << false << none << 0.0 << 0 << ""
            << "(4324): невозможное время";
        // Amounts and their currency, measures, logistics and the rest.
        QTest::newRow("(3912) an amount in roubles")
            << milk + "3912643" + "12345" << true << true << none << 0.0 << 0 << ""
            << "";
        QTest::newRow("(3912) no currency")
            << milk + "3912000" + "12345" << false << false << none << 0.0 << 0 << ""
            << "(3912): нет такого кода валюты";
        QTest::newRow("(00) an SSCC with a wrong check digit")
            << milk + "00046012345678901235" << false << false << none << 0.0 << 0 << ""
            << "(00): неверная контрольная цифра";
        // mid(2) drops the "01" and leaves the bare GTIN that (8006) begins with. Then come the
        // piece number 03 and the total 02.
        QTest::newRow("(8006) piece 3 of 2")
            << milk + "8006" + kMilk.mid(2) + "0302" << false << false << none << 0.0 << 0 << ""
            << "(8006): номер части больше их числа или 0";
        QTest::newRow("(8013) its check pair")
            << milk + "80131987654Ad4X4bL5ttr2310c2K" << true << true << none << 0.0 << 0 << ""
            << "";
        QTest::newRow("(8014) digits only")
            << milk + "8014109999822" << false << false << none << 0.0 << 0 << ""
            << "(8014): только цифры";
        QTest::newRow("(8030) base64 with its padding")
            << milk + "8030" + QString(90, 'A') << true << true << none << 0.0 << 0 << ""
            << "";
        // A "=" in a place where base64 has no padding counts as a foreign character, so the label
        // keeps its GTIN and is not refused.
        QTest::newRow("(8030) padding where it cannot be")
            << milk + "8030ABCD=" << true << false << none << 0.0 << 0 << ""
            << "(8030): недопустимый знак «=»";
        // The coupon carries the date 280215 inside its own data, and the expected expiry is still
        // none: a date within (8110) must not be taken for the goods' expiry.
        QTest::newRow("(8110) a coupon with its expiry")
            << milk + "8110" + "0123456" + "123456" + "1" + "1" + "1" + "1" + "0" + "123" + "3" +
                   "280215"
            << true << true << none << 0.0 << 0 << ""
            << "";
        // The same coupon with a start date added, 280301, which is later than its end, 280215.
        // Both dates exist, so it is their order that is refused.
        QTest::newRow("(8110) a coupon that starts after it expires")
            << milk + "8110" + "0123456" + "123456" + "1" + "1" + "1" + "1" + "0" + "123" + "3" +
                   "280215" + "4" + "280301"
            << false << false << none << 0.0 << 0 << ""
            << "(8110): неверное строение кода купона";
        QTest::newRow("(8007) an IBAN")
            << milk + "8007GB82WEST12345698765432" << true << true << none << 0.0 << 0 << ""
            << "";
        QTest::newRow("(4300) a logistic field")
            << milk + "4300Lenina" << true << true << none << 0.0 << 0 << ""
            << "";
    }
    void labelsAsGs1Defines() {
        QFETCH(QString, code);
        QFETCH(bool, valid);
        QFETCH(bool, whole);
        QFETCH(QDate, expiry);
        QFETCH(double, weight);
        QFETCH(int, count);
        QFETCH(QString, refusal);
        QFETCH(QString, fault);
        // The date decides the century of two-digit years, so it is fixed here instead of being
        // today's.
        const TGs1Code read = ParseGs1(code, QDate(2026, 12, 15));
        QCOMPARE(read.Valid, valid);
        QCOMPARE(read.Refusal, refusal);
        QCOMPARE(read.Fault, fault);
        // Refusal and fault are compared for all rows, above this line. The remaining fields are
        // expected only of a valid label, and each valid row starts with the same GTIN.
        if (!valid) return;
        QCOMPARE(read.RestUnreadable, !whole);
        QCOMPARE(read.Gtin, QString("04601234567893"));
        QCOMPARE(read.Expiry, expiry);
        QCOMPARE(read.WeightKg, weight);
        QCOMPARE(read.Count, count);
    }

    // The program's table is the dictionary's, row for row.
    void tableIsTheDictionary() {
        const QList<TEntry> entries = DictionaryEntries();
        QVERIFY2(entries.size() > 200, "the dictionary's copy cannot be read");
        const std::span<const TGs1SyntaxRow> rows = Gs1SyntaxRows();
        // Equal sizes are required first, as the loop below uses one index for both lists.
        QCOMPARE(rows.size(), std::size_t(entries.size()));
        for (qsizetype i = 0; i < entries.size(); ++i) {
            const TEntry& e = entries[i];
            const TGs1SyntaxRow& row = rows[i];
            // The four columns are joined so that a mismatch prints both rows whole. The position
            // is compared as well, so the table has to keep the dictionary's order.
            const QString table = QStringList{row.First, row.Last, row.Flags, row.Format}.join('|');
            QCOMPARE(table, QStringList({e.First, e.Last, e.Flags, e.Format}).join('|'));
        }
    }

    // Every identifier of the dictionary: a label with it is read whole, its
    // element too long or too short or with a foreign character leaves the
    // rest unread, and each content rule it has, broken, refuses the label
    // with the rule as its reason.
    void everyIdentifierAsTheDictionarySays_data() {
        QTest::addColumn<QString>("ai");
        QTest::addColumn<QString>("flags");
        QTest::addColumn<QString>("format");
        for (const TEntry& e : DictionaryEntries())
            for (int ai = e.First.toInt(); ai <= e.Last.toInt(); ++ai) {
                // toInt loses leading zeros, so "01" turns into 1 and is padded back to the width
                // the dictionary uses. Without this the label would start with an identifier one
                // digit short.
                const QString id = QString::number(ai).rightJustified(e.First.size(), '0');
                QTest::newRow(qPrintable(id)) << id << e.Flags << e.Format;
            }
    }
    void everyIdentifierAsTheDictionarySays() {
        QFETCH(QString, ai);
        QFETCH(QString, flags);
        QFETCH(QString, format);
        const QList<TPart> parts = PartsOf(format);
        QVERIFY2(!parts.isEmpty(), qPrintable("a format the test cannot read: " + format));
        const bool predefined = flags.contains('*');
        QList<QString> data;
        // One valid sample for each part, optional ones included. Where a part has several rules,
        // the sample made for the first is expected to satisfy the others too.
        for (const TPart& part : parts) {
            const QString sample =
                part.Rules.isEmpty()
                    ? PlainData(part, part.Min == part.Max ? part.Min : qMin(3, int(part.Max)))
                    : SampleFor(part.Rules.first(), part).Valid;
            QVERIFY2(sample.size() >= part.Min && sample.size() <= part.Max,
                     qPrintable("no sample for " + format));
            data << sample;
        }
        // The element carries the GTIN itself, or follows (01); a lot or
        // serial number after it shows that it ended where it should.
        const bool carriesGtin = ai == "01" || ai == "02";
        const QString before = carriesGtin ? QString() : kMilk;
        // A lot follows the element, except after (10) itself, where a second (10) with other data
        // would be refused as a contradiction; a serial number takes its place.
        const QString after = ai == "10" ? "21MARK" : "10MARK";
        // For (10) with the data AAA this gives the GTIN, then 10AAA, a separator and 21MARK.
        // Elements with the "*" flag get no separator, so their length alone has to show where
        // they end.
        const auto label = [&](const QString& element) {
            return before + ai + element + (predefined ? QString() : kGs) + after;
        };
        // Reading "MARK" back exactly is the real proof: an element that ended too early or too
        // late would spoil the identifier after it.
        const auto readWhole = [&](const QString& code) {
            const TGs1Code read = ParseGs1(code, QDate(2026, 12, 15));
            return read.Valid && !read.RestUnreadable && read.Fault.isEmpty() &&
                   (ai == "10" ? read.Serial : read.Lot) == "MARK";
        };
        QVERIFY2(readWhole(label(data.join(QString()))), qPrintable(label(data.join(QString()))));
        int required = 0;
        // Counts the parts before the first optional one. If there are optional parts, the label
        // with only the leading required ones must be read whole as well.
        while (required < parts.size() && !parts[required].Optional)
            ++required;
        if (required < parts.size()) {
            const QString least = QStringList(data.mid(0, required)).join(QString());
            QVERIFY2(readWhole(label(least)), qPrintable(label(least)));
        }

        // The structure broken: the GTIN alone, or no label when the element
        // was to carry it; the fault names the identifier.
        const auto unreadRest = [&](const QString& code, const QString& why) {
            // `why` has to come right after the identifier in the fault, so a complaint about some
            // other element does not count. Valid depends on whether the damaged element was the
            // one with the GTIN.
            const TGs1Code read = ParseGs1(code, QDate(2026, 12, 15));
            QVERIFY2(read.Fault.startsWith("(" + ai + "): " + why),
                     qPrintable(code + " → " + read.Fault));
            QCOMPARE(read.Valid, !carriesGtin);
            QVERIFY(read.Lot.isEmpty());
            if (!carriesGtin) QVERIFY(read.RestUnreadable);
        };
        const QString whole = data.join(QString());
        // Nothing is put after the shortened element: with no separator to stop at, the parser
        // would fill the gap with the next element's characters and not notice that one is
        // missing.
        if (predefined) {
            unreadRest(before + ai + whole.chopped(1), "не хватает знаков");
        } else {
            const TPart& last = parts.last();
            // Goes exactly one character over the limit. With at most 20 and a sample of 3, it
            // adds 20 - 3 + 1 = 18 and reaches 21; a part of fixed length gets a single extra
            // character.
            const QString longer =
                whole + (last.Min == last.Max ? PlainData(last, 1)
                                              : PlainData(last, last.Max - data.last().size() + 1));
            unreadRest(label(longer), "лишние знаки");
            // Cut within the first part: a minimum of 6 leaves 5 characters. With a minimum of 1
            // nothing shorter than an empty element is possible.
            unreadRest(label(parts.first().Min > 1 ? whole.left(parts.first().Min - 1) : QString()),
                       "не хватает знаков");
        }
        QString foreign = whole;
        foreign[0] = Foreign(parts.first());
        unreadRest(label(foreign), "недопустимый знак");

        // Each content rule broken alone: no label, the rule as the reason.
        for (qsizetype i = 0; i < parts.size(); ++i)
            for (const QString& rule : parts[i].Rules) {
                // The short "12A4" is not built with a valid check pair, so in a part that also
                // has csumalpha it would break both rules, and the reason reported could be the
                // other one.
                if (rule == "gcppos1" && parts[i].Rules.contains("csumalpha")) continue;
                const TRuleSample sample = SampleFor(rule, parts[i]);
                if (sample.Broken.isEmpty()) continue;
                // Only this part is replaced and the others keep their valid samples, so the fault
                // can come from no other place.
                QList<QString> broken = data;
                broken[i] = sample.Broken;
                const QString code = label(broken.join(QString()));
                const TGs1Code read = ParseGs1(code, QDate(2026, 12, 15));
                QVERIFY2(!read.Valid, qPrintable(rule + ": " + code));
                // The fault must name the identifier and contain the sample's word, so a label
                // refused for a different reason fails the test.
                QVERIFY2(read.Fault.startsWith("(" + ai + "): ") && read.Fault.contains(sample.Why),
                         qPrintable(rule + ": " + code + " → " + read.Fault));
            }
    }
};

LOTBOOK_CORE_TEST_MAIN(TestGs1)
#include "tst_gs1.moc"
