#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>

// Unloading: every document on the terminal is written as a TAB-separated
// text file into the exchange mode's output folder (plus a supplier file per
// receipt of a known supplier), and then all documents are deleted. Reports
// to the operator itself.
void UnloadDocuments();

// "ddMMyy-hhmmss" of a document's creation time.
QString DocStamp(const QDateTime& docDate);

// A document's file name part taken from text the operator typed: characters
// that could lead out of the output folder or that file systems refuse become
// "_"; ordinary text is unchanged.
QString SafeFileNamePart(const QString& text);

// A field of an export line: whole numbers in decimal, real numbers in the
// shortest form with up to 15 significant digits, NULL as an empty field.
QString ExportField(const QVariant& value);
