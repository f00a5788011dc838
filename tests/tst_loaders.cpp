#include "DbfFixture.h"
#include "TestSupport.h"

#include "app/Errors.h"
#include "app/EventLog.h"
#include "app/Settings.h"
#include "db/DbfReader.h"
#include "db/dbUnit.h"
#include "ui/Status.h"

class TestLoaders : public QObject {
    Q_OBJECT

    std::unique_ptr<TRunFolder> run;
    std::unique_ptr<TDBUnit> db;
    QStringList status;

    QString In(const QString& file) const { return run->File("In/" + file); }
    QVariant Scalar(const QString& sql) {
        QSqlQuery q = db->NewQuery();
        if (!q.exec(sql) || !q.next()) return QVariant();
        return q.value(0);
    }
    static QVariantList Goods(int kod, int isElem, int parent, const QString& name,
                              double price = 0, int isDiv = 0, const QString& edUch = "шт",
                              int srok = 0, const QString& articul = QString()) {
        return {kod, isElem, parent, name, price, isDiv, edUch, srok, articul};
    }

private slots:
    void init() {
        run = std::make_unique<TRunFolder>();
        LoadSettings(run->Path());
        db = std::make_unique<TDBUnit>(run->DatabaseFile());
        status.clear();
        SetStatusSink([this](const QString& t) { status << t; });
    }
    void cleanup() {
        SetStatusSink(nullptr);
        db.reset();
        run.reset();
    }

    void goodsLoadShowsProgressAndCounts() {
        QList<QVariantList> rows;
        rows << Goods(1, 0, 0, "Молочные продукты");
        for (int i = 0; i < 2499; ++i)
            rows << Goods(100 + i, 1, 1, QString("Товар №%1").arg(i), 1.5, i % 2);
        WriteDbf(In("goods.dbf"), GoodsFields(), rows);
        TScriptedResponder ui;
        const TLoadCounts c = db->LoadGoods(Settings().LocalInDir);
        QCOMPARE(c.Records, 2500);
        QCOMPARE(c.Errors, 0);
        QVERIFY(!db->InTransaction()); // all committed
        QCOMPARE(status, (QStringList{"Очистка справочника Номенклатура", "Загрузка номенклатуры",
                                      "Загрузка номенклатуры: 1000", "Загрузка номенклатуры: 2000",
                                      "Создаем индексы", "Создаем индексы", ""}));
        QVERIFY(ui.Shown.isEmpty());
        QCOMPARE(Scalar("SELECT count(*) FROM GOODS").toInt(), 2501);
        QCOMPARE(db->GetGoodsName(999999999, false), QStringLiteral("Нов.тов."));
        QCOMPARE(db->GetGoodsName(1, false), QStringLiteral("Молочные продукты"));
        QCOMPARE(Scalar("SELECT NAME||'|'||PRICE||'|'||IsDiv||'|'||EdUch FROM GOODS WHERE KOD=101")
                     .toString(),
                 QStringLiteral("Товар №1|1.5|1|шт"));
        QCOMPARE(Scalar("SELECT count(*) FROM sqlite_master WHERE name IN "
                        "('idx_Goods_Parent','idx_Goods_Articul')")
                     .toInt(),
                 2);
    }

    // A duplicate code and the placeholder's code each lose only their record.
    void goodsRecordErrorsAreCounted() {
        WriteDbf(In("goods.dbf"), GoodsFields(),
                 {Goods(5, 1, 0, "Хлеб"),
                  Goods(5, 1, 0, "Хлеб дубль"),
                  Goods(999999999, 1, 0, "Чужой"),
                  {6, 1, 0, "Булка", QByteArray("12a"), 0, "шт", 0, ""},
                  Goods(7, 1, 0, "Сыр", 0, 1, "кг", 30, "A-7")});
        const TLoadCounts c = db->LoadGoods(Settings().LocalInDir);
        QCOMPARE(c.Records, 2);
        QCOMPARE(c.Errors, 3);
        QCOMPARE(db->GetGoodsName(5, false), QStringLiteral("Хлеб"));
        QCOMPARE(db->GetGoodsName(999999999, false), QStringLiteral("Нов.тов."));
        QCOMPARE(Scalar("SELECT Articul||SrokHran FROM GOODS WHERE KOD=7").toString(),
                 QStringLiteral("A-730"));
        const QStringList log = ReadLogLines(LogFileName());
        QVERIFY(log.filter("UNIQUE constraint failed").size() == 2);
        QVERIFY(log.filter("'12a'").size() == 1);
    }

    void missingFieldLeavesTableEmpty() {
        db->ExecQuery({"INSERT INTO GOODS (KOD, NAME) VALUES (77, 'old')"});
        db->Commit();
        QList<TDbfField> fields = GoodsFields();
        fields.removeLast();
        WriteDbf(In("goods.dbf"), fields, {{1, 1, 0, "x", 0, 0, "шт", 0}});
        TScriptedResponder ui;
        const TLoadCounts c = db->LoadGoods(Settings().LocalInDir);
        QCOMPARE(c.Records, 0);
        QCOMPARE(c.Errors, 0);
        QCOMPARE(ui.Shown, QStringList{"Структура GOODS.DBF отличается от требуемой! "
                                       "Поле Articul не найдено в файле goods.dbf"});
        QCOMPARE(Scalar("SELECT count(*) FROM GOODS").toInt(), 0);
        QVERIFY(ReadLogLines(LogFileName())
                    .last()
                    .endsWith("Поле Articul не найдено в файле goods.dbf"));
        // The file is closed: the loading can delete it.
        QVERIFY(QFile::remove(In("goods.dbf")));
    }

    void fieldNamesInAnyCase() {
        WriteDbf(In("postav.dbf"),
                 {{"kod", 'N', 10, 0},
                  {"Name", 'C', 60, 0},
                  {"zak", 'C', 100, 0},
                  {"URNAME", 'C', 120, 0},
                  {"OKPO", 'C', 12, 0},
                  {"EXTRA", 'C', 5, 0}},
                 {{12, "ООО «Ромашка»", "пн, чт", "Общество «Ромашка»", "01234567", "x"}});
        const TLoadCounts c = db->LoadPostav(Settings().LocalInDir);
        QCOMPARE(c.Records, 1);
        QCOMPARE(Scalar("SELECT Name||'|'||Zak||'|'||UrName||'|'||Okpo FROM Postav WHERE Kod=12")
                     .toString(),
                 QStringLiteral("ООО «Ромашка»|пн, чт|Общество «Ромашка»|01234567"));
        QCOMPARE(db->GetPostavName(999999999, false), QStringLiteral("0-<Без поставщика>"));
        QCOMPARE(Scalar("SELECT count(*) FROM sqlite_master WHERE name='idx_postav_okpo'").toInt(),
                 1);
    }

    void codePageFromLanguageDriver_data() {
        QTest::addColumn<int>("ldid");
        QTest::newRow("Windows-1251") << 201;
        QTest::newRow("unmarked") << 0;
        QTest::newRow("DOS 866") << 38;
        QTest::newRow("DOS 866 (101)") << 101;
    }
    void codePageFromLanguageDriver() {
        QFETCH(int, ldid);
        WriteDbf(In("goods.dbf"), GoodsFields(), {Goods(3, 1, 0, "Ёлка Щука эюя", 0, 0, "шт")},
                 ldid);
        QCOMPARE(db->LoadGoods(Settings().LocalInDir).Records, 1);
        QCOMPARE(db->GetGoodsName(3, false), QStringLiteral("Ёлка Щука эюя"));
    }

    void barcodesSkipBlankAndDeleted() {
        WriteDbf(In("shtrkod.dbf"), ShtrKodFields(),
                 {{1, "4601234567893"},
                  {2, "   "},
                  {3, "4600000000001"},
                  {4, "4600000000002"},
                  {1, "4601234567800"}},
                 201, {3});
        const TLoadCounts c = db->LoadShtrCodes(Settings().LocalInDir);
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
        QCOMPARE(db->LoadZakazi(Settings().LocalInDir).Records, 2);
        QCOMPARE(Scalar("SELECT sum(KvoPrih) FROM Zakazi").toDouble(), 0.0);
        QCOMPARE(Scalar("SELECT Kvo||'|'||Price FROM Zakazi WHERE TovKod=100").toString(),
                 QStringLiteral("12.5|3.25"));
    }

    void supplierCodes() {
        WriteDbf(In("pgoods.dbf"), PGoodsFields(),
                 {{100, 5, 77}, {101, 5, QByteArray("x1")}, {102, 6, 77}});
        const TLoadCounts c = db->LoadTovKodPost(Settings().LocalInDir);
        QCOMPARE(c.Records, 2);
        QCOMPARE(c.Errors, 1);
        QCOMPARE(Scalar("SELECT TovKod FROM TovKodPost WHERE PostKod=6 AND TovKodPost=77").toInt(),
                 102);
    }

    // A bad value in the orders ends that loader: the error reaches the loading.
    void ordersBadValueEndsLoader() {
        WriteDbf(In("zakazi.dbf"), ZakaziFields(),
                 {{5, 100, 1, 1}, {5, 101, QByteArray("1,5"), 1}});
        try {
            db->LoadZakazi(Settings().LocalInDir);
            QFAIL("no error");
        } catch (const ELotbookError& e) {
            QVERIFY2(e.Message().contains("zakazi.dbf") && e.Message().contains("KVO"),
                     qPrintable(e.Message()));
        }
    }

    void notADbfIsNotOpened() {
        run->WriteFile("In/goods.dbf", "KOD;NAME\n1;Хлеб\n");
        TScriptedResponder ui;
        QCOMPARE(db->LoadGoods(Settings().LocalInDir).Records, 0);
        QCOMPARE(ui.Shown, QStringList{"Не могу открыть goods.dbf!"});
        QCOMPARE(db->GetGoodsName(999999999, false), QStringLiteral("Нов.тов."));
    }

    void truncatedFileIsRefusedBeforeClearing() {
        QList<QVariantList> rows;
        for (int i = 1; i <= 50; ++i)
            rows << Goods(i, 1, 0, "Товар");
        WriteDbf(In("goods.dbf"), GoodsFields(), rows);
        QFile f(In("goods.dbf"));
        QVERIFY(f.resize(f.size() - 500));
        try {
            db->LoadGoods(Settings().LocalInDir);
            QFAIL("no error");
        } catch (const ELotbookError& e) {
            QVERIFY2(e.Message().contains("goods.dbf поврежден"), qPrintable(e.Message()));
        }
        QCOMPARE(db->GetGoodsName(999999999, false), QStringLiteral("Нов.тов."));
    }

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
        QCOMPARE(r.AsInteger(0), 12);
        QCOMPARE(r.AsText(1), QStringLiteral("  a b"));
        r.Next();
        QCOMPARE(r.AsInteger(0), -7);
        QCOMPARE(r.AsText(1), QString());
        r.Next();
        QCOMPARE(r.AsFloat(0), 0.0);
        r.Next();
        QCOMPARE(r.AsFloat(0), 1000.0);
        r.Next();
        QCOMPARE(r.AsFloat(0), 12.5);
        QVERIFY_THROWS_EXCEPTION(ELotbookError, r.AsInteger(0));
        r.Next();
        QVERIFY_THROWS_EXCEPTION(ELotbookError, r.AsFloat(0));
        r.Next();
        QVERIFY(r.Eof());
    }
};

LOTBOOK_TEST_MAIN(TestLoaders)
#include "tst_loaders.moc"
