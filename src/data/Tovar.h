#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class TCachedQuery;

class TDBUnit;
class TTovar;

// The choice among goods that share a barcode: gets the database and the
// goods codes, returns the goods chosen or nullptr.
using TGoodsChooser = std::function<std::unique_ptr<TTovar>(TDBUnit&, const QStringList&)>;

// The goods record: turns whatever a code field holds (goods code, article,
// barcode, weight barcode, a supplier's own code, a code of an earlier line)
// into one goods item. Callers read Found and the members after a find.
class TTovar {
public:
    // A record of the goods of `db`, reading weight barcodes by `weightMasks`
    // (the settings' masks; none: no barcode is a weight barcode). `choose`:
    // asked when a barcode names several goods; without it such a barcode is
    // a refused choice (ChoiceRefused).
    explicit TTovar(TDBUnit& db, QStringList weightMasks = {}, TGoodsChooser choose = {});
    ~TTovar();
    TTovar(const TTovar&) = delete;
    TTovar& operator=(const TTovar&) = delete;

    bool Found = false;
    int Kod = 0;
    QString Name;
    QString Comment;
    double Price = 0;
    double PriceVes = 0; // price carried by a weight barcode
    int IsDiv = 0;       // 1: measured goods
    QString EdUch;
    int SrokHran = 0; // shelf life in days
    int IsElem = 0;
    int KvoVes = 0; // quantity carried by a weight barcode
    QString Articul;
    QString NotFound;
    // Read from a GS1 code (empty, invalid, 0 otherwise): the GTIN that found
    // the goods or was not found, the expiry date, and the quantity in the
    // goods' own unit (the weight of a measured goods, the count of a piece
    // goods).
    QString Gtin;
    QDate Expiry;
    double KvoLabel = 0;
    // The barcode named several goods and the operator chose none: the code
    // was found, so it is not looked up further nor reported missing.
    bool ChoiceRefused = false;
    // The code FindByText looked up last: the trimmed text ("0" for none), or
    // the GTIN a label was read as.
    QString LookedUp;
    // A GS1 label that contradicts itself: why it was refused ("Код GS1 не
    // принят: …"). Nothing is looked up for it and no goods is offered.
    QString Refused;

    void Clear();
    void Assign(const TTovar& other);
    void SetComment(const QString& comment) { Comment = comment; }

    // The lookups clear the record first. When nothing is found, NotFound
    // holds the operator's text for it ("Товар с кодом 5 не найден!"), for
    // the screens that report it; a lookup that was not made (a code of 0)
    // or a choice left without an answer leaves it empty.
    void FindByKod(int kod);
    void FindByArticul(const QString& articul);
    // Weight masks first, then the barcode table; several goods: the operator chooses.
    void FindByShtrCode(const QString& code);
    void FindByPostKod(int postKod, int tovKodPost);
    void FindByFindKey(const QString& findKey);
    // A code that was not found as a whole, read as a GS1 element string: its
    // GTIN is looked up as a barcode, then as the shorter barcodes it stands
    // for. A plain barcode sent after the AIM identifier of its symbol
    // (]E0...) is looked up without it. Returns the code looked up in place
    // of `code`, or an empty text when `code` reads as neither (the record is
    // then left as it was). A GS1 scan is written to the event log with its
    // lot and serial number, which go nowhere else.
    QString FindByGs1(const QString& code);
    // A scanned code in a browser: the barcode, then its GS1 reading.
    void FindByScannedCode(const QString& code);
    // A code field's text, by the rules of the document kind; true when goods
    // were found. Nothing found (and no choice refused) leaves in LookedUp
    // the code the goods-not-found dialog names; the screen opens it. Throws
    // ELotbookError for a short text that is not a whole number. When the
    // text reads as a GS1 code, `codeRead` (if given) gets the code looked up
    // in its place (the GTIN), so that the screen shows and remembers that
    // code rather than the whole string. A label refused as a whole comes
    // back with Refused set.
    bool FindByText(const QString& text, int docKind, int postKod,
                    const std::function<void(const QString&)>& codeRead = {});

private:
    TDBUnit& m_db;
    QStringList m_weightMasks;
    TGoodsChooser m_choose;

    // Fills the record from the goods row of a bound goods statement; false
    // when there is none or it is a group.
    bool FindGoods(TCachedQuery& q, QString* reason);
};

// The barcodes of goods picked by hand for a scanned code (the screens ask
// the operator whether to remember one):
// true when `code` already leads to goods `kod`, so there is nothing to remember;
// (`weightMasks` as for TTovar)
bool ShtrCodeLeadsTo(TDBUnit& db, const QStringList& weightMasks, const QString& code, int kod);
// the name of the goods that already has `code` as its barcode, or empty;
QString ShtrCodeOwner(TDBUnit& db, const QString& code);
// stores `code` as a barcode of goods `kod` (the caller commits: WriteUnit).
void AddShtrCode(TDBUnit& db, const QString& code, int kod);

// The digits N (goods code), P (price in hundredths), Q (quantity) and S
// (a barcode of its own) that a weight mask takes from a code; `applies` is
// false when the code does not start with the mask's prefix.
struct TWeightParts {
    bool applies = false;
    QString N, P, Q, S;
};
TWeightParts SplitWeightCode(const QString& code, const QString& mask);
