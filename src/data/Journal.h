#pragma once

#include <QDateTime>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>
#include <optional>

class QSqlQueryModel;

class TDBUnit;

// One document of the list.
struct TJournalRow {
    int IdDoc = 0;
    int DocType = 0; // 0 when the list is of one kind
    QDateTime DocDate;
    int StringCnt = 0;
    // The sum of the lines (null without lines); none when the list gives no sum.
    std::optional<QVariant> Summa;
};

// The document journal of a database: the list of documents, what is shown
// of the current one, and the deletion of a document. Its statements run on
// the database's connection inside its transaction.
class TJournal {
public:
    explicit TJournal(TDBUnit& db) : m_db(db) {}

    // The list of the documents of `kind` (1..5, bound as :pKind), or of every
    // kind for 0, oldest first, with the sum of price × quantity of each
    // document's lines (a line without a price counts 0; a document without
    // lines has no sum). Receipts carry their supplier (IdObj1 and its Name),
    // the list of every kind the kind of each document (DocType).
    static QStringList ListSql(int kind);
    // Runs the list of `kind` on a statement of its own, for a grid to show.
    // Throws ELotbookError when the database refuses.
    QSqlQuery OpenList(int kind) const;
    // Row `row` of a list that OpenList gave.
    static TJournalRow Row(const QSqlQueryModel& list, int row);

    // Deletes document `idDoc` of kind `docType`: its lines, then its header.
    // A receipt (kind 1) first takes what its lines brought in back from its
    // supplier's order lines (Zakazi.KvoPrih). Runs inside the caller's
    // WriteUnit (data/DocWrite.h); throws ELotbookError when the database
    // refuses.
    void Delete(int idDoc, int docType);

private:
    TDBUnit& m_db;
};
