/*
 * Decides whether a receipt line may be stored and words the refusals, without touching the
 * database or any shared state. CheckReceiptLine runs its tests in a fixed order and returns at
 * the first that fails, naming the field to go to, so moving a test changes which message the user
 * sees. CheckInvoiceLine and SupplierChangeRefusal guard the invoice line number and the supplier
 * in the same way.
 */
#include "data/ReceiptRules.h"

namespace {

TReceiptCheck Refusal(const QString& message, TReceiptField focus) {
    return {TReceiptVerdict::Refused, message, focus};
}

} // namespace

TReceiptCheck CheckReceiptLine(const TReceiptLine& line, TPrihodRules rules) {
    if (line.Kvo == 0)
        return Refusal(QStringLiteral("Не указано количество товара!"), TReceiptField::Kvo);
    if (!line.NumStrNakl)
        return {TReceiptVerdict::Unreadable, QString(), TReceiptField::NumStrNakl};
    if (*line.NumStrNakl == 0)
        return Refusal(QStringLiteral("Не указан номер строки накладной поставщика!"),
                       TReceiptField::NumStrNakl);
    // An edited line's own quantity counts as not yet received.
    const double received = line.Received - line.OwnReceived;
    if (rules.NoInputEpsendInZakaz && line.Ordered == 0)
        return Refusal(QStringLiteral("Запрещено принимать товары, отсутствующие в заказах!"),
                       TReceiptField::Code);
    // Exactly the remainder is still allowed. With 12 ordered, 10 received and 4 of those from the
    // line being edited, `received` is 6, so up to 6 passes and 7 is refused.
    if (rules.NoKvoMoreZakaz && line.Kvo > line.Ordered - received)
        return Refusal(QStringLiteral("Запрещено приходовать больше, чем заказано!"),
                       TReceiptField::Kvo);
    // A missing price counts as 0 in the rules below, so it can pass them when PriceNoEmpty is
    // off; the last check then catches it.
    const double price = line.Price.value_or(0);
    if (rules.PriceNoEmpty && price == 0)
        return Refusal(QStringLiteral("Цена прихода обязательна к заполнению!"),
                       TReceiptField::PricePost);
    if (rules.PriceLowZakaz) {
        if (!line.OrderPrice)
            return Refusal(
                QStringLiteral("Цена заказа не указана: цену прихода не с чем сравнить!"),
                TReceiptField::PricePost);
        if (price > *line.OrderPrice)
            return Refusal(QStringLiteral("Цена прихода больше цены заказа!"),
                           TReceiptField::PricePost);
    }
    if (rules.SrokGodnNoEmpty && !line.SrokReal.isValid() && line.SrokDays > 0)
        return Refusal(QStringLiteral("Срок годности обязателен к заполнению!"),
                       TReceiptField::SrokReal);
    // A missing date fails too once a minimum is known; a date equal to the minimum passes.
    if (rules.SrokGodnVerify && line.MinSrokReal.isValid() &&
        (!line.SrokReal.isValid() || line.MinSrokReal > line.SrokReal))
        return Refusal(QStringLiteral("Не соответствуют сроки годности!"), TReceiptField::SrokReal);
    // The price is stored with the line: it must be a number before the line is taken.
    if (!line.Price) return {TReceiptVerdict::Unreadable, QString(), TReceiptField::PricePost};
    return {};
}

// Other goods on the invoice line block it even while editing; the same goods lead to a question
// only for a new line, since an edited one may be meeting itself.
TInvoiceLineVerdict CheckInvoiceLine(std::optional<int> takenBy, int goods, bool editing) {
    if (!takenBy) return TInvoiceLineVerdict::Free;
    if (*takenBy != goods) return TInvoiceLineVerdict::OtherGoods;
    return editing ? TInvoiceLineVerdict::Free : TInvoiceLineVerdict::AskToAdd;
}

QString OtherGoodsOnInvoiceLine(const QString& goodsName) {
    return QStringLiteral("Нельзя делать приход с одинаковыми номерами строк у поставщика и "
                          "разными товарами! (Уже оприходованый товар - ") +
           goodsName + QStringLiteral(")");
}

QString AddToInvoiceLineQuestion(double had, double kvo) {
    return QStringLiteral("По данной строке приходной поставщика уже был приход в количестве ") +
           QString::number(had, 'g', 15) + QStringLiteral(". Добавить еще ") +
           QString::number(kvo, 'g', 15) + QStringLiteral("?");
}

QString SupplierChangeRefusal(int maxNumStr) {
    return maxNumStr > 0
               ? QStringLiteral("Нельзя изменять поставщика, если в документ уже внесены строки!")
               : QString();
}
