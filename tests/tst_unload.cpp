#include "Keys.h"
#include "ScreenTest.h"
#include "TestSupport.h"

#include "app/Exchange.h"
#include "app/RunServices.h"
#include "app/Session.h"
#include "core/CodePage.h"
#include "core/EventLog.h"
#include "core/Numbers.h"
#include "core/Settings.h"
#include "core/Status.h"
#include "data/DbUnit.h"
#include "data/Unload.h"
#include "platform/KeyCodes.h"
#include "screens/MainScreen.h"

#include "platform/DurableFile.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSysInfo>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {
// Another terminal that takes a name at the worst moment: just before this
// process renames its finished file to it.
QByteArray g_takenBeforeRename;
// The file system calls that make data durable, give names or commit, in
// order, while `g_recording`: "sync file", "sync folder", "sync all" (of the
// output folder and its files), "rename" (a document's file), "list named",
// "commit" (the database's journal goes), "remove list".
bool g_recording = false;
QStringList g_calls;
// The renames of documents' files (to a name ending in .txt) so far, and
// what happens just before each: `n` is its number.
int g_renames = 0;
std::function<void(int n)> g_beforeRename;
// Where an unloading in a child process ends as if the power were cut: "list"
// once its list is durable, "deleted" once the deletion is committed, "named"
// once the first file has its name.
QByteArray g_endAt;
bool g_listNamed = false;
void WriteBytes(const QString& file, const QByteArray& bytes);

// The path that `name` in the open folder `dir` stands for.
QByteArray PathAt(int dir, const char* name) {
    if (dir == AT_FDCWD || name[0] == '/') return name;
    return QFile::encodeName(
               QFileInfo(QStringLiteral("/proc/self/fd/%1").arg(dir)).symLinkTarget()) +
           '/' + name;
}

void EndHere(const char* point) {
    if (g_endAt == point) ::_exit(0);
}
} // namespace

// Every rename of this program (its own and Qt's) passes here first.
extern "C" int renameat2(int fromDir, const char* from, int toDir, const char* to,
                         unsigned int flags) {
    using TRename = int (*)(int, const char*, int, const char*, unsigned int);
    static const auto real = reinterpret_cast<TRename>(dlsym(RTLD_NEXT, "renameat2"));
    if (!g_takenBeforeRename.isEmpty() && g_takenBeforeRename == PathAt(toDir, to)) {
        g_takenBeforeRename.clear();
        WriteBytes(QFile::decodeName(PathAt(toDir, to)), "another terminal\r\n");
    }
    const bool document = QByteArray(to).endsWith(".txt");
    if (document) ++g_renames;
    if (document && g_beforeRename) g_beforeRename(g_renames);
    if (g_recording) g_calls << QStringLiteral("rename");
    const int r = real(fromDir, from, toDir, to, flags);
    if (document && r == 0) EndHere("named");
    return r;
}

// The list of an unloading gets its name by a rename over it.
extern "C" int rename(const char* from, const char* to) {
    using TRename = int (*)(const char*, const char*);
    static const auto real = reinterpret_cast<TRename>(dlsym(RTLD_NEXT, "rename"));
    const bool list = QByteArray(to).endsWith(".unloading");
    if (list && g_recording) g_calls << QStringLiteral("list named");
    const int r = real(from, to);
    if (list && r == 0) g_listNamed = true;
    return r;
}

extern "C" int unlink(const char* path) {
    using TUnlink = int (*)(const char*);
    static const auto real = reinterpret_cast<TUnlink>(dlsym(RTLD_NEXT, "unlink"));
    const QByteArray name(path);
    // The rollback journal goes at the commit.
    const bool journal = name.endsWith(".s3db-journal");
    if (g_recording && journal) g_calls << QStringLiteral("commit");
    if (g_recording && name.endsWith(".unloading")) g_calls << QStringLiteral("remove list");
    const int r = real(path);
    if (journal && r == 0) EndHere("deleted");
    return r;
}

extern "C" int fsync(int fd) {
    using TSync = int (*)(int);
    static const auto real = reinterpret_cast<TSync>(dlsym(RTLD_NEXT, "fsync"));
    struct stat st {};
    const bool folder = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
    // Only the output folder's: the database syncs its own files.
    if (g_recording && PathAt(fd, "").contains("/Out/"))
        g_calls << (folder ? QStringLiteral("sync folder") : QStringLiteral("sync file"));
    const int r = real(fd);
    if (folder && g_listNamed) EndHere("list");
    return r;
}

extern "C" int syncfs(int fd) {
    using TSync = int (*)(int);
    static const auto real = reinterpret_cast<TSync>(dlsym(RTLD_NEXT, "syncfs"));
    if (g_recording) g_calls << QStringLiteral("sync all");
    return real(fd);
}

namespace {
void WriteBytes(const QString& file, const QByteArray& bytes) {
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) qFatal("cannot write");
}
QByteArray ReadBytes(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

// Limits the size of the files this process writes, as a full disk would;
// the limit signal is ignored so that the write reports the error.
class TFileSizeLimit {
public:
    explicit TFileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        m_signal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = m_saved;
        limited.rlim_cur = bytes;
        if (setrlimit(RLIMIT_FSIZE, &limited) != 0) qFatal("setrlimit");
    }
    ~TFileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_signal);
    }

private:
    rlimit m_saved{};
    void (*m_signal)(int) = nullptr;
};

class TestUnload : public TScreenTest {
    Q_OBJECT

    const double stamp = DateTimeToJulian(QDateTime(QDate(2024, 3, 5), QTime(13, 45, 1)));

    void Doc(int id, int kind, const QVariant& comment, const QVariant& supplier = QVariant(),
             double date = 0) {
        db->ExecQuery({"INSERT INTO DocsHead (IdDoc, DocType, DocDate, StringCnt, Comment, IdObj1)",
                       "VALUES (:pId, :pKind, :pDate, 0, :pComment, :pPost)"},
                      {{"pId", id},
                       {"pKind", kind},
                       {"pDate", date ? date : stamp},
                       {"pComment", comment},
                       {"pPost", supplier}});
    }
    void Line(int id, int num, int tov, double kvo, const QString& key,
              const QVariant& price = QVariant(), const QVariant& numPrih = QVariant(),
              const QVariant& date = QVariant(), const QVariant& comment = QVariant(),
              const QVariant& state = QVariant()) {
        db->ExecQuery({"INSERT INTO DocsStr (IdDoc, NumStr, Tov, Kvo, FindKey, ErrorState, "
                       "Comment, Price, NumStrPrih, DateReal)",
                       "VALUES (:a, :b, :c, :d, :e, :f, :g, :h, :i, :j)"},
                      {{"a", id},
                       {"b", num},
                       {"c", tov},
                       {"d", kvo},
                       {"e", key},
                       {"f", state},
                       {"g", comment},
                       {"h", price},
                       {"i", numPrih},
                       {"j", date}});
    }
    QByteArray Out(const QString& name) const {
        QFile f(run->File("Out/" + name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // Both ways of making the files durable: one sync of the file system, as
    // on a local disk, and each file on its own, as on a network share.
    static void AddSyncModes() {
        QTest::addColumn<bool>("eachFile");
        QTest::newRow("one sync") << false;
        QTest::newRow("each file synced") << true;
    }
    static void UseSyncMode() {
        QFETCH(bool, eachFile);
        SetSyncEachFileForTests(eachFile);
    }
    int Docs() {
        QSqlQuery q = db->NewQuery();
        q.exec("SELECT (SELECT count(*) FROM DocsHead) + (SELECT count(*) FROM DocsStr)");
        return q.next() ? q.value(0).toInt() : -1;
    }

private slots:
    void cleanup() {
        SetSyncEachFileForTests(false);
        g_recording = false;
        g_beforeRename = nullptr;
        g_listNamed = false;
        EndRun();
    }

    void stampAndNames() {
        QCOMPARE(DocStamp(QDateTime(QDate(2024, 3, 5), QTime(13, 45, 1))),
                 QStringLiteral("050324-134501"));
        QCOMPARE(DocStamp(QDateTime(QDate(2031, 12, 9), QTime(0, 0, 0))),
                 QStringLiteral("091231-000000"));
        QCOMPARE(SafeFileNamePart("45/А-1"), QStringLiteral("45_А-1"));
        QCOMPARE(SafeFileNamePart("..\\..\\x"), QStringLiteral("___.._x"));
        QCOMPARE(SafeFileNamePart("a\tb:c"), QStringLiteral("a_b_c"));
        QCOMPARE(SafeFileNamePart("Счёт 45-Б"), QStringLiteral("Счёт 45-Б"));
        QCOMPARE(ExportField(QVariant(2.5)), QStringLiteral("2.5"));
        QCOMPARE(ExportField(QVariant(3.0)), QStringLiteral("3"));
        QCOMPARE(ExportField(QVariant(0.125)), QStringLiteral("0.125"));
        QCOMPARE(ExportField(QVariant(2460374.5)), QStringLiteral("2460374.5"));
        QCOMPARE(ExportField(QVariant()), QString());
    }

    // Real numbers are written as the back office has always read them: up to
    // 15 significant digits, ties at the 15th digit away from zero.
    void realNumbers_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("fraction") << 1234.5678 << "1234.5678";
        QTest::newRow("whole") << 3.0 << "3";
        QTest::newRow("weight") << 12.345 << "12.345";
        QTest::newRow("15 digits with a fraction") << 12345678901234.5 << "12345678901234.5";
        QTest::newRow("16 digits with a fraction") << 123456789012345.6 << "123456789012346";
        QTest::newRow("large whole") << -987654321098765.0 << "-987654321098765";
        QTest::newRow("negative zero") << -0.0 << "0";
        QTest::newRow("sum of tenths") << 0.1 + 0.2 << "0.3";
        QTest::newRow("binary near") << 1.005 << "1.005";
        QTest::newRow("smallest plain") << 1e-4 << "0.0001";
        QTest::newRow("small") << 1e-5 << "1e-05";
        QTest::newRow("15 digits") << 123456789012345.0 << "123456789012345";
        QTest::newRow("16 digits") << 1e15 << "1e+15";
        QTest::newRow("tie up") << 397829362872950.5 << "397829362872951";
        QTest::newRow("tie negative") << -96495241332.28125 << "-96495241332.2813";
        QTest::newRow("tie in exponent form") << 7424076732671945.0 << "7.42407673267195e+15";
        QTest::newRow("infinity") << double(INFINITY) << "inf";
    }
    void realNumbers() {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(ExportField(QVariant(value)), text);
        QCOMPARE(ExportField(QVariant(value)), QString::number(value, 'g', 15));
    }

    void noDocuments() {
        StartRun();
        TScriptedResponder ui;
        UnloadDocuments(*session);
        QCOMPARE(ui.Shown, QStringList{"Нет данных для выгрузки!"});
        QCOMPARE(QDir(run->File("Out")).entryList(QDir::Files), QStringList());
    }

    void layoutsOfTheOtherKinds() {
        StartRun();
        Doc(12, 2, "");
        Line(12, 1, 124, 2, "4601234567893", 55.9, QVariant(), QVariant(), "", 0);
        Line(12, 2, 999999999, 1.5, "ABC12345", QVariant(), QVariant(), QVariant(), "Новый йогурт",
             1);
        Doc(13, 2, "A1");
        // A label's key keeps its group separator in the database; the file
        // gets a blank for it, as for a TAB or any other control character
        // in a comment.
        Line(13, 1, 124, 0.1 + 0.2,
             "]C1010460123456789310\x1d"
             "A7",
             QVariant(), QVariant(), QVariant(), "a\tb\x01\x02", 0);
        Doc(7, 3, "ignored");
        Line(7, 2, 5, 3, "5");
        Line(7, 1, 6, 1, "6");
        Doc(8, 4, "");
        Line(8, 1, 124, 10, "124", 55.9, QVariant(), QVariant(), QVariant(), 0);
        Doc(9, 5, "x");
        Line(9, 1, 124, 1, "124", 50, QVariant(), QVariant(), QVariant(), 2);
        db->CommitRetaining();
        TScriptedResponder ui;
        QStringList status;
        SetStatusSink([&](const QString& t) { status << t; });
        UnloadDocuments(*session);
        SetStatusSink(nullptr);
        QCOMPARE(ui.Shown, QStringList{"Выгружено документов: 5"});
        QCOMPARE(
            Out("pm@12-050324-134501.txt"),
            QByteArray(
                "124\t2\t4601234567893\t0\t\r\n999999999\t1.5\tABC12345\t1\tНовый йогурт\r\n"));
        QCOMPARE(Out("pm@A1-050324-134501.txt"),
                 QByteArray("124\t0.3\t]C1010460123456789310 A7\t0\ta b  \r\n"));
        QCOMPARE(Out("rn@7-050324-134501.txt"), QByteArray("6\t1\t6\t\t\r\n5\t3\t5\t\t\r\n"));
        QCOMPARE(Out("in@8-050324-134501.txt"), QByteArray("124\t10\t124\t0\t\t55.9\r\n"));
        QCOMPARE(Out("kc@9-050324-134501.txt"), QByteArray("124\t1\t124\t2\t\r\n"));
        QCOMPARE(QDir(run->File("Out")).entryList(QDir::Files).size(), 5);
        QCOMPARE(status.first(), QStringLiteral("Идет выгрузка"));
        QVERIFY(status.contains("Выгрузка rn@7-050324-134501.txt"));
        QCOMPARE(status.last(), QString());
        QCOMPARE(Docs(), 0);
        // Deleted for good: a second connection sees no document.
        QCOMPARE(ExecOnFile(run->DatabaseFile(), "SELECT 1"), QString());
    }

    void receiptWithSupplier() {
        StartRun();
        db->ExecQuery({"INSERT INTO Postav (Kod, Name, Zak, UrName, Okpo) VALUES",
                       "(123, 'ООО Ромашка', 'пн', 'ООО «Ромашка»', ''), (124, 'ИП', '', '', '')"});
        db->ExecQuery({"INSERT INTO Zakazi (PostKod, TovKod, Kvo, KvoPrih, Price) VALUES",
                       "(123, 500, 10, 3, 600.5), (123, 501, 4, 0, 2), (123, 501, 6, 0, 3), (77, "
                       "502, 1, 0, 1)"});
        Doc(1, 1, "45", 123);
        const double expiry = DateToJulian(QDate(2024, 3, 5));
        Line(1, 1, 500, 2, "4601234567893", 600, 2, expiry);
        Line(1, 2, 500, 1, "4601234567893", 610, 2, QVariant());
        Line(1, 3, 501, 1, "501", 2.5, 1, QVariant(), "брак");
        Line(1, 4, 502, 1, "502", 1, 3, 2415018.5);
        // The same supplier and invoice a day later: its own file, one supplier file.
        Doc(2, 1, "45", 123, stamp + 1);
        db->CommitRetaining();
        TScriptedResponder ui;
        UnloadDocuments(*session);
        QCOMPARE(ui.Shown, QStringList{"Выгружено документов: 2"});
        // The orders are summed per goods: two order rows of 501 do not double its
        // received quantity, two lines of 500 do not double its order.
        QCOMPARE(Out("pr@123-45-050324-134501.txt"),
                 QByteArray("501\t501\t10\t5\t1\t1\t2.5\t\tбрак\r\n"
                            "500\t4601234567893\t10\t600.5\t2\t3\t610\t2460374.5\t\r\n"
                            "502\t502\t\t\t3\t1\t1\t2415018.5\t\r\n"));
        QCOMPARE(Out("pr@123-45-060324-134501.txt"), QByteArray());
        QCOMPARE(Out("ZP@123-45.txt"), Utf8ToCp1251("123\tООО Ромашка\tпн\tООО «Ромашка»\r\n"));
        QCOMPARE(QDir(run->File("Out")).entryList(QDir::Files).size(), 3);
    }

    // A TAB or a line break inside a name from the reference files becomes a
    // blank: the supplier's line stays one line of four fields.
    void controlCharactersInNamesBecomeBlanks() {
        StartRun();
        db->ExecQuery({"INSERT INTO Postav (Kod, Name, Zak, UrName, Okpo) VALUES",
                       "(123, 'ООО' || char(9) || 'Ромашка', 'пн', 'ООО' || char(13, 10) || "
                       "'«Ромашка»', '')"});
        Doc(1, 1, "45", 123);
        db->CommitRetaining();
        TScriptedResponder ui;
        UnloadDocuments(*session);
        QCOMPARE(ui.Shown, QStringList{"Выгружено документов: 1"});
        QCOMPARE(Out("ZP@123-45.txt"), Utf8ToCp1251("123\tООО Ромашка\tпн\tООО  «Ромашка»\r\n"));
        QVERIFY(!ReadLogLines(LogFileName())
                     .filter("Управляющие символы заменены пробелами: \"ООО Ромашка\"")
                     .isEmpty());
    }

    void receiptWithoutSupplier() {
        StartRun();
        Doc(3, 1, "7", QVariant());
        Line(3, 1, 500, 2, "500", 1.25, 1);
        Line(3, 2, 500, 3, "500", 1.5, 1);
        Doc(4, 1, "8", 0);
        Doc(5, 1, "9", "");
        // Lines by supplier line; those of one supplier line by goods, then key.
        Doc(6, 1, "10", QVariant());
        Line(6, 1, 502, 1, "502", 1, 2);
        Line(6, 2, 501, 1, "501b", 1, 2);
        Line(6, 3, 501, 1, "501a", 1, 2);
        Line(6, 4, 503, 1, "503", 1, 1);
        db->CommitRetaining();
        TScriptedResponder ui;
        UnloadDocuments(*session);
        QCOMPARE(Out("pr@0-7-050324-134501.txt"), QByteArray("500\t500\t0\t0\t1\t5\t1.5\t\t\r\n"));
        QCOMPARE(Out("pr@0-8-050324-134501.txt"), QByteArray());
        QCOMPARE(Out("pr@0-9-050324-134501.txt"), QByteArray());
        QCOMPARE(Out("pr@0-10-050324-134501.txt"), QByteArray("503\t503\t0\t0\t1\t1\t1\t\t\r\n"
                                                              "501\t501a\t0\t0\t2\t1\t1\t\t\r\n"
                                                              "501\t501b\t0\t0\t2\t1\t1\t\t\r\n"
                                                              "502\t502\t0\t0\t2\t1\t1\t\t\r\n"));
        QCOMPARE(QDir(run->File("Out")).entryList(QDir::Files).size(), 4);
    }

    void unsafeCommentsStayInTheFolder() {
        StartRun();
        Doc(5, 2, "../../evil");
        Doc(6, 1, "..\\x/y", 0);
        db->CommitRetaining();
        TScriptedResponder ui;
        UnloadDocuments(*session);
        QCOMPARE(QDir(run->File("Out")).entryList(QDir::Files),
                 (QStringList{"pm@___.._evil-050324-134501.txt", "pr@0-___x_y-050324-134501.txt"}));
        QVERIFY(!QFile::exists(run->File("evil-050324-134501.txt")));
    }

    void missingOutputFolderDeletesNothing() {
        StartRun();
        Doc(1, 3, "");
        Line(1, 1, 5, 1, "5");
        db->CommitRetaining();
        QVERIFY(QDir(run->File("Out")).removeRecursively());
        TScriptedResponder ui;
        UnloadDocuments(*session);
        QCOMPARE(ui.Shown.size(), 1);
        QVERIFY(ui.Shown[0].startsWith("Выгрузка прервана, документы не удалены."));
        QVERIFY(ReadLogLines(LogFileName()).last().contains("rn@1-050324-134501.txt"));
        QCOMPARE(Docs(), 2);
    }

    // The output folder cannot take files: the operator reads why in
    // Russian, with the file's name; the system's own words (English) go to
    // the event log only. Nothing is deleted.
    void unwritableOutputFolderSaysWhyInRussian_data() {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("systemText");
        QTest::newRow("a file in place of the folder") << "file"
                                                       << "в пути вместо папки находится файл"
                                                       << "Not a directory";
        QTest::newRow("a read-only disk") << "readonly"
                                          << "диск доступен только для чтения"
                                          << "Read-only file system";
    }
    void unwritableOutputFolderSaysWhyInRussian() {
        QFETCH(QString, state);
        QFETCH(QString, reason);
        QFETCH(QString, systemText);
        StartRun();
        Doc(1, 3, "");
        Line(1, 1, 5, 1, "5");
        db->CommitRetaining();
        const QByteArray out = QFile::encodeName(run->File("Out"));
        struct TUnmount {
            QByteArray path;
            ~TUnmount() {
                if (!path.isEmpty()) ::umount2(path.constData(), MNT_DETACH);
            }
        } unmount;
        if (state == "file") {
            QVERIFY(QDir(run->File("Out")).removeRecursively());
            run->WriteFile("Out", "not a folder");
        } else {
            // Root may write anywhere: only a read-only file system refuses it.
            if (::mount("tmpfs", out.constData(), "tmpfs", MS_RDONLY, "size=16k") != 0)
                QSKIP("no mount here (it needs root)");
            unmount.path = out;
        }
        TScriptedResponder ui;
        UnloadDocuments(*session);
        const QString file = QDir::toNativeSeparators(run->File("Out/rn@1-050324-134501.txt"));
        QCOMPARE(ui.Shown, QStringList{"Выгрузка прервана, документы не удалены. Ошибка записи в "
                                       "файл " +
                                       file + ": " + reason});
        const QString logged = ReadLogLines(LogFileName()).last();
        QVERIFY2(logged.contains(file + ": " + reason) && logged.contains(systemText),
                 qPrintable(logged));
        QCOMPARE(Docs(), 2);
    }

    // Every system error code reaches the operator in Russian words.
    void systemErrorsInRussian() {
        const QRegularExpression latin("[A-Za-z]");
        for (int code = 1; code < 134; ++code) {
            const QString text = FileErrorText(code);
            QVERIFY2(!text.isEmpty() && !text.contains(latin),
                     qPrintable(QString("%1: %2").arg(code).arg(text)));
        }
        QCOMPARE(FileError(ENOTDIR).System, QString::fromLocal8Bit(std::strerror(ENOTDIR)));
    }

    // A write that really fails: the process may not make files larger than
    // 8 KB (as a full disk refuses the rest of a file). The small document is
    // written, the large one fails and the writing stops there (the small one
    // after it is not written); no file gets its name, nothing is deleted, no
    // temporary file stays, and the next run writes all three.
    void fileSizeLimitStopsTheRunAndDeletesNothing_data() { AddSyncModes(); }
    void fileSizeLimitStopsTheRunAndDeletesNothing() {
        UseSyncMode();
        StartRun();
        Doc(1, 3, "");
        Line(1, 1, 5, 1, "5");
        Doc(2, 3, "");
        for (int i = 1; i <= 400; ++i)
            Line(2, i, 100000 + i, i, QString("46%1").arg(i, 11, 10, QChar('0')), QVariant(),
                 QVariant(), QVariant(), QString(20, QChar(0x0416)));
        Doc(3, 3, "");
        Line(3, 1, 6, 1, "6");
        db->CommitRetaining();
        TScriptedResponder ui;
        {
            TFileSizeLimit limit(8 * 1024);
            UnloadDocuments(*session);
        }
        QCOMPARE(ui.Shown.size(), 1);
        QVERIFY2(ui.Shown[0].startsWith("Выгрузка прервана, документы не удалены. Ошибка записи в "
                                        "файл ") &&
                     ui.Shown[0].contains("rn@2-050324-134501.txt"),
                 qPrintable(ui.Shown[0]));
        QVERIFY2(ui.Shown[0].endsWith(": превышен допустимый размер файла"),
                 qPrintable(ui.Shown[0]));
        QCOMPARE(Docs(), 405);
        QCOMPARE(QDir(run->File("Out")).entryList(QDir::Files | QDir::Hidden), QStringList());
        ui.Shown.clear();
        UnloadDocuments(*session);
        QCOMPARE(ui.Shown, QStringList{"Выгружено документов: 3"});
        QCOMPARE(QDir(run->File("Out")).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{"rn@1-050324-134501.txt", "rn@2-050324-134501.txt",
                              "rn@3-050324-134501.txt"}));
        QCOMPARE(Out("rn@2-050324-134501.txt").count("\r\n"), 400);
        QCOMPARE(Docs(), 0);
    }

    // Names already taken: by another document of the run, by a file that the
    // back office has not collected, by another terminal's file. A different
    // file is never replaced; the same content is.
    void takenNamesGetASuffix() {
        StartRun();
        Doc(1, 2, "A/1");
        Line(1, 1, 5, 1, "5");
        Doc(2, 2, "A:1");
        Line(2, 1, 6, 2, "6");
        Doc(3, 2, "B");
        Line(3, 1, 7, 3, "7");
        Doc(4, 2, "C");
        Line(4, 1, 8, 4, "8");
        Doc(5, 2, "D");
        db->CommitRetaining();
        run->WriteFile("Out/pm@B-050324-134501.txt", "left from yesterday\r\n");
        run->WriteFile("Out/pm@B-050324-134501_2.txt", "another terminal\r\n");
        run->WriteFile("Out/pm@C-050324-134501.txt", "8\t4\t8\t\t\r\n");
        TScriptedResponder ui;
        UnloadDocuments(*session);
        QCOMPARE(ui.Shown, QStringList{"Выгружено документов: 5"});
        QCOMPARE(QDir(run->File("Out")).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{"pm@A_1-050324-134501.txt", "pm@A_1-050324-134501_2.txt",
                              "pm@B-050324-134501.txt", "pm@B-050324-134501_2.txt",
                              "pm@B-050324-134501_3.txt", "pm@C-050324-134501.txt",
                              "pm@D-050324-134501.txt"}));
        QCOMPARE(Out("pm@A_1-050324-134501.txt"), QByteArray("5\t1\t5\t\t\r\n"));
        QCOMPARE(Out("pm@A_1-050324-134501_2.txt"), QByteArray("6\t2\t6\t\t\r\n"));
        QCOMPARE(Out("pm@B-050324-134501.txt"), QByteArray("left from yesterday\r\n"));
        QCOMPARE(Out("pm@B-050324-134501_2.txt"), QByteArray("another terminal\r\n"));
        QCOMPARE(Out("pm@B-050324-134501_3.txt"), QByteArray("7\t3\t7\t\t\r\n"));
        QCOMPARE(Docs(), 0);
    }

    // The output folder's disk is full (a small file system mounted there):
    // the message says so in words, and nothing is deleted.
    void fullDiskSaysSo_data() { AddSyncModes(); }
    void fullDiskSaysSo() {
        UseSyncMode();
        StartRun();
        Doc(1, 3, "");
        for (int i = 1; i <= 2000; ++i)
            Line(1, i, 100000 + i, i, QString("46%1").arg(i, 11, 10, QChar('0')));
        db->CommitRetaining();
        const QByteArray out = QFile::encodeName(run->File("Out"));
        if (::mount("tmpfs", out.constData(), "tmpfs", 0, "size=16k") != 0)
            QSKIP("no mount here (it needs root)");
        struct TUnmount {
            QByteArray path;
            ~TUnmount() { ::umount2(path.constData(), MNT_DETACH); }
        } unmount{out};
        TScriptedResponder ui;
        UnloadDocuments(*session);
        QCOMPARE(ui.Shown.size(), 1);
        QVERIFY2(ui.Shown[0].startsWith("Выгрузка прервана, документы не удалены.") &&
                     ui.Shown[0].endsWith(": нет места на диске"),
                 qPrintable(ui.Shown[0]));
        QCOMPARE(QDir(run->File("Out")).entryList(QDir::Files | QDir::Hidden), QStringList());
        QCOMPARE(Docs(), 2001); // the header and its lines
    }

    // A damaged page of the lines' table: the unloading stops with the reason
    // in words, names no file and deletes nothing.
    void damagedDatabaseSaysSo() {
        StartRun();
        Doc(1, 3, "");
        for (int i = 1; i <= 3000; ++i)
            Line(1, i, 100000 + i, i, QString("46%1").arg(i, 11, 10, QChar('0')));
        db->CommitRetaining();
        const QString file = run->DatabaseFile();
        TSettings settings = session->Settings();
        CloseRun();
        QCOMPARE(DamageTable(file, "DocsStr"), QString());
        db = std::make_unique<TDBUnit>(file);
        session = std::make_unique<TSession>(*db, std::move(settings), TestInput());
        TScriptedResponder ui;
        UnloadDocuments(*session);
        QCOMPARE(ui.Shown.size(), 1);
        QVERIFY2(ui.Shown[0].startsWith("Выгрузка прервана, документы не удалены.") &&
                     ui.Shown[0].endsWith("база данных повреждена"),
                 qPrintable(ui.Shown[0]));
        QCOMPARE(QDir(run->File("Out")).entryList(QDir::Files | QDir::Hidden), QStringList());
        QSqlQuery q = db->NewQuery();
        QVERIFY(q.exec("SELECT count(*) FROM DocsHead") && q.next());
        QCOMPARE(q.value(0).toInt(), 1);
    }

    // A document is on the terminal or in the output folder, never both: every
    // file is made durable under a temporary name (all at once, or each on
    // its own), then the list of the unloading (written, synced, renamed
    // into place, the folder synced); the deletion commits; only then does
    // each file get its name, the folder is synced and the list goes.
    void documentsGoBeforeTheFilesAreNamed_data() { AddSyncModes(); }
    void documentsGoBeforeTheFilesAreNamed() {
        UseSyncMode();
        QFETCH(bool, eachFile);
        StartRun();
        db->ExecQuery({"INSERT INTO Postav (Kod, Name) VALUES (123, 'ООО Ромашка')"});
        Doc(1, 1, "45", 123);
        Line(1, 1, 500, 2, "500", 1.5, 1);
        Doc(2, 1, "45", 123, stamp + 1); // the same supplier file: written once
        Doc(3, 3, "");
        Line(3, 1, 5, 1, "5");
        db->CommitRetaining();
        const bool once = TFileBatch(run->File("Out")).SyncsOnce();
        // Linux 5.8 and later on a local disk, as here, unless told otherwise.
        QCOMPARE(once, !eachFile);
        TScriptedResponder ui;
        g_calls.clear();
        g_recording = true;
        UnloadDocuments(*session);
        g_recording = false;
        QCOMPARE(ui.Shown, QStringList{"Выгружено документов: 3"});
        QStringList expected;
        if (once)
            expected << "sync all";
        else
            expected << "sync file"
                     << "sync file"
                     << "sync file"
                     << "sync file";
        expected << "sync file"
                 << "list named"
                 << "sync folder"
                 << "commit"
                 << "rename"
                 << "rename"
                 << "rename"
                 << "rename"
                 << "sync folder"
                 << "remove list";
        QCOMPARE(g_calls, expected);
        QCOMPARE(QDir(run->File("Out")).entryList(QDir::Files | QDir::Hidden).size(), 4);
        QCOMPARE(Docs(), 0);
    }

    // An unloading that ends at any step (here as at a power cut: its
    // process ends there) is finished by the next one, after a line was
    // added meanwhile: every document in exactly one file. Two documents of
    // one name and the same bytes stay two files.
    void endedUnloadingIsFinishedNextTime_data() {
        QTest::addColumn<QByteArray>("endAt");
        QTest::addColumn<bool>("documentsStayed");
        QTest::addColumn<int>("named");
        QTest::newRow("list made") << QByteArray("list") << true << 0;
        QTest::newRow("documents deleted") << QByteArray("deleted") << false << 0;
        QTest::newRow("one file named") << QByteArray("named") << false << 1;
    }
    void endedUnloadingIsFinishedNextTime() {
        QFETCH(QByteArray, endAt);
        QFETCH(bool, documentsStayed);
        QFETCH(int, named);
        StartRun();
        db->ExecQuery({"INSERT INTO Postav (Kod, Name) VALUES (123, 'ООО Ромашка')"});
        Doc(1, 2, "A");
        Line(1, 1, 5, 1, "5");
        Doc(2, 2, "A");
        Line(2, 1, 5, 1, "5");
        Doc(3, 1, "45", 123);
        Line(3, 1, 500, 2, "500", 1.5, 1);
        Doc(4, 3, "");
        Line(4, 1, 6, 1, "6");
        db->CommitRetaining();
        const TSettings settings = session->Settings();
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            g_endAt = endAt;
            UnloadDocuments(*db, settings);
            ::_exit(3); // it should have ended before
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        session.reset();
        db = std::make_unique<TDBUnit>(run->DatabaseFile());
        session = std::make_unique<TSession>(*db, TSettings(settings), TestInput());
        QCOMPARE(Docs(), documentsStayed ? 8 : 0);
        const QDir out(run->File("Out"));
        QCOMPARE(out.entryList({"*.txt"}, QDir::Files).size(), named);
        QVERIFY(out.exists(UnloadingListName(run->DatabaseFile())));

        // A line added to a document still on the terminal, else a new one.
        if (documentsStayed) {
            Line(4, 2, 7, 2, "7");
        } else {
            Doc(9, 2, "B");
            Line(9, 1, 8, 1, "8");
        }
        db->CommitRetaining();
        TScriptedResponder ui;
        UnloadDocuments(*session);
        QCOMPARE(ui.Shown, QStringList{documentsStayed ? "Выгружено документов: 4"
                                                       : "Выгружено документов: 1"});
        QMap<QString, QByteArray> expected{
            {"pm@A-050324-134501.txt", "5\t1\t5\t\t\r\n"},
            {"pm@A-050324-134501_2.txt", "5\t1\t5\t\t\r\n"},
            {"pr@123-45-050324-134501.txt", "500\t500\t\t\t1\t2\t1.5\t\t\r\n"},
            {"ZP@123-45.txt", Utf8ToCp1251("123\tООО Ромашка\r\n")},
            {"rn@4-050324-134501.txt", "6\t1\t6\t\t\r\n"}};
        if (documentsStayed)
            expected["rn@4-050324-134501.txt"] += "7\t2\t7\t\t\r\n";
        else
            expected["pm@B-050324-134501.txt"] = "8\t1\t8\t\t\r\n";
        QMap<QString, QByteArray> found;
        for (const QString& name : out.entryList(QDir::Files | QDir::Hidden))
            found[name] = ReadBytes(out.filePath(name));
        QCOMPARE(found, expected);
        QCOMPARE(Docs(), 0);
    }

    // The output folder becomes read-only at the third file's name (a real
    // refusal of the file system): the documents are already off the
    // terminal, the message says so, and their files wait under the names
    // the list gives. A new document is added; the next unloading names the
    // waiting files and unloads it: every document in exactly one file.
    void renameRefusedAtTheThirdFile() {
        StartRun();
        for (int id = 1; id <= 4; ++id) {
            Doc(id, 2, QString(QChar('A' + id - 1)));
            Line(id, 1, id, id, QString::number(id));
        }
        db->CommitRetaining();
        const QByteArray out = QFile::encodeName(run->File("Out"));
        if (::mount("tmpfs", out.constData(), "tmpfs", 0, "size=1m") != 0)
            QSKIP("no mount here (it needs root)");
        struct TUnmount {
            QByteArray path;
            ~TUnmount() { ::umount2(path.constData(), MNT_DETACH); }
        } unmount{out};
        g_renames = 0;
        g_beforeRename = [&](int n) {
            if (n == 3 &&
                ::mount(nullptr, out.constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
                qFatal("remount: %s", std::strerror(errno));
        };
        TScriptedResponder ui;
        UnloadDocuments(*session);
        g_beforeRename = nullptr;
        const QString third = QDir::toNativeSeparators(run->File("Out/pm@C-050324-134501.txt"));
        QCOMPARE(ui.Shown, QStringList{"Документы удалены с терминала (4), но не все их файлы "
                                       "получили имена: Ошибка записи в файл " +
                                       third +
                                       ": диск доступен только для чтения. Имена будут даны при "
                                       "следующей выгрузке."});
        QCOMPARE(Docs(), 0);
        const QDir folder(run->File("Out"));
        QCOMPARE(folder.entryList({"*.txt"}, QDir::Files),
                 (QStringList{"pm@A-050324-134501.txt", "pm@B-050324-134501.txt"}));
        QCOMPARE(folder.entryList({"*.part"}, QDir::Files | QDir::Hidden).size(), 2);
        QVERIFY(folder.exists(UnloadingListName(run->DatabaseFile())));

        // While the folder stays read-only, nothing new goes.
        Doc(5, 2, "E");
        Line(5, 1, 5, 5, "5");
        db->CommitRetaining();
        ui.Shown.clear();
        UnloadDocuments(*session);
        QCOMPARE(ui.Shown.size(), 1);
        QVERIFY2(ui.Shown[0].startsWith("Выгрузка прервана, документы не удалены. Ошибка записи в "
                                        "файл " +
                                        third),
                 qPrintable(ui.Shown[0]));
        QCOMPARE(Docs(), 2);

        QCOMPARE(::mount(nullptr, out.constData(), nullptr, MS_REMOUNT, nullptr), 0);
        ui.Shown.clear();
        UnloadDocuments(*session);
        QCOMPARE(ui.Shown, QStringList{"Выгружено документов: 1"});
        QMap<QString, QByteArray> found;
        for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden))
            found[name] = ReadBytes(folder.filePath(name));
        QCOMPARE(found, (QMap<QString, QByteArray>{{"pm@A-050324-134501.txt", "1\t1\t1\t\t\r\n"},
                                                   {"pm@B-050324-134501.txt", "2\t2\t2\t\t\r\n"},
                                                   {"pm@C-050324-134501.txt", "3\t3\t3\t\t\r\n"},
                                                   {"pm@D-050324-134501.txt", "4\t4\t4\t\t\r\n"},
                                                   {"pm@E-050324-134501.txt", "5\t5\t5\t\t\r\n"}}));
        QCOMPARE(Docs(), 0);
    }

    // The deletion fails for real (the process may not write more than 16 KB
    // to a file, and the database's journal needs more): the reason reaches
    // the operator in Russian, the database's own words the event log only;
    // the documents stay, and no file is left in the output folder.
    void deletionRefusedTakesEverythingBack() {
        StartRun();
        for (int id = 1; id <= 20; ++id) {
            Doc(id, 3, "");
            for (int n = 1; n <= 100; ++n)
                Line(id, n, 100000 + n, n, QString("46%1").arg(id * 1000 + n, 11, 10, QChar('0')));
        }
        db->CommitRetaining();
        TScriptedResponder ui;
        {
            TFileSizeLimit limit(16 * 1024);
            UnloadDocuments(*session);
        }
        QCOMPARE(ui.Shown, QStringList{"Выгрузка прервана, документы не удалены. Ошибка удаления "
                                       "документов: ошибка записи на диск"});
        QCOMPARE(QDir(run->File("Out")).entryList(QDir::Files | QDir::Hidden), QStringList());
        QCOMPARE(Docs(), 20 + 2000);
        QVERIFY2(ReadLogLines(LogFileName()).last().endsWith("[disk I/O error]"),
                 qPrintable(ReadLogLines(LogFileName()).last()));
        ui.Shown.clear();
        UnloadDocuments(*session);
        QCOMPARE(ui.Shown, QStringList{"Выгружено документов: 20"});
        QCOMPARE(QDir(run->File("Out")).entryList(QDir::Files | QDir::Hidden).size(), 20);
    }

    // A folder that holds many files of a name from earlier unloadings: the
    // free names are found from one reading of the folder, with one rename
    // per file (on a slow share each rename is a round trip).
    void takenNamesCostNoRenames() {
        StartRun();
        for (int round = 0; round < 2; ++round) {
            for (int i = 1; i <= 30; ++i) {
                const int id = round * 30 + i;
                Doc(id, 2, "A");
                Line(id, 1, 5, 1, QString::number(10 + id)); // all of one size
            }
            db->CommitRetaining();
            TScriptedResponder ui;
            g_renames = 0;
            UnloadDocuments(*session);
            QCOMPARE(ui.Shown, QStringList{"Выгружено документов: 30"});
            QCOMPARE(g_renames, 30);
        }
        const QDir out(run->File("Out"));
        QStringList keys;
        for (const QString& name : out.entryList(QDir::Files | QDir::Hidden)) {
            QVERIFY2(name.startsWith("pm@A-050324-134501"), qPrintable(name));
            keys << ReadBytes(out.filePath(name)).split('\t').value(2);
        }
        keys.sort();
        QStringList all;
        for (int id = 1; id <= 60; ++id)
            all << QString::number(10 + id);
        all.sort();
        QCOMPARE(keys, all);
    }

    // A run of this terminal killed while it wrote left a temporary file: the
    // next unloading removes it. The files of another terminal (also one of
    // the same host name: set up from one image), of a run still going and
    // those an unfinished unloading lists stay.
    void leftoversOfThisTerminalAreRemoved() {
        StartRun();
        Doc(1, 2, "A");
        Line(1, 1, 5, 1, "5");
        db->CommitRetaining();
        QProcess ended;
        ended.start("true");
        QVERIFY(ended.waitForFinished());
        const qint64 deadPid = ended.processId() ? ended.processId() : 999999;
        QString host = QSysInfo::machineHostName();
        for (QChar& c : host)
            if (!(c.isLetterOrNumber() && c.unicode() < 0x80)) c = '_';
        // The machine's id tells two terminals of one host name apart.
        QCOMPARE(TerminalTag().startsWith(host + "_"), !QSysInfo::machineUniqueId().isEmpty());
        const auto part = [&](const QString& tag, qint64 pid) {
            return QString(".lotbook-%1-%2-0123456789abcdef.part").arg(tag).arg(pid);
        };
        const QString dead = part(TerminalTag(), deadPid);
        const QString running = part(TerminalTag(), ::getppid());
        const QString sameHost = part(host + "_0badf00d", deadPid);
        const QString other = part("otherterminal", 1);
        for (const QString& name : {dead, running, sameHost, other})
            run->WriteFile("Out/" + name, "half a file");
        TScriptedResponder ui;
        UnloadDocuments(*session);
        QCOMPARE(ui.Shown, QStringList{"Выгружено документов: 1"});
        QVERIFY(!QFile::exists(run->File("Out/" + dead)));
        for (const QString& name : {running, sameHost, other})
            QVERIFY2(QFile::exists(run->File("Out/" + name)), qPrintable(name));
        QVERIFY(QFile::exists(run->File("Out/pm@A-050324-134501.txt")));
        QVERIFY(!ReadLogLines(LogFileName())
                     .filter("Удалено незаконченных файлов прежней выгрузки: 1")
                     .isEmpty());

        // A temporary file that this terminal's list names waits for its name.
        const QString listed = part(TerminalTag(), deadPid).replace("0123", "4567");
        run->WriteFile("Out/" + listed, "a document already off the terminal");
        run->WriteFile("Out/" + UnloadingListName(run->DatabaseFile()),
                       "... " + listed.toUtf8() + " ...");
        QCOMPARE(RemoveLeftoverParts(run->File("Out")), 0);
        QVERIFY(QFile::exists(run->File("Out/" + listed)));
    }

    // The new name is given only where no file has it: never by copying over
    // a file another writer has just made, and the old name stays on failure.
    void renameNeverReplaces_data() {
        QTest::addColumn<QString>("state");
        QTest::addColumn<int>("result");
        QTest::newRow("free name") << "free" << int(TNewFileResult::Written);
        QTest::newRow("name taken") << "taken" << int(TNewFileResult::NameTaken);
        QTest::newRow("no such file") << "missing" << int(TNewFileResult::Failed);
        QTest::newRow("no such folder") << "nofolder" << int(TNewFileResult::Failed);
        QTest::newRow("another file system") << "otherdisk" << int(TNewFileResult::Failed);
    }
    void renameNeverReplaces() {
        QFETCH(QString, state);
        QFETCH(int, result);
        QTemporaryDir dir;
        const QString from = dir.filePath("part");
        QString to = dir.filePath("pm@1.txt");
        if (state != "missing") WriteBytes(from, "ours\r\n");
        if (state == "taken") WriteBytes(to, "another terminal\r\n");
        if (state == "nofolder") to = dir.filePath("gone/pm@1.txt");
        struct TUnmount {
            QByteArray path;
            ~TUnmount() {
                if (!path.isEmpty()) ::umount2(path.constData(), MNT_DETACH);
            }
        } unmount;
        if (state == "otherdisk") {
            // A small file system of its own mounted in the folder: a rename
            // into it must move the data, which a rename never does.
            const QByteArray other = QFile::encodeName(dir.filePath("other"));
            QVERIFY(QDir(dir.path()).mkdir("other"));
            if (::mount("tmpfs", other.constData(), "tmpfs", 0, "size=64k") != 0)
                QSKIP("no mount here (it needs root)");
            unmount.path = other;
            to = dir.filePath("other/pm@1.txt");
        }
        TFileError error;
        QCOMPARE(int(RenameNoReplace(from, to, &error)), result);
        QCOMPARE(error.Text.isEmpty(), result != int(TNewFileResult::Failed));
        if (state == "otherdisk") QCOMPARE(error.Text, QString("файлы находятся на разных дисках"));
        if (state == "nofolder") QCOMPARE(error.Text, QString("файл или папка не найдены"));
        if (state == "free") {
            QCOMPARE(ReadBytes(to), QByteArray("ours\r\n"));
            QVERIFY(!QFileInfo::exists(from));
        } else {
            if (state == "taken") QCOMPARE(ReadBytes(to), QByteArray("another terminal\r\n"));
            QCOMPARE(QFileInfo::exists(from), state != "missing");
        }
    }

    // Another terminal takes the name between the check and the rename: its
    // file stays whole, and this document goes to the next name.
    void nameTakenDuringTheRename() {
        QTemporaryDir dir;
        const QString path = dir.filePath("pm@1.txt");
        g_takenBeforeRename = QFile::encodeName(path);
        {
            TFileBatch batch(dir.path());
            TFileError error;
            QVERIFY(batch.Add("ours\r\n", &error) && batch.Sync(&error));
            QCOMPARE(int(batch.Name(0, "pm@1.txt", &error)), int(TNewFileResult::NameTaken));
            QVERIFY(!batch.SameAs(0, "pm@1.txt"));
        }
        QVERIFY(g_takenBeforeRename.isEmpty());
        QCOMPARE(ReadBytes(path), QByteArray("another terminal\r\n"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"pm@1.txt"});

        StartRun();
        Doc(1, 2, "A");
        Line(1, 1, 5, 1, "5");
        db->CommitRetaining();
        g_takenBeforeRename = QFile::encodeName(run->File("Out/pm@A-050324-134501.txt"));
        TScriptedResponder ui;
        UnloadDocuments(*session);
        QCOMPARE(ui.Shown, QStringList{"Выгружено документов: 1"});
        QCOMPARE(Out("pm@A-050324-134501.txt"), QByteArray("another terminal\r\n"));
        QCOMPARE(Out("pm@A-050324-134501_2.txt"), QByteArray("5\t1\t5\t\t\r\n"));
        QCOMPARE(Docs(), 0);
    }

    // Two writers (two terminals on one share) take names in one folder at
    // once, each name first come, first served: every file holds what its
    // writer was told it wrote, and no file is written twice.
    void twoWritersShareAFolder() {
        QTemporaryDir dir;
        constexpr int kNames = 300;
        struct TWriter {
            QString tag;
            QStringList written;
            QString error;
        };
        TWriter writers[2] = {{"A", {}, {}}, {"B", {}, {}}};
        const auto work = [&](TWriter& w) {
            TFileBatch batch(dir.path());
            TFileError error;
            for (int i = 0; i < kNames; ++i)
                if (!batch.Add((w.tag + QString::number(i)).toUtf8(), &error)) w.error = error.Text;
            if (!batch.Sync(&error)) w.error = error.Text;
            for (int i = 0; i < kNames; ++i)
                for (int suffix = 1; suffix <= 3; ++suffix) {
                    const QString name = QString("pm@%1_%2.txt").arg(i).arg(suffix);
                    const TNewFileResult r = batch.Name(i, name, &error);
                    if (r == TNewFileResult::Written) {
                        w.written << name;
                        break;
                    }
                    if (r == TNewFileResult::Failed) w.error = error.Text;
                }
            if (!batch.SyncNames(&error)) w.error = error.Text;
        };
        std::thread a([&] { work(writers[0]); });
        work(writers[1]);
        a.join();
        QCOMPARE(writers[0].error, QString());
        QCOMPARE(writers[1].error, QString());
        QCOMPARE(writers[0].written.size() + writers[1].written.size(), 2 * kNames);
        for (const TWriter& w : writers)
            for (const QString& name : w.written)
                QCOMPARE(ReadBytes(dir.filePath(name)),
                         (w.tag + name.section('@', 1).section('_', 0, 0)).toUtf8());
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2 * kNames);
    }

    // A long comment is kept whole in the data but shortened in the file name.
    void longCommentIsShortenedInTheName_data() {
        QTest::addColumn<QString>("comment");
        QTest::newRow("303 Latin letters") << QString(303, QChar('x'));
        QTest::newRow("303 Cyrillic letters") << QString(303, QChar(0x0416));
        QTest::newRow("emoji at the cut") << QString(99, QChar('x')) + QString::fromUtf8("😀😀");
    }
    void longCommentIsShortenedInTheName() {
        QFETCH(QString, comment);
        StartRun();
        Doc(1, 1, comment, 123);
        Line(1, 1, 5, 1, "5");
        db->CommitRetaining();
        TScriptedResponder ui;
        UnloadDocuments(*session);
        QCOMPARE(ui.Shown, QStringList{"Выгружено документов: 1"});
        const QStringList files = QDir(run->File("Out")).entryList(QDir::Files);
        QCOMPARE(files.size(), 2); // the receipt and its supplier file
        for (const QString& f : files) {
            QVERIFY2(f.toUtf8().size() <= 255 - 10, qPrintable(f));
            QVERIFY(f.mid(3).startsWith("123-" + comment.left(50)));
        }
    }

    void keyFourOnTheMainMenu() {
        run = std::make_unique<TRunFolder>();
        TRunServices mServices(TestApp(), run->Path());
        TfmMain m(mServices);
        m.show();
        QVERIFY(QTest::qWaitForWindowActive(&m));
        TScriptedResponder ui;
        Keys::Press(52);
        QTRY_COMPARE(ui.Shown, QStringList{"Нет данных для выгрузки!"});
    }

    void wifiNeedsOutDir() {
        StartRun("<S><ExchangeMode Value='1'/><Dirs OutDir='.\\Exchange'/></S>");
        Doc(1, 3, "");
        db->CommitRetaining();
        TScriptedResponder ui;
        UnloadDocuments(*session);
        QCOMPARE(ui.Shown,
                 QStringList{"Каталог обмена " + QDir::toNativeSeparators(run->File("Exchange")) +
                             " недоступен. Проверьте настройки подключения."});
        QCOMPARE(Docs(), 1);
        QVERIFY(QDir(run->Path()).mkdir("Exchange"));
        ui.Shown.clear();
        UnloadDocuments(*session);
        QCOMPARE(ui.Shown, QStringList{"Выгружено документов: 1"});
        QVERIFY(QFile::exists(run->File("Exchange/rn@1-050324-134501.txt")));
    }
};

LOTBOOK_TEST_MAIN(TestUnload)
#include "tst_unload.moc"
