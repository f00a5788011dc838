#pragma once

#include <QByteArray>
#include <QString>

// Single-byte code pages of the back office: Windows-1251 (reference files,
// event log, supplier file) and DOS 866 (seen in older DBF exports).

// Windows-1251 bytes to text; zero bytes are dropped.
QString Cp1251ToUtf8(const QByteArray& bytes);
// DOS 866 bytes to text; zero bytes are dropped.
QString Cp866ToUtf8(const QByteArray& bytes);
// Text to Windows-1251 bytes. A character that Windows-1251 lacks is written as
// "?"; a zero character is dropped.
QByteArray Utf8ToCp1251(const QString& text);
// The same, added at the end of `out`.
void AppendCp1251(QByteArray& out, QStringView text);
