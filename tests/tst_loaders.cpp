/*
 * Checks that the TDBUnit loaders turn DBF reference files into SQLite tables, and that a refused
 * or failed load leaves the previous table as it was. The tests write a DBF into the In folder of
 * a temporary run folder, call a loader through the database unit, then compare counts, messages,
 * log lines and rows. A table of reference descriptions drives the tests that run over several
 * files, so they share one body. Rows that must have survived are committed first and read back
 * through a second connection, which sees committed data alone. Tables that need Visual FoxPro
 * features are built byte by byte, and two tests at the end call the DBF reader directly.
 */
#include "CoreSupport.h"
#include "DbfFixture.h"

#include "core/Errors.h"
#include "core/EventLog.h"
#include "core/Settings.h"
#include "core/Status.h"
#include "data/DbUnit.h"
#include "data/DbfReader.h"

#include <QSqlRecord>
#include <functional>
#include <sqlite3.h>

namespace {

using TLoad = TLoadCounts (TDBUnit::*)(const QString& folder, const TLoadReport& report);

// A load reported as the main menu reports it: progress to the status sink,
// messages to the message responder.
const TLoadReport kShown{[](const QString& text) { ShowStatus(text); },
                         [](const QString& text) { ShowMessage(text); }};

// One reference file: how to write its records and where they go.
struct TReference {
    // Doubles as the key for Reference() and as the name of the file written into In, so it must
    // match what the loader opens.
    QString file;
    QString table;
    QString name; // the table's name for the operator
    // The start of the expected refusal. It ends in a space because the sentence about the field
    // is appended to it directly.
    QString structureMessage;
    // A pointer to member, called as (db.get()->*ref.load)(folder, report), which lets one test
    // body run any of the loaders.
    TLoad load;
    // The order here fixes the order of the values from record and the meaning of badField.
    QList<TDbfField> fields;
    std::function<QVariantList(int)> record; // the i-th good record
    // An index from 0 into fields and into the list that record returns; the same index gives the
    // field name expected in the error text.
    int badField;                            // where a bad record has letters
    QByteArray badValue;
    // Its code 500 lies below the generated codes, which start at 1001, so this row can be told
    // from loaded ones and never collides with them.
    QString previousRow; // a row the table holds before the load
};

// Built on the first call and kept until the program ends, so the references handed out by
// Reference() stay valid.
const QList<TReference>& References() {
    static const QList<TReference> refs = {
        {"goods.dbf", "GOODS", "Номенклатура", "Структура GOODS.DBF отличается от требуемой! ",
         &TDBUnit::LoadGoods, GoodsFields(),
         [](int i) -> QVariantList {
             return {1000 + i, 1, 0, QString("Товар %1").arg(i), 1.5, 0, "шт", 0, ""};
         },
         0, "12a", "INSERT INTO GOODS (KOD, ISELEM, PARENT, NAME) VALUES (500, 1, 0, 'Прежний')"},
        {"shtrkod.dbf", "ShtrCodes", "Штрихкоды",
         "Структура ShtrCodes.DBF отличается от требуемой! ", &TDBUnit::LoadShtrCodes,
         ShtrKodFields(),
         [](int i) -> QVariantList {
             // Pads the number to 11 digits, so i = 1 gives 4600000000001, a code of 13 digits.
             return {1000 + i, QString("46%1").arg(i, 11, 10, QChar('0'))};
         },
         0, "12a", "INSERT INTO ShtrCodes (Kod, ShtrCode) VALUES (500, '4600000000500')"},
        {"pgoods.dbf", "TovKodPost", "Коды тов. поставщика",
         "Структура TovKodPost.DBF отличается от требуемой! ", &TDBUnit::LoadTovKodPost,
         PGoodsFields(),
         [](int i) -> QVariantList {
             // One supplier, 5, with his own code i + 1. The first generated one is 2, so it
             // differs from the 1 in the previous row.
             return {1000 + i, 5, i + 1};
         },
         0, "12a", "INSERT INTO TovKodPost (TovKod, PostKod, TovKodPost) VALUES (500, 5, 1)"},
        {"postav.dbf", "Postav", "Поставщики", "Структура Postav.DBF отличается от требуемой! ",
         &TDBUnit::LoadPostav, PostavFields(),
         [](int i) -> QVariantList {
             return {1000 + i, QString("Поставщик %1").arg(i), "", "", ""};
         },
         0, "12a", "INSERT INTO Postav (Kod, Name) VALUES (500, 'Прежний')"},
        {"zakazi.dbf", "Zakazi", "Заказы", "Структура Zakazi.DBF отличается от требуемой! ",
         &TDBUnit::LoadZakazi, ZakaziFields(),
         [](int i) -> QVariantList {
             // The bad value goes into index 2, the quantity, and not into a code as in the other
             // files: "1,5" has a comma where a number needs a point.
             return {5, 1000 + i, 2, 10};
         },
         2, "1,5",
         "INSERT INTO Zakazi (PostKod, TovKod, Kvo, KvoPrih, Price) VALUES (5, 500, 1, 0.5, 1)"},
    };
    return refs;
}

// Finds a description by exact file name. A name not in the list is a mistake in the test itself,
// so qFatal ends the program and no value has to be returned.
const TReference& Reference(const QString& file) {
    for (const TReference& r : References())
        if (r.file == file) return r;
    qFatal("no reference file %s", qPrintable(file));
}

// What another connection finds in the file: every row of a table, in order.
QString CommittedRows(const QString& dbFile, const QString& table) {
    // Rows are joined as text, values by commas and rows by semicolons, so two states of a table
    // can be compared as strings. A NULL and an empty text look alike in it. A failed query gives
    // its error text, which shows up in the comparison.
    QString rows;
    {
        // The inner block makes the query and the connection object go out of scope before
        // removeDatabase; Qt warns and leaves queries unusable when a connection is removed while
        // still in use.
        QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", "other");
        other.setDatabaseName(dbFile);
        if (other.open()) {
            QSqlQuery q(other);
            if (!q.exec("SELECT * FROM " + table + " ORDER BY rowid"))
                rows = "error: " + SqlErrorText(q);
            while (q.next()) {
                QStringList values;
                for (int c = 0; c < q.record().count(); ++c)
                    values << q.value(c).toString();
                rows += values.join(',') + ';';
            }
        }
    }
    QSqlDatabase::removeDatabase("other");
    return rows;
}

// A Visual FoxPro 9 table written byte by byte, as shapelib writes no
// _NullFlags: each field's type, width and flags (0x02: may be null), and
// each record's fields as stored, _NullFlags included.
struct TFoxField {
    // Cut or padded with zeros to the 11 bytes that a field descriptor has for it.
    QByteArray name;
    char type;
    // Stored in one byte of the descriptor and also used to pad the field's data, so it must stay
    // below 256.
    int width;
    quint8 flags = 0;
};

// Writes the header, the field descriptors, the container area and the records in one buffer, then
// saves it in a single write. Nothing checks that the values suit the field types, so callers can
// store lengths and flags that contradict the field.
void WriteFoxTable(const QString& path, const QList<TFoxField>& fields,
                   const QList<QList<QByteArray>>& records) {
    // Little-endian bytes of v, lowest first: 263 is 0x0107 and gives 07 01 in two bytes.
    const auto le = [](qint64 v, int bytes) {
        QByteArray raw(bytes, '\0');
        for (int i = 0; i < bytes; ++i)
            raw[i] = char((v >> (8 * i)) & 0xff);
        return raw;
    };
    // Starts at 1 for the deletion mark in front of the fields. Widths of 4, 20 and 1 make a
    // record of 26 bytes.
    int recordLength = 1;
    for (const TFoxField& f : fields)
        recordLength += f.width;
    QByteArray file(32, '\0');
    file[0] = char(0x32); // Visual FoxPro with Varchar
    file[1] = char(126);
    file[2] = file[3] = char(1);
    // Bytes 4 to 7 hold the record count, 8 and 9 the header length, 10 and 11 the record length.
    // With three fields the header is 32 + 96 + 1 + 263 = 392 bytes, which is also where the first
    // record begins.
    file.replace(4, 4, le(records.size(), 4));
    // The field descriptors, their end mark and the 263 bytes of the
    // database container's name.
    file.replace(8, 2, le(32 + 32 * fields.size() + 1 + 263, 2));
    file.replace(10, 2, le(recordLength, 2));
    file[29] = char(0xC9); // Windows-1251
    // Field offsets count from the deletion mark at 0, so the first field is at 1.
    int offset = 1;
    for (const TFoxField& f : fields) {
        // The pieces of a descriptor must add up to 32 bytes: 11 for the name, 1 type, 4 offset, 1
        // width, 1 decimals, 1 flags and 13 zeros. Any other sum would shift the descriptors after
        // it.
        QByteArray d = f.name.leftJustified(11, '\0', true);
        d += f.type;
        d += le(offset, 4);
        d += char(f.width);
        d += '\0';
        d += char(f.flags);
        d += QByteArray(13, '\0');
        file += d;
        offset += f.width;
    }
    // The end mark after the last descriptor, counted as the single 1 in the header length.
    file += '\r';
    file += QByteArray(263, '\0');
    for (const QList<QByteArray>& record : records) {
        // A blank marks a record that is not deleted.
        file += ' ';
        // Padding and cutting to the field's width keeps the records equally long, as the reader
        // finds them by multiplication. A value left out of the list becomes blanks.
        for (int i = 0; i < fields.size(); ++i)
            file += record.value(i).leftJustified(fields[i].width, ' ', true);
    }
    // The usual end-of-file mark of a DBF; it is not part of any record.
    file += char(0x1A);
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(file) != file.size())
        qFatal("cannot write %s", qPrintable(path));
}

// The four bytes of a binary integer field, lowest first. The cast to unsigned makes the shifts
// well defined for negative numbers: -5 becomes FB FF FF FF.
QByteArray Le32(qint32 v) {
    QByteArray raw(4, '\0');
    for (int i = 0; i < 4; ++i)
        raw[i] = char((quint32(v) >> (8 * i)) & 0xff);
    return raw;
}

} // namespace

// Qt Test calls init and cleanup around each test and around each data row, so every run starts
// with its own folder and database.
class TestLoaders : public QObject {
    Q_OBJECT

    std::unique_ptr<TRunFolder> run;
    // The database file lies inside the run folder, so this is declared after run and destroyed
    // before it.
    std::unique_ptr<TDBUnit> db;
    TSettings settings;
    // The status texts in the order shown, collected by the sink that init installs.
    QStringList status;

    // Tests write through this path and load from settings.LocalInDir; both have to mean the same
    // folder.
    QString In(const QString& file) const { return run->File("In/" + file); }
    // The first column of the first row. A failed query or an empty result gives an invalid
    // QVariant, which toInt turns into 0 and toString into an empty text.
    QVariant Scalar(const QString& sql) {
        QSqlQuery q = db->NewQuery();
        if (!q.exec(sql) || !q.next()) return QVariant();
        return q.value(0);
    }
    // The names of a table's indexes, in order.
    QString Indexes(const QString& table) {
        // The inner query sorts the names before they are joined, so equal sets of indexes give
        // equal strings. NOCASE is needed because the table's name may be spelled in another case
        // where it was created.
        return Scalar("SELECT group_concat(name) FROM (SELECT name FROM sqlite_master WHERE "
                      "type='index' AND tbl_name='" +
                      table + "' COLLATE NOCASE ORDER BY name)")
            .toString();
    }
    // One goods record in the field order of GoodsFields(). The defaults cover what a test does
    // not care about, leaving code, element flag, parent and name to be given.
    static QVariantList Goods(int kod, int isElem, int parent, const QString& name,
                              double price = 0, int isDiv = 0, const QString& edUch = "шт",
                              int srok = 0, const QString& articul = QString()) {
        return {kod, isElem, parent, name, price, isDiv, edUch, srok, articul};
    }

private slots:
    // The sink comes last, after the list is emptied, so status holds nothing from opening the
    // database or from the test before.
    void init() {
        run = std::make_unique<TRunFolder>();
        settings = LoadSettings(run->Path());
        db = std::make_unique<TDBUnit>(run->DatabaseFile());
        status.clear();
        SetStatusSink([this](const QString& t) { status << t; });
    }
    // The sink captures this object and is taken away first. The database is closed before its
    // folder goes.
    void cleanup() {
        SetStatusSink(nullptr);
        db.reset();
        run.reset();
    }

    void goodsLoadShowsProgressAndCounts() {
        QList<QVariantList> rows;
        // A group record with ISELEM 0; the goods after it name its code 1 as their parent.
        rows << Goods(1, 0, 0, "Молочные продукты");
        for (int i = 0; i < 2499; ++i)
            rows << Goods(100 + i, 1, 1, QString("Товар №%1").arg(i), 1.5, i % 2);
        WriteDbf(In("goods.dbf"), GoodsFields(), rows);
        TScriptedResponder ui;
        const TLoadCounts c = db->LoadGoods(settings.LocalInDir, kShown);
        QCOMPARE(c.Records, 2500);
        QCOMPARE(c.Errors, 0);
        QVERIFY(!db->InTransaction()); // all committed
        // Progress appears per full thousand, so 2500 records give 1000 and 2000 and no text for
        // the remainder. The last, empty text clears the status line.
        QCOMPARE(status, (QStringList{"Очистка справочника Номенклатура", "Загрузка номенклатуры",
                                      "Загрузка номенклатуры: 1000", "Загрузка номенклатуры: 2000",
                                      "Создаем индексы", "Создаем индексы", ""}));
        QVERIFY(ui.Shown.isEmpty());
        // The 2500 records of the file and the placeholder row 999999999, which the load puts in
        // itself.
        QCOMPARE(Scalar("SELECT count(*) FROM GOODS").toInt(), 2501);
        QCOMPARE(db->GetGoodsName(999999999), QStringLiteral("Нов.тов."));
        QCOMPARE(db->GetGoodsName(1), QStringLiteral("Молочные продукты"));
        // KOD 101 is the record with i = 1: name number 1, price 1.5 and i % 2 = 1 as the division
        // flag.
        QCOMPARE(Scalar("SELECT NAME||'|'||PRICE||'|'||IsDiv||'|'||EdUch FROM GOODS WHERE KOD=101")
                     .toString(),
                 QStringLiteral("Товар №1|1.5|1|шт"));
        QCOMPARE(Scalar("SELECT count(*) FROM sqlite_master WHERE name IN "
                        "('idx_Goods_Parent','idx_Goods_Articul')")
                     .toInt(),
                 2);
    }

    // A duplicate code, the placeholder's code, a bad number and a missing
    // code each lose only their record.
    void goodsRecordErrorsAreCounted() {
        // Of seven records the first 5 and the 7 get in. The second 5, the placeholder's code, the
        // price "12a", the blank code and the code 0 make the five errors.
        WriteDbf(In("goods.dbf"), GoodsFields(),
                 {Goods(5, 1, 0, "Хлеб"),
                  Goods(5, 1, 0, "Хлеб дубль"),
                  Goods(999999999, 1, 0, "Чужой"),
                  {6, 1, 0, "Булка", QByteArray("12a"), 0, "шт", 0, ""},
                  {QByteArray(""), 1, 0, "Без кода", 1, 0, "шт", 0, ""},
                  Goods(0, 1, 0, "Нулевой"),
                  Goods(7, 1, 0, "Сыр", 0, 1, "кг", 30, "A-7")});
        const TLoadCounts c = db->LoadGoods(settings.LocalInDir, kShown);
        QCOMPARE(c.Records, 2);
        QCOMPARE(c.Errors, 5);
        QCOMPARE(Scalar("SELECT count(*) FROM GOODS WHERE KOD=0 OR KOD IS NULL").toInt(), 0);
        QCOMPARE(db->GetGoodsName(5), QStringLiteral("Хлеб"));
        QCOMPARE(db->GetGoodsName(999999999), QStringLiteral("Нов.тов."));
        // Articul "A-7" and the shelf life 30 joined without a separator give "A-730".
        QCOMPARE(Scalar("SELECT Articul||SrokHran FROM GOODS WHERE KOD=7").toString(),
                 QStringLiteral("A-730"));
        const QStringList log = ReadLogLines(LogFileName());
        // One for the repeated code 5 and one for 999999999: the placeholder is subject to the
        // same constraint as any other row.
        QVERIFY(log.filter("UNIQUE constraint failed").size() == 2);
        QVERIFY(log.filter("'12a'").size() == 1);
        // A blank code and a code of 0 are both treated as no code. The blank one is the fifth
        // record, and the log counts records from 1.
        QCOMPARE(log.filter("поле KOD: нет кода товара").size(), 2);
        QVERIFY(log.filter("Файл goods.dbf, запись 5, поле KOD").size() == 1);
    }

    // A file without one of its fields changes nothing and is closed: the
    // loading keeps it in In with the reason.
    void missingFieldKeepsTheTable_data() {
        QTest::addColumn<QString>("file");
        for (const TReference& r : References())
            QTest::newRow(qPrintable(r.file)) << r.file;
    }
    // Drops the last field from the file and expects the exact message: the table's structure
    // text, the field and file, then the sentence that the old data were kept. The index list is
    // compared too, since a load drops and rebuilds indexes.
    void missingFieldKeepsTheTable() {
        QFETCH(QString, file);
        const TReference& ref = Reference(file);
        db->ExecQuery({ref.previousRow});
        db->Commit();
        const QString rowsBefore = CommittedRows(run->DatabaseFile(), ref.table);
        const QString indexesBefore = Indexes(ref.table);
        QList<TDbfField> fields = ref.fields;
        // takeLast shortens the field list and gives the name for the message; the record has to
        // lose its last value as well to stay in step with the fields.
        const QString missing = fields.takeLast().name;
        QVariantList record = ref.record(1);
        record.removeLast();
        WriteDbf(In(file), fields, {record});
        TScriptedResponder ui;
        const QString field = "Поле " + missing + " не найдено в файле " + file;
        const QString kept = ". Прежние данные справочника " + ref.name + " сохранены.";
        try {
            (db.get()->*ref.load)(settings.LocalInDir, kShown);
            QFAIL("a file without its field was loaded");
        } catch (const ELotbookError& e) {
            QCOMPARE(e.Message(), ref.structureMessage + field + kept);
        }
        QCOMPARE(ui.Shown, QStringList());
        QCOMPARE(CommittedRows(run->DatabaseFile(), ref.table), rowsBefore);
        QCOMPARE(Indexes(ref.table), indexesBefore);
        QVERIFY(!db->InTransaction());
        // Windows normally refuses to remove a file that is still open, so success there shows
        // that the reader let go of it when the load was refused.
        QVERIFY(QFile::remove(In(file)));
    }

    // A table is replaced whole or not at all. A record that cannot be
    // converted ends the load of barcodes, suppliers and orders: the table
    // keeps its rows, special row and indexes, and no transaction is left
    // for a later commit to make the half-loaded table permanent. Goods and
    // supplier codes count such a record and load the rest. A failing
    // database ends the load of any table in the same way.
    void failedLoadKeepsTheTable_data() {
        // The columns are the file, the kind of fault, the record it strikes and whether it must
        // end the load. Five files with three places each give 15 rows, and four database faults
        // follow.
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("at"); // the record (from 1) where the fault strikes
        QTest::addColumn<bool>("stops");
        // Records 2, 300 and 600 of 600: nearly nothing, half, and all but one of the new rows
        // have been handled when the fault comes.
        const QList<QPair<const char*, int>> places = {{"start", 2}, {"middle", 300}, {"end", 600}};
        for (const TReference& r : References()) {
            // These two loaders count a bad record and go on; in the others the first one ends the
            // load.
            const bool stops = r.file != "goods.dbf" && r.file != "pgoods.dbf";
            for (const auto& [place, at] : places)
                QTest::addRow("%s, bad record near the %s", qPrintable(r.file), place)
                    << r.file << "bad record" << at << stops;
        }
        // A record number of 0 means the fault is not tied to a record, as records are counted
        // from 1.
        QTest::newRow("goods.dbf, disk full") << "goods.dbf"
                                              << "disk full" << 0 << true;
        QTest::newRow("shtrkod.dbf, commit blocked by a reader") << "shtrkod.dbf"
                                                                 << "reader" << 0 << true;
        QTest::newRow("pgoods.dbf, transaction taken back at the middle")
            << "pgoods.dbf"
            << "taken back" << 300 << true;
        QTest::newRow("postav.dbf, transaction taken back at the end")
            << "postav.dbf"
            << "taken back" << 600 << true;
    }
    // Runs in a fixed order: write the file, commit a previous row, note rows and indexes, arrange
    // the fault, leave a transaction open, load, remove the fault, compare. The notes must be
    // taken before the fault is set up, and the fault must be gone before the database is written
    // again.
    void failedLoadKeepsTheTable() {
        QFETCH(QString, file);
        QFETCH(QString, fault);
        QFETCH(int, at);
        QFETCH(bool, stops);
        const TReference& ref = Reference(file);
        // Must equal the "end" place in the data rows, or that fault would never strike.
        const int total = 600;
        QList<QVariantList> records;
        for (int i = 1; i <= total; ++i) {
            records << ref.record(i);
            if (fault == "bad record" && i == at) records.last()[ref.badField] = ref.badValue;
        }
        WriteDbf(In(file), ref.fields, records);

        db->ExecQuery({ref.previousRow});
        db->Commit();
        const QString rowsBefore = CommittedRows(run->DatabaseFile(), ref.table);
        const QString indexesBefore = Indexes(ref.table);
        // Without this, a table that had no indexes to begin with would pass the later comparison
        // and prove nothing.
        QVERIFY(indexesBefore.contains("idx_"));

        sqlite3* reader = nullptr;
        // The limit is set to the present page count, so SQLite reports a full disk as soon as the
        // load needs another page.
        if (fault == "disk full") {
            // Not a page more than the file has now.
            db->ExecQuery({"PRAGMA max_page_count = " + Scalar("PRAGMA page_count").toString()});
        } else if (fault == "reader") {
            // Another program reads the file all through the load: the commit
            // cannot have it.
            QCOMPARE(sqlite3_open(run->DatabaseFile().toUtf8().constData(), &reader), SQLITE_OK);
            // The open transaction keeps the shared lock after the SELECT has finished. The loader
            // can still prepare its changes, but its commit needs the file to itself.
            QCOMPARE(sqlite3_exec(reader, "BEGIN; SELECT count(*) FROM ShtrCodes", nullptr, nullptr,
                                  nullptr),
                     SQLITE_OK);
            // SQLite retries a locked file for this long before it gives up; 100 ms keeps the test
            // short.
            sqlite3_busy_timeout(db->Handle(), 100);
        } else if (fault == "taken back") {
            // The trigger fires on the chosen record's code: for postav.dbf and record 600 that is
            // 1600. RAISE(ROLLBACK) undoes the whole transaction, including the clearing of the
            // table, and not just the one insert. It compares by the DBF field's name, so that
            // must also be the column's name.
            const QVariant key = ref.record(at).first();
            db->ExecQuery({"CREATE TRIGGER takeBack AFTER INSERT ON " + ref.table + " WHEN NEW." +
                           ref.fields.first().name + " = " + key.toString() +
                           " BEGIN SELECT RAISE(ROLLBACK, 'taken back'); END"});
        }
        // As the screens leave it: a transaction retained after their last commit.
        db->ExecQuery({"SELECT count(*) FROM DocsHead"});
        // Also commits the trigger, so that rolling back the load does not remove it along with
        // the loaded rows.
        db->CommitRetaining();
        QVERIFY(db->InTransaction());

        TScriptedResponder ui;
        // Both texts stay empty when the load returns normally; the checks below tell success from
        // refusal by that.
        QString error;
        QString systemText;
        TLoadCounts c;
        try {
            c = (db.get()->*ref.load)(settings.LocalInDir, kShown);
        } catch (const ELotbookError& e) {
            error = e.Message();
            systemText = e.SystemText();
        }
        // Has to come before the clean-up statements, which may open a transaction of their own.
        QVERIFY(!db->InTransaction());
        // The reader must be gone before the trigger is dropped and committed, since its lock
        // would block that commit too.
        if (reader) sqlite3_close(reader);
        // Takes back the short timeout and the page limit, as the inserts at the end need room and
        // may have to wait. These lines run for every fault, hence IF EXISTS for the trigger.
        sqlite3_busy_timeout(db->Handle(), 5000);
        db->ExecQuery({"PRAGMA max_page_count = 1000000"});
        db->ExecQuery({"DROP TRIGGER IF EXISTS takeBack"});
        db->Commit();

        QCOMPARE(Indexes(ref.table), indexesBefore);
        if (stops) {
            // The closing sentence is the same for all faults that end a load; the start and the
            // system text depend on the fault.
            QVERIFY2(error.endsWith(" Прежние данные справочника " + ref.name + " сохранены."),
                     qPrintable(error));
            // For zakazi.dbf and record 300 the message starts with the file, record 300 and field
            // KVO.
            if (fault == "bad record")
                QVERIFY2(error.startsWith(QString("Файл %1, запись %2, поле %3:")
                                              .arg(file)
                                              .arg(at)
                                              .arg(ref.fields[ref.badField].name)),
                         qPrintable(error));
            // The reason in words for the operator; the database's own
            // (English) text only for the event log.
            if (fault == "taken back")
                QVERIFY2(error.startsWith(
                             QString("Файл %1, запись %2: ошибка базы данных").arg(file).arg(at)) &&
                             systemText == "taken back",
                         qPrintable(error + " / " + systemText));
            if (fault == "disk full")
                QVERIFY2(error.contains("нет места на диске") && !error.contains("disk is full") &&
                             systemText == "database or disk is full",
                         qPrintable(error + " / " + systemText));
            if (fault == "reader")
                QVERIFY2(error.contains("база данных занята другой программой") &&
                             !error.contains("locked") && systemText.contains("locked"),
                         qPrintable(error + " / " + systemText));
            QCOMPARE(CommittedRows(run->DatabaseFile(), ref.table), rowsBefore);
        } else {
            // The bad record is missing from the count: 599 loaded and 1 error. Its place is
            // written to the log, as no exception carries it.
            QVERIFY2(error.isEmpty(), qPrintable(error));
            QCOMPARE(c.Records, total - 1);
            QCOMPARE(c.Errors, 1);
            QVERIFY(!ReadLogLines(LogFileName())
                         .filter(QString("Файл %1, запись %2, поле %3:")
                                     .arg(file)
                                     .arg(at)
                                     .arg(ref.fields[ref.badField].name))
                         .isEmpty());
            // Goods has 599 loaded rows and the placeholder, 600 in all; supplier codes has just
            // the 599. The previous row is gone in both cases, since the load did replace the
            // table.
            QCOMPARE(Scalar("SELECT count(*) FROM " + ref.table).toInt(),
                     total - 1 + (file == "goods.dbf" ? 1 : 0));
        }
        QVERIFY(ui.Shown.isEmpty());
        // Nothing holds the file, and a later commit of the screens leaves the table as it is.
        const QString rowsAfter = CommittedRows(run->DatabaseFile(), ref.table);
        // A lock left behind by the load would make this write from outside fail with an error
        // text.
        QCOMPARE(ExecOnFile(run->DatabaseFile(), "INSERT INTO DocsHead (DocType) VALUES (2)"),
                 QString());
        db->ExecQuery({"INSERT INTO DocsHead (DocType, DocDate) VALUES (1, 0)"});
        db->CommitRetaining();
        QCOMPARE(CommittedRows(run->DatabaseFile(), ref.table), rowsAfter);
    }

    // The indexes of a table come back with a failed load, also when an
    // earlier failure had left them dropped.
    void failedLoadBuildsMissingIndexes() {
        // Committed on its own, so that the missing index is the table's state before the load and
        // cannot come back by a mere rollback.
        db->ExecQuery({"DROP INDEX idx_ShtrCodes_Kod"});
        db->Commit();
        WriteDbf(In("shtrkod.dbf"), ShtrKodFields(),
                 {{1, "4601234567893"}, {QByteArray("x"), "1"}});
        QVERIFY_THROWS_EXCEPTION(ELotbookError, db->LoadShtrCodes(settings.LocalInDir, kShown));
        // The load failed at its second record, yet both indexes are there: the one that was
        // dropped has been built anew.
        QCOMPARE(Indexes("ShtrCodes"), QStringLiteral("idx_ShtrCodes_Kod,idx_ShtrCodes_ShtrCode"));
        QVERIFY(!db->InTransaction());
    }

    // Fields are found by name regardless of case and position, and a field the loader does not
    // know, EXTRA, is ignored.
    void fieldNamesInAnyCase() {
        WriteDbf(In("postav.dbf"),
                 {{"kod", 'N', 10, 0},
                  {"Name", 'C', 60, 0},
                  {"zak", 'C', 100, 0},
                  {"URNAME", 'C', 120, 0},
                  {"OKPO", 'C', 12, 0},
                  {"EXTRA", 'C', 5, 0}},
                 {{12, "ООО «Ромашка»", "пн, чт", "Общество «Ромашка»", "01234567", "x"}});
        const TLoadCounts c = db->LoadPostav(settings.LocalInDir, kShown);
        QCOMPARE(c.Records, 1);
        QCOMPARE(Scalar("SELECT Name||'|'||Zak||'|'||UrName||'|'||Okpo FROM Postav WHERE Kod=12")
                     .toString(),
                 QStringLiteral("ООО «Ромашка»|пн, чт|Общество «Ромашка»|01234567"));
        // The special supplier row is not in the file; it is there after the load all the same.
        QCOMPARE(db->GetPostavName(999999999), QStringLiteral("0-<Без поставщика>"));
        QCOMPARE(Scalar("SELECT count(*) FROM sqlite_master WHERE name='idx_postav_okpo'").toInt(),
                 1);
    }

    // The mark in the DBF header that names the code page. 38 and 101 both stand for DOS 866, and
    // 201 is 0xC9.
    void codePageFromLanguageDriver_data() {
        QTest::addColumn<int>("ldid");
        QTest::newRow("Windows-1251") << 201;
        QTest::newRow("unmarked") << 0;
        QTest::newRow("DOS 866") << 38;
        QTest::newRow("DOS 866 (101)") << 101;
    }
    // The sample name is chosen to expose a wrong page: Ё lies apart from the other letters in
    // both code pages, and DOS 866 splits the small letters into two runs.
    void codePageFromLanguageDriver() {
        QFETCH(int, ldid);
        WriteDbf(In("goods.dbf"), GoodsFields(), {Goods(3, 1, 0, "Ёлка Щука эюя", 0, 0, "шт")},
                 ldid);
        QCOMPARE(db->LoadGoods(settings.LocalInDir, kShown).Records, 1);
        QCOMPARE(db->GetGoodsName(3), QStringLiteral("Ёлка Щука эюя"));
    }

    // The last argument of WriteDbf marks records as deleted, counted from 0, so {3} is the one
    // with code 4. Blank and deleted records are passed over without being errors: of five, three
    // load and the error count stays 0. Code 1 keeps both its barcodes, so a product may have
    // several.
    void barcodesSkipBlankAndDeleted() {
        WriteDbf(In("shtrkod.dbf"), ShtrKodFields(),
                 {{1, "4601234567893"},
                  {2, "   "},
                  {3, "4600000000001"},
                  {4, "4600000000002"},
                  {1, "4601234567800"}},
                 201, {3});
        const TLoadCounts c = db->LoadShtrCodes(settings.LocalInDir, kShown);
        QCOMPARE(c.Records, 3);
        QCOMPARE(c.Errors, 0);
        QCOMPARE(Scalar("SELECT group_concat(Kod||':'||ShtrCode, ',') FROM ShtrCodes").toString(),
                 QStringLiteral("1:4601234567893,3:4600000000001,1:4601234567800"));
        QCOMPARE(
            Scalar("SELECT count(*) FROM sqlite_master WHERE name LIKE 'idx_ShtrCodes_%'").toInt(),
            2);
    }

    void ordersStartUnreceived() {
        WriteDbf(In("zakazi.dbf"), ZakaziFields(), {{5, 100, 12.5, 3.25}, {5, 101, 1, 0}});
        QCOMPARE(db->LoadZakazi(settings.LocalInDir, kShown).Records, 2);
        // The received quantity is not in the file; the loader starts it at 0 for both orders.
        QCOMPARE(Scalar("SELECT sum(KvoPrih) FROM Zakazi").toDouble(), 0.0);
        QCOMPARE(Scalar("SELECT Kvo||'|'||Price FROM Zakazi WHERE TovKod=100").toString(),
                 QStringLiteral("12.5|3.25"));
    }

    void supplierCodes() {
        // Suppliers 5 and 6 may use the same own code 77, which is why the query needs both
        // columns to find product 102.
        WriteDbf(In("pgoods.dbf"), PGoodsFields(),
                 {{100, 5, 77}, {101, 5, QByteArray("x1")}, {102, 6, 77}});
        const TLoadCounts c = db->LoadTovKodPost(settings.LocalInDir, kShown);
        QCOMPARE(c.Records, 2);
        QCOMPARE(c.Errors, 1);
        QCOMPARE(Scalar("SELECT TovKod FROM TovKodPost WHERE PostKod=6 AND TovKodPost=77").toInt(),
                 102);
    }

    // A bad value in the orders ends that loader: the error reaches the loading.
    void ordersBadValueEndsLoader() {
        // The first record is good, so the failure comes after a row has already been handled.
        WriteDbf(In("zakazi.dbf"), ZakaziFields(),
                 {{5, 100, 1, 1}, {5, 101, QByteArray("1,5"), 1}});
        try {
            db->LoadZakazi(settings.LocalInDir, kShown);
            QFAIL("no error");
        } catch (const ELotbookError& e) {
            // The message has to name both the file and the field, as that is what the operator
            // needs to find the value.
            QVERIFY2(e.Message().contains("zakazi.dbf") && e.Message().contains("KVO"),
                     qPrintable(e.Message()));
        }
    }

    // A file that cannot be opened touches neither the rows nor the indexes.
    void notADbfIsNotOpened() {
        // Plain text with semicolons under a .dbf name: its first byte is the letter K, which is
        // not the mark of a dBase table.
        run->WriteFile("In/shtrkod.dbf", "KOD;SHTRKOD\n1;4601234567893\n");
        db->ExecQuery({Reference("shtrkod.dbf").previousRow});
        db->Commit();
        const QString rowsBefore = CommittedRows(run->DatabaseFile(), "ShtrCodes");
        const QString indexesBefore = Indexes("ShtrCodes");
        TScriptedResponder ui;
        try {
            db->LoadShtrCodes(settings.LocalInDir, kShown);
            QFAIL("a file that is no table was loaded");
        } catch (const ELotbookError& e) {
            QCOMPARE(e.Message(), "Не могу открыть shtrkod.dbf! Это не таблица dBase III/IV. "
                                  "Прежние данные справочника Штрихкоды сохранены.");
            // The system text ends with the file name and is kept apart from the message for the
            // operator.
            QVERIFY(e.SystemText().endsWith("shtrkod.dbf"));
        }
        QCOMPARE(ui.Shown, QStringList());
        QCOMPARE(CommittedRows(run->DatabaseFile(), "ShtrCodes"), rowsBefore);
        QCOMPARE(Indexes("ShtrCodes"), indexesBefore);
    }

    void truncatedFileIsRefusedBeforeClearing() {
        QList<QVariantList> rows;
        for (int i = 1; i <= 50; ++i)
            rows << Goods(i, 1, 0, "Товар");
        WriteDbf(In("goods.dbf"), GoodsFields(), rows);
        QFile f(In("goods.dbf"));
        // The header still promises 50 records while 500 bytes at the end are gone, so the damage
        // shows before any record is read.
        QVERIFY(f.resize(f.size() - 500));
        try {
            db->LoadGoods(settings.LocalInDir, kShown);
            QFAIL("no error");
        } catch (const ELotbookError& e) {
            QVERIFY2(e.Message().contains("goods.dbf поврежден"), qPrintable(e.Message()));
        }
        // The placeholder was in the new database before the load; a table that had been cleared
        // would no longer have it.
        QCOMPARE(db->GetGoodsName(999999999), QStringLiteral("Нов.тов."));
    }

    // A file that contradicts its own header, or holds no records where it
    // says it does, changes no table: the goods keep their previous rows and
    // the message names the file and what is wrong.
    void damagedFileKeepsTheTable_data() {
        // Each row gives a kind of damage and the words the message must contain. Record numbers
        // in the messages count from 1, so with ten good records the first one in the hole is 11.
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("says");
        QTest::newRow("count 0") << "count 0"
                                 << "в заголовке 0 записей, а в файле больше (10)";
        QTest::newRow("count halved") << "count 5"
                                      << "в заголовке 5 записей, а в файле больше (10)";
        QTest::newRow("count doubled") << "count 20"
                                       << "в заголовке 20 записей, в файле только 10";
        QTest::newRow("zeroed records at the end") << "zeroed"
                                                   << "запись 8 испорчена";
        QTest::newRow("large sparse file") << "sparse"
                                           << "запись 11 испорчена";
        QTest::newRow("no record loads") << "all bad"
                                         << "ни одна запись не загружена (ошибочных 150)";
    }
    void damagedFileKeepsTheTable() {
        QFETCH(QString, damage);
        QFETCH(QString, says);
        QList<QVariantList> rows;
        // 150 bad records go past the hundred that are logged one by one, which lets the last
        // check see the limit.
        const int total = damage == "all bad" ? 150 : 10;
        for (int i = 1; i <= total; ++i) {
            rows << Goods(1000 + i, 1, 0, "Товар");
            if (damage == "all bad") rows.last()[0] = QByteArray("12a");
        }
        WriteDbf(In("goods.dbf"), GoodsFields(), rows);
        QFile f(In("goods.dbf"));
        QVERIFY(f.open(QIODevice::ReadWrite));
        const QByteArray head = f.read(12);
        // The casts to quint8 stop a byte above 127 from being taken as negative. Bytes C1 01 give
        // 193 + 256 = 449.
        const int headerLength = quint8(head[8]) | quint8(head[9]) << 8;
        const int recordLength = quint8(head[10]) | quint8(head[11]) << 8;
        // Overwrites the record count at byte 4, lowest byte first: 1000000 is 0x0F4240 and is
        // written as 40 42 0F 00. The records themselves are left alone.
        const auto setCount = [&](quint32 n) {
            f.seek(4);
            const char bytes[4] = {char(n & 0xff), char(n >> 8 & 0xff), char(n >> 16 & 0xff),
                                   char(n >> 24)};
            QCOMPARE(f.write(bytes, 4), qint64(4));
        };
        // The number follows the six characters of "count ", so "count 20" writes 20 into the
        // header while the file keeps its ten records.
        if (damage.startsWith("count ")) setCount(damage.mid(6).toUInt());
        if (damage == "zeroed") {
            // Seven whole records are skipped, so the zeros begin at the eighth and cover the last
            // three. A zero is neither the blank nor the asterisk that a record starts with.
            f.seek(headerLength + 7 * recordLength);
            QVERIFY(f.write(QByteArray(3 * recordLength, '\0')) == 3 * recordLength);
        }
        if (damage == "sparse") {
            // A million records said, ten written, the rest a hole of zeros.
            setCount(1000000);
            // The size now agrees with the header's count, including one byte for the end mark, so
            // comparing sizes finds nothing and the empty record itself must be noticed.
            QVERIFY(f.resize(headerLength + qint64(1000000) * recordLength + 1));
        }
        // Writes out what is still buffered, so the loader sees the damaged file.
        f.close();

        db->ExecQuery({Reference("goods.dbf").previousRow});
        db->Commit();
        const QString before = CommittedRows(run->DatabaseFile(), "GOODS");
        const int logLinesBefore = int(ReadLogLines(LogFileName()).size());
        try {
            db->LoadGoods(settings.LocalInDir, kShown);
            QFAIL("no error");
        } catch (const ELotbookError& e) {
            QVERIFY2(e.Message().startsWith("Файл goods.dbf"), qPrintable(e.Message()));
            QVERIFY2(e.Message().contains(says), qPrintable(e.Message()));
            QVERIFY2(e.Message().endsWith("Прежние данные справочника Номенклатура сохранены."),
                     qPrintable(e.Message()));
        }
        QCOMPARE(CommittedRows(run->DatabaseFile(), "GOODS"), before);
        // Record errors: the first hundred in the log, then one line counting the rest.
        const int logged = int(ReadLogLines(LogFileName()).size()) - logLinesBefore;
        // For 150 bad records that is 100 lines and one summary, 101 in all. The other kinds of
        // damage must not flood the log either.
        QVERIFY2(logged <= 101, qPrintable(QString::number(logged)));
        if (damage == "all bad") QCOMPARE(logged, 101);
    }

    // Every field read as a number is checked for its type before the table
    // is touched: the binary numbers of FoxPro are decoded, a date or a name
    // twice is a structure error and the goods keep their rows.
    void fieldTypesAreChecked_data() {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("says"); // empty: loads
        QTest::newRow("I code, Y price") << "binary"
                                         << "";
        QTest::newRow("D where the code is")
            << "date"
            << "Поле KOD в файле goods.dbf имеет тип D, а нужно число";
        QTest::newRow("KOD twice") << "twice"
                                   << "Поле KOD встречается в файле goods.dbf дважды";
    }
    // Builds one of three layouts from the usual goods fields, then expects either three loaded
    // rows with exact prices or a refusal with the table unchanged.
    void fieldTypesAreChecked() {
        QFETCH(QString, layout);
        QFETCH(QString, says);
        QList<TDbfField> fields = GoodsFields();
        const auto le = [](qint64 v, int bytes) {
            QByteArray raw(bytes, '\0');
            for (int i = 0; i < bytes; ++i)
                raw[i] = char((v >> (8 * i)) & 0xff);
            return raw;
        };
        QList<QVariantList> rows;
        for (int i = 1; i <= 3; ++i)
            rows << Goods(1000 + i, 1, 0, "Товар", 1.5 * i);
        if (layout == "binary") {
            fields[0] = {"KOD", 'I', 4, 0};
            fields[4] = {"PRICE", 'Y', 8, 4};
            // Written as blanks first; their binary values go in below.
            for (QVariantList& row : rows) {
                // The blanks reserve exactly the 4 and 8 bytes of the binary fields, so the record
                // length is right before the real values are written.
                row[0] = QByteArray(4, ' ');
                row[4] = QByteArray(8, ' ');
            }
        } else if (layout == "date") {
            // The date consists of digits and would pass for a number, so the refusal has to come
            // from the field's type and not from its content.
            fields[0] = {"KOD", 'D', 8, 0};
            for (QVariantList& row : rows)
                row[0] = QByteArray("19870301");
        } else {
            // Names are compared without regard to case, so "kod" is a second KOD. NAME is added
            // at the end to keep it from being reported as missing instead.
            fields[3] = {"kod", 'N', 10, 0}; // in place of NAME
            fields << TDbfField{"NAME", 'C', 100, 0};
            for (QVariantList& row : rows)
                row << "Товар";
        }
        WriteDbf(In("goods.dbf"), fields, rows);
        if (layout == "binary") {
            // KOD at the record's first byte after its mark, PRICE after
            // KOD, ISELEM, PARENT and NAME.
            QFile f(In("goods.dbf"));
            QVERIFY(f.open(QIODevice::ReadWrite));
            const QByteArray head = f.read(12);
            const int headerLength = quint8(head[8]) | quint8(head[9]) << 8;
            const int recordLength = quint8(head[10]) | quint8(head[11]) << 8;
            // One byte for the deletion mark and four for the binary KOD, then the widths of the
            // three fields in front of PRICE.
            const int priceAt = 1 + 4 + fields[1].width + fields[2].width + fields[3].width;
            for (int i = 0; i < rows.size(); ++i) {
                const qint64 record = headerLength + qint64(i) * recordLength;
                f.seek(record + 1);
                f.write(le(1001 + i, 4));
                f.seek(record + priceAt);
                // A Y field is a 64-bit integer with four implied decimals: 1.5 is stored as 15000
                // and the second record's 3.0 as 30000.
                f.write(le(qint64(15000) * (i + 1), 8)); // 1.5 × (i + 1)
            }
        }
        db->ExecQuery({Reference("goods.dbf").previousRow});
        db->Commit();
        const QString before = CommittedRows(run->DatabaseFile(), "GOODS");
        TScriptedResponder ui;
        TLoadCounts c;
        QString refused;
        try {
            c = db->LoadGoods(settings.LocalInDir, kShown);
        } catch (const ELotbookError& e) {
            refused = e.Message();
        }
        QVERIFY(ui.Shown.isEmpty());
        if (says.isEmpty()) {
            QVERIFY2(refused.isEmpty(), qPrintable(refused));
            QCOMPARE(c.Records, 3);
            // The range leaves out the placeholder. The inner ORDER BY fixes the order in which
            // the values are joined.
            QCOMPARE(Scalar("SELECT group_concat(KOD || ':' || PRICE, ' ') FROM (SELECT KOD, "
                            "PRICE FROM GOODS WHERE KOD BETWEEN 1001 AND 1003 ORDER BY KOD)")
                         .toString(),
                     QString("1001:1.5 1002:3.0 1003:4.5"));
            return;
        }
        QVERIFY2(refused.contains(says), qPrintable(refused));
        QVERIFY2(refused.endsWith("Прежние данные справочника Номенклатура сохранены."),
                 qPrintable(refused));
        QCOMPARE(CommittedRows(run->DatabaseFile(), "GOODS"), before);
    }

    // A table of dBase 7 is named as such; a code page the program does not
    // know is read as Windows-1251 and said once in the event log.
    void dbase7AndUnknownCodePageAreSaid() {
        WriteDbf(In("goods.dbf"), GoodsFields(), {Goods(1001, 1, 0, "Товар")});
        {
            QFile f(In("goods.dbf"));
            QVERIFY(f.open(QIODevice::ReadWrite));
            // Only the version byte is changed, so the rest of the table is well formed and the
            // refusal rests on that byte alone.
            QVERIFY(f.write("\x04", 1) == 1);
        }
        TScriptedResponder ui;
        try {
            db->LoadGoods(settings.LocalInDir, kShown);
            QFAIL("a dBase 7 table was loaded");
        } catch (const ELotbookError& e) {
            QVERIFY2(e.Message().startsWith("Не могу открыть goods.dbf! Таблицы dBase 7 не "
                                            "поддерживаются."),
                     qPrintable(e.Message()));
        }

        // Writes the file afresh, which also restores its version byte; 0x57 goes in as the code
        // page mark.
        WriteDbf(In("goods.dbf"), GoodsFields(), {Goods(1001, 1, 0, "Товар")}, 0x57);
        QCOMPARE(db->LoadGoods(settings.LocalInDir, kShown).Records, 1);
        QCOMPARE(ReadLogLines(LogFileName())
                     .filter("Файл goods.dbf: неизвестная отметка кодовой страницы 0x57, читается "
                             "как Windows-1251")
                     .size(),
                 1);
    }

    // A refused value shows control bytes by their codes.
    void controlBytesAreShownByTheirCodes() {
        // The second record is good on purpose: a file from which no record loads is refused as a
        // whole, and this test needs the load to finish.
        QList<QVariantList> rows{Goods(1001, 1, 0, "Товар"), Goods(1002, 1, 0, "Товар")};
        rows[0][0] = QByteArray("12\x01\x02");
        WriteDbf(In("goods.dbf"), GoodsFields(), rows);
        TScriptedResponder ui;
        const TLoadCounts c = db->LoadGoods(settings.LocalInDir, kShown);
        Q_UNUSED(c);
        const QStringList log = ReadLogLines(LogFileName());
        // The doubled backslashes stand for single ones in the log, which shows the four visible
        // characters \x01 in place of the byte.
        QVERIFY(!log.filter("'12\\x01\\x02' не является целым числом").isEmpty());
    }

    // Steps through six records, one conversion rule at a time. Open stands on the first record
    // and Next moves on by one, so the order of the checks must follow the order of the records.
    void readerConversions() {
        WriteDbf(In("t.dbf"), {{"I", 'N', 12, 2}, {"T", 'C', 10, 0}},
                 {{QByteArray("  12.00"), "  a b  "},
                  {QByteArray("-7"), ""},
                  {QByteArray(""), "x"},
                  {QByteArray("1e3"), "y"},
                  {QByteArray("12.5"), "z"},
                  {QByteArray("*****"), "w"}});
        TDbfReader r(run->File("In"), "t.dbf");
        QVERIFY(r.Open());
        QCOMPARE(r.FieldIndex("t"), 1);
        QVERIFY_THROWS_EXCEPTION(ELotbookError, r.FieldIndex("NOPE"));
        // A number written with decimals is an integer as long as they are zero: "12.00" reads as
        // 12, while the 12.5 further down is refused.
        QCOMPARE(r.AsInteger(0), 12);
        // Blanks at the end are padding and are cut; those at the start belong to the text.
        QCOMPARE(r.AsText(1), QStringLiteral("  a b"));
        r.Next();
        QCOMPARE(r.AsInteger(0), -7);
        QCOMPARE(r.AsText(1), QString());
        r.Next();
        // An empty number reads as 0. A loader that must tell a missing value from a zero cannot
        // do it by this result.
        QCOMPARE(r.AsFloat(0), 0.0);
        r.Next();
        QCOMPARE(r.AsFloat(0), 1000.0);
        r.Next();
        QCOMPARE(r.AsFloat(0), 12.5);
        // The failed call does not move the reader: Next then goes on to the sixth record as
        // usual.
        QVERIFY_THROWS_EXCEPTION(ELotbookError, r.AsInteger(0));
        r.Next();
        // Asterisks are what dBase programs store when a number does not fit its field, so there
        // is no value to read.
        QVERIFY_THROWS_EXCEPTION(ELotbookError, r.AsFloat(0));
        r.Next();
        QVERIFY(r.Eof());
    }

    // Visual FoxPro's barcodes: a Varchar read by the length it keeps in its
    // last byte when _NullFlags says so, whole when it fills the field, a
    // null one skipped as a blank; a binary code read as its number; a
    // binary number, a time or a memo where the barcode is due refused by
    // its field and type, the table kept.
    void foxProBarcodeColumns_data() {
        QTest::addColumn<char>("type");
        QTest::addColumn<QString>("loaded"); // empty: refused
        QTest::addColumn<QString>("says");
        // Code 1003 is absent because its barcode is null.
        QTest::newRow("V") << 'V' << "1001:4601234567893,1002:46012345678900000001,1004:46"
                           << "";
        QTest::newRow("I") << 'I' << ""
                           << "Поле SHTRKOD в файле shtrkod.dbf имеет тип I, а нужен текст";
        QTest::newRow("T") << 'T' << ""
                           << "Поле SHTRKOD в файле shtrkod.dbf имеет тип T, а нужен текст";
        QTest::newRow("M") << 'M' << ""
                           << "Поле SHTRKOD в файле shtrkod.dbf имеет тип M, а нужен текст";
    }
    void foxProBarcodeColumns() {
        QFETCH(char, type);
        QFETCH(QString, loaded);
        QFETCH(QString, says);
        // KOD a binary integer; SHTRKOD a Varchar that may be null: its
        // length bit is the first of _NullFlags, its null bit the second.
        const int width = type == 'V' ? 20 : type == 'T' ? 8 : 4;
        // Makes the bytes of one barcode. For a Varchar, storedLength goes into the last byte of
        // the field; -1 leaves that byte to the text, for a value that fills all 20. For the other
        // types any bytes will do, as the load is refused by the type before they matter.
        const auto code = [&](const QByteArray& text, int storedLength) {
            if (type != 'V') return Le32(4601234);
            QByteArray bytes = text.leftJustified(width, ' ');
            if (storedLength >= 0) bytes[width - 1] = char(storedLength);
            return bytes;
        };
        // The last byte of a record is its _NullFlags. 0x01 says the length is stored, so 13
        // characters are read; 0x00 says the 20 are all text; 0x03 adds the null bit and the
        // record is skipped. In the fourth record a length of 3 takes in a trailing blank, which
        // is cut, leaving "46".
        WriteFoxTable(
            In("shtrkod.dbf"),
            {{"KOD", 'I', 4}, {"SHTRKOD", type, width, 0x02}, {"_NullFlags", '0', 1, 0x05}},
            {{Le32(1001), code("4601234567893", 13), QByteArray(1, '\x01')},
             {Le32(1002), code("46012345678900000001", -1), QByteArray(1, '\0')},
             {Le32(1003), code("", 0), QByteArray(1, '\x03')},
             {Le32(1004), code("46 ", 3), QByteArray(1, '\x01')}});
        db->ExecQuery({Reference("shtrkod.dbf").previousRow});
        db->Commit();
        const QString before = CommittedRows(run->DatabaseFile(), "ShtrCodes");
        TScriptedResponder ui;
        QString said;
        try {
            const TLoadCounts c = db->LoadShtrCodes(settings.LocalInDir, kShown);
            // The null barcode is passed over like a blank one and does not count as an error.
            QCOMPARE(c.Errors, 0);
        } catch (const ELotbookError& e) {
            said = e.Message();
        }
        // Joins the exception's text with anything shown to the operator, so a complaint by either
        // way is seen.
        said += ui.Shown.join('|');
        if (loaded.isEmpty()) {
            QVERIFY2(said.contains(says), qPrintable(said));
            QCOMPARE(CommittedRows(run->DatabaseFile(), "ShtrCodes"), before);
            return;
        }
        QVERIFY2(said.isEmpty(), qPrintable(said));
        QCOMPARE(Scalar("SELECT group_concat(Kod||':'||ShtrCode, ',') FROM (SELECT * FROM "
                        "ShtrCodes ORDER BY Kod)")
                     .toString(),
                 loaded);
    }

    // The reader itself gives no field's bytes for what they are not: a
    // text from a binary number or a number from a date names the file, the
    // field and its type; a Varchar's stored length beyond the field is a
    // damaged record.
    void readerRefusesWhatAFieldCannotGive() {
        // The Varchar is 6 bytes wide: five characters, then a stored length of 9 that its flag
        // bit declares to be in use.
        WriteFoxTable(
            In("t.dbf"),
            {{"N", 'I', 4}, {"D", 'D', 8}, {"V", 'V', 6}, {"_NullFlags", '0', 1, 0x05}},
            {{Le32(-5), "20240229", QByteArray("abc  ") + char(9), QByteArray(1, '\x01')}});
        TDbfReader r(run->File("In"), "t.dbf");
        QVERIFY2(r.Open(), qPrintable(r.OpenError()));
        QCOMPARE(r.AsInteger(0), -5);
        QCOMPARE(r.AsText(1), QStringLiteral("20240229"));
        // Gives the message of the refusal, or an empty text when the read goes through, which
        // then fails the comparison.
        const auto refusal = [&](const std::function<void()>& read) {
            try {
                read();
            } catch (const ELotbookError& e) {
                return e.Message();
            }
            return QString();
        };
        QCOMPARE(refusal([&] { r.AsText(0); }),
                 QStringLiteral("Файл t.dbf, поле N типа I: не читается как текст"));
        QCOMPARE(refusal([&] { r.AsFloat(1); }),
                 QStringLiteral("Файл t.dbf, поле D типа D: не читается как число"));
        // Opening the table and reading the other fields worked: the damaged length is noticed
        // when this value is read, and the message gives the record number as well.
        QCOMPARE(
            refusal([&] { r.AsText(2); }),
            QStringLiteral("Файл t.dbf, запись 1, поле V: длина значения 9 больше самого поля"));
    }
};

// The moc include has to follow because a class with Q_OBJECT is declared in this source file and
// not in a header.
LOTBOOK_CORE_TEST_MAIN(TestLoaders)
#include "tst_loaders.moc"
