#include "TestSupport.h"

#include "core/CodePage.h"
#include "core/EventLog.h"

class TestEventLog : public QObject {
    Q_OBJECT

    static QByteArray ReadAll(const QString& file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private slots:
    void fileNameHasNoLeadingZeros() {
        QCOMPARE(LogFileNameFor("/app/LOG", QDate(2024, 3, 5)),
                 QStringLiteral("/app/LOG/5_3_2024.txt"));
        QCOMPARE(LogFileNameFor("/app/LOG", QDate(2026, 12, 15)),
                 QStringLiteral("/app/LOG/15_12_2026.txt"));
    }

    void lineLayout_data() {
        QTest::addColumn<int>("ms");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("5 ms") << 5 << QByteArray("05.03.2024 13:45:01 [5]   text");
        QTest::newRow("123 ms") << 123 << QByteArray("05.03.2024 13:45:01 [123] text");
        QTest::newRow("0 ms") << 0 << QByteArray("05.03.2024 13:45:01 [0]   text");
        QTest::newRow("45 ms") << 45 << QByteArray("05.03.2024 13:45:01 [45]  text");
    }
    void lineLayout() {
        QFETCH(int, ms);
        QFETCH(QByteArray, expected);
        const QDateTime at(QDate(2024, 3, 5), QTime(13, 45, 1, ms));
        QCOMPARE(FormatLogLine("text", true, at), expected);
        QCOMPARE(FormatLogLine("text", false, at), QByteArray("text"));
    }

    void cutAt255Bytes() {
        const QDateTime at(QDate(2024, 3, 5), QTime(13, 45, 1, 7));
        QCOMPARE(FormatLogLine(QString(300, 'x'), true, at).size(), 255);
        QCOMPARE(FormatLogLine(QString(300, QChar(0x0416)), false, at).size(), 255);
        QCOMPARE(FormatLogLine("short", true, at).size(), 19 + 7 + 5);
    }

    void cyrillicInWindows1251() {
        const QByteArray line = FormatLogLine(QStringLiteral("Начало работы."), false, QDateTime());
        QCOMPARE(line, QByteArray("\xcd\xe0\xf7\xe0\xeb\xee \xf0\xe0\xe1\xee\xf2\xfb."));
    }

    void appendsWithCrLfAndHonoursFlags() {
        QTemporaryDir dir;
        InitLog(dir.path(), QDate(2024, 3, 5));
        const QString file = dir.filePath("5_3_2024.txt");
        WriteLog("first", 1, false, false);
        WriteLog("second", 3, false, false);
        QCOMPARE(ReadAll(file), QByteArray("first\r\nsecond\r\n"));
        WriteLog("dropped", 4, false, false);
        QCOMPARE(ReadAll(file), QByteArray("first\r\nsecond\r\n"));
        WriteLog("again", 1, true, false);
        QCOMPARE(ReadAll(file), QByteArray("again\r\n"));
        WriteLog("stamped");
        const QStringList lines = ReadLogLines(file);
        QCOMPARE(lines.size(), 2);
        QVERIFY(QRegularExpression(R"(^\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d \[\d{1,3}\] +stamped$)")
                    .match(lines[1])
                    .hasMatch());
    }

    void levelAboveThresholdTouchesNoFile() {
        QTemporaryDir dir;
        InitLog(dir.path(), QDate(2024, 3, 6));
        WriteLog("x", 4);
        QVERIFY(!QFile::exists(dir.filePath("6_3_2024.txt")));
    }

    void missingOrReadOnlyFolderIsSilent() {
        QTemporaryDir dir;
        InitLog(dir.filePath("no/such/folder"), QDate(2024, 3, 5));
        WriteLog("lost");
        QVERIFY(!QFile::exists(LogFileName()));
        // A file name that is a folder cannot be opened for writing.
        QDir(dir.path()).mkpath("5_3_2024.txt");
        InitLog(dir.path(), QDate(2024, 3, 5));
        WriteLog("lost too");
        QVERIFY(QFileInfo(LogFileName()).isDir());
    }
};

LOTBOOK_TEST_MAIN(TestEventLog)
#include "tst_eventlog.moc"
