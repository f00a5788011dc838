#include "data/Tovar.h"

#include "core/Errors.h"
#include "core/EventLog.h"
#include "core/Gs1Code.h"
#include "core/Numbers.h"
#include "core/Settings.h"
#include "data/DbUnit.h"

#include <QSqlError>
#include <algorithm>

namespace {

void Run(QSqlQuery& q) {
    DBUnit->StartTransaction();
    if (!q.exec()) throw ELotbookError(SqlErrorText(q));
}

} // namespace

TWeightParts SplitWeightCode(const QString& code, const QString& mask) {
    TWeightParts parts;
    if (mask.size() < 2 || code.size() < 2 || code.left(2) != mask.left(2)) return parts;
    parts.applies = true;
    // Positions 3 to the last but one; the last digit (the check digit) is never read.
    for (int i = 2; i < code.size() - 1; ++i) {
        if (i >= mask.size()) break;
        switch (mask[i].unicode()) {
        case 'N':
            parts.N += code[i];
            break;
        case 'P':
            parts.P += code[i];
            break;
        case 'Q':
            parts.Q += code[i];
            break;
        case 'S':
            parts.S += code[i];
            break;
        default:
            break;
        }
    }
    return parts;
}

std::function<void(TTovar&, const QString&, int)>& TTovar::NotFoundDialog() {
    static std::function<void(TTovar&, const QString&, int)> dialog;
    return dialog;
}

std::function<std::unique_ptr<TTovar>(const QStringList&)>& TTovar::Chooser() {
    static std::function<std::unique_ptr<TTovar>(const QStringList&)> chooser;
    return chooser;
}

TTovar::TTovar() = default;
TTovar::~TTovar() = default;

void TTovar::Clear() {
    for (auto* q : {&m_byKod, &m_byArticul, &m_byShtrCode, &m_byPostKod, &m_byFindKey})
        if (*q) (*q)->finish();
    Found = false;
    Kod = IsDiv = SrokHran = IsElem = KvoVes = 0;
    Price = PriceVes = 0;
    Name.clear();
    Comment.clear();
    EdUch.clear();
    Articul.clear();
    NotFound.clear();
    ChoiceRefused = false;
    Refused.clear();
    Gtin.clear();
    Expiry = QDate();
    KvoLabel = 0;
}

void TTovar::Assign(const TTovar& o) {
    Found = o.Found;
    Kod = o.Kod;
    Name = o.Name;
    Comment = o.Comment;
    Price = o.Price;
    PriceVes = o.PriceVes;
    IsDiv = o.IsDiv;
    EdUch = o.EdUch;
    SrokHran = o.SrokHran;
    IsElem = o.IsElem;
    KvoVes = o.KvoVes;
    Articul = o.Articul;
    Gtin = o.Gtin;
    Expiry = o.Expiry;
    KvoLabel = o.KvoLabel;
}

QSqlQuery& TTovar::Prepared(std::unique_ptr<QSqlQuery>& q, const QStringList& lines) {
    if (!q) {
        q = std::make_unique<QSqlQuery>(DBUnit->Connection());
        q->setForwardOnly(true);
        if (!q->prepare(lines.join(QLatin1Char('\n')))) {
            const QString error = SqlErrorText(*q);
            q.reset();
            throw ELotbookError(error);
        }
    }
    return *q;
}

bool TTovar::FindGoods(QSqlQuery& q, const QVariant& key, QString* reason) {
    q.bindValue(0, key);
    Run(q);
    if (!q.next()) {
        *reason = QStringLiteral(" не найден!");
        q.finish();
        return false;
    }
    if (q.value(2).toInt() == 0) {
        *reason = QStringLiteral(" является группой!");
        q.finish();
        return false;
    }
    Found = true;
    Kod = q.value(0).toInt();
    Name = q.value(1).toString();
    IsElem = q.value(2).toInt();
    IsDiv = q.value(3).toInt();
    EdUch = q.value(4).toString();
    Price = q.value(5).toDouble();
    Articul = q.value(6).toString();
    // The shelf life comes with the goods, for the expiry dates of receipts.
    SrokHran = q.value(7).toInt();
    q.finish();
    return true;
}

void TTovar::FindByKod(int kod) {
    Clear();
    QSqlQuery& q = Prepared(
        m_byKod,
        {QStringLiteral(
             "SELECT Kod, Name, IsElem, IsDiv, EdUch, Price, Articul, SrokHran FROM goods"),
         QStringLiteral("WHERE Kod=:pKod")});
    QString reason;
    if (!FindGoods(q, kod, &reason))
        NotFound = QStringLiteral("Товар с кодом ") + QString::number(kod) + reason;
}

void TTovar::FindByArticul(const QString& articul) {
    Clear();
    QSqlQuery& q = Prepared(
        m_byArticul,
        {QStringLiteral(
             "SELECT Kod, Name, IsElem, IsDiv, EdUch, Price, Articul, SrokHran FROM goods"),
         QStringLiteral("WHERE Articul=:pKod")});
    QString reason;
    if (!FindGoods(q, articul, &reason))
        NotFound = QStringLiteral("Товар с артикулом ") + articul.trimmed() + reason;
}

void TTovar::FindByShtrCode(const QString& code) {
    Clear();
    if (code.size() > 6) {
        for (const QString& mask : Settings().WeightMasks) {
            const TWeightParts parts = SplitWeightCode(code, mask);
            if (!parts.applies) continue;
            // Only digits make a weight barcode: a code that merely starts like
            // one (letters in its parts) goes on to the other readings.
            const auto digits = [](const QString& part) {
                return std::all_of(part.begin(), part.end(), [](QChar c) { return c.isDigit(); });
            };
            if (!digits(parts.N) || !digits(parts.Q) || !digits(parts.P)) continue;
            if (!parts.N.isEmpty()) FindByKod(StrToInt(parts.N));
            if (!parts.S.isEmpty()) FindByShtrCode(parts.S);
            if (Found) {
                if (!parts.Q.isEmpty()) KvoVes = StrToInt(parts.Q);
                if (!parts.P.isEmpty()) PriceVes = StrToFloat(parts.P) / 100.0;
                return;
            }
        }
    }
    NotFound.clear(); // a weight mask's goods that was not found is not reported
    QSqlQuery& q = Prepared(m_byShtrCode, {QStringLiteral("SELECT Kod From ShtrCodes"),
                                           QStringLiteral("WHERE ShtrCode= :pSC")});
    q.bindValue(0, code);
    Run(q);
    QStringList codes;
    // A barcode listed twice for the same goods still names one goods.
    while (q.next())
        if (!codes.contains(q.value(0).toString())) codes << q.value(0).toString();
    q.finish();
    if (codes.isEmpty()) {
        NotFound = QStringLiteral("Штрихкод ") + code + QStringLiteral(" не найден!");
        return;
    }
    if (codes.size() == 1) {
        FindByKod(codes[0].toInt());
        NotFound.clear(); // the barcode was known: its goods is not reported missing
        return;
    }
    if (std::unique_ptr<TTovar> chosen = SelectTovar(codes))
        Assign(*chosen);
    else
        ChoiceRefused = true;
}

void TTovar::FindByPostKod(int postKod, int tovKodPost) {
    Clear();
    if (postKod == 0 || tovKodPost == 0) return;
    try {
        QSqlQuery& q = Prepared(
            m_byPostKod, {QStringLiteral("SELECT TovKod From TovKodPost"),
                          QStringLiteral("WHERE PostKod= :pPostKod AND TovKodPost= :pTovKodPost")});
        q.bindValue(0, postKod);
        q.bindValue(1, tovKodPost);
        Run(q);
        if (q.next()) {
            const int kod = q.value(0).toInt();
            q.finish();
            FindByKod(kod);
            NotFound.clear(); // the supplier's code was known: its goods is not reported missing
        } else {
            q.finish();
            NotFound = QStringLiteral("Товар с кодом поставщика ") + QString::number(tovKodPost) +
                       QStringLiteral(" не найден!");
        }
    } catch (const ELotbookError& e) {
        WriteLog(e.Message());
        Clear();
    }
}

void TTovar::FindByFindKey(const QString& findKey) {
    Clear();
    QSqlQuery& q = Prepared(m_byFindKey, {QStringLiteral("SELECT Tov, comment From docsstr"),
                                          QStringLiteral("WHERE FindKey=:pFindKey")});
    q.bindValue(0, findKey);
    Run(q);
    if (!q.next()) {
        q.finish();
        return;
    }
    const int tov = q.value(0).toInt();
    const QString comment = q.value(1).toString();
    q.finish();
    FindByKod(tov);
    if (Found) Comment = comment;
}

QString TTovar::FindByGs1(const QString& code) {
    const QString aim = AimPrefix(code);
    const QString plain = code.mid(aim.size());
    TGs1Code gs1;
    if ((aim.isEmpty() || aim == QLatin1String("]I1")) && plain.size() == 14 &&
        Gs1CheckDigitOk(plain)) {
        // A carton's ITF-14 (or any GTIN-14 on its own): found as (01) is.
        gs1.Valid = true;
        gs1.Gtin = plain;
    } else if (!aim.isEmpty() && !IsGs1Aim(aim)) {
        if (plain.size() <= 6) return QString();
        FindByShtrCode(plain);
        return plain;
    } else {
        gs1 = ParseGs1(code);
        if (!gs1.Refusal.isEmpty()) {
            Clear();
            Refused = QStringLiteral("Код GS1 не принят: ") + gs1.Refusal;
            NotFound = Refused;
            WriteLog(Refused + QStringLiteral(" (") + ControlsShown(code) + QStringLiteral(")"));
            return QString();
        }
        if (!gs1.Valid) return QString();
    }
    FindByShtrCode(gs1.Gtin);
    for (const QString& shorter : GtinShortForms(gs1.Gtin)) {
        // Stop at a known barcode, even when its goods was not chosen.
        if (Found || NotFound.isEmpty()) break;
        FindByShtrCode(shorter);
    }
    if (!Found && !NotFound.isEmpty())
        NotFound = QStringLiteral("Штрихкод ") + gs1.Gtin + QStringLiteral(" не найден!");
    Gtin = gs1.Gtin;
    Expiry = gs1.Expiry;
    if (Found && IsDiv == 1 && gs1.HasWeight) KvoLabel = gs1.WeightKg;
    if (Found && IsDiv != 1 && gs1.HasCount) KvoLabel = gs1.Count;

    QString line = QStringLiteral("Код GS1: GTIN ") + gs1.Gtin;
    if (gs1.Expiry.isValid())
        line += QStringLiteral(", годен до ") + gs1.Expiry.toString(QStringLiteral("dd.MM.yyyy"));
    if (gs1.HasWeight) line += QStringLiteral(", вес ") + QString::number(gs1.WeightKg);
    if (gs1.HasCount) line += QStringLiteral(", количество ") + QString::number(gs1.Count);
    if (!gs1.Lot.isEmpty()) line += QStringLiteral(", партия ") + gs1.Lot;
    if (!gs1.Serial.isEmpty()) line += QStringLiteral(", серийный номер ") + gs1.Serial;
    if (gs1.RestUnreadable) line += QStringLiteral(", остальное не прочитано");
    line += Found ? QStringLiteral(": товар ") + QString::number(Kod)
                  : QStringLiteral(": товар не найден");
    WriteLog(line);
    return gs1.Gtin;
}

void TTovar::FindByScannedCode(const QString& code) {
    FindByShtrCode(code);
    if (!Found && !ChoiceRefused) FindByGs1(code);
}

bool TTovar::FindByText(const QString& text, int docKind, int postKod,
                        const std::function<void(const QString&)>& codeRead) {
    QString code = TrimmedBlanks(text);
    if (code.isEmpty()) code = QStringLiteral("0");
    bool result = false;
    if (code.size() > 6) {
        FindByShtrCode(code);
        if (ChoiceRefused) return false;
        if (!Found) FindByFindKey(code);
        if (!Found) {
            // The whole code is unknown: it may be a GS1 label.
            const QString read = FindByGs1(code);
            if (!read.isEmpty()) {
                code = read;
                if (codeRead) codeRead(read);
            }
        }
        result = Found;
    } else {
        const int number = StrToInt(code);
        Clear();
        if (docKind == 1) FindByPostKod(postKod, number);
        if (!Found) FindByKod(number);
        result = Found;
    }
    if (!result && NotFoundDialog()) NotFoundDialog()(*this, code, docKind);
    return result;
}

bool ShtrCodeLeadsTo(const QString& code, int kod) {
    TTovar known;
    known.FindByShtrCode(code);
    return (known.Found ? known.Kod : 0) == kod;
}

QString ShtrCodeOwner(const QString& code) {
    QSqlQuery& q = DBUnit->Query();
    DBUnit->ExecQuery(
        {QStringLiteral(
             "select G.name, S.kod from shtrcodes S INNER join goods G on G.kod = S.kod"),
         QStringLiteral("where shtrcode = :pFindKey")},
        {{"pFindKey", code}});
    const QString name = q.next() ? q.value(0).toString() : QString();
    q.finish();
    return name;
}

void AddShtrCode(const QString& code, int kod) {
    DBUnit->StartTransaction();
    DBUnit->ExecQuery({QStringLiteral("INSERT INTO ShtrCodes"), QStringLiteral("(Kod, ShtrCode)"),
                       QStringLiteral("VALUES(:pKod, :pFindKey)")},
                      {{"pKod", kod}, {"pFindKey", code}});
    DBUnit->Query().finish();
    DBUnit->CommitRetaining();
}

std::unique_ptr<TTovar> SelectTovar(const QStringList& codes) {
    return TTovar::Chooser() ? TTovar::Chooser()(codes) : nullptr;
}
