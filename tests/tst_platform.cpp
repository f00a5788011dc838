#include "CoreSupport.h"
#include "DbfFixture.h"

#include "core/CodePage.h"
#include "core/EventLog.h"
#include "data/DbUnit.h"
#include "data/DbfReader.h"
#include "platform/DurableFile.h"
#include "platform/FileServices.h"
#include "platform/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSqlQuery>

// What the operating system decides, on every system the terminal runs on
// (Linux, and Windows under Wine in CI): names in Cyrillic letters, a name
// another process takes, the one running copy, the system's errors in the
// operator's words, the event log's bytes.
//
// The program runs itself as the other process:
//   tst_platform --take FILE TEXT   writes TEXT into FILE
//   tst_platform --signal FOLDER    exit 3 when a copy runs for FOLDER, else 0
namespace {

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

int RunSelf(const QStringList& arguments) {
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), arguments);
    if (!child.waitForFinished(60000)) return -1;
    return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
}

// The operator's words: Russian, no text of the system's in English.
bool InRussian(const QString& text) {
    return !text.isEmpty() && text.contains(QRegularExpression(QStringLiteral("[а-я]"))) &&
           !text.contains(QRegularExpression(QStringLiteral("[A-Za-z]")));
}

QStringList Leftovers(const QString& folder) {
    return QDir(folder).entryList({QStringLiteral("*.part")}, QDir::Files | QDir::Hidden);
}

} // namespace

class TestPlatform : public QObject {
    Q_OBJECT

private slots:
    // A document's file never replaces a file of its name that another
    // process wrote meanwhile: the name is refused, the other file stays
    // whole, and the next name takes the document.
    void nameTakenByAnotherProcessIsNotReplaced() {
        QTemporaryDir dir;
        const QString taken = QDir(dir.path()).filePath(QStringLiteral("pm@1.txt"));
        QCOMPARE(RunSelf({QStringLiteral("--take"), taken, QStringLiteral("theirs")}), 0);
        {
            TFileBatch batch(dir.path());
            TFileError error;
            QVERIFY(batch.Add("ours\r\n", &error));
            QVERIFY2(batch.Sync(&error), qPrintable(error.Text));
            QCOMPARE(batch.Name(0, QStringLiteral("pm@1.txt"), &error), TNewFileResult::NameTaken);
            QCOMPARE(ReadAll(taken), QByteArray("theirs"));
            QCOMPARE(batch.Name(0, QStringLiteral("pm@1_2.txt"), &error), TNewFileResult::Written);
            QVERIFY2(batch.SyncNames(&error), qPrintable(error.Text));
        }
        QCOMPARE(ReadAll(QDir(dir.path()).filePath(QStringLiteral("pm@1_2.txt"))),
                 QByteArray("ours\r\n"));
        QCOMPARE(Leftovers(dir.path()), QStringList());
    }

    // Folders and files named in Cyrillic letters, as warehouses name them:
    // the database, the exchange files, a dBase table, the event log.
    void cyrillicNames() {
        QTemporaryDir dir;
        const QString folder = QDir(dir.path()).filePath(QStringLiteral("Склад №1"));
        QVERIFY(QDir().mkpath(folder));

        const QString database = QDir(folder).filePath(QStringLiteral("База.s3db"));
        QCOMPARE(CreateDatabaseFromSchema(database), QString());
        {
            TDBUnit db(database);
            db.ExecQuery({QStringLiteral("INSERT INTO Postav (Kod, Name) VALUES (7, 'Молзавод')")});
            db.Commit();
        }
        {
            TDBUnit db(database);
            QSqlQuery q(db.Connection());
            QVERIFY(q.exec(QStringLiteral("SELECT Name FROM Postav WHERE Kod = 7")) && q.next());
            QCOMPARE(q.value(0).toString(), QStringLiteral("Молзавод"));
        }

        TFileBatch batch(folder);
        TFileError error;
        QVERIFY2(batch.Add("строка\r\n", &error), qPrintable(error.Text));
        QVERIFY2(batch.Sync(&error), qPrintable(error.Text));
        QCOMPARE(batch.Name(0, QStringLiteral("Приход №5.txt"), &error), TNewFileResult::Written);
        QCOMPARE(ReadAll(QDir(folder).filePath(QStringLiteral("Приход №5.txt"))),
                 QByteArray("строка\r\n"));

        WriteDbf(QDir(folder).filePath(QStringLiteral("товары.dbf")),
                 {{QStringLiteral("KOD"), 'N', 9, 0}, {QStringLiteral("NAME"), 'C', 20, 0}},
                 {{1001, QStringLiteral("Молоко")}});
        TDbfReader table(folder, QStringLiteral("товары.dbf"));
        QVERIFY2(table.Open(), qPrintable(table.OpenError()));
        table.First();
        QVERIFY(!table.Eof());
        QCOMPARE(table.AsInteger(table.FieldIndex(QStringLiteral("KOD"))), 1001);
        QCOMPARE(table.AsText(table.FieldIndex(QStringLiteral("NAME"))), QStringLiteral("Молоко"));

        TAppendFile log;
        const QString logFile = QDir(folder).filePath(QStringLiteral("журнал.txt"));
        QVERIFY(log.Append(logFile, "1\r\n"));
        QVERIFY(log.Append(logFile, "2\r\n"));
        log.Close();
        QCOMPARE(ReadAll(logFile), QByteArray("1\r\n2\r\n"));
    }

    // The event log is read on the back office's Windows: Windows-1251, CR LF.
    void eventLogIsWindows1251() {
        QTemporaryDir dir;
        const QDate today = QDate::currentDate();
        InitLog(dir.path(), today);
        WriteLog(QStringLiteral("Начало работы."));
        WriteLog(QStringLiteral("Код 123 не принят"));
        const QByteArray bytes = ReadAll(LogFileNameFor(dir.path(), today));
        const QList<QByteArray> lines = bytes.split('\n');
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines[0].endsWith(Utf8ToCp1251(QStringLiteral("Начало работы.")) + '\r'));
        QVERIFY(lines[1].endsWith(Utf8ToCp1251(QStringLiteral("Код 123 не принят")) + '\r'));
        QVERIFY(lines[2].isEmpty());
    }

    // What the system refuses reaches the operator in Russian.
    void systemErrorsInRussian() {
        QTemporaryDir dir;
        const QString missing = QDir(dir.path()).filePath(QStringLiteral("нет такой папки"));
        TFileError error;
        TFileBatch batch(missing);
        QVERIFY(!batch.Add("x", &error));
        QVERIFY2(InRussian(error.Text), qPrintable(error.Text));

        error = {};
        QCOMPARE(RenameNoReplace(QDir(missing).filePath(QStringLiteral("a.txt")),
                                 QDir(dir.path()).filePath(QStringLiteral("b.txt")), &error),
                 TNewFileResult::Failed);
        QVERIFY2(InRussian(error.Text.section(QLatin1Char(':'), -1)), qPrintable(error.Text));
    }

    // One running copy per folder: a second start, another process, finds
    // it and brings it forward; a copy of another folder is another program.
    void oneCopyPerFolder() {
        QTemporaryDir dir;
        const QString ours = QDir(dir.path()).filePath(QStringLiteral("Терминал"));
        const QString other = QDir(dir.path()).filePath(QStringLiteral("Другой"));
        QVERIFY(QDir().mkpath(ours) && QDir().mkpath(other));
        QCOMPARE(RunSelf({QStringLiteral("--signal"), ours}), 0);

        TSingleInstance first(ours);
        QVERIFY(first.Listen());
        QSignalSpy forward(&first, &TSingleInstance::BringToFront);
        QProcess second;
        second.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--signal"), ours});
        QVERIFY(forward.wait(30000));
        QVERIFY(second.waitForFinished(30000));
        QCOMPARE(second.exitCode(), 3);
        QCOMPARE(RunSelf({QStringLiteral("--signal"), other}), 0);
    }
};

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // The arguments as Qt reads them: on Windows in UTF-16, Cyrillic names whole.
    const QStringList args = QCoreApplication::arguments();
    if (args.size() == 4 && args[1] == QLatin1String("--take")) {
        QFile f(args[2]);
        return f.open(QIODevice::WriteOnly | QIODevice::NewOnly) && f.write(args[3].toUtf8()) > 0
                   ? 0
                   : 1;
    }
    if (args.size() == 3 && args[1] == QLatin1String("--signal"))
        return TSingleInstance(args[2]).SignalRunningCopy() ? 3 : 0;
    TSoundLog::Install();
    TestPlatform tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_platform.moc"
