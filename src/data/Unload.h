#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <functional>

class TDBUnit;
struct TSettings;

// Unloading: every document in `db` is written as a TAB-separated text file
// into the output folder of the exchange mode of `settings` (plus a supplier
// file per receipt of a known supplier), and then all documents are deleted.
// `progress` gets the status bar's text as the run goes on (empty at its
// end). Returns the operator's message: how many documents went, or why
// none did (a failure deletes nothing); empty when the exchange mode has no
// output folder.
QString UnloadDocuments(TDBUnit& db, const TSettings& settings,
                        const std::function<void(const QString&)>& progress = {});

// "ddMMyy-hhmmss" of a document's creation time.
QString DocStamp(const QDateTime& docDate);

// A document's file name part taken from text the operator typed: characters
// that could lead out of the output folder or that file systems refuse become
// "_"; ordinary text is unchanged.
QString SafeFileNamePart(const QString& text);

// The longest comment (or invoice number) the operator can type: with the
// rest of a file name it stays well under the file systems' 255 bytes.
constexpr int kCommentMaxLength = 100;

// The part of a file name that a document's comment gives: made safe, and
// shortened so that no file name reaches the file systems' limit (the
// document's data keeps the whole comment).
QString FileNamePartOf(const QString& comment);

// A field of an export line: whole numbers in decimal, real numbers in the
// shortest form with up to 15 significant digits, NULL as an empty field.
QString ExportField(const QVariant& value);
