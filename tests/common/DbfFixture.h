#pragma once

#include <QList>
#include <QString>
#include <QVariant>

// Small dBase files for the tests, written with shapelib.
struct TDbfField {
    QString name;
    char type; // 'C' text, 'N' number; any other type takes raw values
    int width;
    int decimals;
};

// Writes `rows` (one value per field; a QByteArray is written raw, other
// values as numbers or as text in the file's code page). `ldid` is the
// language-driver byte (201 Windows-1251, 38 or 101 DOS 866, 0 unmarked).
// Rows listed in `deleted` are marked deleted.
void WriteDbf(const QString& path, const QList<TDbfField>& fields, const QList<QVariantList>& rows,
              int ldid = 201, const QList<int>& deleted = {});

// The five reference files' fields.
QList<TDbfField> GoodsFields();
QList<TDbfField> ShtrKodFields();
QList<TDbfField> PGoodsFields();
QList<TDbfField> PostavFields();
QList<TDbfField> ZakaziFields();
