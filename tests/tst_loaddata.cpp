/*
 * Runs LoadData on small DBF files and compares the operator's message, the event log, the tables
 * and the files left on disk with what is expected. By default a test writes the files straight
 * into In; with ExchangeMode 1 they lie in source folders, from which LoadData takes them in two
 * groups, 1 for suppliers and orders and 2 for goods and their codes. The program's own fsync and
 * rename stand in front of the C library's to record the order of disk operations. Sleep and
 * status hooks are replaced per test, and cleanup() puts them back.
 */
#include "DbfFixture.h"
#include "Keys.h"
#include "ScreenTest.h"
#include "TestSupport.h"

#include "app/Exchange.h"
#include "app/RunServices.h"
#include "app/Session.h"
#include "core/EventLog.h"
#include "core/Settings.h"
#include "core/Status.h"
#include "data/DbUnit.h"
#include "data/LoadData.h"
#include "platform/FileServices.h"
#include "platform/KeyCodes.h"
#include "screens/MainScreen.h"

#include <QProcess>
#include <dlfcn.h>
#include <sys/mount.h>
#include <sys/stat.h>

namespace {
// The syncs and renaming renames of this process, in order, while
// `g_recording`: "sync NAME", "sync folder NAME", "rename FROM TO" (names
// without their folders).
bool g_recording = false;
// Filled by the two functions below without a lock. A test clears it and switches `g_recording` on
// just around the load, so that file operations of the setup do not get in.
QStringList g_calls;
QString NameOf(const QString& path) {
    return QFileInfo(path).fileName();
}
} // namespace

// A definition in the executable is found before the C library's, so calls from the program and
// from shared libraries such as Qt arrive here. The call is noted and then passed on, so files are
// really synced.
extern "C" int fsync(int fd) {
    using TSync = int (*)(int);
    // RTLD_NEXT looks for the next definition after this one. A plain lookup by name would find
    // this function again and recurse without end. The static keeps the address, so the search is
    // done once.
    static const auto real = reinterpret_cast<TSync>(dlsym(RTLD_NEXT, "fsync"));
    // fsync gets a descriptor and no name. fstat tells a folder from a file, and the link in
    // /proc/self/fd gives the path, of which the last part is noted, for example "sync folder In".
    struct stat st {};
    if (g_recording && ::fstat(fd, &st) == 0)
        g_calls << (S_ISDIR(st.st_mode) ? QStringLiteral("sync folder ")
                                        : QStringLiteral("sync ")) +
                       NameOf(
                           QFileInfo(QStringLiteral("/proc/self/fd/%1").arg(fd)).symLinkTarget());
    return real(fd);
}

// Noted before the real call and whatever its result, so an entry shows that a rename was asked
// for at this point in the order. The file names are decoded from the local 8-bit form first.
extern "C" int rename(const char* from, const char* to) {
    using TRename = int (*)(const char*, const char*);
    static const auto real = reinterpret_cast<TRename>(dlsym(RTLD_NEXT, "rename"));
    if (g_recording)
        g_calls << QStringLiteral("rename ") + NameOf(QFile::decodeName(from)) + QLatin1Char(' ') +
                       NameOf(QFile::decodeName(to));
    return real(from, to);
}

namespace {
// The report of a full load that finds no files. It also serves as a template: the bad-file rows
// replace the goods line in it and so check that the other four still say zero.
const QString kZeroSummary = "Состояние загрузки:"
                             "\r\nНоменклатура: 0 записей, ошибочных 0 записей"
                             "\r\nШтрихкода: 0 записей, ошибочных 0 записей"
                             "\r\nКоды товаров поставщика: 0 записей, ошибочных 0 записей"
                             "\r\nПоставщики: 0 записей, ошибочных 0 записей"
                             "\r\nЗаказы: 0 записей, ошибочных 0 записей";
}

class TestLoadData : public TScreenTest {
    Q_OBJECT

    // The five files, small, in `folder`.
    static void WriteAll(const QString& folder) {
        // Values are matched to fields by position, so a row must follow the order of its field
        // list. The row counts 3, 2, 1, 2 and 3 are the numbers that the expected reports name for
        // goods, barcodes, supplier codes, suppliers and orders.
        WriteDbf(folder + "/goods.dbf", GoodsFields(),
                 {{1, 0, 0, "Молочные", 0, 0, "", 0, ""},
                  {10, 1, 1, "Молоко", 55.5, 0, "шт", 5, "M-1"},
                  {11, 1, 1, "Сыр", 600, 1, "кг", 30, ""}});
        WriteDbf(folder + "/shtrkod.dbf", ShtrKodFields(),
                 {{10, "4601234567893"}, {11, "4601234567800"}});
        WriteDbf(folder + "/pgoods.dbf", PGoodsFields(), {{10, 5, 7}});
        WriteDbf(folder + "/postav.dbf", PostavFields(),
                 {{5, "ООО Ромашка", "", "ООО «Ромашка»", "123"}, {6, "ИП Петров", "", "", ""}});
        // The orders name suppliers 5 and 6 and goods 10 and 11, which the other files contain, so
        // a full load counts no errors.
        WriteDbf(folder + "/zakazi.dbf", ZakaziFields(),
                 {{5, 10, 20, 50}, {5, 11, 2.5, 590}, {6, 10, 1, 1}});
    }
    QStringList Log() const { return ReadLogLines(LogFileName()); }

private slots:
    void init() {
        // Pauses take no time in these tests. A test that needs to see them or to act during them
        // sets its own function after this one.
        SetSleepForTests([](int) {});
    }
    void cleanup() {
        // Runs after a failed check as well. The hooks may hold references to local variables of
        // the test that has just ended, so they must be gone before anything can call them again.
        g_recording = false;
        SetSleepForTests(nullptr);
        SetStatusSink(nullptr);
        EndRun();
    }

    void asyncLoadsAllFiveAndEmptiesIn() {
        StartRun();
        WriteAll(run->File("In"));
        TScriptedResponder ui;
        QStringList status;
        SetStatusSink([&](const QString& t) { status << t; });
        // Group 0 loads all five files in one call and gives one report for them.
        LoadData(*session, 0);
        QCOMPARE(ui.Shown, QStringList{"Состояние загрузки:"
                                       "\r\nНоменклатура: 3 записей, ошибочных 0 записей"
                                       "\r\nШтрихкода: 2 записей, ошибочных 0 записей"
                                       "\r\nКоды товаров поставщика: 1 записей, ошибочных 0 записей"
                                       "\r\nПоставщики: 2 записей, ошибочных 0 записей"
                                       "\r\nЗаказы: 3 записей, ошибочных 0 записей"});
        // A file that was loaded is deleted from In, so the next load cannot take it twice.
        QCOMPARE(QDir(run->File("In")).entryList(QDir::Files), QStringList());
        QCOMPARE(status.first(), QStringLiteral("Загрузка..."));
        QCOMPARE(status.last(), QString());
        // The file brings 3 goods, and the table has one row even when nothing was loaded, which
        // makes 4. The bad-file test leaves that row out by its code, 999999999. Suppliers add up
        // in the same way, 2 + 1 = 3.
        QCOMPARE(Scalar("SELECT count(*) FROM GOODS").toInt(), 4);
        QCOMPARE(Scalar("SELECT count(*) FROM Postav").toInt(), 3);
        const QStringList log = Log();
        QVERIFY(log.filter("Начало загрузки ASync").size() == 1);
        QVERIFY(log.last().endsWith("Окончание загрузки ASync"));
        // A second load without new files reports zeros and keeps the data.
        ui.Shown.clear();
        LoadData(*session, 0);
        QCOMPARE(ui.Shown, QStringList{kZeroSummary});
        QCOMPARE(Scalar("SELECT count(*) FROM GOODS").toInt(), 4);
    }

    void badFilesGetAMessageAndALogLine_data() {
        QTest::addColumn<QByteArray>("content"); // written as goods.dbf; empty: use `kind`
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QString>("logged");
        QTest::addColumn<bool>("fileKept");
        QTest::addColumn<int>("goodsLeft");
        const QString kept = "Прежние данные справочника Номенклатура сохранены.";
        // A file that cannot be read is not loaded and stays in In, as one
        // whose records cannot all be read: the old table stays.
        const auto notLoaded = [&](const QString& why) {
            // Builds the whole expected report for a file that was refused: the reason and the
            // promise that the old data is kept take the place of the goods counts. The copy is
            // needed because replace() changes the string it is called on.
            return QStringList{QString(kZeroSummary)
                                   .replace("Номенклатура: 0 записей, ошибочных 0 записей",
                                            "Номенклатура: не загружен: " + why + " " + kept)};
        };
        QTest::newRow("not a DBF")
            << QByteArray("KOD;NAME\r\n1;Хлеб\r\n") << ""
            << notLoaded("Не могу открыть goods.dbf! Это не таблица dBase III/IV.")
            << "Не могу открыть goods.dbf!" << true << 1;
        QTest::newRow("empty file")
            << QByteArray() << "empty"
            << notLoaded("Не могу открыть goods.dbf! Заголовок таблицы обрезан.")
            << "Не могу открыть goods.dbf!" << true << 1;
        // The header still promises 40 records, but three were cut off, so 40 - 3 = 37 remain. The
        // message has to give both numbers.
        QTest::newRow("truncated")
            << QByteArray() << "truncated"
            << notLoaded("Файл goods.dbf поврежден: в заголовке 40 записей, в файле только 37.")
            << "Файл goods.dbf поврежден" << true << 1;
        QTest::newRow("missing field")
            << QByteArray() << "missing field"
            << notLoaded("Структура GOODS.DBF отличается от требуемой! Поле PRICE не найдено в "
                         "файле goods.dbf.")
            << "Поле PRICE не найдено в файле goods.dbf" << true << 1;
        // Two identical records are written: the first is stored and the second breaks the unique
        // code, hence 1 loaded and 1 in error. Such an error does not stop the table's load, so
        // the file is deleted and the old row is replaced; the one row left is the new one.
        QTest::newRow("duplicate code")
            << QByteArray() << "duplicate"
            << QStringList{QString(kZeroSummary)
                               .replace("Номенклатура: 0 записей, ошибочных 0",
                                        "Номенклатура: 1 записей, ошибочных 1")}
            << "UNIQUE constraint failed: GOODS.KOD" << false << 1;
        // A valid table without records is a successful load of nothing. It empties the goods
        // table and the file is deleted, unlike a file that cannot be read.
        QTest::newRow("header only") << QByteArray() << "no records" << QStringList{kZeroSummary}
                                     << "Окончание загрузки ASync" << false << 0;
    }
    void badFilesGetAMessageAndALogLine() {
        QFETCH(QByteArray, content);
        QFETCH(QString, kind);
        QFETCH(QStringList, messages);
        QFETCH(QString, logged);
        QFETCH(bool, fileKept);
        QFETCH(int, goodsLeft);
        StartRun();
        // The old row shows which way the load went: it must survive a refused file and be gone
        // after an accepted one.
        db->ExecQuery(
            {"INSERT INTO GOODS (KOD, ISELEM, PARENT, NAME) VALUES (500, 1, 0, 'Прежний')"});
        db->Commit();
        const QString goods = run->File("In/goods.dbf");
        QList<QVariantList> rows;
        for (int i = 1; i <= 40; ++i)
            rows << QVariantList{i, 1, 0, "Товар", 1, 0, "шт", 0, ""};
        // Empty `content` normally means that `kind` decides, so a file of zero bytes cannot be
        // asked for through `content` and has a kind of its own, tested first.
        if (kind == "empty")
            run->WriteFile("In/goods.dbf", QByteArray());
        else if (!content.isEmpty())
            run->WriteFile("In/goods.dbf", content);
        else if (kind == "truncated") {
            WriteDbf(goods, GoodsFields(), rows);
            QFile f(goods);
            QVERIFY(
                f.resize(f.size() - 1 - 3 * 190)); // the end mark and three records of 190 bytes
        } else if (kind == "missing field") {
            // Field 4, counting from zero, is PRICE. The row below has eight values instead of
            // nine to match the shortened list.
            QList<TDbfField> f = GoodsFields();
            f.removeAt(4);
            WriteDbf(goods, f, {{1, 1, 0, "x", 0, "шт", 0, ""}});
        } else if (kind == "duplicate") {
            WriteDbf(goods, GoodsFields(), {rows[0], rows[0]});
        } else if (kind == "no records") {
            WriteDbf(goods, GoodsFields(), {});
        }
        TScriptedResponder ui;
        LoadData(*session, 0);
        QCOMPARE(ui.Shown, messages);
        QVERIFY2(!Log().filter(logged).isEmpty(), qPrintable(Log().join('\n')));
        QCOMPARE(QFile::exists(goods), fileKept);
        // A file that cannot be read leaves the table as it was.
        QCOMPARE(Scalar("SELECT count(*) FROM GOODS WHERE KOD <> 999999999").toInt(), goodsLeft);
    }

    // A damaged file (cut short, or a record that ends its table's load) is
    // not loaded and stays in In; the load goes on with the other files,
    // except those that refer to the table that kept its old data. The
    // operator and the event log get every file's outcome.
    void damagedFileLeavesItAndLoadsTheRest_data() {
        QTest::addColumn<QString>("damaged");
        QTest::addColumn<QString>("how");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("left"); // files still in In, and tables with old data
        const QString n = "Номенклатура: 3 записей, ошибочных 0 записей";
        const QString sh = "Штрихкода: 2 записей, ошибочных 0 записей";
        const QString k = "Коды товаров поставщика: 1 записей, ошибочных 0 записей";
        const QString p = "Поставщики: 2 записей, ошибочных 0 записей";
        const QString z = "Заказы: 3 записей, ошибочных 0 записей";
        // Each arg() call fills the lowest marker still open, so the calls must come in the order
        // file, records promised, records present, table name. For goods cut by one record that is
        // 3 promised and 2 present.
        const QString cut = "не загружен: Файл %1 поврежден: в заголовке %2 записей, в файле "
                            "только %3. Прежние данные справочника %4 сохранены.";
        const QString skipped = "пропущен после ошибки";
        // Barcodes, supplier codes and orders all name goods, so they are skipped and their files
        // wait in In, while suppliers do not depend on goods and load. The last list must be in
        // name order, because it is compared with entryList(), which sorts by name.
        QTest::newRow("goods cut")
            << "goods.dbf"
            << "cut"
            << QStringList{"Номенклатура: " +
                               cut.arg("goods.dbf").arg(3).arg(2).arg("Номенклатура"),
                           "Штрихкода: " + skipped, "Коды товаров поставщика: " + skipped, p,
                           "Заказы: " + skipped}
            << QStringList{"goods.dbf", "pgoods.dbf", "shtrkod.dbf", "zakazi.dbf"};
        // A copy cut inside its header cannot be opened at all: it is kept,
        // and the files that name goods wait for it.
        QTest::newRow("goods header cut")
            << "goods.dbf"
            << "header cut"
            << QStringList{"Номенклатура: не загружен: Не могу открыть goods.dbf! Заголовок "
                           "таблицы обрезан. Прежние данные справочника Номенклатура сохранены.",
                           "Штрихкода: " + skipped, "Коды товаров поставщика: " + skipped, p,
                           "Заказы: " + skipped}
            << QStringList{"goods.dbf", "pgoods.dbf", "shtrkod.dbf", "zakazi.dbf"};
        // No other table refers to barcodes, so this failure holds nothing else back.
        QTest::newRow("barcodes cut")
            << "shtrkod.dbf"
            << "cut"
            << QStringList{n, "Штрихкода: " + cut.arg("shtrkod.dbf").arg(2).arg(1).arg("Штрихкоды"),
                           k, p, z}
            << QStringList{"shtrkod.dbf"};
        QTest::newRow("supplier codes cut")
            << "pgoods.dbf"
            << "cut"
            << QStringList{n, sh,
                           "Коды товаров поставщика: " +
                               cut.arg("pgoods.dbf").arg(1).arg(0).arg("Коды тов. поставщика"),
                           p, z}
            << QStringList{"pgoods.dbf"};
        // Only the orders wait for the suppliers here. Supplier codes still load, although they
        // carry a supplier number too.
        QTest::newRow("suppliers cut")
            << "postav.dbf"
            << "cut"
            << QStringList{n, sh, k,
                           "Поставщики: " + cut.arg("postav.dbf").arg(2).arg(1).arg("Поставщики"),
                           "Заказы: " + skipped}
            << QStringList{"postav.dbf", "zakazi.dbf"};
        QTest::newRow("orders cut")
            << "zakazi.dbf"
            << "cut"
            << QStringList{n, sh, k, p,
                           "Заказы: " + cut.arg("zakazi.dbf").arg(3).arg(2).arg("Заказы")}
            << QStringList{"zakazi.dbf"};
        // The second of three records has the letter O where a zero belongs. The first record is
        // good, yet it must not remain: the table goes back to its old data as a whole.
        QTest::newRow("barcode with a bad code")
            << "shtrkod.dbf"
            << "bad value"
            << QStringList{n,
                           "Штрихкода: не загружен: Файл shtrkod.dbf, запись 2, поле KOD: '1O' не "
                           "является целым числом. Прежние данные справочника Штрихкоды сохранены.",
                           k, p, z}
            << QStringList{"shtrkod.dbf"};
    }
    void damagedFileLeavesItAndLoadsTheRest() {
        QFETCH(QString, damaged);
        QFETCH(QString, how);
        QFETCH(QStringList, lines);
        QFETCH(QStringList, left);
        StartRun();
        // One old row in every table: a table that was not loaded keeps it.
        db->ExecQuery(
            {"INSERT INTO GOODS (KOD, ISELEM, PARENT, NAME) VALUES (500, 1, 0, 'Прежний')"});
        db->ExecQuery({"INSERT INTO ShtrCodes (Kod, ShtrCode) VALUES (500, '4600000000500')"});
        // The supplier numbers are 9 here, so the check further down has to look for the old row
        // by TovKod, which is 500.
        db->ExecQuery({"INSERT INTO TovKodPost (TovKod, PostKod, TovKodPost) VALUES (500, 9, 9)"});
        db->ExecQuery({"INSERT INTO Postav (Kod, Name) VALUES (500, 'Прежний')"});
        db->ExecQuery({"INSERT INTO Zakazi (PostKod, TovKod, Kvo, KvoPrih, Price) VALUES (500, "
                       "500, 1, 0, 1)"});
        db->Commit();
        WriteAll(run->File("In"));
        const QString path = run->File("In/" + damaged);
        if (how == "cut") {
            // The end mark and the last record are gone, as after a copy cut short.
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadWrite));
            // A DBF header holds the record length in bytes 10 and 11, low byte first, so the
            // first 12 bytes are enough. For goods the length is 190, which gives 190 | 0 << 8 =
            // 190, and the file loses 191 bytes with its end mark.
            const QByteArray head = f.read(12);
            const int recordLength = quint8(head[10]) | quint8(head[11]) << 8;
            QVERIFY(f.resize(f.size() - 1 - recordLength));
        } else if (how == "header cut") {
            // The fixed part of a DBF header takes 32 bytes, so at 20 bytes not even that can be
            // read.
            QVERIFY(QFile(path).resize(20));
        } else {
            WriteDbf(path, ShtrKodFields(),
                     {{10, "4601234567893"}, {QByteArray("1O"), "4601234567800"}, {11, "1"}});
        }
        TScriptedResponder ui;
        LoadData(*session, 0);
        QCOMPARE(ui.Shown, QStringList{"Состояние загрузки:\r\n" + lines.join("\r\n")});
        // After a failed table no transaction may stay open, or later work would run inside it.
        QVERIFY(!db->InTransaction());
        QCOMPARE(QDir(run->File("In")).entryList(QDir::Files), left);
        const QMap<QString, QString> tables{{"goods.dbf", "GOODS"},
                                            {"shtrkod.dbf", "ShtrCodes"},
                                            {"pgoods.dbf", "TovKodPost"},
                                            {"postav.dbf", "Postav"},
                                            {"zakazi.dbf", "Zakazi"}};
        // Checks both directions at once: a table has its old row exactly when its file is still
        // in In. A table emptied although its file was refused fails here, and so does one that
        // kept old data although its file was taken.
        for (auto it = tables.cbegin(); it != tables.cend(); ++it) {
            const QString column = it.value() == "TovKodPost" || it.value() == "Zakazi"
                                       ? QStringLiteral("TovKod")
                                       : QStringLiteral("Kod");
            const bool old =
                Scalar(QString("SELECT count(*) FROM %1 WHERE %2 = 500").arg(it.value(), column))
                    .toInt() == 1;
            QVERIFY2(old == left.contains(it.key()), qPrintable(it.value()));
        }
        // The event log has the same outcome, then the end line.
        const QStringList log = Log();
        QVERIFY2(log.last().endsWith("Окончание загрузки ASync"), qPrintable(log.join('\n')));
        // The end line is last, the outcome lines stand before it and the heading before those.
        // With five lines and a log of N entries, the outcome starts at index N - 6 and the
        // heading is at N - 7.
        const QStringList tail = log.mid(log.size() - 1 - lines.size(), lines.size());
        for (int i = 0; i < lines.size(); ++i)
            QVERIFY2(tail[i].endsWith(lines[i]), qPrintable(tail[i]));
        QVERIFY(log[log.size() - 2 - lines.size()].endsWith("Состояние загрузки:"));
        // With the file mended the next load takes what was left.
        WriteAll(run->File("In"));
        // WriteAll has put all five files back, but the files loaded the first time would not be
        // there. Removing them leaves exactly the mended ones, so the second load shows that it
        // can finish the job without the others.
        for (const QString& file : QDir(run->File("In")).entryList(QDir::Files))
            if (!left.contains(file)) QVERIFY(QFile::remove(run->File("In/" + file)));
        ui.Shown.clear();
        LoadData(*session, 0);
        QCOMPARE(ui.Shown.size(), 1);
        QVERIFY2(!ui.Shown[0].contains("не загружен") && !ui.Shown[0].contains("пропущен"),
                 qPrintable(ui.Shown[0]));
        QCOMPARE(QDir(run->File("In")).entryList(QDir::Files), QStringList());
        // These counts hold for every row, whether the table was filled by the first load or by
        // the second.
        QCOMPARE(Scalar("SELECT count(*) FROM Zakazi").toInt(), 3);
        QCOMPARE(Scalar("SELECT count(*) FROM ShtrCodes").toInt(), 2);
    }

    void fileOpenForWritingIsLocked() {
        StartRun();
        WriteAll(run->File("In"));
        const QString goods = run->File("In/goods.dbf");
        QProcess writer;
        // The path is passed as $0, so the shell needs no quoting inside the script. Opening with
        // >> leaves the content alone, and "open" is printed once the descriptor exists. exec puts
        // sleep in place of the shell, so killing the process closes the file.
        writer.start("sh", {"-c", "exec 3>>\"$0\"; echo open; exec sleep 30", goods});
        // Waits for that word, since before it the file may not be open yet and the probe could
        // find it free.
        QVERIFY(writer.waitForReadyRead(5000));
        QString error;
        QVERIFY(!ProbeExclusive(goods, &error));
        // Where no lease can be had, the writer is found in /proc.
        QVERIFY(FileHasWriter(goods));
        QVERIFY(!FileHasWriter(run->File("In/postav.dbf")));
        TScriptedResponder ui;
        LoadData(*session, 0);
        writer.kill();
        writer.waitForFinished();
        // A locked file is reported by itself and then counted as zero records. Unlike a damaged
        // file it does not hold back the tables that refer to it: the orders still load all 3
        // records.
        QCOMPARE(ui.Shown.size(), 2);
        QCOMPARE(ui.Shown[0],
                 "Файл " + QDir::toNativeSeparators(goods) +
                     " заблокирован! Возможно, еще идет копирование. Повторите попытку позже.");
        QVERIFY(ui.Shown[1].contains("Номенклатура: 0 записей, ошибочных 0 записей"));
        QVERIFY(ui.Shown[1].contains("Заказы: 3 записей, ошибочных 0 записей"));
        QVERIFY(QFile::exists(goods));
        // Eleven entries for a single file show that the load tried it again before giving up.
        QCOMPARE(Log().filter("файл открыт другим процессом").size(), 11);
        // Once the writer is gone the file is free.
        QVERIFY(ProbeExclusive(goods, &error));
        QVERIFY(!FileHasWriter(goods));
    }

    void wifiNeedsInDir_data() {
        QTest::addColumn<int>("group");
        QTest::newRow("orders") << 1;
        QTest::newRow("nomenclature") << 2;
    }
    void wifiNeedsInDir() {
        QFETCH(int, group);
        // The folder Exchange is never created, while In exists. Group 2 must be refused as well,
        // although its own folder, InNomenklDir, is there.
        StartRun(
            "<S><ExchangeMode Value='1'/><Dirs InDir='.\\Exchange' InNomenklDir='.\\In'/></S>");
        WriteAll(run->File("In"));
        TScriptedResponder ui;
        LoadData(*session, group);
        QCOMPARE(ui.Shown, QStringList{"Не найден каталог загрузки!"});
        QVERIFY(Log().last().endsWith("Не найден каталог загрузки!"));
        // The files waiting in In are not touched either: the table has just the one row that it
        // has without a load.
        QCOMPARE(Scalar("SELECT count(*) FROM GOODS").toInt(), 1);
    }

    void wifiGroupsCopyAndLeaveSources() {
        StartRun(
            "<S><ExchangeMode Value='1'/><Dirs InDir='.\\Orders' InNomenklDir='.\\Nomenkl'/></S>");
        QDir(run->Path()).mkdir("Orders");
        QDir(run->Path()).mkdir("Nomenkl");
        // Both folders get all five files, so the reports prove that group 1 picks suppliers and
        // orders and group 2 picks the other three, and not merely what happens to be there.
        WriteAll(run->File("Orders"));
        WriteAll(run->File("Nomenkl"));
        int pauses = 0;
        SetSleepForTests([&](int ms) { pauses += ms; });
        TScriptedResponder ui;
        LoadData(*session, 1);
        QCOMPARE(ui.Shown, QStringList{"Состояние загрузки:"
                                       "\r\nПоставщики: 2 записей, ошибочных 0 записей"
                                       "\r\nЗаказы: 3 записей, ошибочных 0 записей"});
        // Checked before the second load, because the counter goes on adding. The pauses of a
        // whole group of two files come to 2000 ms.
        QCOMPARE(pauses, 2000);
        LoadData(*session, 2);
        QCOMPARE(ui.Shown.last(),
                 QStringLiteral("Состояние загрузки:"
                                "\r\nНоменклатура: 3 записей, ошибочных 0 записей"
                                "\r\nШтрихкода: 2 записей, ошибочных 0 записей"
                                "\r\nКоды товаров поставщика: 1 записей, ошибочных 0 записей"));
        // The sources keep all their files, while In is empty again because the copies are deleted
        // after their import.
        QCOMPARE(QDir(run->File("Orders")).entryList(QDir::Files).size(), 5);
        QCOMPARE(QDir(run->File("Nomenkl")).entryList(QDir::Files).size(), 5);
        QCOMPARE(QDir(run->File("In")).entryList(QDir::Files), QStringList());
        QVERIFY(Log().last().endsWith("Окончание загрузки Wi-Fi"));
    }

    // A power cut never leaves a copy's name on data that did not reach the
    // disk: each copy is synced under its temporary name, renamed, and the
    // folder synced before the copy is loaded.
    void wifiCopyIsDurableBeforeItsName() {
        StartRun("<S><ExchangeMode Value='1'/><Dirs InDir='.\\Orders'/></S>");
        QDir(run->Path()).mkdir("Orders");
        WriteAll(run->File("Orders"));
        TScriptedResponder ui;
        g_calls.clear();
        g_recording = true;
        LoadData(*session, 1);
        g_recording = false;
        QVERIFY2(ui.Shown.size() == 1 && ui.Shown[0].startsWith("Состояние загрузки:"),
                 qPrintable(ui.Shown.join('|')));
        for (const QString& file : {"postav.dbf", "zakazi.dbf"}) {
            // The leading space and the end anchor pick the entries whose last word is the final
            // name. A rename matches, a sync of the temporary name does not. Exactly one match
            // also rules out a sync made under the final name.
            const QStringList renames = g_calls.filter(QRegularExpression(" " + file + "$"));
            QCOMPARE(renames.size(), 1);
            const int renamed = int(g_calls.indexOf(renames[0]));
            // The second word of the entry is the old name: "rename X.part postav.dbf" gives
            // "X.part".
            const QString part = renames[0].section(' ', 1, 1);
            QVERIFY2(part.endsWith(".part"), qPrintable(renames[0]));
            // indexOf gives -1 for an entry that is not there, which would pass as earlier than
            // the rename, hence the test for zero or more.
            const int synced = int(g_calls.indexOf("sync " + part));
            QVERIFY2(synced >= 0 && synced < renamed, qPrintable(g_calls.join('|')));
            // The folder must be synced directly after the rename, since the new name itself
            // reaches the disk with the folder. value() gives an empty string past the end of the
            // list, so a load that stops at the rename fails the comparison.
            QCOMPARE(g_calls.value(renamed + 1), QStringLiteral("sync folder In"));
        }
    }

    // The sources stay as they are whatever folders the settings name, also
    // when the source folder is the local In folder itself.
    void wifiLeavesSourcesInAnyFolders_data() {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QString>("ordersDir");
        QTest::addColumn<QString>("nomenklDir");
        // Without a Dirs element the orders come from In itself and the goods files from the run
        // folder, so one load reads in place and the other copies.
        QTest::newRow("default folders") << QByteArray("<S><ExchangeMode Value='1'/></S>") << "In"
                                         << ".";
        QTest::newRow("sample settings")
            << QByteArray("<S><ExchangeMode Value='1'/><Dirs OutDir='.\\Out' InDir='.\\In' "
                          "InNomenklDir='.\\In'/></S>")
            << "In"
            << "In";
        // Neither path names In as text, and the second also steps up through "..". Comparing the
        // paths as strings would miss that both lead to In.
        QTest::newRow("a link to In")
            << QByteArray("<S><ExchangeMode Value='1'/><Dirs InDir='.\\Link' "
                          "InNomenklDir='.\\In\\..\\Link'/></S>")
            << "In"
            << "In";
    }
    void wifiLeavesSourcesInAnyFolders() {
        QFETCH(QByteArray, settings);
        QFETCH(QString, ordersDir);
        QFETCH(QString, nomenklDir);
        StartRun(settings);
        QVERIFY(QFile::link(run->File("In"), run->File("Link")));
        WriteAll(run->File(ordersDir));
        if (nomenklDir != ordersDir) WriteAll(run->File(nomenklDir));
        // The bytes are taken before the loads, keyed by path, because a source must not only
        // exist afterwards but be unchanged.
        QMap<QString, QByteArray> sources;
        for (const QString& name :
             QStringList{"postav.dbf", "zakazi.dbf", "goods.dbf", "shtrkod.dbf", "pgoods.dbf"}) {
            const QString dir =
                name == "postav.dbf" || name == "zakazi.dbf" ? ordersDir : nomenklDir;
            QFile f(run->File(dir + "/" + name));
            QVERIFY(f.open(QIODevice::ReadOnly));
            sources[f.fileName()] = f.readAll();
        }
        TScriptedResponder ui;
        LoadData(*session, 1);
        LoadData(*session, 2);
        QCOMPARE(ui.Shown,
                 (QStringList{"Состояние загрузки:"
                              "\r\nПоставщики: 2 записей, ошибочных 0 записей"
                              "\r\nЗаказы: 3 записей, ошибочных 0 записей",
                              "Состояние загрузки:"
                              "\r\nНоменклатура: 3 записей, ошибочных 0 записей"
                              "\r\nШтрихкода: 2 записей, ошибочных 0 записей"
                              "\r\nКоды товаров поставщика: 1 записей, ошибочных 0 записей"}));
        for (auto it = sources.cbegin(); it != sources.cend(); ++it) {
            QFile f(it.key());
            QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(it.key()));
            QVERIFY2(f.readAll() == it.value(), qPrintable(it.key()));
        }
        QCOMPARE(Scalar("SELECT count(*) FROM Zakazi").toInt(), 3);
        QCOMPARE(Scalar("SELECT count(*) FROM ShtrCodes").toInt(), 2);
        // Copies made into In are deleted after their import.
        if (nomenklDir != "In") QVERIFY(!QFile::exists(run->File("In/goods.dbf")));
        QVERIFY(Log().last().endsWith("Окончание загрузки Wi-Fi"));
    }

    // The share is the local In folder itself, reached under another path
    // (a bind mount here; a mapped drive on the terminal): the files are read
    // where they are and stay.
    void wifiSourceIsInUnderAnotherPath() {
        StartRun(
            "<S><ExchangeMode Value='1'/><Dirs InDir='.\\Share' InNomenklDir='.\\Share'/></S>");
        QVERIFY(QDir(run->Path()).mkdir("Share"));
        const QByteArray share = QFile::encodeName(run->File("Share"));
        // A bind mount shows the same folder under a second path without a link that could be
        // resolved, so comparing resolved paths does not reveal it. Without the right to mount,
        // the test is skipped and not failed.
        if (::mount(QFile::encodeName(run->File("In")).constData(), share.constData(), nullptr,
                    MS_BIND, nullptr) != 0)
            QSKIP("no bind mount here (it needs root)");
        // Unmounts on any way out of the test, also when a check returns early, and so before
        // cleanup() ends the run. MNT_DETACH works even if a file below the mount is still open.
        struct TUnmount {
            QByteArray path;
            ~TUnmount() { ::umount2(path.constData(), MNT_DETACH); }
        } unmount{share};
        WriteAll(run->File("Share"));
        // Written through Share and seen in In: this proves that the mount works before anything
        // is concluded from it.
        QVERIFY(QFile::exists(run->File("In/goods.dbf")));
        QFile source(run->File("Share/goods.dbf"));
        QVERIFY(source.open(QIODevice::ReadOnly));
        const QByteArray before = source.readAll();
        // The same QFile is opened again after the loads, which needs it closed first; reading
        // then starts at the beginning.
        source.close();
        TScriptedResponder ui;
        LoadData(*session, 1);
        LoadData(*session, 2);
        QCOMPARE(ui.Shown.size(), 2);
        QVERIFY2(ui.Shown[1].contains("Номенклатура: 3 записей"), qPrintable(ui.Shown[1]));
        QVERIFY(source.open(QIODevice::ReadOnly));
        QCOMPARE(source.readAll(), before);
        for (const char* name : {"postav.dbf", "zakazi.dbf", "shtrkod.dbf", "pgoods.dbf"})
            QVERIFY2(QFile::exists(run->File("Share/") + name), name);
        QCOMPARE(Scalar("SELECT count(*) FROM Zakazi").toInt(), 3);
    }

    void wifiMissingSourceStopsTheLoad() {
        StartRun("<S><ExchangeMode Value='1'/><Dirs InDir='.\\Orders'/></S>");
        QDir(run->Path()).mkdir("Orders");
        WriteAll(run->File("Orders"));
        // Suppliers are still there and orders are not, so half of the group could be copied. The
        // checks below make sure that this half is neither loaded nor left in In.
        QFile::remove(run->File("Orders/zakazi.dbf"));
        const int suppliersBefore = Scalar("SELECT count(*) FROM Postav").toInt();
        TScriptedResponder ui;
        LoadData(*session, 1);
        QCOMPARE(ui.Shown,
                 QStringList{"При загрузке данных возникла ошибка. подпробности в log-файле."});
        // Nothing of the group is loaded when one of its files cannot be
        // copied, and the copies made are not left for a later load.
        QCOMPARE(Scalar("SELECT count(*) FROM Postav").toInt(), suppliersBefore);
        QVERIFY(!QFile::exists(run->File("In/postav.dbf")));
        const QStringList log = Log();
        // The log line gives the size of the source, and for a file that does not exist that is
        // -1.
        QVERIFY(!log.filter("Ошибка при копировании файла: " + run->File("Orders/zakazi.dbf") +
                            " (-1b)")
                     .isEmpty());
        QVERIFY(log.filter("Окончание загрузки Wi-Fi").isEmpty());
    }

    void wifiMissingSourceKeepsWaitingFile() {
        StartRun("<S><ExchangeMode Value='1'/><Dirs InDir='.\\Orders'/></S>");
        QDir(run->Path()).mkdir("Orders");
        // The files wait in In, while the source folder is empty. When the copying fails the load
        // may clear away its own copies, as in the test above, but not a file that was there
        // before.
        WriteAll(run->File("In"));
        TScriptedResponder ui;
        LoadData(*session, 1);
        QCOMPARE(ui.Shown,
                 QStringList{"При загрузке данных возникла ошибка. подпробности в log-файле."});
        QVERIFY(QFile::exists(run->File("In/postav.dbf")));
    }

    void wifiCopyWithDifferentSizeIsRejected() {
        StartRun("<S><ExchangeMode Value='1'/><Dirs InDir='.\\Orders'/></S>");
        QDir(run->Path()).mkdir("Orders");
        WriteAll(run->File("Orders"));
        const qint64 size = QFileInfo(run->File("Orders/postav.dbf")).size();
        // The file changes while the copy settles.
        SetSleepForTests([&](int) {
            QFile f(run->File("In/postav.dbf"));
            if (f.open(QIODevice::Append)) f.write("more");
        });
        TScriptedResponder ui;
        LoadData(*session, 1);
        QCOMPARE(ui.Shown,
                 QStringList{"При загрузке данных возникла ошибка. подпробности в log-файле."});
        QVERIFY(!Log()
                     .filter(QString("Ошибка при сравнении размеров загружаемого файла: %1 (%2b)")
                                 .arg(run->File("Orders/postav.dbf"))
                                 .arg(size))
                     .isEmpty());
        // One row is what the table has without a load, so the altered copy was not imported.
        QCOMPARE(Scalar("SELECT count(*) FROM Postav").toInt(), 1);
    }

    // From the main menu: key 3 in ASync mode loads at once and reports.
    void keyThreeOnTheMainMenu() {
        // The run folder is made here and not by StartRun, because the main menu opens the
        // database itself.
        run = std::make_unique<TRunFolder>();
        WriteAll(run->File("In"));
        TRunServices mServices(TestApp(), run->Path());
        TfmMain m(mServices);
        m.show();
        QVERIFY(QTest::qWaitForWindowActive(&m));
        TScriptedResponder ui;
        // Code 51 is the digit 3.
        Keys::Press(51);
        QTRY_COMPARE(ui.Shown.size(), 1);
        QVERIFY(ui.Shown[0].startsWith("Состояние загрузки:\r\nНоменклатура: 3 записей"));
        // The status line is empty again after the load, so "Загрузка..." does not stay on the
        // screen.
        QCOMPARE(m.StatusText(), QString());
    }
};

LOTBOOK_TEST_MAIN(TestLoadData)
#include "tst_loaddata.moc"
