#pragma once

#include "data/LinesModel.h"

#include <QDateTime>
#include <QSqlQuery>
#include <QString>
#include <optional>

// A document's header as stored.
struct TDocHead {
    int DocType = 0;
    QDateTime DocDate;
    int StringCnt = 0;
    QString Comment;
    int IdObj1 = 0; // the receipt's supplier
};

// A line of a transfer, issue, inventory or quality control, as its line
// entry gives it.
struct TDocLine {
    int Tov = 0;
    double Kvo = 0;
    QString FindKey; // the code as typed or scanned
    int ErrorState = 0;
    QString Comment;
    double Price = 0;
};

class TDBUnit;

// A document's header and lines (DocsHead, DocsStr) in a database. Each
// statement runs on the database's connection inside its transaction (begun
// when none is open): the screens run the writes through WriteUnit
// (data/DocWrite.h).
class TDocLines {
public:
    explicit TDocLines(TDBUnit& db) : m_db(db) {}

    // The header of document `idDoc`; none when there is no such document.
    std::optional<TDocHead> ReadHead(int idDoc);
    // The highest line number of the document, 0 without lines.
    int MaxLineNumber(int idDoc);
    // A new header; returns the number the database gave it (numbers of deleted
    // documents never come back).
    int InsertHead(int docType, const QDateTime& date);
    // The line count and comment kept when a document is left.
    void SaveHead(int idDoc, int stringCnt, const QString& comment);
    void DeleteHead(int idDoc);

    void InsertLine(int idDoc, int numStr, const TDocLine& line);
    void UpdateLine(int idDoc, int numStr, const TDocLine& line);
    void DeleteLine(int idDoc, int numStr);

    // The document's lines for its grid (TLinesModel), by number, with their
    // goods: NumStr, Tov, Name, Kvo, the goods' Price, EdUch, FindKey,
    // ErrorState, Comment, the line's price (Pricestr), Articul.
    static TLinesSql LinesSql();

private:
    TDBUnit& m_db;
};
