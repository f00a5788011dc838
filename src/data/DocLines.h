#pragma once

#include <QDateTime>
#include <QSqlQuery>
#include <QString>
#include <optional>

// The statements of a document's header and lines (DocsHead, DocsStr). Each
// runs on the program's connection inside the caller's transaction: the
// screens run the writes through WriteUnit (data/DocWrite.h).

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

// The header of document `idDoc`; none when there is no such document.
std::optional<TDocHead> ReadDocHead(int idDoc);
// The highest line number of the document, 0 without lines.
int MaxLineNumber(int idDoc);
// A new header; returns the number the database gave it (numbers of deleted
// documents never come back).
int InsertDocHead(int docType, const QDateTime& date);
// The line count and comment kept when a document is left.
void SaveDocHead(int idDoc, int stringCnt, const QString& comment);
void DeleteDocHead(int idDoc);

void InsertDocLine(int idDoc, int numStr, const TDocLine& line);
void UpdateDocLine(int idDoc, int numStr, const TDocLine& line);
void DeleteDocLine(int idDoc, int numStr);

// The document's lines for its grid, by number, with their goods: NumStr, Tov,
// Name, Kvo, the goods' Price, EdUch, FindKey, ErrorState, Comment, the
// line's price (Pricestr), Articul. Runs on a statement of its own. Throws
// ELotbookError when the database refuses.
QSqlQuery OpenDocLines(int idDoc);
