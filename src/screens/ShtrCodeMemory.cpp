/*
 * Goes through its steps in a fixed order: a silent return when the barcode already leads to the
 * goods, the operator's question, the owner lookup, and last the write.
 */
#include "screens/ShtrCodeMemory.h"

#include "app/Session.h"
#include "core/Messages.h"
#include "data/DocWrite.h"
#include "data/Tovar.h"

void RememberShtrCode(TSession& session, const QString& code, int kod, const QString& goodsText) {
    if (ShtrCodeLeadsTo(session.Db(), session.Settings().WeightMasks, code, kod)) return;
    if (!AskYesNo(QStringLiteral("Запомнить ") + code + QStringLiteral(" как штрихкод товара \"") +
                  goodsText + QStringLiteral("\"?")))
        return;
    const QString owner = ShtrCodeOwner(session.Db(), code);
    if (!owner.isEmpty()) {
        ShowMessage(QStringLiteral("Этот штрихокод уже присвоен товару  ") + owner +
                    QStringLiteral(". Присвоение невозможно."));
        return;
    }
    // The write runs as one unit; an empty result means there is no failure to show.
    const QString failure =
        WriteUnit(session.Db(), kBarcodeNotSaved, [&] { AddShtrCode(session.Db(), code, kod); });
    if (!failure.isEmpty()) ShowMessage(failure);
}
