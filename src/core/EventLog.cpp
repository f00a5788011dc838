#include "core/EventLog.h"

#include "core/CodePage.h"
#include "platform/FileServices.h"

#include <QDir>

namespace {

QString g_logFile;

// The day's file stays open between lines (a scan writes one); it is never
// destroyed, so that a line written while the program ends still finds it.
TAppendFile& LogFile() {
    static TAppendFile* file = new TAppendFile;
    return *file;
}

const QString kStampFormat = QStringLiteral("dd.MM.yyyy hh:mm:ss");

// Date and time as the terminal's Russian regional settings show them, the
// milliseconds of the same moment, then the text, cut to 255 bytes.
QByteArray JoinLine(const QByteArray* dateTime, int msec, const QString& text) {
    QByteArray line;
    line.reserve(kLogLineBytes + 2);
    if (dateTime) {
        line += *dateTime;
        const qsizetype piece = line.size();
        line += " [";
        if (msec >= 100) line += char('0' + msec / 100);
        if (msec >= 10) line += char('0' + msec / 10 % 10);
        line += char('0' + msec % 10);
        line += "] ";
        while (line.size() - piece < 7)
            line += ' ';
    }
    AppendCp1251(line, text);
    if (line.size() > kLogLineBytes) line.truncate(kLogLineBytes);
    return line;
}

// The date-and-time text of the current second, made once per second: the
// local time's conversion reads the time zone, which costs more than the
// line's writing.
const QByteArray& DateTimeOf(qint64 second) {
    static qint64 cachedSecond = -1;
    static QByteArray text;
    if (second != cachedSecond) {
        text = QDateTime::fromMSecsSinceEpoch(second * 1000).toString(kStampFormat).toLatin1();
        cachedSecond = second;
    }
    return text;
}

} // namespace

QString LogFileNameFor(const QString& logDir, const QDate& day) {
    return QDir(logDir).filePath(QStringLiteral("%1_%2_%3.txt")
                                     .arg(day.day())
                                     .arg(day.month())
                                     .arg(day.year(), 4, 10, QLatin1Char('0')));
}

void InitLog(const QString& logDir, const QDate& startDay) {
    g_logFile = LogFileNameFor(logDir, startDay);
    LogFile().Close();
}

QString LogFileName() {
    return g_logFile;
}

QByteArray FormatLogLine(const QString& text, bool stamp, const QDateTime& now) {
    if (!stamp) return JoinLine(nullptr, 0, text);
    const QByteArray dateTime = now.toString(kStampFormat).toLatin1();
    return JoinLine(&dateTime, now.time().msec(), text);
}

void WriteLog(const QString& text, int level, bool rewrite, bool stamp) {
    if (level > kLogThreshold) return;
    if (g_logFile.isEmpty()) return;
    try {
        QByteArray line;
        if (stamp) {
            // One reading of the clock gives the second and its milliseconds;
            // a local time differs from UTC by whole seconds.
            const qint64 now = QDateTime::currentMSecsSinceEpoch();
            const qint64 second = now >= 0 ? now / 1000 : (now - 999) / 1000;
            line = JoinLine(&DateTimeOf(second), int(now - second * 1000), text);
        } else {
            line = JoinLine(nullptr, 0, text);
        }
        line += "\r\n";
        LogFile().Append(g_logFile, line, rewrite);
    } catch (...) {
        // The log never reaches its caller with an error of its own.
    }
}
