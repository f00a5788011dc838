#pragma once

#include <QString>

class TSession;

// After goods were picked by hand for a scanned barcode: unless the barcode
// already leads to goods `kod`, asks whether to remember it as a barcode of
// that goods (described by `goodsText`) and stores it, refusing a barcode
// that belongs to other goods.
void RememberShtrCode(TSession& session, const QString& code, int kod, const QString& goodsText);
