#include "screens/ShtrCodeMemory.h"

#include "core/Messages.h"
#include "data/Tovar.h"
#include "screens/Screen.h"
#include "screens/Session.h"

void RememberShtrCode(const QString& code, int kod, const QString& goodsText) {
    if (ShtrCodeLeadsTo(TScreen::Session().Db(), TScreen::Session().Settings().WeightMasks, code,
                        kod))
        return;
    if (!AskYesNo(QStringLiteral("Запомнить ") + code + QStringLiteral(" как штрихкод товара \"") +
                  goodsText + QStringLiteral("\"?")))
        return;
    const QString owner = ShtrCodeOwner(TScreen::Session().Db(), code);
    if (!owner.isEmpty()) {
        ShowMessage(QStringLiteral("Этот штрихокод уже присвоен товару  ") + owner +
                    QStringLiteral(". Присвоение невозможно."));
        return;
    }
    AddShtrCode(TScreen::Session().Db(), code, kod);
}
