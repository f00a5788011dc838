/*
 * Stores a receipt's lines in DocsStr and keeps the supplier's order rows in Zakazi in step with
 * them. Add and Update write the line first and then pass its quantity to AddToOrder, which either
 * raises KvoPrih through ChangeOrder or makes the missing order row. The grid's statements come
 * from LinesSql, line by line or grouped, and GroupLines turns a grouped row back into its stored
 * lines. KvoPrih is a running figure, not recomputed from the lines here, so a line write and its
 * booking have to land in one transaction.
 */
#include "data/ReceiptLines.h"

#include "core/Numbers.h"
#include "data/DbUnit.h"

#include <QSqlQuery>

namespace {

// An invalid date becomes a NULL of type double, so the line writes put either a Julian number or
// NULL into DateReal.
QVariant JulianOrNull(const QDate& date) {
    return date.isValid() ? QVariant(DateToJulian(date)) : QVariant(QMetaType::fromType<double>());
}

// The lines of a receipt with their goods and the supplier's order figures.
#define RECEIPT_LINES_FROM                                                                         \
    " From DocsStr\n"                                                                              \
    "LEFT JOIN goods A ON A.Kod=DocsStr.Tov\n"                                                     \
    "LEFT JOIN Zakazi B ON B.TovKod=DocsStr.Tov AND B.PostKod=?2\n"                                \
    "WHERE DocsStr.IdDoc=?1"

const char* const kPlainCount = "SELECT count(*) FROM DocsStr WHERE IdDoc=?1";
// The numbering skips ?2, the supplier, so that ?3 means the same line number here as in the paged
// selects.
const char* const kPlainCountBefore = "SELECT count(*) FROM DocsStr WHERE IdDoc=?1 AND NumStr < ?3";
// These columns must keep the order they have in kGroupedRows, since LinesSql hands out either
// form for the same grid. The supplier test sits in the join and not in WHERE, so a line whose
// goods has no order row is still listed, with ordered 0 and received NULL.
#define RECEIPT_PLAIN_SELECT                                                                       \
    "SELECT DocsStr.NumStr, DocsStr.Tov, A.Name, DocsStr.Kvo, A.EdUch, DocsStr.Price Price,  "     \
    "Ifnull(B.Kvo,0), B.KvoPrih, DocsStr.NumStrPrih, round(DocsStr.Price*DocsStr.Kvo,2) Summa, "   \
    "DocsStr.DateReal, docsStr.FindKey, docsStr.Comment" RECEIPT_LINES_FROM
const char* const kPlainForward = RECEIPT_PLAIN_SELECT " AND DocsStr.NumStr > ?3\n"
                                                       "ORDER BY DocsStr.NumStr LIMIT ?4 OFFSET ?5";
const char* const kPlainBackward =
    RECEIPT_PLAIN_SELECT " AND DocsStr.NumStr < ?3\n"
                         "ORDER BY DocsStr.NumStr DESC LIMIT ?4 OFFSET ?5";
#undef RECEIPT_PLAIN_SELECT
const char* const kGroupedRows =
    "SELECT Max(DocsStr.NumStr) NumStr, DocsStr.Tov, A.Name, Sum(DocsStr.Kvo) Kvo, A.EdUch, "
    "DocsStr.Price Price,  Sum(Ifnull(B.Kvo,0)), Sum(B.KvoPrih) KvoPrih, DocsStr.NumStrPrih, "
    "Sum(round(DocsStr.Price*DocsStr.Kvo,2)) Summa, DocsStr.DateReal DateReal, docsStr.FindKey, "
    "docsStr.Comment" RECEIPT_LINES_FROM "\n"
    "GROUP BY DocsStr.NumStrPrih, DocsStr.Tov, A.Name, A.EdUch, DocsStr.Price, docsStr.FindKey, "
    "docsStr.Comment, DocsStr.DateReal ORDER BY DocsStr.NumStrPrih";
#undef RECEIPT_LINES_FROM

} // namespace

double TReceiptLines::Sum(int idDoc) {
    QSqlQuery q = m_db.NewQuery();
    m_db.Exec(q,
              {QStringLiteral("SELECT Sum(Round(Kvo*Price, 2)) FROM DocsStr"),
               QStringLiteral("WHERE IdDoc=:pIdDoc")},
              {{"pIdDoc", idDoc}});
    return q.next() ? q.value(0).toDouble() : 0;
}

bool TReceiptLines::Add(int idDoc, int postKod, int newNumStr, const TReceiptLineData& line) {
    QSqlQuery q = m_db.NewQuery();
    m_db.Exec(q,
              {QStringLiteral("SELECT NumStr,  Tov, Kvo FROM DocsStr"),
               QStringLiteral("WHERE IdDoc=:pIdDoc AND NumStrPrih=:pNum")},
              {{"pIdDoc", idDoc}, {"pNum", line.NumStrPrih}});
    // 0 stands for "no such line", so stored line numbers have to start above 0.
    const int existing = q.next() ? q.value(0).toInt() : 0;
    q.finish();
    if (existing == 0) {
        m_db.Exec(q,
                  {QStringLiteral("INSERT INTO DocsStr"),
                   QStringLiteral(
                       "(IdDoc, NumStr, Tov, Kvo, Price, NumStrPrih, DateReal, FindKey,Comment)"),
                   QStringLiteral("VALUES(:pIdDoc, :pNumStr, :pTov, :pKvo, :pPrice, "
                                  ":pNumStrPrih, :pDateReal, :pFindKey,:pComment)")},
                  {{"pIdDoc", idDoc},
                   {"pNumStr", newNumStr},
                   {"pTov", line.Tov},
                   {"pKvo", line.Kvo},
                   {"pPrice", line.Price},
                   {"pNumStrPrih", double(line.NumStrPrih)},
                   {"pDateReal", JulianOrNull(line.SrokReal)},
                   {"pFindKey", line.FindKey},
                   {"pComment", line.Comment}});
    } else {
        // Only the quantity grows; price, expiry date, code and comment stay as first stored. The
        // search above goes by invoice line alone, so the caller must already know that the goods
        // agree, which is what CheckInvoiceLine decides.
        m_db.Exec(q,
                  {QStringLiteral("UPDATE DocsStr SET"), QStringLiteral("Kvo=Kvo+:pKvo"),
                   QStringLiteral("WHERE IdDoc=:pIdDoc AND NumStr=:pNumStr")},
                  {{"pKvo", line.Kvo}, {"pIdDoc", idDoc}, {"pNumStr", existing}});
    }
    q.finish();
    // Books what this call received, not the merged total: a line of 5 raised by 3 adds 3 to
    // KvoPrih.
    AddToOrder(postKod, line.Tov, line.Kvo);
    return existing == 0;
}

void TReceiptLines::Update(int idDoc, int postKod, int numStr, int oldTov, double oldKvo,
                           const TReceiptLineData& line) {
    QSqlQuery q = m_db.NewQuery();
    m_db.Exec(q,
              {QStringLiteral("UPDATE DocsStr SET"), QStringLiteral("Kvo=:pKvo,"),
               QStringLiteral("Tov=:pTov,"), QStringLiteral("Price=:pPrice,"),
               QStringLiteral("FindKey=:pFindKey,"), QStringLiteral("DateReal=:pDateReal,"),
               QStringLiteral("NumstrPrih=:pNewNumstr,"), QStringLiteral("Comment=:pComment"),
               QStringLiteral("WHERE IdDoc=:pIdDoc AND NumStr=:pNumStr")},
              {{"pKvo", line.Kvo},
               {"pTov", line.Tov},
               {"pPrice", line.Price},
               {"pFindKey", line.FindKey},
               {"pDateReal", JulianOrNull(line.SrokReal)},
               {"pNewNumstr", line.NumStrPrih},
               {"pComment", line.Comment},
               {"pIdDoc", idDoc},
               {"pNumStr", numStr}});
    q.finish();
    // Taking the old quantity off before booking the new one covers both a changed quantity and
    // changed goods. For the same goods going from 10 to 7, a KvoPrih of 25 becomes 15 and then
    // 22. Both steps use one `postKod`, so the line must have been booked on that same supplier.
    ChangeOrder(postKod, oldTov, oldKvo, true);
    AddToOrder(postKod, line.Tov, line.Kvo);
}

void TReceiptLines::AddToOrder(int postKod, int tov, double kvo) {
    QSqlQuery q = m_db.NewQuery();
    m_db.Exec(
        q,
        {QStringLiteral("select TovKod From Zakazi where PostKod=:pPostKOd  and TovKod=:pTovKod")},
        {{"pPostKOd", postKod}, {"pTovKod", tov}});
    const bool ordered = q.next();
    q.finish();
    if (ordered) {
        ChangeOrder(postKod, tov, kvo, false);
    } else {
        // The row made here has an ordered quantity of 0, which keeps it out of TOrders::ListSql's
        // open orders while still recording what was received.
        m_db.Exec(
            q,
            {QStringLiteral("Insert into zakazi"),
             QStringLiteral("(postKod,TovKod,Kvo,Price,KvoPrih)"),
             QStringLiteral("Values(:postKod,:TovKod,:Kvo,:Price,:KvoPrih)")},
            {{"postKod", postKod}, {"TovKod", tov}, {"Kvo", 0}, {"Price", 0}, {"KvoPrih", kvo}});
        q.finish();
    }
}

// Changes nothing, and does not report it, when the supplier has no order row for the goods; this
// is why AddToOrder looks for the row first.
void TReceiptLines::ChangeOrder(int postKod, int tov, double kvo, bool subtract) {
    QSqlQuery q = m_db.NewQuery();
    m_db.Exec(q,
              {QStringLiteral("UPDATE Zakazi SET"),
               subtract ? QStringLiteral("KvoPrih=KvoPrih-:pKvo")
                        : QStringLiteral("KvoPrih=KvoPrih+:pKvo"),
               QStringLiteral("WHERE PostKod=:pPostKod AND TovKod=:pTovKod")},
              {{"pKvo", kvo}, {"pPostKod", postKod}, {"pTovKod", tov}});
    q.finish();
}

QList<QPair<int, double>> TReceiptLines::GroupLines(int idDoc, const TReceiptGroup& group) {
    QSqlQuery q = m_db.NewQuery();
    // IS is used in place of = because a row may hold NULL, for instance no expiry date: NULL =
    // NULL is not true in SQL, so such lines would drop out of their own group.
    m_db.Exec(q,
              {QStringLiteral("SELECT NumStr, Kvo FROM DocsStr"),
               QStringLiteral("WHERE IdDoc=:pIdDoc AND NumStrPrih IS :pNum AND Tov IS :pTov "
                              "AND Price IS :pPrice AND FindKey IS :pFindKey AND Comment IS "
                              ":pComment AND DateReal IS :pDateReal"),
               QStringLiteral("ORDER BY NumStr")},
              {{"pIdDoc", idDoc},
               {"pNum", group.NumStrPrih},
               {"pTov", group.Tov},
               {"pPrice", group.Price},
               {"pFindKey", group.FindKey},
               {"pComment", group.Comment},
               {"pDateReal", group.DateReal}});
    QList<QPair<int, double>> lines;
    while (q.next())
        lines.append({q.value(0).toInt(), q.value(1).toDouble()});
    return lines;
}

void TReceiptLines::SaveHead(int idDoc, int stringCnt, int postKod, const QString& comment) {
    QSqlQuery q = m_db.NewQuery();
    m_db.Exec(q,
              {QStringLiteral("UPDATE DocsHead SET"), QStringLiteral("StringCnt=:pStringCnt,"),
               QStringLiteral("IdObj1=:pPostKod,"), QStringLiteral("Comment=:pComment"),
               QStringLiteral("WHERE IdDoc=:pIdDoc")},
              {{"pStringCnt", stringCnt},
               {"pPostKod", postKod},
               {"pComment", comment},
               {"pIdDoc", idDoc}});
}

// The grouped form has neither counts nor a backward page, so those pointers are null and must not
// be run; its statement also takes just ?1 and ?2.
TLinesSql TReceiptLines::LinesSql(bool grouped) {
    return grouped ? TLinesSql{nullptr, nullptr, kGroupedRows, nullptr}
                   : TLinesSql{kPlainCount, kPlainCountBefore, kPlainForward, kPlainBackward};
}

std::optional<TInvoiceLine> TReceiptLines::FindInvoiceLine(int idDoc, int numStrPrih) {
    QSqlQuery q = m_db.NewQuery();
    m_db.Exec(q,
              {QStringLiteral("SELECT NumStrPrih,  Tov, Kvo FROM DocsStr"),
               QStringLiteral("WHERE IdDoc=:pIdDoc AND NumStrPrih=:pNum")},
              {{"pIdDoc", idDoc}, {"pNum", numStrPrih}});
    std::optional<TInvoiceLine> line;
    if (q.next())
        line = TInvoiceLine{q.value(0).toInt(), q.value(1).toInt(), q.value(2).toDouble()};
    return line;
}

void TReceiptLines::InsertSupplierCode(int tov, int postKod, const QString& code) {
    m_db.ExecQuery({QStringLiteral("INSERT INTO TovKodPost"),
                    QStringLiteral("(TovKod, PostKod, TovKodPost)"),
                    QStringLiteral("VALUES(:pTov, :pPostKod, :pFindKey)")},
                   {{"pTov", tov}, {"pPostKod", postKod}, {"pFindKey", code}});
}
