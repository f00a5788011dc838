/*
 * Turns each operation on a document into one SQL statement with bound values: DocsHead holds the
 * header, DocsStr the lines, and IdDoc joins them. Nothing here commits, so several calls become
 * one unit only through the caller. LinesSql runs nothing; it hands TLinesModel the texts it pages
 * a grid with.
 */
#include "data/DocLines.h"

#include "core/Numbers.h"
#include "data/DbUnit.h"

#include <QSqlQuery>

std::optional<TDocHead> TDocLines::ReadHead(int idDoc) {
    QSqlQuery q = m_db.NewQuery();
    m_db.Exec(q,
              {QStringLiteral("SELECT DocType, DocDate, StringCnt, Comment, IdObj1 FROM DocsHead"),
               QStringLiteral("WHERE IdDoc=:pIdDoc")},
              {{"pIdDoc", idDoc}});
    std::optional<TDocHead> head;
    if (q.next()) {
        head = TDocHead{q.value(0).toInt(), JulianToDateTime(q.value(1).toDouble()),
                        q.value(2).toInt(), q.value(3).toString(), q.value(4).toInt()};
    }
    return head;
}

int TDocLines::MaxLineNumber(int idDoc) {
    QSqlQuery q = m_db.NewQuery();
    m_db.Exec(
        q,
        {QStringLiteral("SELECT max(NumStr) FROM DocsStr"), QStringLiteral("WHERE IdDoc=:pIdDoc")},
        {{"pIdDoc", idDoc}});
    return q.next() ? q.value(0).toInt() : 0;
}

int TDocLines::InsertHead(int docType, const QDateTime& date) {
    QSqlQuery q = m_db.NewQuery();
    m_db.Exec(q,
              {QStringLiteral("INSERT INTO DocsHead"), QStringLiteral("(DocType, DocDate)"),
               QStringLiteral("VALUES(:pDocType, :pDocDate)")},
              {{"pDocType", docType}, {"pDocDate", DateTimeToJulian(date)}});
    return q.lastInsertId().toInt();
}

// The count is stored as given, not worked out from DocsStr; type, date and supplier stay as they
// were.
void TDocLines::SaveHead(int idDoc, int stringCnt, const QString& comment) {
    QSqlQuery q(m_db.Connection());
    m_db.Exec(q,
              {QStringLiteral("UPDATE DocsHead SET"), QStringLiteral("StringCnt=:pStringCnt,"),
               QStringLiteral("Comment=:pComment"), QStringLiteral("WHERE IdDoc=:pIdDoc")},
              {{"pStringCnt", stringCnt}, {"pComment", comment}, {"pIdDoc", idDoc}});
}

void TDocLines::DeleteHead(int idDoc) {
    QSqlQuery q = m_db.NewQuery();
    m_db.Exec(q, {QStringLiteral("Delete from DocsHead"), QStringLiteral("WHERE IdDoc=:pIdDoc")},
              {{"pIdDoc", idDoc}});
}

void TDocLines::InsertLine(int idDoc, int numStr, const TDocLine& line) {
    QSqlQuery q(m_db.Connection());
    m_db.Exec(q,
              {QStringLiteral("INSERT INTO DocsStr"),
               QStringLiteral("(IdDoc, NumStr, Tov, Kvo, FindKey, errorstate, Comment, Price)"),
               QStringLiteral("VALUES(:pIdDoc, :pNumStr, :pTov, :pKvo,:pfindKey,:pErrorState, "
                              ":pComment, :pPrice)")},
              {{"pIdDoc", idDoc},
               {"pNumStr", numStr},
               {"pTov", line.Tov},
               {"pKvo", line.Kvo},
               {"pfindKey", line.FindKey},
               {"pErrorState", line.ErrorState},
               {"pComment", line.Comment},
               {"pPrice", line.Price}});
}

// Overwrites all six values of the line, so the caller must fill the whole TDocLine: a Price left
// at its default is stored as 0.
void TDocLines::UpdateLine(int idDoc, int numStr, const TDocLine& line) {
    QSqlQuery q(m_db.Connection());
    m_db.Exec(q,
              {QStringLiteral("UPDATE DocsStr SET"), QStringLiteral("Tov=:pTopv,"),
               QStringLiteral("Kvo=:pKvo,findKey=:pFindKey, ErrorState=:pError, Comment "
                              "=:pComment, price = :pPrice"),
               QStringLiteral("WHERE IdDoc=:pIdDoc AND NumStr=:pNumStr")},
              {{"pTopv", line.Tov},
               {"pKvo", line.Kvo},
               {"pFindKey", line.FindKey},
               {"pError", line.ErrorState},
               {"pComment", line.Comment},
               {"pPrice", line.Price},
               {"pIdDoc", idDoc},
               {"pNumStr", numStr}});
}

// The remaining lines keep their numbers: after deleting 2 of 1, 2, 3 the document holds 1 and 3,
// so a line number is not a row position.
void TDocLines::DeleteLine(int idDoc, int numStr) {
    QSqlQuery q = m_db.NewQuery();
    m_db.Exec(q,
              {QStringLiteral("DELETE FROM DocsStr"),
               QStringLiteral("WHERE IdDoc=:pIdDoc AND NumStr=:pNumStr")},
              {{"pIdDoc", idDoc}, {"pNumStr", numStr}});
}

TLinesSql TDocLines::LinesSql() {
// Both reading directions share one column list because the model takes values by position, with
// NumStr as column 0. The left join keeps a line whose code is not in goods, with a null name.
#define DOC_LINES_SELECT                                                                           \
    "SELECT NumStr, Tov, A.Name, Kvo, A.Price, A.EdUch, FindKey, ErrorState, Comment, "            \
    "DocsStr.Price as Pricestr, Articul From DocsStr\n"                                            \
    "LEFT JOIN goods A ON A.Kod=Tov\n"
    return {"SELECT count(*) FROM DocsStr WHERE IdDoc=?1",
            "SELECT count(*) FROM DocsStr WHERE IdDoc=?1 AND NumStr < ?3",
            DOC_LINES_SELECT "WHERE IdDoc=?1 AND NumStr > ?3\n"
                             "ORDER BY NumStr LIMIT ?4 OFFSET ?5",
            DOC_LINES_SELECT "WHERE IdDoc=?1 AND NumStr < ?3\n"
                             "ORDER BY NumStr DESC LIMIT ?4 OFFSET ?5"};
#undef DOC_LINES_SELECT
}
