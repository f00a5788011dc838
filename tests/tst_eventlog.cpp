/*
 * Checks the text log from the layout of one line up to how the day's file is followed on disk.
 * FormatLogLine is tested on its own, as bytes. The WriteLog tests first call InitLog with a
 * temporary folder and a fixed day: that call sets the file for the whole process, so each of them
 * must make it again before writing. The given day only picks the file name, while the stamp in a
 * line comes from the clock. Two tests drive TAppendFile directly to see whether it watches its
 * file, and two use a forked child, for a lowered descriptor limit and for a kill.
 */
#include "CoreSupport.h"

#include "core/CodePage.h"
#include "core/EventLog.h"
#include "platform/FileServices.h"

#include <QThread>
#include <csignal>
#include <cstdio>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

class TestEventLog : public QObject {
    Q_OBJECT

    static QByteArray ReadAll(const QString& file) {
        // A file that can't be opened reads as empty, so a comparison with QByteArray() passes for
        // a missing file as well as for an empty one.
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private slots:
    // The order is day, month, year, with no padding: 5 March 2024 gives 5_3_2024.
    void fileNameHasNoLeadingZeros() {
        QCOMPARE(LogFileNameFor("/app/LOG", QDate(2024, 3, 5)),
                 QStringLiteral("/app/LOG/5_3_2024.txt"));
        QCOMPARE(LogFileNameFor("/app/LOG", QDate(2026, 12, 15)),
                 QStringLiteral("/app/LOG/15_12_2026.txt"));
    }

    // The bracketed milliseconds are padded to six characters, so that the text starts at the same
    // column: "[5]" takes three spaces, "[45]" two and "[123]" one.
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
        // Without the stamp the time is ignored and nothing is put before the text.
        QCOMPARE(FormatLogLine("text", false, at), QByteArray("text"));
    }

    void cutAt255Bytes() {
        const QDateTime at(QDate(2024, 3, 5), QTime(13, 45, 1, 7));
        // The limit covers the whole line, stamp included: 26 bytes of stamp leave room for 229 of
        // the 300 letters.
        QCOMPARE(FormatLogLine(QString(300, 'x'), true, at).size(), 255);
        // U+0416 is one byte in Windows-1251 and two in UTF-8, so 255 here also shows that the cut
        // is made after the conversion.
        QCOMPARE(FormatLogLine(QString(300, QChar(0x0416)), false, at).size(), 255);
        // 19 for the date and time, 7 for the space and the padded milliseconds, 5 for the text.
        QCOMPARE(FormatLogLine("short", true, at).size(), 19 + 7 + 5);
    }

    void cyrillicInWindows1251() {
        // An invalid time will do here, since no stamp is asked for.
        const QByteArray line = FormatLogLine(QStringLiteral("Начало работы."), false, QDateTime());
        QCOMPARE(line, QByteArray("\xcd\xe0\xf7\xe0\xeb\xee \xf0\xe0\xe1\xee\xf2\xfb."));
    }

    void appendsWithCrLfAndHonoursFlags() {
        QTemporaryDir dir;
        InitLog(dir.path(), QDate(2024, 3, 5));
        const QString file = dir.filePath("5_3_2024.txt");
        // The arguments after the text are the level, whether to start the file over, and whether
        // to stamp the line.
        WriteLog("first", 1, false, false);
        WriteLog("second", 3, false, false);
        QCOMPARE(ReadAll(file), QByteArray("first\r\nsecond\r\n"));
        // Level 3 was still written above; 4 is the first level to be dropped.
        WriteLog("dropped", 4, false, false);
        QCOMPARE(ReadAll(file), QByteArray("first\r\nsecond\r\n"));
        // Starting over discards both earlier lines, leaving only the new one.
        WriteLog("again", 1, true, false);
        QCOMPARE(ReadAll(file), QByteArray("again\r\n"));
        // The defaults append with a stamp, at a level that passes the threshold.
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
        // InitLog alone must not create the file either, or this would fail.
        QVERIFY(!QFile::exists(dir.filePath("6_3_2024.txt")));
    }

    void missingOrReadOnlyFolderIsSilent() {
        QTemporaryDir dir;
        InitLog(dir.filePath("no/such/folder"), QDate(2024, 3, 5));
        WriteLog("lost");
        // The missing folder isn't created, and LogFileName() still gives the name that could not
        // be opened.
        QVERIFY(!QFile::exists(LogFileName()));
        // A file name that is a folder cannot be opened for writing.
        QDir(dir.path()).mkpath("5_3_2024.txt");
        InitLog(dir.path(), QDate(2024, 3, 5));
        WriteLog("lost too");
        QVERIFY(QFileInfo(LogFileName()).isDir());
    }

    // The day's file stays open between lines: a file removed, renamed or
    // replaced meanwhile is let go, and the next line goes to the name.
    void nextLineFindsTheFileByName_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QByteArray>("atName");
        QTest::addColumn<QByteArray>("elsewhere");
        QTest::newRow("removed") << "remove" << QByteArray("second\r\n") << QByteArray();
        QTest::newRow("renamed") << "rename" << QByteArray("second\r\n") << QByteArray("first\r\n");
        QTest::newRow("replaced") << "replace" << QByteArray("copy\r\nsecond\r\n") << QByteArray();
        // The file stays the same one and only its length changes. The next line must land at the
        // new end: written at the old offset of 7 it would leave seven zero bytes before "second".
        QTest::newRow("emptied") << "empty" << QByteArray("second\r\n") << QByteArray();
    }
    void nextLineFindsTheFileByName() {
        QFETCH(QString, change);
        QFETCH(QByteArray, atName);
        QFETCH(QByteArray, elsewhere);
        QTemporaryDir dir;
        InitLog(dir.path(), QDate(2024, 3, 5));
        const QString file = dir.filePath("5_3_2024.txt"), other = dir.filePath("saved.txt");
        WriteLog("first", 1, false, false);
        if (change == "remove") QVERIFY(QFile::remove(file));
        // An open descriptor follows the renamed file, so without a look at the name "second"
        // would end up in saved.txt.
        if (change == "rename") QVERIFY(QFile::rename(file, other));
        if (change == "replace") {
            QFile copy(other);
            QVERIFY(copy.open(QIODevice::WriteOnly));
            copy.write("copy\r\n");
            copy.close();
            // QFile::rename refuses a target that exists; std::rename puts the copy in its place
            // in one step.
            QVERIFY(std::rename(QFile::encodeName(other), QFile::encodeName(file)) == 0);
        }
        if (change == "empty") QVERIFY(QFile(file).resize(0));
        WriteLog("second", 1, false, false);
        QCOMPARE(ReadAll(file), atName);
        QCOMPARE(ReadAll(other), elsewhere);
    }

    // The file's name is followed the same way whether the system tells of
    // its changes (a watch) or each line looks at it: the latter where no
    // watch can be had, here because the process may open no more files.
    void nameFollowedWithAndWithoutAWatch_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("watched");
        QTest::addColumn<QByteArray>("atName");
        QTest::addColumn<QByteArray>("elsewhere");
        // Each change is run in both modes with the same expected contents, so the mode may not
        // alter the result.
        for (const bool watched : {true, false}) {
            const char* how = watched ? ", watched" : ", looked at";
            QTest::addRow("removed%s", how)
                << "remove" << watched << QByteArray("second\r\n") << QByteArray();
            QTest::addRow("renamed%s", how)
                << "rename" << watched << QByteArray("second\r\n") << QByteArray("first\r\n");
            QTest::addRow("replaced%s", how)
                << "replace" << watched << QByteArray("copy\r\nsecond\r\n") << QByteArray();
            // A change of rights touches the file but not its name, so both lines must stay
            // together in it.
            QTest::addRow("rights changed%s", how)
                << "chmod" << watched << QByteArray("first\r\nsecond\r\n") << QByteArray();
            QTest::addRow("unchanged%s", how)
                << "none" << watched << QByteArray("first\r\nsecond\r\n") << QByteArray();
        }
    }
    void nameFollowedWithAndWithoutAWatch() {
        QFETCH(QString, change);
        QFETCH(bool, watched);
        QFETCH(QByteArray, atName);
        QFETCH(QByteArray, elsewhere);
        QTemporaryDir dir;
        const QByteArray file = QFile::encodeName(dir.filePath("5_3_2024.txt"));
        const QByteArray other = QFile::encodeName(dir.filePath("saved.txt"));
        // The copy is prepared before the descriptor limit is lowered, as the child could not open
        // it later. Leaving the block closes it and so writes it out.
        if (change == "replace") {
            QFile copy(dir.filePath("saved.txt"));
            QVERIFY(copy.open(QIODevice::WriteOnly));
            copy.write("copy\r\n");
        }
        // Nothing here may need a descriptor but the file's own: the changes
        // are made by name.
        const auto lines = [&]() -> int {
            // Each failing step returns its own number, since a forked child can hand back only an
            // exit status.
            TAppendFile log;
            if (!log.Append(QString::fromLocal8Bit(file), "first\r\n")) return 10;
            if (log.Watched() != watched) return 11;
            if (change == "remove" && ::unlink(file) != 0) return 12;
            if (change == "rename" && std::rename(file, other) != 0) return 13;
            if (change == "replace" && std::rename(other, file) != 0) return 14;
            if (change == "chmod" && ::chmod(file, 0600) != 0) return 15;
            if (!log.Append(QString::fromLocal8Bit(file), "second\r\n")) return 16;
            // The mode must hold after the change too: when watched, a new file under the name has
            // to be watched again.
            return log.Watched() == watched ? 0 : 17;
        };
        if (watched) {
            QCOMPARE(lines(), 0);
        } else {
            // The limit is lowered in a child because the process would keep it: the hard limit
            // goes down as well, which an ordinary process can't raise again.
            const pid_t child = fork();
            if (child == 0) {
                // The lowest free descriptor is the file's; the watch would need the next.
                const int lowest = ::dup(0);
                ::close(lowest);
                // The limit is one above the highest number allowed: with 7 as the lowest free
                // descriptor it is 8, so the file gets 7 and the next open fails.
                const rlimit limit{rlim_t(lowest + 1), rlim_t(lowest + 1)};
                // _exit leaves without running destructors or exit handlers, so the child neither
                // removes the parent's temporary folder nor goes on with the tests.
                _exit(::setrlimit(RLIMIT_NOFILE, &limit) == 0 ? lines() : 20);
            }
            QVERIFY(child > 0);
            int status = 0;
            QCOMPARE(waitpid(child, &status, 0), child);
            QVERIFY(WIFEXITED(status));
            QCOMPARE(WEXITSTATUS(status), 0);
        }
        QCOMPARE(ReadAll(QString::fromLocal8Bit(file)), atName);
        QCOMPARE(ReadAll(QString::fromLocal8Bit(other)), elsewhere);
    }

    // A log name that is a link is not watched (the link could go unseen):
    // each line looks at the name, and a line after the link's removal makes
    // the file anew under the name.
    void aLinkedNameIsLookedAt() {
        QTemporaryDir dir;
        const QString file = dir.filePath("5_3_2024.txt"), target = dir.filePath("elsewhere.txt");
        // The target doesn't exist yet; the first Append creates it through the link.
        QVERIFY(QFile::link(target, file));
        TAppendFile log;
        QVERIFY(log.Append(file, "first\r\n"));
        QVERIFY(!log.Watched());
        // This removes the link and not its target, which keeps "first".
        QVERIFY(QFile::remove(file));
        QVERIFY(log.Append(file, "second\r\n"));
        QCOMPARE(ReadAll(target), QByteArray("first\r\n"));
        QCOMPARE(ReadAll(file), QByteArray("second\r\n"));
        // The name is now a plain file, so watching starts with the line that created it.
        QVERIFY(log.Watched());
    }

    // A start on another day writes to that day's file; a second start on a
    // day appends to its file.
    void eachStartDayHasItsFile() {
        QTemporaryDir dir;
        InitLog(dir.path(), QDate(2024, 3, 5));
        WriteLog("a", 1, false, false);
        InitLog(dir.path(), QDate(2024, 3, 6));
        WriteLog("b", 1, false, false);
        // Going back to an earlier day must not empty its file: "c" is expected after "a".
        InitLog(dir.path(), QDate(2024, 3, 5));
        WriteLog("c", 1, false, false);
        QCOMPARE(ReadAll(dir.filePath("5_3_2024.txt")), QByteArray("a\r\nc\r\n"));
        QCOMPARE(ReadAll(dir.filePath("6_3_2024.txt")), QByteArray("b\r\n"));
    }

    // Every line is in the file when WriteLog returns: a program killed right
    // after has lost none.
    void linesSurviveAKill() {
        QTemporaryDir dir;
        const pid_t child = fork();
        if (child == 0) {
            InitLog(dir.path(), QDate(2024, 3, 5));
            for (const char* text : {"one", "two", "three"})
                WriteLog(text, 1, false, false);
            // SIGKILL can't be caught, so nothing still held in the program's own buffers would
            // reach the file.
            raise(SIGKILL);
            _exit(0);
        }
        QVERIFY(child > 0);
        int status = 0;
        QCOMPARE(waitpid(child, &status, 0), child);
        // A child that ended in some other way, even with status 0, fails here before the contents
        // are compared.
        QVERIFY(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        QCOMPARE(ReadAll(dir.filePath("5_3_2024.txt")), QByteArray("one\r\ntwo\r\nthree\r\n"));
    }

    // The time stamp is the moment of the line, also when the lines are a
    // second or more apart.
    void stampIsTheLinesMoment() {
        QTemporaryDir dir;
        InitLog(dir.path(), QDate(2024, 3, 5));
        // The two captures are the time to the second and the milliseconds, added together below
        // to give the full moment.
        const QRegularExpression stamp(R"(^(\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d) \[(\d{1,3})\] +x$)");
        for (int i = 0; i < 3; ++i) {
            const QDateTime before = QDateTime::currentDateTime();
            WriteLog("x");
            const QDateTime after = QDateTime::currentDateTime();
            const QRegularExpressionMatch m = stamp.match(ReadLogLines(LogFileName()).last());
            QVERIFY(m.hasMatch());
            const QDateTime at = QDateTime::fromString(m.captured(1), "dd.MM.yyyy hh:mm:ss")
                                     .addMSecs(m.captured(2).toInt());
            // Both bounds are inclusive, because all three times can fall in the same millisecond.
            QVERIFY2(before <= at && at <= after, qPrintable(m.captured(0)));
            // The long pause makes the second line need new seconds; the short one makes the third
            // need new milliseconds, usually within the same second.
            QThread::msleep(i == 0 ? 1000 : 10);
        }
    }
};

LOTBOOK_CORE_TEST_MAIN(TestEventLog)
#include "tst_eventlog.moc"
