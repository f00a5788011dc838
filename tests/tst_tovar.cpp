#include "Controls.h"
#include "Keys.h"
#include "Layout.h"
#include "TestSupport.h"

#include "core/Errors.h"
#include "core/Settings.h"
#include "data/DbUnit.h"
#include "data/Tovar.h"
#include "platform/KeyCodes.h"
#include "screens/SelectTovarScreen.h"

#include <QListWidget>

// A small catalogue: groups 1 > 3, goods with barcodes (one shared by three
// goods), a measured goods for weight barcodes, supplier codes and a line
// entered earlier with a code of its own.
class TestTovar : public QObject {
    Q_OBJECT

    std::unique_ptr<TRunFolder> run;
    std::unique_ptr<TDBUnit> db;

private slots:
    void init() {
        run = std::make_unique<TRunFolder>();
        LoadSettings(run->Path());
        db = std::make_unique<TDBUnit>(run->DatabaseFile());
        DBUnit = db.get();
        db->ExecQuery({"INSERT INTO GOODS (KOD, ISELEM, PARENT, NAME, PRICE, IsDiv, EdUch, "
                       "SrokHran, Articul) VALUES",
                       "(1, 0, 0, 'Молочные', 0, 0, '', 0, 'GR-1'),",
                       "(3, 0, 1, 'Сыры', 0, 0, '', 0, NULL),",
                       "(123, 1, 3, 'Сыр весовой', 610.5, 1, 'кг', 30, 'S-123'),",
                       "(124, 1, 1, 'Молоко 1л', 55.9, 0, 'шт', 5, 'M-124'),",
                       "(2000, 1, 0, 'Хлеб', 30, 0, 'шт', 2, NULL),",
                       "(4711, 1, 1, 'Кефир', 48, 0, 'шт', 7, 'K-1')"});
        db->ExecQuery({"INSERT INTO ShtrCodes (Kod, ShtrCode) VALUES",
                       "(124, '4601234567893'), (124, '4600000000017'), (4711, '4600000000017'),",
                       "(2000, '4600000000017'), (2000, '2100123005001'), (4711, '2099999005004'),",
                       "(124, '1234567890'), (123, '4607000000001'), (123, '4607000000001')"});
        db->ExecQuery(
            {"INSERT INTO TovKodPost (TovKod, PostKod, TovKodPost) VALUES (2000, 15, 4711)"});
        db->ExecQuery({"INSERT INTO DocsStr (IdDoc, NumStr, Tov, Kvo, FindKey, Comment) VALUES",
                       "(1, 1, 999999999, 1, 'ABC12345', 'Новый йогурт')"});
        db->Commit();
    }
    void cleanup() {
        TTovar::NotFoundDialog() = nullptr;
        DBUnit = nullptr;
        db.reset();
        run.reset();
    }

    void findByText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("post");
        QTest::addColumn<int>("kod");
        QTest::addColumn<int>("kvoVes");
        QTest::addColumn<QString>("comment");
        QTest::newRow("goods code") << "123" << 2 << 0 << 123 << 0 << "";
        QTest::newRow("code with blanks") << " 124\t" << 3 << 0 << 124 << 0 << "";
        QTest::newRow("barcode") << "4601234567893" << 2 << 0 << 124 << 0 << "";
        QTest::newRow("weight barcode") << "2000123005001" << 2 << 0 << 123 << 500 << "";
        QTest::newRow("20 but no goods: whole barcode")
            << "2099999005004" << 2 << 0 << 4711 << 0 << "";
        QTest::newRow("21 never uses the mask") << "2100123005001" << 2 << 0 << 2000 << 0 << "";
        QTest::newRow("receipt: supplier's code first") << "4711" << 1 << 15 << 2000 << 0 << "";
        QTest::newRow("receipt: other supplier") << "4711" << 1 << 16 << 4711 << 0 << "";
        QTest::newRow("transfer: goods code") << "4711" << 2 << 15 << 4711 << 0 << "";
        QTest::newRow("key of an earlier line")
            << "ABC12345" << 2 << 0 << 999999999 << 0 << "Новый йогурт";
        QTest::newRow("group") << "1" << 2 << 0 << 0 << 0 << "";
        QTest::newRow("blank looks up 0") << "  " << 2 << 0 << 0 << 0 << "";
        QTest::newRow("unknown barcode") << "4609999999999" << 2 << 0 << 0 << 0 << "";
        QTest::newRow("barcode listed twice for one goods")
            << "4607000000001" << 2 << 0 << 123 << 0 << "";
    }
    void findByText() {
        QFETCH(QString, text);
        QFETCH(int, kind);
        QFETCH(int, post);
        QFETCH(int, kod);
        QFETCH(int, kvoVes);
        QFETCH(QString, comment);
        TScriptedResponder ui;
        QStringList notFound;
        TTovar::NotFoundDialog() = [&](TTovar&, const QString& t, int k) {
            notFound << t + "|" + QString::number(k);
        };
        TTovar t;
        QCOMPARE(t.FindByText(text, kind, post), kod != 0);
        QCOMPARE(t.Found, kod != 0);
        QCOMPARE(t.Kod, kod);
        QCOMPARE(t.KvoVes, kvoVes);
        QCOMPARE(t.Comment, comment);
        QVERIFY(ui.Shown.isEmpty());
        const QString trimmed = text.trimmed().isEmpty() ? "0" : text.trimmed();
        QCOMPARE(notFound,
                 kod ? QStringList() : QStringList{trimmed + "|" + QString::number(kind)});
    }

    void recordCarriesTheGoodsData() {
        TTovar t;
        t.FindByKod(123);
        QVERIFY(t.Found);
        QCOMPARE(t.Name, QStringLiteral("Сыр весовой"));
        QCOMPARE(t.Price, 610.5);
        QCOMPARE(t.IsDiv, 1);
        QCOMPARE(t.IsElem, 1);
        QCOMPARE(t.EdUch, QStringLiteral("кг"));
        QCOMPARE(t.Articul, QStringLiteral("S-123"));
        QCOMPARE(t.SrokHran, 30);
        TTovar copy;
        copy.Assign(t);
        QCOMPARE(copy.Name, t.Name);
        QCOMPARE(copy.SrokHran, 30);
        t.FindByKod(9);
        QVERIFY(!t.Found);
        QCOMPARE(t.Name, QString());
        QCOMPARE(t.Price, 0.0);
    }

    void messages_data() {
        QTest::addColumn<QString>("lookup");
        QTest::addColumn<QString>("message");
        QTest::newRow("group") << "kod:1"
                               << "Товар с кодом 1 является группой!";
        QTest::newRow("unknown code") << "kod:9"
                                      << "Товар с кодом 9 не найден!";
        QTest::newRow("article") << "art: M-999 "
                                 << "Товар с артикулом M-999 не найден!";
        QTest::newRow("article of group") << "art:"
                                          << "Товар с артикулом  не найден!";
        QTest::newRow("barcode") << "bar:4609999999999"
                                 << "Штрихкод 4609999999999 не найден!";
        QTest::newRow("supplier code") << "post:99"
                                       << "Товар с кодом поставщика 99 не найден!";
    }
    void messages() {
        QFETCH(QString, lookup);
        QFETCH(QString, message);
        // The record keeps the text for the screens; it shows nothing itself.
        TScriptedResponder ui;
        TTovar t;
        const QString arg = lookup.section(':', 1);
        const QString kind = lookup.section(':', 0, 0);
        if (kind == "kod") t.FindByKod(arg.toInt());
        if (kind == "art") t.FindByArticul(arg);
        if (kind == "bar") t.FindByShtrCode(arg);
        if (kind == "post") t.FindByPostKod(15, arg.toInt());
        QVERIFY(!t.Found);
        QCOMPARE(t.NotFound, message);
        QVERIFY(ui.Shown.isEmpty());
        // A lookup that finds its goods leaves no such text.
        t.FindByKod(4711);
        QVERIFY(t.Found);
        QCOMPARE(t.NotFound, QString());
    }

    void articleFindsGoods() {
        TTovar t;
        t.FindByArticul("K-1");
        QCOMPARE(t.Kod, 4711);
    }

    void supplierCodeZeroLooksUpNothing() {
        TTovar t;
        TScriptedResponder ui;
        t.FindByPostKod(0, 4711);
        QCOMPARE(t.NotFound, QString());
        t.FindByPostKod(15, 0);
        QVERIFY(!t.Found);
        QCOMPARE(t.NotFound, QString());
        QVERIFY(ui.Shown.isEmpty());
    }

    void shortTextThatIsNoNumberFails() {
        TTovar t;
        QVERIFY_THROWS_EXCEPTION(ELotbookError, t.FindByText("12a", 2, 0));
    }

    void masksWithPriceAndBarcodeDigits_data() {
        QTest::addColumn<QStringList>("masks");
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("kod");
        QTest::addColumn<int>("kvoVes");
        QTest::addColumn<double>("priceVes");
        QTest::newRow("price digits")
            << QStringList{"22NNNNNPPPPP"} << "2200123045997" << 123 << 0 << 45.99;
        QTest::newRow("barcode digits")
            << QStringList{"23SSSSSSSSSS"} << "2312345678904" << 124 << 0 << 0.0;
        QTest::newRow("quantity and price")
            << QStringList{"24NNNNNQQPPP"} << "2400123021253" << 123 << 2 << 1.25;
        QTest::newRow("second mask")
            << QStringList{"22NNNNNPPPPP", "20NNNNNQQQQQ"} << "2000123005001" << 123 << 500 << 0.0;
        QTest::newRow("mask shorter than code")
            << QStringList{"20NNNNN"} << "2000123005001" << 123 << 0 << 0.0;
        QTest::newRow("no masks") << QStringList{} << "2000123005001" << 0 << 0 << 0.0;
        QTest::newRow("no goods: barcode table")
            << QStringList{"20NNNNNQQQQQ"} << "2099999005004" << 4711 << 0 << 0.0;
    }
    void masksWithPriceAndBarcodeDigits() {
        QFETCH(QStringList, masks);
        QFETCH(QString, code);
        QFETCH(int, kod);
        QFETCH(int, kvoVes);
        QFETCH(double, priceVes);
        Settings().WeightMasks = masks;
        TTovar t;
        t.FindByShtrCode(code);
        QCOMPARE(t.Kod, kod);
        QCOMPARE(t.KvoVes, kvoVes);
        QCOMPARE(t.PriceVes, priceVes);
    }

    void splitWeightCode() {
        const TWeightParts p = SplitWeightCode("2012345678905", "20NNNNNQQQQQ");
        QVERIFY(p.applies);
        QCOMPARE(p.N, QStringLiteral("12345"));
        QCOMPARE(p.Q, QStringLiteral("67890")); // the check digit is never read
        QVERIFY(!SplitWeightCode("2112345678905", "20NNNNNQQQQQ").applies);
    }

    // One barcode of three goods: the operator chooses in the dialog.
    void sharedBarcodeOffersAChoice_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("kod");
        QTest::newRow("second line, Enter") << 1 << int(VK::Enter) << 4711;
        QTest::newRow("third line, 214") << 2 << int(VK::TermEnter) << 2000;
        QTest::newRow("Escape") << 1 << int(VK::Escape) << 0;
        QTest::newRow("213") << 0 << int(VK::TermEscape) << 0;
        QTest::newRow("as opened: the first line, Enter") << -1 << int(VK::Enter) << 124;
        QTest::newRow("nothing selected") << -2 << int(VK::Enter) << 0;
    }
    void sharedBarcodeOffersAChoice() {
        QFETCH(int, row);
        QFETCH(int, key);
        QFETCH(int, kod);
        QStringList lines, layoutFaults;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<TfmSelectTovar*>(QApplication::activeModalWidget());
            if (!dialog) return;
            for (int i = 0; i < Ctl<QListWidget>(dialog, "listTovars")->count(); ++i)
                lines << Ctl<QListWidget>(dialog, "listTovars")->item(i)->text();
            layoutFaults = LayoutFaults(dialog);
            QCOMPARE(Ctl<QListWidget>(dialog, "listTovars")->currentRow(), 0);
            if (row >= 0) Ctl<QListWidget>(dialog, "listTovars")->setCurrentRow(row);
            if (row == -2) Ctl<QListWidget>(dialog, "listTovars")->clearSelection();
            Keys::Press(key);
        });
        TTovar t;
        t.FindByShtrCode("4600000000017");
        QCOMPARE(lines, (QStringList{"124:Молоко 1л", "4711:Кефир", "2000:Хлеб"}));
        QVERIFY2(layoutFaults.isEmpty(), qPrintable(layoutFaults.join(QLatin1Char('\n'))));
        QCOMPARE(t.Found, kod != 0);
        QCOMPARE(t.Kod, kod);
        QCOMPARE(Ctl<QListWidget>(TfmSelectTovar::Instance(), "listTovars")->count(), 0);
    }
};

LOTBOOK_TEST_MAIN(TestTovar)
#include "tst_tovar.moc"
