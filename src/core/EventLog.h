#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>

// The plain-text event log: one file per start day in the LOG folder,
// Windows-1251, CR LF. It is for the operator and for support; nothing reads it.

constexpr int kLogThreshold = 3;
constexpr int kLogLineBytes = 255;

// Fixes the day's file name ("d_m_yyyy.txt" in logDir) for the rest of the run.
void InitLog(const QString& logDir, const QDate& startDay);
QString LogFileName();
QString LogFileNameFor(const QString& logDir, const QDate& day);

// The bytes of one line without its CR LF: optional time stamp, text in
// Windows-1251, cut to 255 bytes.
QByteArray FormatLogLine(const QString& text, bool stamp, const QDateTime& now);

// Appends one line: it has reached the system when the call returns. The
// day's file stays open between lines; a file removed or renamed meanwhile
// is created again under its name. Never fails towards the caller: a line
// that cannot be written is lost silently.
void WriteLog(const QString& text, int level = 1, bool rewrite = false, bool stamp = true);
