/*
 * Writes small dBase tables through shapelib and supplies ready field lists for them. WriteDbf
 * creates the table, declares its columns, then fills it record by record, storing each cell as
 * raw bytes, a number or text passed through Encode. A row's values must follow the order of the
 * field list.
 */
#include "DbfFixture.h"

#include "core/CodePage.h"

#include <QFile>
#include <shapefil.h>

namespace {

QByteArray Encode(const QString& text, int ldid) {
    // Any value but these two, 0 included, takes the Windows-1251 path.
    if (ldid != 38 && ldid != 101) return Utf8ToCp1251(text);
    // DOS 866: the letters only, which is all the fixtures use.
    QByteArray out;
    // The small letters lie in two runs with a gap between: п (U+043F) becomes 0xAF, but р
    // (U+0440) becomes 0xE0.
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x80)
            out += char(u);
        else if (u >= 0x0410 && u <= 0x043F)
            out += char(0x80 + (u - 0x0410));
        else if (u >= 0x0440 && u <= 0x044F)
            out += char(0xE0 + (u - 0x0440));
        else if (u == 0x0401)
            out += char(0xF0);
        else if (u == 0x0451)
            out += char(0xF1);
        else
            out += '?';
    }
    return out;
}

} // namespace

void WriteDbf(const QString& path, const QList<TDbfField>& fields, const QList<QVariantList>& rows,
              int ldid, const QList<int>& deleted) {
    QFile::remove(path);
    // shapelib takes the number after "LDID/" as the header's language-driver byte; a null code
    // page leaves that byte 0.
    const QByteArray codePage = "LDID/" + QByteArray::number(ldid);
    DBFHandle h = DBFCreateEx(path.toUtf8().constData(), ldid ? codePage.constData() : nullptr);
    if (!h) qFatal("cannot create %s", qPrintable(path));
    for (const TDbfField& f : fields) {
        if (f.type == 'N' || f.type == 'C')
            DBFAddField(h, f.name.toLatin1().constData(), f.type == 'N' ? FTDouble : FTString,
                        f.width, f.decimals);
        else // any other dBase type, its values given raw
            DBFAddNativeFieldType(h, f.name.toLatin1().constData(), f.type, f.width, f.decimals);
    }
    for (int r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < fields.size(); ++c) {
            // A row shorter than the field list yields an invalid QVariant here, which a number
            // column stores as 0.
            const QVariant& v = rows[r].value(c);
            if (v.typeId() == QMetaType::QByteArray) {
                // Raw bytes are cut or padded to exactly the field's width: 12 in a number field
                // five wide becomes three spaces and 12.
                QByteArray raw = v.toByteArray().leftJustified(fields[c].width, ' ', true);
                if (fields[c].type == 'N')
                    raw = v.toByteArray().rightJustified(fields[c].width, ' ', true);
                DBFWriteAttributeDirectly(h, r, c, raw.data());
            } else if (fields[c].type == 'N') {
                DBFWriteDoubleAttribute(h, r, c, v.toDouble());
            } else {
                DBFWriteStringAttribute(h, r, c, Encode(v.toString(), ldid).constData());
            }
        }
        if (deleted.contains(r)) DBFMarkRecordDeleted(h, r, 1);
    }
    // Closing writes out the last record, still held in memory, and the final record count.
    DBFClose(h);
}

QList<TDbfField> GoodsFields() {
    return {{"KOD", 'N', 10, 0},   {"ISELEM", 'N', 1, 0},   {"PARENT", 'N', 10, 0},
            {"NAME", 'C', 100, 0}, {"PRICE", 'N', 12, 2},   {"ISDIV", 'N', 1, 0},
            {"EDUCH", 'C', 10, 0}, {"SROKHRAN", 'N', 5, 0}, {"Articul", 'C', 40, 0}};
}
QList<TDbfField> ShtrKodFields() {
    return {{"KOD", 'N', 10, 0}, {"SHTRKOD", 'C', 20, 0}};
}
QList<TDbfField> PGoodsFields() {
    return {{"TOVKOD", 'N', 10, 0}, {"POSTKOD", 'N', 10, 0}, {"POSTTOVKOD", 'N', 10, 0}};
}
QList<TDbfField> PostavFields() {
    return {{"KOD", 'N', 10, 0},
            {"NAME", 'C', 60, 0},
            {"ZAK", 'C', 100, 0},
            {"UrName", 'C', 120, 0},
            {"okpo", 'C', 12, 0}};
}
QList<TDbfField> ZakaziFields() {
    return {{"POSTKOD", 'N', 10, 0},
            {"TOVKOD", 'N', 10, 0},
            {"KVO", 'N', 12, 3},
            {"PRICE", 'N', 12, 2}};
}
