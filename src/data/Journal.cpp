/*
 * Builds and runs the journal's list, reads a row of it back from a model, and deletes a document.
 * ListSql gives receipts and the other kinds different columns, so Row finds them by name. Delete
 * leaves the commit to its caller.
 */
#include "data/Journal.h"

#include "core/Numbers.h"
#include "data/DbUnit.h"

#include <QSqlQueryModel>
#include <QSqlRecord>

QStringList TJournal::ListSql(int kind) {
    const bool receipts = kind == 1;
    QStringList sql;
    if (receipts) {
        sql << QStringLiteral("SELECT dh.IdDoc, DocDate, StringCnt, dh.Comment, IdObj1, B.Name , "
                              "sum(ifnull(price,0)*kvo) summa FROM DocsHead dh")
            << QStringLiteral("LEFT JOIN Postav B ON B.Kod=IdObj1");
    } else {
        sql << QStringLiteral("SELECT dh.IdDoc, DocDate, DocType, StringCnt, dh.Comment, "
                              "sum(ifnull(price,0)*kvo) summa FROM DocsHead DH");
    }
    // The left join keeps documents without lines; their price times quantity is null, and so is
    // the sum. Lines of 2 at 10 and 3 without a price give 20.
    sql << QStringLiteral("LEFT join DocsStr DS on ds.Iddoc = dh.iddoc");
    if (kind != 0) sql << QStringLiteral("WHERE DocType=:pKind");
    sql << (receipts ? QStringLiteral("GROUP BY dh.IdDoc, DocDate, StringCnt, dh.Comment, "
                                      "IdObj1, Name ")
                     : QStringLiteral("GROUP BY dh.IdDoc, DocDate, DocType, StringCnt, "
                                      "dh.Comment "));
    sql << QStringLiteral("ORDER BY DocDate, dh.IdDoc");
    return sql;
}

QSqlQuery TJournal::OpenList(int kind) const {
    QSqlQuery q(m_db.Connection());
    // The text holds :pKind only for a kind other than 0, so a value is bound only then.
    if (kind != 0)
        m_db.Exec(q, ListSql(kind), {{"pKind", kind}});
    else
        m_db.Exec(q, ListSql(kind));
    return q;
}

TJournalRow TJournal::Row(const QSqlQueryModel& list, int row) {
    const QSqlRecord record = list.record();
    const auto field = [&](const char* name) {
        const int column = record.indexOf(QLatin1String(name));
        return column < 0 ? QVariant() : list.index(row, column).data(Qt::EditRole);
    };
    TJournalRow result;
    result.IdDoc = field("IdDoc").toInt();
    // The list of receipts has no DocType column, so this reads as 0 there.
    result.DocType = field("DocType").toInt();
    result.DocDate = JulianToDateTime(field("DocDate").toDouble());
    result.StringCnt = field("StringCnt").toInt();
    if (record.indexOf(QStringLiteral("summa")) >= 0) result.Summa = field("summa");
    return result;
}

// The receipt's step must come first, since it reads the supplier from the header and the
// quantities from the lines. Quantities are summed per goods: with KvoPrih 10 and lines of 4 and 3
// of the same goods, 3 remains. The IN condition leaves out goods not on the receipt, whose empty
// sum would make KvoPrih null.
void TJournal::Delete(int idDoc, int docType) {
    if (docType == 1) {
        // What the receipt brought in is no longer received from its supplier.
        m_db.ExecQuery(
            {QStringLiteral("UPDATE Zakazi SET KvoPrih=KvoPrih-(SELECT Sum(S.Kvo) FROM "
                            "DocsStr S WHERE S.IdDoc=:pIdDoc AND S.Tov=Zakazi.TovKod)"),
             QStringLiteral("WHERE PostKod=(SELECT IdObj1 FROM DocsHead WHERE "
                            "IdDoc=:pIdDoc2) AND TovKod IN (SELECT Tov FROM DocsStr WHERE "
                            "IdDoc=:pIdDoc3)")},
            {{"pIdDoc", idDoc}, {"pIdDoc2", idDoc}, {"pIdDoc3", idDoc}});
    }
    // The lines first, then the header.
    m_db.ExecQuery({QStringLiteral("DELETE FROM DocsStr"), QStringLiteral("WHERE IdDoc=:pIdDoc")},
                   {{"pIdDoc", idDoc}});
    m_db.ExecQuery({QStringLiteral("DELETE FROM DocsHead"), QStringLiteral("WHERE IdDoc=:pIdDoc")},
                   {{"pIdDoc", idDoc}});
}
