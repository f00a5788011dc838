#pragma once

#include "data/LinesModel.h"

#include <QDate>
#include <QList>
#include <QPair>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

class TDBUnit;

// A receipt line as its line entry gives it.
struct TReceiptLineData {
    int Tov = 0;
    double Kvo = 0;
    double Price = 0;
    int NumStrPrih = 0; // the supplier's invoice line
    QDate SrokReal;     // the expiry date; null when none
    QString FindKey;    // the code as typed or scanned
    QString Comment;
};

// The lines a row of the check mode stands for (same invoice line, goods,
// price, code, comment and expiry date, given as the row holds them): their
// numbers and quantities, in order.
struct TReceiptGroup {
    QVariant NumStrPrih, Tov, Price, FindKey, Comment, DateReal;
};

// The receipt's line for the supplier's invoice line `numStrPrih` (the first
// one stored); none when the receipt has none.
struct TInvoiceLine {
    int NumStrPrih = 0;
    int Tov = 0;
    double Kvo = 0;
};

// A receipt's lines in a database, and its bookkeeping on the supplier's
// orders (Zakazi.KvoPrih: what has been received of an order row). Each
// statement runs inside the database's transaction (begun when none is open),
// every value bound: the screens run the writes through WriteUnit
// (data/DocWrite.h), so a line and its bookkeeping are saved together or not
// at all.
class TReceiptLines {
public:
    explicit TReceiptLines(TDBUnit& db) : m_db(db) {}

    // The receipt's total, each line's quantity × price rounded to kopecks.
    double Sum(int idDoc);

    // A received line: added to the line of the same supplier's invoice line
    // when the receipt has one (its quantity grows), else stored as line
    // `newNumStr`; the quantity is booked on the supplier's order. True when a
    // new line was stored.
    bool Add(int idDoc, int postKod, int newNumStr, const TReceiptLineData& line);

    // Line `numStr` changed: the old goods and quantity leave the order, the new
    // ones are booked.
    void Update(int idDoc, int postKod, int numStr, int oldTov, double oldKvo,
                const TReceiptLineData& line);

    // The quantity of goods `tov` received from supplier `postKod` grows
    // (making the order row when the goods was not ordered) or shrinks.
    void AddToOrder(int postKod, int tov, double kvo);
    void ChangeOrder(int postKod, int tov, double kvo, bool subtract);

    // The numbers and quantities of the lines that `group` stands for, in order.
    QList<QPair<int, double>> GroupLines(int idDoc, const TReceiptGroup& group);

    // The line count, supplier and invoice number kept when a receipt is left.
    void SaveHead(int idDoc, int stringCnt, int postKod, const QString& comment);

    // The receipt's lines for its grid (TLinesModel): line by line, or in the
    // check mode one row per invoice line, goods, price, code, comment and
    // expiry date (read whole); each with its goods and what the supplier
    // ordered and has received of them.
    static TLinesSql LinesSql(bool grouped);

    std::optional<TInvoiceLine> FindInvoiceLine(int idDoc, int numStrPrih);

    // Remembers `code` as supplier `postKod`'s own code for goods `tov` (TovKodPost).
    void InsertSupplierCode(int tov, int postKod, const QString& code);

private:
    TDBUnit& m_db;
};
