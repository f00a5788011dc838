#include "core/EventLog.h"

#include "core/CodePage.h"

#include <QDir>
#include <QFile>

namespace {
QString g_logFile;
}

QString LogFileNameFor(const QString& logDir, const QDate& day) {
    return QDir(logDir).filePath(QStringLiteral("%1_%2_%3.txt")
                                     .arg(day.day())
                                     .arg(day.month())
                                     .arg(day.year(), 4, 10, QLatin1Char('0')));
}

void InitLog(const QString& logDir, const QDate& startDay) {
    g_logFile = LogFileNameFor(logDir, startDay);
}

QString LogFileName() {
    return g_logFile;
}

QByteArray FormatLogLine(const QString& text, bool stamp, const QDateTime& now) {
    QByteArray line;
    if (stamp) {
        // Date and time as the terminal's Russian regional settings show them.
        line += now.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")).toLatin1();
        QByteArray ms = " [" + QByteArray::number(now.time().msec()) + "] ";
        while (ms.size() < 7)
            ms += ' ';
        line += ms;
    }
    line += Utf8ToCp1251(text);
    if (line.size() > kLogLineBytes) line.truncate(kLogLineBytes);
    return line;
}

void WriteLog(const QString& text, int level, bool rewrite, bool stamp) {
    if (level > kLogThreshold) return;
    if (g_logFile.isEmpty()) return;
    try {
        QFile file(g_logFile);
        const QIODevice::OpenMode mode =
            QIODevice::WriteOnly | (rewrite ? QIODevice::Truncate : QIODevice::Append);
        const QByteArray line = FormatLogLine(text, stamp, QDateTime::currentDateTime()) + "\r\n";
        if (file.open(mode)) {
            file.write(line);
            file.close();
        }
    } catch (...) {
        // The log never reaches its caller with an error of its own.
    }
}
