#pragma once

#include "core/Settings.h"

#include <QDate>
#include <QString>
#include <optional>

// The receipt rules: what OK of the receipt line entry checks before a line
// is taken, in this order.
//   1. a quantity is given (not 0);
//   2. the supplier's invoice line number is given (not 0);
//   3. NoInputEpsendInZakaz: the goods is on the supplier's order;
//   4. NoKvoMoreZakaz: no more than is still to come on the order;
//   5. PriceNoEmpty: a price is given;
//   6. PriceLowZakaz: the price is no more than the order's price;
//   7. SrokGodnNoEmpty: goods with a shelf life has an expiry date;
//   8. SrokGodnVerify: the expiry date is no earlier than the least one taken.
// The first rule a line breaks refuses it. After these, the supplier's
// invoice line may already be in the receipt (CheckInvoiceLine).
// The receipt's supplier can be changed only while the receipt has no lines
// (SupplierChangeRefusal).

// The fields of the line entry a refusal puts the operator back into.
enum class TReceiptField {
    None, // the focus stays where it is
    Code, // the goods is what is wrong
    Kvo,
    NumStrNakl,
    PricePost,
    SrokReal,
};

enum class TReceiptVerdict {
    Accepted,   // the line passes every rule
    Refused,    // Message is shown and Focus gets the focus
    Unreadable, // Focus holds a text that is no number: the error of reading it stops the OK
};

struct TReceiptCheck {
    TReceiptVerdict Verdict = TReceiptVerdict::Accepted;
    QString Message;
    TReceiptField Focus = TReceiptField::None;
};

// A receipt line as the rules see it. The quantity has been read already (a
// quantity that is no number stops the OK before any rule).
struct TReceiptLine {
    double Kvo = 0;
    // The supplier's invoice line number; none when its text is no number
    // (an empty text is 0).
    std::optional<int> NumStrNakl;
    // The supplier's order: the quantity ordered (0 when the goods is not on
    // the order) and received so far, as shown.
    double Ordered = 0;
    double Received = 0;
    // Of Received, what the line being edited took in itself (0 for a new
    // line or one whose goods has been changed).
    double OwnReceived = 0;
    // The order's price as shown; none when none is shown (the goods is not
    // on the order, or is ordered at price 0).
    std::optional<double> OrderPrice;
    // The price typed: 0 for an empty text; none when its text is no number
    // (the price rules then count it as 0).
    std::optional<double> Price;
    // The expiry date typed (null when empty or no date), the least expiry
    // date the line may have (null when there is none) and the goods' shelf
    // life in days.
    QDate SrokReal;
    QDate MinSrokReal;
    int SrokDays = 0;
};

TReceiptCheck CheckReceiptLine(const TReceiptLine& line, TPrihodRules rules);

// The supplier's invoice line number of a line that passed the rules, beside
// the receipt's line of that number (`takenBy`: its goods, none when the
// number is free).
enum class TInvoiceLineVerdict {
    Free,       // a new number, or the line being edited keeps its goods on it
    AskToAdd,   // the same goods: the operator is asked whether to add to it
    OtherGoods, // other goods on that line: refused
};
TInvoiceLineVerdict CheckInvoiceLine(std::optional<int> takenBy, int goods, bool editing);
// The refusal of OtherGoods, naming the goods already on the line.
QString OtherGoodsOnInvoiceLine(const QString& goodsName);
// The question of AskToAdd: `had` on the line already, `kvo` to add.
QString AddToInvoiceLineQuestion(double had, double kvo);

// Why the receipt's supplier cannot be changed now (its greatest line
// number is `maxNumStr`); empty when it can.
QString SupplierChangeRefusal(int maxNumStr);
