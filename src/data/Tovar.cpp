/*
 * Turns a code from a scanner or an input field into one goods record. The lookups end in
 * FindByKod, FindByArticul or a record handed over by the chooser; barcodes, supplier codes and
 * line keys are first resolved to a goods code. Each of those lookups clears the record before it
 * searches, so whatever a caller adds, such as label quantity, expiry or comment, has to be set
 * afterwards. Found together with NotFound steers the fallbacks: Found false with NotFound empty
 * can mean that the code was known although no goods was loaded.
 */
#include "data/Tovar.h"

#include "core/Errors.h"
#include "core/EventLog.h"
#include "core/Gs1Code.h"
#include "core/Numbers.h"
#include "data/CachedQuery.h"
#include "data/DbUnit.h"

#include <QDateTime>
#include <QSqlQuery>
#include <QStringBuilder>
#include <QVarLengthArray>
#include <QVariant>
#include <algorithm>

namespace {

// FindGoods reads these columns by position, so this list and the one in kGoodsByArticul must keep
// the same order.
const char* const kGoodsByKod =
    "SELECT Kod, Name, IsElem, IsDiv, EdUch, Price, Articul, SrokHran FROM goods\n"
    "WHERE Kod=:pKod";
const char* const kGoodsByArticul =
    "SELECT Kod, Name, IsElem, IsDiv, EdUch, Price, Articul, SrokHran FROM goods\n"
    "WHERE Articul=:pKod";
const char* const kByShtrCode = "SELECT Kod From ShtrCodes\nWHERE ShtrCode= :pSC";
const char* const kByPostKod =
    "SELECT TovKod From TovKodPost\nWHERE PostKod= :pPostKod AND TovKodPost= :pTovKodPost";
const char* const kShtrCodeOwner =
    "select G.name, S.kod from shtrcodes S INNER join goods G on G.kod = S.kod\n"
    "where shtrcode = :pFindKey";
const char* const kByFindKey = "SELECT Tov, comment From docsstr\nWHERE FindKey=:pFindKey";

// Today's date, for the two-digit years of a label: worked out once a second,
// as the local date reads the time zone anew each time.
QDate Today() {
    static qint64 second = -1;
    static QDate today;
    const qint64 now = QDateTime::currentMSecsSinceEpoch() / 1000;
    // Compared for inequality, so a clock set back refreshes the date as well.
    if (now != second) {
        today = QDate::currentDate();
        second = now;
    }
    return today;
}

// dd.MM.yyyy, as QDate::toString gives it, without its locale machinery.
QString DayText(const QDate& day) {
    // An invalid date gives year 0 here and so takes the QDate::toString path, which returns an
    // empty text.
    int year = 0, month = 0, dayOfMonth = 0;
    day.getDate(&year, &month, &dayOfMonth);
    if (year < 1000 || year > 9999) return day.toString(QStringLiteral("dd.MM.yyyy"));
    // -1 marks a dot: 5 March 2026 becomes 0 5 . 0 3 . 2 0 2 6, that is "05.03.2026".
    const int parts[] = {
        dayOfMonth / 10, dayOfMonth % 10, -1,       month / 10, month % 10, -1, year / 1000,
        year / 100 % 10, year / 10 % 10,  year % 10};
    QString text(10, Qt::Uninitialized);
    for (int i = 0; i < 10; ++i)
        text[i] = parts[i] < 0 ? QLatin1Char('.') : QLatin1Char(char('0' + parts[i]));
    return text;
}

} // namespace

// Walks code and mask side by side, each mask letter naming the part its digit joins. With mask
// 22NNNNNPPPPPC the code 2200123045678 gives N "00123" and P "04567"; the final 8 is skipped. Mask
// characters other than N, P, Q and S drop the digit at their position.
TWeightParts SplitWeightCode(const QString& code, const QString& mask) {
    TWeightParts parts;
    if (mask.size() < 2 || code.size() < 2 ||
        QStringView(code).left(2) != QStringView(mask).left(2))
        return parts;
    parts.applies = true;
    // Positions 3 to the last but one; the last digit (the check digit) is never read.
    for (int i = 2; i < code.size() - 1; ++i) {
        // A code longer than its mask is accepted; the characters beyond the mask are ignored.
        if (i >= mask.size()) break;
        switch (mask[i].unicode()) {
        case 'N':
            parts.N += code[i];
            break;
        case 'P':
            parts.P += code[i];
            break;
        case 'Q':
            parts.Q += code[i];
            break;
        case 'S':
            parts.S += code[i];
            break;
        default:
            break;
        }
    }
    return parts;
}

// The database is held by reference and must outlive the record.
TTovar::TTovar(TDBUnit& db, QStringList weightMasks, TGoodsChooser choose)
    : m_db(db), m_weightMasks(std::move(weightMasks)), m_choose(std::move(choose)) {}
TTovar::~TTovar() = default;

// LookedUp is left alone: it belongs to FindByText, which writes it after its nested lookups are
// over.
void TTovar::Clear() {
    Found = false;
    Kod = IsDiv = SrokHran = IsElem = KvoVes = 0;
    Price = PriceVes = 0;
    Name.clear();
    Comment.clear();
    EdUch.clear();
    Articul.clear();
    NotFound.clear();
    ChoiceRefused = false;
    Refused.clear();
    Gtin.clear();
    Expiry = QDate();
    KvoLabel = 0;
}

// Copies the goods data only. The database, masks and chooser stay this record's own, and so do
// NotFound, ChoiceRefused, Refused and LookedUp.
void TTovar::Assign(const TTovar& o) {
    Found = o.Found;
    Kod = o.Kod;
    Name = o.Name;
    Comment = o.Comment;
    Price = o.Price;
    PriceVes = o.PriceVes;
    IsDiv = o.IsDiv;
    EdUch = o.EdUch;
    SrokHran = o.SrokHran;
    IsElem = o.IsElem;
    KvoVes = o.KvoVes;
    Articul = o.Articul;
    Gtin = o.Gtin;
    Expiry = o.Expiry;
    KvoLabel = o.KvoLabel;
}

// Reads just the first row. On failure `reason` gets the tail of a sentence, with its leading
// space, which the caller appends to the code it searched for.
bool TTovar::FindGoods(TCachedQuery& q, QString* reason) {
    if (!q.Next()) {
        *reason = QStringLiteral(" не найден!");
        return false;
    }
    const int isElem = q.Int(2);
    // Checked before any member is written, so a group leaves the record as cleared.
    if (isElem == 0) {
        *reason = QStringLiteral(" является группой!");
        return false;
    }
    Found = true;
    Kod = q.Int(0);
    Name = q.Text(1);
    IsElem = isElem;
    IsDiv = q.Int(3);
    EdUch = q.Text(4);
    Price = q.Double(5);
    Articul = q.Text(6);
    // The shelf life comes with the goods, for the expiry dates of receipts.
    SrokHran = q.Int(7);
    return true;
}

void TTovar::FindByKod(int kod) {
    Clear();
    TCachedQuery q(m_db, kGoodsByKod);
    q.Bind(1, kod);
    QString reason;
    if (!FindGoods(q, &reason))
        NotFound = QStringLiteral("Товар с кодом ") + QString::number(kod) + reason;
}

void TTovar::FindByArticul(const QString& articul) {
    Clear();
    TCachedQuery q(m_db, kGoodsByArticul);
    q.Bind(1, articul);
    QString reason;
    if (!FindGoods(q, &reason))
        NotFound = QStringLiteral("Товар с артикулом ") + articul.trimmed() + reason;
}

// May call itself for the S part of a mask. That part lacks at least the two prefix characters and
// the last one, so each nested code is shorter and the recursion ends.
void TTovar::FindByShtrCode(const QString& code) {
    Clear();
    if (code.size() > 6) {
        for (const QString& mask : m_weightMasks) {
            const TWeightParts parts = SplitWeightCode(code, mask);
            if (!parts.applies) continue;
            // Only digits make a weight barcode: a code that merely starts like
            // one (letters in its parts) goes on to the other readings.
            const auto digits = [](const QString& part) {
                return std::all_of(part.begin(), part.end(), [](QChar c) { return c.isDigit(); });
            };
            if (!digits(parts.N) || !digits(parts.Q) || !digits(parts.P)) continue;
            // When a mask has both parts, the S lookup clears what N found, so S decides.
            if (!parts.N.isEmpty()) FindByKod(StrToInt(parts.N));
            if (!parts.S.isEmpty()) FindByShtrCode(parts.S);
            if (Found) {
                // Set after the lookups because they reset both values. A P part of "04567" gives
                // a price of 45.67.
                if (!parts.Q.isEmpty()) KvoVes = StrToInt(parts.Q);
                if (!parts.P.isEmpty()) PriceVes = StrToFloat(parts.P) / 100.0;
                return;
            }
        }
    }
    NotFound.clear(); // a weight mask's goods that was not found is not reported
    // Up to four different goods codes fit without a heap allocation.
    QVarLengthArray<int, 4> kods;
    {
        TCachedQuery q(m_db, kByShtrCode);
        q.Bind(1, code);
        // A barcode listed twice for the same goods still names one goods.
        while (q.Next()) {
            const int kod = q.Int(0);
            if (!kods.contains(kod)) kods.append(kod);
        }
    }
    if (kods.isEmpty()) {
        NotFound = QStringLiteral("Штрихкод ") % code % QStringLiteral(" не найден!");
        return;
    }
    if (kods.size() == 1) {
        FindByKod(kods[0]);
        // FindByGs1 relies on this empty text to stop trying shorter barcodes.
        NotFound.clear(); // the barcode was known: its goods is not reported missing
        return;
    }
    QStringList codes;
    for (int kod : kods)
        codes << QString::number(kod);
    // A missing chooser and a chooser that returns nullptr end the same way, as a refused choice.
    if (std::unique_ptr<TTovar> chosen = m_choose ? m_choose(m_db, codes) : nullptr)
        Assign(*chosen);
    else
        ChoiceRefused = true;
}

void TTovar::FindByPostKod(int postKod, int tovKodPost) {
    Clear();
    // A code of 0 means there is nothing to ask; NotFound stays empty.
    if (postKod == 0 || tovKodPost == 0) return;
    try {
        int kod = 0;
        bool known = false;
        {
            TCachedQuery q(m_db, kByPostKod);
            q.Bind(1, postKod);
            q.Bind(2, tovKodPost);
            known = q.Next();
            if (known) kod = q.Int(0);
        }
        if (known) {
            FindByKod(kod);
            NotFound.clear(); // the supplier's code was known: its goods is not reported missing
        } else {
            NotFound = QStringLiteral("Товар с кодом поставщика ") + QString::number(tovKodPost) +
                       QStringLiteral(" не найден!");
        }
    } catch (const ELotbookError& e) {
        // A database error is logged and not passed on; the record ends up empty, so FindByText
        // goes on to try the number as a goods code.
        WriteLog(e.Message());
        Clear();
    }
}

void TTovar::FindByFindKey(const QString& findKey) {
    Clear();
    // Kept in locals because FindByKod clears the record, Comment included.
    int tov = 0;
    QString comment;
    {
        TCachedQuery q(m_db, kByFindKey);
        q.Bind(1, findKey);
        // An unknown key leaves NotFound empty, unlike an unknown barcode.
        if (!q.Next()) return;
        tov = q.Int(0);
        comment = q.Text(1);
    }
    FindByKod(tov);
    if (Found) Comment = comment;
}

// Chooses among three readings: a bare 14-digit GTIN with a valid check digit, a plain barcode
// behind a non-GS1 AIM prefix, or a full element string. The first and third give a GTIN and share
// the lookup below; the second returns at once.
QString TTovar::FindByGs1(const QString& code) {
    const QStringView aim = AimPrefix(code);
    const QStringView plain = QStringView(code).mid(aim.size());
    TGs1Code gs1;
    if ((aim.isEmpty() || aim == u"]I1") && plain.size() == 14 && Gs1CheckDigitOk(plain)) {
        // A carton's ITF-14 (or any GTIN-14 on its own): found as (01) is.
        gs1.Valid = true;
        gs1.Gtin = plain.toString();
    } else if (!aim.isEmpty() && !IsGs1Aim(aim)) {
        // Returns before any lookup, so the record keeps what the caller's earlier search left in
        // it.
        if (plain.size() <= 6) return QString();
        const QString barcode = plain.toString();
        FindByShtrCode(barcode);
        return barcode;
    } else {
        // Gets the code with its AIM prefix still on; today's date settles the two-digit years.
        gs1 = ParseGs1(code, Today());
        if (!gs1.Refusal.isEmpty()) {
            // The empty return value makes FindByText keep the scanned text as its code, while
            // Refused tells the screen why nothing was looked up.
            Clear();
            Refused = QStringLiteral("Код GS1 не принят: ") + gs1.Refusal;
            NotFound = Refused;
            WriteLog(Refused + QStringLiteral(" (") + ControlsShown(code) + QStringLiteral(")"));
            return QString();
        }
        if (!gs1.Valid) return QString();
    }
    FindByShtrCode(gs1.Gtin);
    for (const QString& shorter : GtinShortForms(gs1.Gtin)) {
        // Stop at a known barcode, even when its goods was not chosen.
        if (Found || NotFound.isEmpty()) break;
        FindByShtrCode(shorter);
    }
    if (!Found && !NotFound.isEmpty())
        NotFound = QStringLiteral("Штрихкод ") % gs1.Gtin % QStringLiteral(" не найден!");
    // Stored only now, since each FindByShtrCode above clears both fields.
    Gtin = gs1.Gtin;
    Expiry = gs1.Expiry;
    // The label's quantity must match the goods' unit: a weight of 1.25 counts for measured goods,
    // but on piece goods it leaves KvoLabel at 0.
    if (Found && IsDiv == 1 && gs1.HasWeight) KvoLabel = gs1.WeightKg;
    if (Found && IsDiv != 1 && gs1.HasCount) KvoLabel = gs1.Count;

    QString line;
    line.reserve(200);
    line += QStringLiteral("Код GS1: GTIN ") % gs1.Gtin;
    if (gs1.Expiry.isValid()) line += QStringLiteral(", годен до ") % DayText(gs1.Expiry);
    if (gs1.HasWeight) line += QStringLiteral(", вес ") % QString::number(gs1.WeightKg);
    if (gs1.HasCount) line += QStringLiteral(", количество ") % QString::number(gs1.Count);
    if (!gs1.Lot.isEmpty()) line += QStringLiteral(", партия ") % gs1.Lot;
    if (!gs1.Serial.isEmpty()) line += QStringLiteral(", серийный номер ") % gs1.Serial;
    if (gs1.RestUnreadable) line += QStringLiteral(", остальное не прочитано (") % gs1.Fault % u')';
    line += Found ? QStringLiteral(": товар ") + QString::number(Kod)
                  : QStringLiteral(": товар не найден");
    WriteLog(line);
    return gs1.Gtin;
}

void TTovar::FindByScannedCode(const QString& code) {
    FindByShtrCode(code);
    // If the GS1 reading does not apply, the barcode's own NotFound text survives for the screen.
    if (!Found && !ChoiceRefused) FindByGs1(code);
}

bool TTovar::FindByText(const QString& text, int docKind, int postKod,
                        const std::function<void(const QString&)>& codeRead) {
    QString code = TrimmedBlanks(text);
    // An empty field therefore takes the short path and searches for goods code 0.
    if (code.isEmpty()) code = QStringLiteral("0");
    bool result = false;
    // Length alone decides the route: "123456" is a supplier's or goods code, "1234567" a barcode,
    // line key or label.
    if (code.size() > 6) {
        FindByShtrCode(code);
        if (ChoiceRefused) return false;
        if (!Found) FindByFindKey(code);
        if (!Found) {
            // The whole code is unknown: it may be a GS1 label.
            const QString read = FindByGs1(code);
            if (!read.isEmpty()) {
                code = read;
                if (codeRead) codeRead(read);
            }
        }
        result = Found;
    } else {
        // Converted before Clear, so a text that is no number throws with the previous record
        // intact.
        const int number = StrToInt(code);
        Clear();
        // For document kind 1 the supplier's code takes precedence; the same number is tried as a
        // goods code only if that finds nothing.
        if (docKind == 1) FindByPostKod(postKod, number);
        if (!Found) FindByKod(number);
        result = Found;
    }
    LookedUp = code;
    return result;
}

bool ShtrCodeLeadsTo(TDBUnit& db, const QStringList& weightMasks, const QString& code, int kod) {
    // Built without a chooser, so a barcode shared by several goods opens no question and counts
    // as goods 0.
    TTovar known(db, weightMasks);
    known.FindByShtrCode(code);
    return (known.Found ? known.Kod : 0) == kod;
}

// The inner join skips barcode rows whose goods is gone, so such a barcode has no owner here.
QString ShtrCodeOwner(TDBUnit& db, const QString& code) {
    TCachedQuery q(db, kShtrCodeOwner);
    q.Bind(1, code);
    return q.Next() ? q.Text(0) : QString();
}

// Inserts without checking for an existing row. A second row with other goods makes FindByShtrCode
// ask for a choice; a repeated row for the same goods does not.
void AddShtrCode(TDBUnit& db, const QString& code, int kod) {
    db.ExecQuery({QStringLiteral("INSERT INTO ShtrCodes"), QStringLiteral("(Kod, ShtrCode)"),
                  QStringLiteral("VALUES(:pKod, :pFindKey)")},
                 {{"pKod", kod}, {"pFindKey", code}});
}
