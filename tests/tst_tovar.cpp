/*
 * Looks up goods by typed text, scanned labels, codes and articles in a small database and checks
 * what the TTovar record holds afterwards. For each test init fills the tables with rows on which
 * the lookup rules collide, so that a wrong order of the steps finds the wrong goods. The record
 * shows no messages itself: its fields carry the result, the text for a failed lookup and whether
 * a choice was refused. When a barcode belongs to several goods it asks a chooser handed to its
 * constructor, which the last test supplies from the selection dialog.
 */
#include "Controls.h"
#include "Keys.h"
#include "Layout.h"
#include "ScreenTest.h"
#include "TestSupport.h"

#include "app/Session.h"
#include "core/Errors.h"
#include "core/EventLog.h"
#include "core/Gs1Code.h"
#include "core/Settings.h"
#include "data/DbUnit.h"
#include "data/Tovar.h"
#include "platform/FileServices.h"
#include "platform/KeyCodes.h"
#include "screens/SelectTovarScreen.h"

#include <QListWidget>

// A small catalogue: groups 1 > 3, goods with barcodes (one shared by three
// goods), a measured goods for weight barcodes, supplier codes and a line
// entered earlier with a code of its own.
class TestTovar : public TScreenTest {
    Q_OBJECT

private slots:
    // Runs before every test function and every data row, so a test may change tables or masks
    // without upsetting the next one.
    void init() {
        StartRun();
        // ISELEM 0 marks the groups 1 and 3, which a lookup must not return as goods. Only 123 has
        // IsDiv 1, and that decides whether a label's weight or its count is taken.
        db->ExecQuery({"INSERT INTO GOODS (KOD, ISELEM, PARENT, NAME, PRICE, IsDiv, EdUch, "
                       "SrokHran, Articul) VALUES",
                       "(1, 0, 0, 'Молочные', 0, 0, '', 0, 'GR-1'),",
                       "(3, 0, 1, 'Сыры', 0, 0, '', 0, NULL),",
                       "(123, 1, 3, 'Сыр весовой', 610.5, 1, 'кг', 30, 'S-123'),",
                       "(124, 1, 1, 'Молоко 1л', 55.9, 0, 'шт', 5, 'M-124'),",
                       "(2000, 1, 0, 'Хлеб', 30, 0, 'шт', 2, NULL),",
                       "(4711, 1, 1, 'Кефир', 48, 0, 'шт', 7, 'K-1')"});
        // 4600000000017 belongs to three goods and calls for a choice, while 4607000000001 is
        // listed twice for one goods and must not. 2099999005004 looks like a weight barcode, but
        // there is no goods 99999.
        db->ExecQuery({"INSERT INTO ShtrCodes (Kod, ShtrCode) VALUES",
                       "(124, '4601234567893'), (124, '4600000000017'), (4711, '4600000000017'),",
                       "(2000, '4600000000017'), (2000, '2100123005001'), (4711, '2099999005004'),",
                       "(124, '1234567890'), (123, '4607000000001'), (123, '4607000000001'),",
                       "(4711, '46012340'), (2000, '036000291452'), (123, '4607000000007'),",
                       "(4711, '0104601234567893')"});
        // Supplier 15 uses 4711 for goods 2000, while 4711 is also the code of another goods here,
        // so the result shows which meaning was tried first.
        db->ExecQuery(
            {"INSERT INTO TovKodPost (TovKod, PostKod, TovKodPost) VALUES (2000, 15, 4711)"});
        // A document line whose goods is not in GOODS; it can be found only by its key, and its
        // comment serves as the name.
        db->ExecQuery({"INSERT INTO DocsStr (IdDoc, NumStr, Tov, Kvo, FindKey, Comment) VALUES",
                       "(1, 1, 999999999, 1, 'ABC12345', 'Новый йогурт')"});
        db->Commit();
    }
    void cleanup() { EndRun(); }

    void findByText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("post");
        QTest::addColumn<int>("kod");
        QTest::addColumn<int>("kvoVes");
        QTest::addColumn<QString>("comment");
        QTest::newRow("goods code") << "123" << 2 << 0 << 123 << 0 << "";
        // Blanks and tabs around the text are removed before it is looked up.
        QTest::newRow("code with blanks") << " 124\t" << 3 << 0 << 124 << 0 << "";
        QTest::newRow("barcode") << "4601234567893" << 2 << 0 << 124 << 0 << "";
        // Splits into 20, goods 00123, quantity 00500 and a last digit that is not used, hence
        // goods 123 with KvoVes 500.
        QTest::newRow("weight barcode") << "2000123005001" << 2 << 0 << 123 << 500 << "";
        // The mask fits and gives goods 99999, which does not exist, so the text is looked up
        // again as an ordinary barcode and finds 4711 with no quantity.
        QTest::newRow("20 but no goods: whole barcode")
            << "2099999005004" << 2 << 0 << 4711 << 0 << "";
        // The digits are laid out as in a weight barcode, but the prefix is 21. Reading it by the
        // mask would give goods 123 and not 2000.
        QTest::newRow("21 never uses the mask") << "2100123005001" << 2 << 0 << 2000 << 0 << "";
        // These three rows look up the same text. Supplier 15 leads to 2000 with kind 1; supplier
        // 16 has no such code, so the goods' own code counts; with kind 2 the supplier is left
        // out.
        QTest::newRow("receipt: supplier's code first") << "4711" << 1 << 15 << 2000 << 0 << "";
        QTest::newRow("receipt: other supplier") << "4711" << 1 << 16 << 4711 << 0 << "";
        QTest::newRow("transfer: goods code") << "4711" << 2 << 15 << 4711 << 0 << "";
        QTest::newRow("key of an earlier line")
            << "ABC12345" << 2 << 0 << 999999999 << 0 << "Новый йогурт";
        // Code 1 exists but is a group, so the lookup ends as not found.
        QTest::newRow("group") << "1" << 2 << 0 << 0 << 0 << "";
        QTest::newRow("blank looks up 0") << "  " << 2 << 0 << 0 << 0 << "";
        QTest::newRow("unknown barcode") << "4609999999999" << 2 << 0 << 0 << 0 << "";
        // Two equal rows for the same goods are one match, not a choice.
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
        TTovar t(*db, session->Settings().WeightMasks);
        // A screen's record has found other goods before.
        QVERIFY(t.FindByText(kod == 124 ? "2000" : "124", 2, 0));
        const bool found = t.FindByText(text, kind, post);
        QCOMPARE(found, kod != 0);
        // What the goods-not-found dialog would be opened with.
        QStringList notFound;
        // Nothing found and a choice refused by the operator both return false; only the first
        // should lead to the goods-not-found dialog.
        if (!found && !t.ChoiceRefused) notFound << t.LookedUp + "|" + QString::number(kind);
        QCOMPARE(t.Found, kod != 0);
        QCOMPARE(t.Kod, kod);
        QCOMPARE(t.KvoVes, kvoVes);
        QCOMPARE(t.Comment, comment);
        QVERIFY(ui.Shown.isEmpty());
        // A blank text is looked up as "0", and the dialog would be given that too.
        const QString trimmed = text.trimmed().isEmpty() ? "0" : text.trimmed();
        QCOMPARE(notFound,
                 kod ? QStringList() : QStringList{trimmed + "|" + QString::number(kind)});
    }

    // Scanned strings as a line entry gets them: the goods, the label's
    // quantity and expiry date, the code the screen shows in place of the
    // string, and what the goods-not-found dialog is given.
    void scannedCodes_data() {
        // An empty "read" means the callback is not called, so the screen keeps the scanned
        // string. An empty "dialog" means the goods was found.
        QTest::addColumn<QString>("scanned");
        QTest::addColumn<int>("kod");
        QTest::addColumn<double>("kvoLabel");
        QTest::addColumn<QDate>("expiry");
        QTest::addColumn<QString>("read");
        QTest::addColumn<QString>("dialog");
        const QString gs = QString(QChar(kGroupSeparator));
        // Identifier 01 followed by the 14-digit GTIN 04601234567893, which is the EAN-13 of goods
        // 124 with a zero in front.
        const QString milk = "0104601234567893";
        QTest::newRow("EAN-13") << "4601234567893" << 124 << 0.0 << QDate() << ""
                                << "";
        QTest::newRow("EAN-8") << "46012340" << 4711 << 0.0 << QDate() << ""
                               << "";
        QTest::newRow("(01) of an EAN-13") << milk << 4711 << 0.0 << QDate() << ""
                                           << ""; // a plain barcode of its own wins
        // The stored barcode has 8 digits, so the zeros that fill the GTIN up to 14 must come off:
        // 00000046012340 matches 46012340.
        QTest::newRow("(01) of an EAN-8")
            << "0100000046012340" << 4711 << 0.0 << QDate() << "00000046012340"
            << "";
        // Here only two zeros may go: the table holds the 12-digit 036000291452, whose own first
        // digit is 0.
        QTest::newRow("UPC-A given as GTIN-14")
            << "0100036000291452" << 2000 << 0.0 << QDate() << "00036000291452"
            << "";
        // The right check digit is 3. With a 4 the string is not accepted as a label, and the
        // dialog gets it whole, identifier included.
        QTest::newRow("GTIN with a bad check digit")
            << "0104601234567894" << 0 << 0.0 << QDate() << ""
            << "0104601234567894";
        // In 280200 the day is 00, which stands for the end of the month; 2028 is a leap year,
        // hence 29 February.
        QTest::newRow("(01)(17) day 00: the month's last day")
            << "010460123456789317280200" << 124 << 0.0 << QDate(2028, 2, 29) << "04601234567893"
            << "";
        QTest::newRow("(01)(17)(10), the lot last without a separator")
            << "01046012345678931728021510Ab-12/c" << 124 << 0.0 << QDate(2028, 2, 15)
            << "04601234567893"
            << "";
        // A lot has no fixed length, so only the separator tells where it ends and the date's
        // identifier begins.
        QTest::newRow("(01)(10)GS(17)") << milk + "10Ab-12" + gs + "17280215" << 124 << 0.0
                                        << QDate(2028, 2, 15) << "04601234567893"
                                        << "";
        // Without the separator 17280215 is read as part of the lot. The goods is still found, but
        // no expiry date may be made up from those digits.
        QTest::newRow("(01)(10)(17) without the separator: all lot, no date")
            << milk + "10Ab-1217280215" << 124 << 0.0 << QDate() << "04601234567893"
            << "";
        // The last digit of 3103 gives the decimals: 001250 with three of them is 1.25, taken
        // because goods 123 is measured.
        QTest::newRow("(01)(3103) of a measured goods")
            << "01046070000000073103001250" << 123 << 1.25 << QDate() << "04607000000007"
            << "";
        // The same weight on goods 124, which is sold by the piece, must not become a quantity.
        QTest::newRow("(01)(3103) of a piece goods: no quantity")
            << milk + "3103001250" << 124 << 0.0 << QDate() << "04601234567893"
            << "";
        // Identifier 02 names the goods inside a package and 37 their number, so a piece goods
        // gets 12.
        QTest::newRow("(02)(37) count")
            << "020460123456789337" + QString("12") << 124 << 12.0 << QDate() << "04601234567893"
            << "";
        // The opposite case: a count of 6 says nothing about the weight of a measured goods and is
        // dropped.
        QTest::newRow("(01)(30) count of a measured goods: no quantity")
            << "0104607000000007306" << 123 << 0.0 << QDate() << "04607000000007"
            << "";
        QTest::newRow("marking code (01)(21)GS(91)GS(92)")
            << milk + "215Ab%Qx.\"" + gs + "91EE06" + gs + "92dGVzdA+/=" << 124 << 0.0 << QDate()
            << "04601234567893"
            << "";
        QTest::newRow("marking code (01)(21)GS(93)")
            << milk + "21abcDEF1" + gs + "93AbCd" << 124 << 0.0 << QDate() << "04601234567893"
            << "";
        QTest::newRow("AIM ]C1") << "]C1" + milk + "17280215" << 124 << 0.0 << QDate(2028, 2, 15)
                                 << "04601234567893"
                                 << "";
        QTest::newRow("AIM ]d2 and a leading separator")
            << "]d2" + gs + milk + "21X" << 124 << 0.0 << QDate() << "04601234567893"
            << "";
        // The three-character symbology prefix is cut off, so the code shown differs from the
        // string and the callback gets the plain 13 digits.
        QTest::newRow("AIM ]E0 of a plain EAN-13")
            << "]E04601234567893" << 124 << 0.0 << QDate() << "4601234567893"
            << "";
        // The label itself is valid, so its expiry date is kept for the line even though no goods
        // matches, and the dialog gets the GTIN instead of the whole string.
        QTest::newRow("unknown GTIN: the dialog gets it")
            << "0104607999999993" + QString("17280215") << 0 << 0.0 << QDate(2028, 2, 15)
            << "04607999999993"
            << "04607999999993";
        // An identifier that is not known has no known length, so reading stops there, but the
        // GTIN read before it still counts.
        QTest::newRow("unknown application identifier: found by its GTIN")
            << milk + "04123" << 124 << 0.0 << QDate() << "04601234567893"
            << "";
        QTest::newRow("ITF-14 of a carton after ]I1")
            << "]I104601234567893" << 124 << 0.0 << QDate() << "04601234567893"
            << "";
        // Unlike an unknown identifier, a known one with an impossible value makes the whole
        // string invalid, and not even the GTIN is used.
        QTest::newRow("month 13") << milk + "17281301" << 0 << 0.0 << QDate() << ""
                                  << milk + "17281301";
        // Identifier 01 needs 14 digits and only 12 follow.
        QTest::newRow("fixed element cut short") << "01046012345678" << 0 << 0.0 << QDate() << ""
                                                 << "01046012345678";
        QTest::newRow("letters in the GTIN") << "010460123456789A" << 0 << 0.0 << QDate() << ""
                                             << "010460123456789A";
        // Date and lot are well formed, but without a GTIN they lead to no goods, and the date is
        // not kept either.
        QTest::newRow("no GTIN") << "17280215" + QString("10ABC") << 0 << 0.0 << QDate() << ""
                                 << "1728021510ABC";
        // The weight mask's prefix 20 with letters after it is no weight barcode.
        QTest::newRow("weight prefix with letters: the dialog gets it")
            << "201210ABCDEF" << 0 << 0.0 << QDate() << ""
            << "201210ABCDEF";
    }
    void scannedCodes() {
        QFETCH(QString, scanned);
        QFETCH(int, kod);
        QFETCH(double, kvoLabel);
        QFETCH(QDate, expiry);
        QFETCH(QString, read);
        QFETCH(QString, dialog);
        QStringList dialogGot, readGot;
        TTovar t(*db, session->Settings().WeightMasks);
        // Kind 2 and supplier 0 keep supplier codes out of it. The list collects every call of the
        // callback, so a second call would fail the comparison below.
        const bool found = t.FindByText(scanned, 2, 0, [&](const QString& c) { readGot << c; });
        QCOMPARE(found, kod != 0);
        if (!found && !t.ChoiceRefused) dialogGot << t.LookedUp;
        QCOMPARE(t.Kod, kod);
        QCOMPARE(t.KvoLabel, kvoLabel);
        QCOMPARE(t.Expiry, expiry);
        // A quantity from a label goes to KvoLabel; KvoVes is kept for weight barcodes read by
        // mask.
        QCOMPARE(t.KvoVes, 0);
        QCOMPARE(readGot, read.isEmpty() ? QStringList() : QStringList{read});
        QCOMPARE(dialogGot, dialog.isEmpty() ? QStringList() : QStringList{dialog});
        // The browser's scan reads the code the same way.
        TTovar browser(*db, session->Settings().WeightMasks);
        browser.FindByScannedCode(scanned);
        QCOMPARE(browser.Kod, kod);
    }

    // Lot and serial number go to the event log line of the scan, nowhere else;
    // so does the reason a label's rest was not read.
    void gs1ScanIsLoggedWithLotAndSerial() {
        TTovar t(*db, session->Settings().WeightMasks);
        const QString gs = QString(QChar(kGroupSeparator));
        // The lot needs the separator after it, the date does not: six digits always follow 17.
        // Literals next to each other are joined, so the lot's 10 comes straight after the date.
        t.FindByText("]C1010460123456789317280215"
                     "10LOT-7" +
                         gs + "21SN/42",
                     2, 0);
        QVERIFY(t.Found);
        const QStringList log = ReadLogLines(LogFileName());
        QVERIFY(!log.isEmpty());
        QVERIFY2(log.last().contains("GTIN 04601234567893, годен до 15.02.2028, партия LOT-7, "
                                     "серийный номер SN/42: товар 124"),
                 qPrintable(log.last()));
        // A label read only as far as its GTIN says why the rest was not.
        t.FindByText("0104601234567893" + QString("8100123"), 2, 0);
        QVERIFY(t.Found);
        const QString unread = ReadLogLines(LogFileName()).last();
        QVERIFY2(unread.contains("GTIN 04601234567893, остальное не прочитано (нет такого "
                                 "идентификатора: «8100…»): товар 124"),
                 qPrintable(unread));
    }

    void recordCarriesTheGoodsData() {
        TTovar t(*db, session->Settings().WeightMasks);
        t.FindByKod(123);
        QVERIFY(t.Found);
        QCOMPARE(t.Name, QStringLiteral("Сыр весовой"));
        QCOMPARE(t.Price, 610.5);
        QCOMPARE(t.IsDiv, 1);
        QCOMPARE(t.IsElem, 1);
        QCOMPARE(t.EdUch, QStringLiteral("кг"));
        QCOMPARE(t.Articul, QStringLiteral("S-123"));
        QCOMPARE(t.SrokHran, 30);
        // Assign must carry the fields over to a record that has made no lookup of its own.
        TTovar copy(*db, session->Settings().WeightMasks);
        copy.Assign(t);
        QCOMPARE(copy.Name, t.Name);
        QCOMPARE(copy.SrokHran, 30);
        // A failed lookup clears the fields; otherwise the name and price of the goods found
        // before would pass for those of code 9.
        t.FindByKod(9);
        QVERIFY(!t.Found);
        QCOMPARE(t.Name, QString());
        QCOMPARE(t.Price, 0.0);
    }

    // A lookup is written as "kind:argument", and the test picks the method by the part before the
    // colon.
    void messages_data() {
        QTest::addColumn<QString>("lookup");
        QTest::addColumn<QString>("message");
        // A group and an unknown code both count as not found, but the user is told which of the
        // two it was.
        QTest::newRow("group") << "kod:1"
                               << "Товар с кодом 1 является группой!";
        QTest::newRow("unknown code") << "kod:9"
                                      << "Товар с кодом 9 не найден!";
        // The blanks around the article are gone in the message, so it is trimmed before use.
        QTest::newRow("article") << "art: M-999 "
                                 << "Товар с артикулом M-999 не найден!";
        // The two spaces in a row are right: the empty article stands between them. Goods whose
        // article is NULL do not match it.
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
        TTovar t(*db, session->Settings().WeightMasks);
        const QString arg = lookup.section(':', 1);
        const QString kind = lookup.section(':', 0, 0);
        if (kind == "kod") t.FindByKod(arg.toInt());
        if (kind == "art") t.FindByArticul(arg);
        if (kind == "bar") t.FindByShtrCode(arg);
        // Supplier 15 is in the table but has no code 99, so this lookup runs and fails, unlike
        // the zero cases in supplierCodeZeroLooksUpNothing.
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
        TTovar t(*db, session->Settings().WeightMasks);
        t.FindByArticul("K-1");
        QCOMPARE(t.Kod, 4711);
    }

    // Texts go to the database as they are (Cyrillic included, a null text
    // as NULL), and values stored in another type than the column's come out
    // converted as the Qt driver converts them.
    void storedTextsAndValues_data() {
        QTest::addColumn<QString>("article");
        QTest::addColumn<int>("kod");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("edUch");
        QTest::addColumn<double>("price");
        QTest::addColumn<int>("srokHran");
        QTest::newRow("Cyrillic article") << "Йо-5/1" << 5000 << "Йогурт «Снежок»"
                                          << "шт" << 42.0 << 14;
        // The name is NULL and comes out empty, the unit is the number 5 and comes out as text,
        // and the price was given as text. Qt rounds 7.6 to 8 instead of cutting it to 7, and the
        // row lets Qt work that out.
        QTest::newRow("values of other types") << "X-7" << 5001 << ""
                                               << "5" << 12.5 << int(QVariant(7.6).toInt());
        // An empty article is a value like any other and finds the goods that has it stored as an
        // empty text.
        QTest::newRow("empty article") << "" << 5002 << "Без артикула"
                                       << "" << 0.0 << 0;
        // In SQL a comparison with NULL is never true, so neither the goods without an article nor
        // the one with an empty article is found.
        QTest::newRow("null article finds no NULL") << QString() << 0 << ""
                                                    << "" << 0.0 << 0;
    }
    void storedTextsAndValues() {
        QFETCH(QString, article);
        QFETCH(int, kod);
        QFETCH(QString, name);
        QFETCH(QString, edUch);
        QFETCH(double, price);
        QFETCH(int, srokHran);
        db->ExecQuery({"INSERT INTO GOODS (KOD, ISELEM, PARENT, NAME, PRICE, IsDiv, EdUch, "
                       "SrokHran, Articul) VALUES",
                       "(5000, 1, 0, 'Йогурт «Снежок»', 42, 0, 'шт', 14, 'Йо-5/1'),",
                       "(5001, 1, 0, NULL, '12.5', 0, 5, 7.6, 'X-7'),",
                       "(5002, 1, 0, 'Без артикула', 0, 0, '', 0, '')"});
        TTovar t(*db, session->Settings().WeightMasks);
        t.FindByArticul(article);
        QCOMPARE(t.Found, kod != 0);
        QCOMPARE(t.Kod, kod);
        QCOMPARE(t.Name, name);
        QCOMPARE(t.EdUch, edUch);
        QCOMPARE(t.Price, price);
        QCOMPARE(t.SrokHran, srokHran);
        // The same statement serves the next lookup with its own text.
        t.FindByArticul("K-1");
        QCOMPARE(t.Kod, 4711);
    }

    // The statements kept for the lookups are let go with the database: the
    // file is closed, and a record on the next database on it serves the same lookups,
    // also after a table was replaced under them.
    void lookupsFollowTheDatabase() {
        {
            TTovar t(*db, session->Settings().WeightMasks);
            // Three different lookups, so that several statements are in use when the database
            // goes.
            t.FindByText("4601234567893", 2, 0);
            t.FindByText("ABC12345", 2, 0);
            t.FindByPostKod(15, 4711);
            QCOMPARE(t.Kod, 2000);
        }
        db.reset();
        // A statement still open would keep SQLite's connection, and with it the file, from
        // closing.
        QVERIFY(!FileHasWriter(run->DatabaseFile()));
        db = std::make_unique<TDBUnit>(run->DatabaseFile());
        TTovar t(*db, session->Settings().WeightMasks);
        t.FindByText("4601234567893", 2, 0);
        QCOMPARE(t.Kod, 124);
        // The index is dropped and made anew around the change of rows, so the statement already
        // used by this record meets a changed schema.
        db->ExecQuery({"DROP INDEX idx_ShtrCodes_ShtrCode"});
        db->ExecQuery({"DELETE FROM ShtrCodes WHERE Kod = 124"});
        db->ExecQuery({"INSERT INTO ShtrCodes (Kod, ShtrCode) VALUES (4711, '4601234567893')"});
        db->ExecQuery(
            {"CREATE INDEX idx_ShtrCodes_ShtrCode ON ShtrCodes(ShtrCode COLLATE NOCASE)"});
        // The same record and text as before, now expected to find 4711: neither the old statement
        // nor an old result may be reused as it was.
        t.FindByText("4601234567893", 2, 0);
        QCOMPARE(t.Kod, 4711);
    }

    // Zero means that there is no supplier or no code. The lookup then ends without a message,
    // where an unknown code such as 99 leaves one.
    void supplierCodeZeroLooksUpNothing() {
        TTovar t(*db, session->Settings().WeightMasks);
        TScriptedResponder ui;
        t.FindByPostKod(0, 4711);
        QCOMPARE(t.NotFound, QString());
        t.FindByPostKod(15, 0);
        QVERIFY(!t.Found);
        QCOMPARE(t.NotFound, QString());
        QVERIFY(ui.Shown.isEmpty());
    }

    void shortTextThatIsNoNumberFails() {
        TTovar t(*db, session->Settings().WeightMasks);
        // So short a text is taken as a goods code and must be a number, so it raises an error
        // instead of counting as not found. The longer ABC12345 in findByText is looked up as a
        // line's key.
        QVERIFY_THROWS_EXCEPTION(ELotbookError, t.FindByText("12a", 2, 0));
    }

    void masksWithPriceAndBarcodeDigits_data() {
        QTest::addColumn<QStringList>("masks");
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("kod");
        QTest::addColumn<int>("kvoVes");
        QTest::addColumn<double>("priceVes");
        // 22, goods 00123, price 04599, check digit 7: the price digits are hundredths, hence
        // 45.99.
        QTest::newRow("price digits")
            << QStringList{"22NNNNNPPPPP"} << "2200123045997" << 123 << 0 << 45.99;
        // The ten S digits are themselves a barcode: 1234567890 is looked up in the table and
        // belongs to goods 124.
        QTest::newRow("barcode digits")
            << QStringList{"23SSSSSSSSSS"} << "2312345678904" << 124 << 0 << 0.0;
        // 24, goods 00123, quantity 02, price 125, check digit 3, which gives 2 and 1.25.
        QTest::newRow("quantity and price")
            << QStringList{"24NNNNNQQPPP"} << "2400123021253" << 123 << 2 << 1.25;
        // The first mask has another prefix and is passed over, so the order of the masks does no
        // harm here.
        QTest::newRow("second mask")
            << QStringList{"22NNNNNPPPPP", "20NNNNNQQQQQ"} << "2000123005001" << 123 << 500 << 0.0;
        // Digits past the end of the mask are ignored: the goods is known, the quantity stays 0.
        QTest::newRow("mask shorter than code")
            << QStringList{"20NNNNN"} << "2000123005001" << 123 << 0 << 0.0;
        // Without a mask the code is an ordinary barcode, and it is not in the table.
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
        // Changed before the record is built, as the record gets the masks through its
        // constructor.
        session->Settings().WeightMasks = masks;
        TTovar t(*db, session->Settings().WeightMasks);
        t.FindByShtrCode(code);
        QCOMPARE(t.Kod, kod);
        QCOMPARE(t.KvoVes, kvoVes);
        QCOMPARE(t.PriceVes, priceVes);
    }

    void splitWeightCode() {
        // Splits into 20, 12345, 67890 and the check digit 5, which the 12-character mask does not
        // cover.
        const TWeightParts p = SplitWeightCode("2012345678905", "20NNNNNQQQQQ");
        QVERIFY(p.applies);
        QCOMPARE(p.N, QStringLiteral("12345"));
        QCOMPARE(p.Q, QStringLiteral("67890")); // the check digit is never read
        QVERIFY(!SplitWeightCode("2112345678905", "20NNNNNQQQQQ").applies);
    }

    // One barcode of three goods: the operator chooses in the dialog.
    void sharedBarcodeOffersAChoice_data() {
        // A row of 0 or more is selected before the key, -1 leaves the dialog as it opened, and -2
        // clears the selection.
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("kod");
        QTest::newRow("second line, Enter") << 1 << int(VK::Enter) << 4711;
        QTest::newRow("third line, 214") << 2 << int(VK::TermEnter) << 2000;
        QTest::newRow("Escape") << 1 << int(VK::Escape) << 0;
        QTest::newRow("213") << 0 << int(VK::TermEscape) << 0;
        QTest::newRow("as opened: the first line, Enter") << -1 << int(VK::Enter) << 124;
        // Enter with nothing selected chooses no goods, just as Escape does.
        QTest::newRow("nothing selected") << -2 << int(VK::Enter) << 0;
    }
    void sharedBarcodeOffersAChoice() {
        QFETCH(int, row);
        QFETCH(int, key);
        QFETCH(int, kod);
        QStringList lines, layoutFaults;
        // The lookup below blocks in the dialog's modal loop, so the operator's steps are queued
        // first and run inside it. The local variables they refer to are alive all that time.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<TfmSelectTovar*>(QApplication::activeModalWidget());
            if (!dialog) return;
            // The lines are copied while the dialog is up, because its list is empty again after
            // it closes.
            for (int i = 0; i < Ctl<QListWidget>(dialog, "listTovars")->count(); ++i)
                lines << Ctl<QListWidget>(dialog, "listTovars")->item(i)->text();
            layoutFaults = LayoutFaults(dialog);
            QCOMPARE(Ctl<QListWidget>(dialog, "listTovars")->currentRow(), 0);
            if (row >= 0) Ctl<QListWidget>(dialog, "listTovars")->setCurrentRow(row);
            // Clearing the selection leaves the current row where it was, so the dialog has to go
            // by the selection and not by the current row.
            if (row == -2) Ctl<QListWidget>(dialog, "listTovars")->clearSelection();
            Keys::Press(key);
        });
        TTovar t(*db, session->Settings().WeightMasks, TfmSelectTovar::ChooserOf(*session));
        t.FindByShtrCode("4600000000017");
        // The lines come in the order of the barcode rows, not of the goods codes: 4711 stands
        // before 2000.
        QCOMPARE(lines, (QStringList{"124:Молоко 1л", "4711:Кефир", "2000:Хлеб"}));
        QVERIFY2(layoutFaults.isEmpty(), qPrintable(layoutFaults.join(QLatin1Char('\n'))));
        QCOMPARE(t.Found, kod != 0);
        QCOMPARE(t.Kod, kod);
        // The session keeps the dialog for the next choice, so its list must be emptied, or goods
        // of an earlier barcode would still be in it.
        QCOMPARE(Ctl<QListWidget>(session->Existing<TfmSelectTovar>(), "listTovars")->count(), 0);
    }
};

LOTBOOK_TEST_MAIN(TestTovar)
#include "tst_tovar.moc"
