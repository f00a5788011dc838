#include "screens/ShtrCodeMemory.h"

#include "core/Messages.h"
#include "data/Tovar.h"

void RememberShtrCode(const QString& code, int kod, const QString& goodsText) {
    if (ShtrCodeLeadsTo(code, kod)) return;
    if (!AskYesNo(QStringLiteral("Запомнить ") + code + QStringLiteral(" как штрихкод товара \"") +
                  goodsText + QStringLiteral("\"?")))
        return;
    const QString owner = ShtrCodeOwner(code);
    if (!owner.isEmpty()) {
        ShowMessage(QStringLiteral("Этот штрихокод уже присвоен товару  ") + owner +
                    QStringLiteral(". Присвоение невозможно."));
        return;
    }
    AddShtrCode(code, kod);
}
