/*
 * Drives the receipt line entry, the receipt screen and the journal as an operator would, with
 * codes, keys and clicks, against a small database filled anew before each test. Actions run
 * inside a dialog's modal loop: a zero timer or a WhenModal watch is set first, then the call that
 * opens the dialog blocks until the action closes it. What depends on the window being open, such
 * as visibility and focus, is noted during the action; texts are mostly read afterwards, because
 * the screens are shared through the session and outlive their closing. Where a scripted responder
 * is set, it answers questions from a queue and records the messages shown. The stored result is
 * then checked with SQL on receipts, orders and learned codes.
 */
#include "Controls.h"
#include "Keys.h"
#include "Layout.h"
#include "ScreenTest.h"
#include "StatementTrace.h"
#include "TestSupport.h"

#include "app/Session.h"
#include "core/Errors.h"
#include "core/Numbers.h"
#include "core/Settings.h"
#include "data/DbUnit.h"
#include "data/Tovar.h"
#include "platform/KeyCodes.h"
#include "screens/GoodsScreen.h"
#include "screens/InputTovarScreen.h"
#include "screens/JornScreen.h"
#include "screens/PostScreen.h"
#include "screens/PrihDocStrScreen.h"
#include "screens/PrihodDocScreen.h"
#include "screens/ZakaziScreen.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRandomGenerator>
#include <QStyledItemDelegate>
#include <QTableView>

// Supplier 7 has ordered Молоко 124 (10, 4 received, price 50), Кефир 125
// (5, all received, price 40) and Сыр 123 (measured, 20, price 600.5). Масло
// 126 and Творог 127 (measured) are not on its order. The supplier's own code
// 55 is Молоко. Receipt 1 of supplier 7 exists without lines.
class TestPrihod : public TScreenTest {
    Q_OBJECT

    TfmPrihDocStr* Entry(int idDoc = 1, int postKod = 7) {
        // Takes the session's shared line entry and resets it for a new line of the given supplier
        // and receipt; document type 1 is the type receipt 1 has in DocsHead. Editing tests call
        // InitEditStr on the returned entry afterwards. The caller doesn't own the pointer, and
        // its fields can still be read once Show has returned.
        TfmPrihDocStr* ds = session->Shared<TfmPrihDocStr>();
        ds->SetDocType(1);
        ds->InitStr(0, postKod, idDoc);
        return ds;
    }
    // Fills the code field and presses Enter in it, which starts the search for the goods. When
    // the code is unknown a dialog opens inside this call, so a test that expects one sets its
    // WhenModal watch before calling.
    static void Lookup(TfmPrihDocStr* ds, const QString& code) {
        Ctl<QLineEdit>(ds, "edShtrCode")->setText(code);
        Keys::PressIn(Ctl<QLineEdit>(ds, "edShtrCode"), VK::Enter);
    }
    // Shows the line entry, runs `act` on it and cancels it if still open.
    static int Show(TfmPrihDocStr* ds, const std::function<void()>& act) {
        // The timer is queued before ShowModal blocks and fires from inside the dialog's own event
        // loop. Although `act` is copied, it may capture the caller's locals by reference, since
        // Show doesn't return until the dialog has closed. An entry that `act` has already closed
        // by OK keeps its result; one left open is rejected, as ShowModal would otherwise wait
        // forever.
        QTimer::singleShot(0, ds, [ds, act] {
            act();
            if (ds->isVisible()) ds->reject();
        });
        // Gives the dialog result, QDialog::Accepted when `act` got the line through OK. Rejection
        // by the timer above gives a different value, so tests can tell the two apart.
        return ds->ShowModal();
    }

private slots:
    // QtTest calls this before each test function and each data row, so rows don't see one
    // another's changes. The receipt rules are set back to their defaults here, and a test that
    // needs a rule switches it on itself. `settings` is moved into OpenRun, so later changes go
    // through session->Settings().
    void init() {
        run = std::make_unique<TRunFolder>();
        TSettings settings = LoadSettings(run->Path());
        settings.Prihod = TPrihodRules();
        OpenRun(std::move(settings));
        // Catalogue prices differ from the order prices on purpose of the checks: Молоко is 55.9
        // here and 50 on the order, so a proposed 50.00 can only have come from the order. Only
        // Молоко has a shelf life, 5 days, and only Сыр and Творог have IsDiv set, which makes
        // them measured goods.
        db->ExecQuery({"INSERT INTO GOODS (KOD, ISELEM, PARENT, NAME, PRICE, IsDiv, EdUch, "
                       "SrokHran, Articul) VALUES",
                       "(1, 0, 0, 'Молочные', 0, 0, '', 0, ''),",
                       "(123, 1, 1, 'Сыр весовой', 610.5, 1, 'кг', 0, 'S-123'),",
                       "(124, 1, 1, 'Молоко 1л', 55.9, 0, 'шт', 5, 'M-124'),",
                       "(125, 1, 1, 'Кефир', 48, 0, 'шт', 0, ''),",
                       "(126, 1, 1, 'Масло', 120, 0, 'шт', 0, ''),",
                       "(127, 1, 1, 'Творог весовой', 300, 1, 'кг', 0, '')"});
        // Масло and Творог get no barcode, which leaves 126 free for the tests that learn one. The
        // barcode of Кефир serves as the one already taken by other goods.
        db->ExecQuery({"INSERT INTO ShtrCodes (Kod, ShtrCode) VALUES (124, '4601234567893'), (125, "
                       "'4601234567800')"});
        db->ExecQuery({"INSERT INTO Postav (Kod, Name, Zak, UrName, Okpo) VALUES (7, 'Молзавод', "
                       "'', 'ООО Молзавод', '123'), (8, 'Хлебзавод', '', '', '')"});
        // No goods and no barcode is 55, so a search for 55 that ends at Молоко must have gone
        // through the codes of supplier 7.
        db->ExecQuery({"INSERT INTO TovKodPost (TovKod, PostKod, TovKodPost) VALUES (124, 7, 55)"});
        // What is still to come is Kvo less KvoPrih: 10 - 4 = 6 for Молоко, 5 - 5 = 0 for Кефир
        // and 20 - 0 = 20 for Сыр. Many expected values below rest on these figures, so changing a
        // row here means recalculating them.
        db->ExecQuery({"INSERT INTO Zakazi (PostKod, TovKod, Kvo, KvoPrih, Price) VALUES",
                       "(7, 124, 10, 4, 50), (7, 125, 5, 5, 40), (7, 123, 20, 0, 600.5)"});
        // IdObj1 holds the supplier of a receipt, here 7. The order checks join it with PostKod of
        // Zakazi.
        db->ExecQuery(
            {"INSERT INTO DocsHead (IdDoc, DocType, DocDate, IdObj1) VALUES (1, 1, 0, 7)"});
        db->Commit();
    }
    // QtTest calls this after each test function and data row, also when the test has failed, so a
    // run is ended before the next init opens another.
    void cleanup() { EndRun(); }

    // What a code shows: the order line, the proposed quantity and price.
    void goodsShownWithItsOrder_data() {
        // The expected values are the texts on the screen, not numbers. Quantities come without
        // trailing zeros ("10"), prices with two decimals (600.5 gives "600.50"), and goods that
        // are not on the order leave the order figures and the price empty.
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("tov");
        QTest::addColumn<QString>("kvo");
        QTest::addColumn<QString>("ordered");
        QTest::addColumn<QString>("received");
        QTest::addColumn<QString>("orderPrice");
        QTest::addColumn<QString>("price");
        QTest::addColumn<bool>("notOrdered");
        QTest::addColumn<QString>("koef");
        // The proposed quantity is the remainder of the order, 10 - 4 = 6, and the price is the 50
        // of the order rather than the 55.9 of the catalogue.
        QTest::newRow("barcode, 6 still to come") << "4601234567893" << 124 << "6"
                                                  << "10"
                                                  << "4"
                                                  << "50.00"
                                                  << "50.00" << false << "Штучный";
        QTest::newRow("supplier's own code first") << "55" << 124 << "6"
                                                   << "10"
                                                   << "4"
                                                   << "50.00"
                                                   << "50.00" << false << "Штучный";
        // All 5 ordered have been received, so the proposal is 5 - 5 = 0. It doesn't fall back to
        // the 1 that piece goods without an order line get.
        QTest::newRow("goods code") << "125" << 125 << "0"
                                    << "5"
                                    << "5"
                                    << "40.00"
                                    << "40.00" << false << "Штучный";
        // Without an order line piece goods start at 1. The price stays empty even though the
        // catalogue has 120 for these goods.
        QTest::newRow("not on order") << "126" << 126 << "1"
                                      << ""
                                      << ""
                                      << ""
                                      << "" << true << "Штучный";
        // The barcode carries goods 123 and a weight of 1.5, yet the 20 still to come on the order
        // is proposed. The next row shows the weight being used when there is no order line to
        // override it.
        QTest::newRow("weight barcode on order: what is still to come")
            << "2000123015007" << 123 << "20"
            << "20"
            << "0"
            << "600.50"
            << "600.50" << false << "Мерный";
        QTest::newRow("weight barcode not on order") << "2000127015007" << 127 << "1.5"
                                                     << ""
                                                     << ""
                                                     << ""
                                                     << "" << true << "Мерный";
        // Found by the plain goods code, measured goods have neither a weight nor an order to go
        // by. They start at 0.001, not at the 1 of piece goods.
        QTest::newRow("measured goods without weight") << "127" << 127 << "0.001"
                                                       << ""
                                                       << ""
                                                       << ""
                                                       << "" << true << "Мерный";
    }
    void goodsShownWithItsOrder() {
        QFETCH(QString, code);
        QFETCH(int, tov);
        QFETCH(QString, kvo);
        QFETCH(QString, ordered);
        QFETCH(QString, received);
        QFETCH(QString, orderPrice);
        QFETCH(QString, price);
        QFETCH(bool, notOrdered);
        QFETCH(QString, koef);
        TfmPrihDocStr* ds = Entry();
        bool neZakaz = false, kvoZak = false;
        QWidget* focus = nullptr;
        QStringList layoutFaults;
        Show(ds, [&] {
            Lookup(ds, code);
            // Visibility and focus have to be read while the entry is open: once ShowModal has
            // returned the window is hidden, and isVisible is false for everything in it. The
            // label and field texts survive closing and are compared below.
            neZakaz = Ctl<QLabel>(ds, "lbNeZakaz")->isVisible();
            kvoZak = Ctl<QLabel>(ds, "lbKvoZak")->isVisible();
            focus = ds->focusWidget();
            layoutFaults = LayoutFaults(ds);
        });
        // Checked out here because a failing QVERIFY2 returns from the function it stands in.
        // Inside the lambda it would leave only the lambda, and the rest of the test would run on.
        QVERIFY2(layoutFaults.isEmpty(), qPrintable(layoutFaults.join(QLatin1Char('\n'))));
        QCOMPARE(ds->Tov(), tov);
        QCOMPARE(Ctl<QLineEdit>(ds, "edKvo")->text(), kvo);
        QCOMPARE(Ctl<QLabel>(ds, "lbKvoZak")->text(), ordered);
        QCOMPARE(Ctl<QLabel>(ds, "lbKvoOprih_val")->text(), received);
        QCOMPARE(Ctl<QLabel>(ds, "lbPriceZak")->text(), orderPrice);
        QCOMPARE(Ctl<QLineEdit>(ds, "edPricePost")->text(), price);
        QCOMPARE(neZakaz, notOrdered);
        // The ordered quantity and the "not ordered" label exclude each other, so exactly one of
        // them is visible for any goods found.
        QCOMPARE(kvoZak, !notOrdered);
        QCOMPARE(Ctl<QLabel>(ds, "lbKoef_Val")->text(), koef);
        QCOMPARE(focus, Ctl<QLineEdit>(ds, "edKvo"));
        // The colon belongs to the check: without it the start "12" would also fit a label for
        // goods 124.
        QVERIFY(Ctl<QLabel>(ds, "lbTov")->text().startsWith(QString::number(tov) + ":"));
    }

    // The lookups of a receipt line (the goods by barcode and by the
    // supplier's code, its order line, the supplier's invoice line) as the
    // program runs them are all index searches.
    void lookupsAreIndexSearches() {
        int lookups = 0;
        QStringList statements, scans;
        {
            // The trace lives only in this block, so the statements and scans are copied out
            // before it ends. TableScans also reports through its pointer how many lookups it
            // looked at.
            TStatementTrace trace(db->Handle());
            TfmPrihDocStr* ds = Entry();
            Show(ds, [&] {
                Lookup(ds, "4601234567893");
                // A supplier line number and a press on OK make the entry look for that line among
                // the receipt's lines, which brings DocsStr into the trace. Looking up the goods
                // alone would not show that statement.
                Ctl<QLineEdit>(ds, "edNumStrNakl")->setText("1");
                Ctl<QPushButton>(ds, "btOK")->click();
            });
            Show(ds, [&] { Lookup(ds, "55"); });
            statements = trace.Statements();
            scans = trace.TableScans(&lookups);
        }
        // An empty list of scans would also come from lookups that were never run. Each table
        // therefore has to appear in the traced statements, and the count below must reach four,
        // before the absence of scans means anything.
        for (const char* table : {"zakazi", "tovkodpost", "shtrcodes", "docsstr"})
            QVERIFY2(statements.join('\n').toLower().contains(table), table);
        QVERIFY2(lookups >= 4, qPrintable(statements.join('\n')));
        QVERIFY2(scans.isEmpty(), qPrintable(scans.join('\n')));
    }

    void withoutPricesTheOrderPriceIsNotProposed() {
        // The setting has to be in place before the entry is created. Any entry the session
        // already has is deleted, and the Shared call inside Entry then builds one that follows
        // the new setting.
        session->Settings().Prihod.NoInputPrice = true;
        delete session->Existing<TfmPrihDocStr>(); // the settings shape the screen when it is made
        TfmPrihDocStr* ds = Entry();
        bool priceShown = true;
        Show(ds, [&] {
            Lookup(ds, "55");
            priceShown = Ctl<QLineEdit>(ds, "edPricePost")->isVisible();
        });
        QVERIFY(!priceShown);
        // The order price is still shown in its label, but it is not put into the hidden price
        // field, where the operator could not see it.
        QCOMPARE(Ctl<QLineEdit>(ds, "edPricePost")->text(), QString());
        QCOMPARE(Ctl<QLabel>(ds, "lbPriceZak")->text(), QStringLiteral("50.00"));
    }

    void shelfLifeProposesTheExpiryDate() {
        TfmPrihDocStr* ds = Entry();
        // Shelf life counts from today: with 5 days the proposed expiry is today + 5, and the
        // label beside it shows tomorrow.
        Show(ds, [&] { Lookup(ds, "124"); });
        const QDate today = QDate::currentDate();
        QCOMPARE(Ctl<QLineEdit>(ds, "edSrokReal")->text(), today.addDays(5).toString("dd.MM.yyyy"));
        QCOMPARE(Ctl<QLabel>(ds, "lbMinSrokReal")->text(), today.addDays(1).toString("dd.MM.yyyy"));
        QCOMPARE(ds->SrokDays(), 5);
        // The entry is not reset between the two lookups, so the date proposed for Молоко is still
        // in the field. Goods without a shelf life propose nothing but don't clear what is there
        // either.
        Show(ds, [&] { Lookup(ds, "125"); }); // no shelf life, nothing proposed
        QCOMPARE(Ctl<QLineEdit>(ds, "edSrokReal")->text(), today.addDays(5).toString("dd.MM.yyyy"));
        // InitStr is what empties the date. After it the same lookup of Кефир leaves the field
        // blank, which shows that the date seen before was a leftover and not a proposal.
        ds->InitStr(0, 7, 1);
        Show(ds, [&] { Lookup(ds, "125"); });
        QCOMPARE(Ctl<QLineEdit>(ds, "edSrokReal")->text(), QString());
    }

    // The rules themselves are tested on their own (tst_receiptrules). Here,
    // with every rule on, the screen gives them the line it shows, shows the
    // message of the rule that refuses and puts the operator in its field; a line
    // that passes goes on to the question about a supplier line already taken.
    void rules_data() {
        QTest::addColumn<QString>("kvo");    // "" keeps what was proposed
        QTest::addColumn<QString>("price");  // "" keeps what was proposed
        QTest::addColumn<QString>("date");   // "" keeps what was proposed; "today"
        QTest::addColumn<bool>("lineTaken"); // supplier line 1 already holds 2 of the goods
        QTest::addColumn<bool>("yes");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");
        QTest::addColumn<bool>("accepted");
        const QString ask = "По данной строке приходной поставщика уже был приход в количестве 2. "
                            "Добавить еще 6?";
        // One hundredth above the order price of 50 is enough for a refusal. The "accepted" row
        // passes with exactly 50.00, so the limit itself is allowed.
        QTest::newRow("refused, focus on the price")
            << ""
            << "50.01"
            << "" << false << false << "Цена прихода больше цены заказа!"
            << "edPricePost" << false;
        // Today falls before the earliest date shown for Молоко, which is tomorrow. The proposed
        // date, today + 5, passes in the "accepted" row.
        QTest::newRow("refused, focus on the date")
            << ""
            << ""
            << "today" << false << false << "Не соответствуют сроки годности!"
            << "edSrokReal" << false;
        // 7 is one more than the 6 still to come. The proposed 6 passes in the "accepted" row, so
        // the whole remainder may be received.
        QTest::newRow("refused, focus on the quantity")
            << "7"
            << ""
            << "" << false << false << "Запрещено приходовать больше, чем заказано!"
            << "edKvo" << false;
        QTest::newRow("accepted") << ""
                                  << ""
                                  << "" << false << false << ""
                                  << "" << true;
        QTest::newRow("question, yes") << ""
                                       << ""
                                       << "" << true << true << ask << "" << true;
        // Answering No is not a rule's refusal, but it also keeps the entry open, with the focus
        // on the supplier line number so that another one can be typed.
        QTest::newRow("question, no") << ""
                                      << ""
                                      << "" << true << false << ask << "edNumStrNakl" << false;
    }
    void rules() {
        QFETCH(QString, kvo);
        QFETCH(QString, price);
        QFETCH(QString, date);
        QFETCH(bool, lineTaken);
        QFETCH(bool, yes);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        QFETCH(bool, accepted);
        // A reference into the live settings, so the flags set here are the ones the entry works
        // with. With all six on, each refusal row also shows that the other rules let the line
        // through up to the one expected.
        TPrihodRules& r = session->Settings().Prihod;
        r.NoInputEpsendInZakaz = r.NoKvoMoreZakaz = r.PriceNoEmpty = r.PriceLowZakaz =
            r.SrokGodnNoEmpty = r.SrokGodnVerify = true;
        // The stored line has NumStrPrih 1, the same number that is typed into edNumStrNakl below.
        // That match is what brings up the question.
        if (lineTaken) {
            db->ExecQuery({"INSERT INTO DocsStr (IdDoc, NumStr, Tov, Kvo, NumStrPrih) VALUES (1, "
                           "1, 124, 2, 1)"});
            db->CommitRetaining();
        }
        TScriptedResponder ui;
        // Queued for each row, although only the rows with a taken line ask anything. In the
        // others the answer stays unused.
        ui.Answers.enqueue(yes);
        // The sound log is reached through a static call and not through this test's objects, so
        // it is emptied before the entry makes any sound of its own.
        TSoundLog::Heard().clear();
        TfmPrihDocStr* ds = Entry();
        QString focused;
        const int result = Show(ds, [&] {
            Lookup(ds, "124"); // 6 still to come at 50.00, expiry in 5 days
            if (!kvo.isEmpty()) Ctl<QLineEdit>(ds, "edKvo")->setText(kvo);
            Ctl<QLineEdit>(ds, "edNumStrNakl")->setText("1");
            if (!price.isEmpty()) Ctl<QLineEdit>(ds, "edPricePost")->setText(price);
            if (date == "today")
                Ctl<QLineEdit>(ds, "edSrokReal")
                    ->setText(QDate::currentDate().toString("dd.MM.yyyy"));
            // The focus is put on the line number before OK, so finding it on the price, date or
            // quantity later proves that the refusal moved it. btOKClick is called directly
            // because a real press on the button could take the focus itself.
            Ctl<QLineEdit>(ds, "edNumStrNakl")->setFocus();
            ds->btOKClick();
            focused = ds->focusWidget() ? ds->focusWidget()->objectName() : QString();
        });
        QCOMPARE(ui.Shown, message.isEmpty() ? QStringList() : QStringList{message});
        // The dialog result and the entry's own Accepted flag are separate and have to agree. The
        // receipt tests below use the flag inside the open dialog, before any result exists.
        QCOMPARE(result == QDialog::Accepted, accepted);
        QCOMPARE(ds->Accepted(), accepted);
        if (!accepted) QCOMPARE(focused, focus);
        // The goods found sounds short; a rule's refusal sounds long (a question does not).
        const bool refused = !accepted && !message.isEmpty() && !lineTaken;
        QCOMPARE(TSoundLog::Heard(), refused ? (QList<TSound>{TSound::Found, TSound::Refused})
                                             : QList<TSound>{TSound::Found});
    }

    // A GS1-128 carton label scanned into the code field: the goods by its
    // GTIN, the label's count in place of what is still to come, the label's
    // expiry date in place of the shelf life's, the GTIN kept as the code.
    void gs1LabelScanned_data() {
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("tov");
        QTest::addColumn<QString>("kvo");
        QTest::addColumn<QString>("expiry");
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("found");
        // Character 29 is the group separator that ends a GS1 field of variable length. The lot
        // (10) and the serial number (21) need it when another field follows; the GTIN (01) and
        // the date (17) have fixed lengths and don't.
        const QString gs(QChar(29));
        // Identifier 01 followed by a GTIN of 14 digits. It is the stored 13-digit barcode of
        // Молоко with a leading zero, so the search has to match 04601234567893 with
        // 4601234567893.
        const QString milk = "0104601234567893";
        const QString shelfLife = FormatExpiryDate(QDate::currentDate().addDays(5));
        // The prefix ]C1 is the scanner's mark for GS1-128. In 17280200 the day is 00, which
        // stands for the last day of the month, so the expiry is 29.02.2028 in a leap year. The
        // separator ends the lot, and 3702 is a count of 2, which replaces the 6 still to come.
        QTest::newRow("count and expiry, lot with letters")
            << "]C1" + milk + "17280200" + "10Lot-7b" + gs + "3702" << 124 << "2"
            << "29.02.2028"
            << "04601234567893" << true;
        // The same label without the scanner's prefix is recognised too. It has no count, so the
        // remainder of the order, 10 - 4 = 6, is proposed along with the label's date.
        QTest::newRow("no count: what is still to come") << milk + "17280215" << 124 << "6"
                                                         << "15.02.2028"
                                                         << "04601234567893" << true;
        // The serial number runs up to the separator, and 3701 then gives a count of 1. With no
        // date on the label, the expiry is today plus the 5 days of shelf life.
        QTest::newRow("no date: the shelf life's")
            << milk + "21Sn" + gs + "3701" << 124 << "1" << shelfLife << "04601234567893" << true;
        // Identifier 3103 is a net weight in kilograms with three decimals, so 001250 is 1.25.
        // Unlike the weight barcode starting with 2, this weight does replace the 20 still to
        // come. Сыр has no shelf life and the label no date, so the expiry stays empty.
        QTest::newRow("measured goods by its weight")
            << "0104607000000007" + QString("3103001250") << 123 << "1.25"
            << ""
            << "04607000000007" << true;
        // Nothing is found, so the goods number stays 0. The quantity and date of this row are not
        // compared, as the test returns before those checks when `found` is false.
        QTest::newRow("unknown GTIN") << "0104607999999993" + QString("17280215") << 0 << "1"
                                      << "15.02.2028"
                                      << "04607999999993" << false;
    }
    void gs1LabelScanned() {
        QFETCH(QString, label);
        QFETCH(int, tov);
        QFETCH(QString, kvo);
        QFETCH(QString, expiry);
        QFETCH(QString, code);
        QFETCH(bool, found);
        // Сыр has no barcode in the common data. It gets one here as 13 digits, while the label
        // carries the same number with a leading zero.
        db->ExecQuery({"INSERT INTO ShtrCodes (Kod, ShtrCode) VALUES (123, '4607000000007')"});
        db->CommitRetaining();
        TSoundLog::Heard().clear();
        // The goods-not-found dialog, when it comes (a watch left waiting
        // would act on a later test's dialog).
        bool dialogShown = false;
        if (!found)
            WhenModal<TfmInputTovar>([&](TfmInputTovar* d) {
                dialogShown = true;
                d->reject();
            });
        TfmPrihDocStr* ds = Entry();
        QString shownCode, shownKvo, shownExpiry, ordered;
        Show(ds, [&] {
            // Scan is given no target field, so the code field needs the focus before the label
            // arrives.
            Ctl<QLineEdit>(ds, "edShtrCode")->setFocus();
            Keys::Scan(label);
            shownCode = Ctl<QLineEdit>(ds, "edShtrCode")->text();
            shownKvo = Ctl<QLineEdit>(ds, "edKvo")->text();
            shownExpiry = Ctl<QLineEdit>(ds, "edSrokReal")->text();
            ordered = Ctl<QLabel>(ds, "lbKvoZak")->text();
        });
        QCOMPARE(ds->Tov(), tov);
        QCOMPARE(shownCode, code);
        QCOMPARE(dialogShown, !found);
        // Exactly one sound is allowed for a scan: the label is searched once as a whole, not once
        // for each of its fields.
        QCOMPARE(TSoundLog::Heard(), QList<TSound>{found ? TSound::Found : TSound::Refused});
        if (!found) return;
        QCOMPARE(shownKvo, kvo);
        QCOMPARE(shownExpiry, expiry);
        QCOMPARE(ordered, tov == 124 ? "10" : "20"); // the supplier's order is still shown
    }

    void okWithoutGoodsTakesThePlaceholder() {
        TScriptedResponder ui;
        TfmPrihDocStr* ds = Entry();
        // No code is looked up at all. OK still takes the line, without any message, and puts
        // goods number 999999999 in it.
        const int result = Show(ds, [&] {
            Ctl<QLineEdit>(ds, "edKvo")->setText("2");
            Ctl<QLineEdit>(ds, "edNumStrNakl")->setText("4");
            ds->btOKClick();
        });
        QCOMPARE(result, int(QDialog::Accepted));
        QCOMPARE(ds->Tov(), 999999999);
        QCOMPARE(ui.Shown, QStringList());
    }

    // A figure that is no number, or has more whole digits than any line
    // (a code typed into it), stops the OK with its reason, the long sound and
    // the focus in that field.
    void unreadableNumbersStopTheOk_data() {
        // Quantity and price are read as numbers and the line number as a whole number, which is
        // why the messages differ in wording. Each message quotes the text as it was typed, so the
        // operator sees what was misread.
        QTest::addColumn<QString>("kvo");
        QTest::addColumn<QString>("num");
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("field");
        QTest::newRow("quantity with a blank") << "1 5"
                                               << "1"
                                               << ""
                                               << "'1 5' не является числом"
                                               << "edKvo";
        QTest::newRow("line number with a blank") << "1"
                                                  << "3 4"
                                                  << ""
                                                  << "'3 4' не является целым числом"
                                                  << "edNumStrNakl";
        QTest::newRow("price with two points") << "1"
                                               << "1"
                                               << "1.2.3"
                                               << "'1.2.3' не является числом"
                                               << "edPricePost";
        // A 13-digit barcode is a perfectly readable number, so only the upper limit of 999999
        // stops it from becoming a quantity.
        QTest::newRow("a code as the quantity")
            << "4661171656272"
            << "1"
            << ""
            << "Слишком большое количество: 4661171656272 (не больше 999999)"
            << "edKvo";
        // 1000000 is the first whole number above the limit of 999999. The message names the price
        // here, not the quantity.
        QTest::newRow("a million as the price")
            << "1"
            << "1"
            << "1000000"
            << "Слишком большая цена: 1000000 (не больше 999999)"
            << "edPricePost";
    }
    void unreadableNumbersStopTheOk() {
        QFETCH(QString, kvo);
        QFETCH(QString, num);
        QFETCH(QString, price);
        QFETCH(QString, message);
        QFETCH(QString, field);
        TScriptedResponder ui;
        TSoundLog::Heard().clear();
        TfmPrihDocStr* ds = Entry();
        bool stillOpen = false;
        QString focused;
        Show(ds, [&] {
            // Масло is not on the order, so no price is proposed and no order figures interfere.
            // The fields are then filled with setText, which doesn't pass through the key handling
            // that drops letters, so the unreadable text reaches the OK.
            Lookup(ds, "126");
            Ctl<QLineEdit>(ds, "edKvo")->setText(kvo);
            Ctl<QLineEdit>(ds, "edNumStrNakl")->setText(num);
            Ctl<QLineEdit>(ds, "edPricePost")->setText(price);
            ds->btOKClick();
            // Has to be read before `act` ends, because Show then rejects an entry that is still
            // open and the difference between refused and accepted would be lost.
            stillOpen = ds->isVisible();
            focused = ds->focusWidget() ? ds->focusWidget()->objectName() : QString();
        });
        QVERIFY(stillOpen);
        QVERIFY(!ds->Accepted());
        QCOMPARE(ui.Shown, QStringList{message});
        QCOMPARE(focused, field);
        // Only the last sound is checked, since the lookup of 126 has already sounded before the
        // refusal.
        QCOMPARE(TSoundLog::Heard().last(), TSound::Refused);
    }

    // With the real message box: once it is answered, the operator is in the
    // field the rule names, not on OK.
    void ruleRefusalLeavesTheFocusInItsField() {
        // No scripted responder is created here, so the refusal opens a real message box. With
        // only this one rule on, nothing else can refuse the line first.
        session->Settings().Prihod.PriceLowZakaz = true;
        TfmPrihDocStr* ds = Entry();
        QString boxText;
        QString focused;
        Show(ds, [&] {
            // Real keyboard focus exists only in an active window, hence the wait. A failing check
            // in here leaves just the lambda, but QtTest still marks the test as failed.
            QVERIFY(QTest::qWaitForWindowActive(ds));
            Lookup(ds, "124");
            Ctl<QLineEdit>(ds, "edNumStrNakl")->setText("1");
            Ctl<QLineEdit>(ds, "edPricePost")->setText("50.01");
            // The watch is set before OK is pressed, because the box then blocks in its own loop
            // and nobody else would close it. It keeps the text and answers with Enter.
            WhenModal<QMessageBox>([&](QMessageBox* box) {
                boxText = box->text();
                Keys::Press(VK::Enter);
            });
            Keys::PressIn(Ctl<QPushButton>(ds, "btOK"), VK::Enter);
            QTRY_VERIFY(!boxText.isEmpty());
            // The focus may settle only after the box has gone, so events run for a moment before
            // it is read. The application's focus widget is asked, not the dialog's, to see where
            // the keys would really go.
            QTest::qWait(100);
            focused =
                QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
        });
        QCOMPARE(boxText, QStringLiteral("Цена прихода больше цены заказа!"));
        QCOMPARE(focused, QStringLiteral("edPricePost"));
    }

    // Enter on a code that has not changed moves on and keeps the figures;
    // a comma typed in the quantity is its decimal point; a letter is refused aloud.
    void enterOnAnUnchangedCodeKeepsTheFigures() {
        TfmPrihDocStr* ds = Entry();
        // The arguments are the supplier, receipt, supplier's text, code, expiry date, price,
        // quantity, supplier line number and goods. The quantity of 3 differs from the 6 still to
        // come, so a repeated lookup would show itself by replacing it.
        ds->InitEditStr(7, 1, "", "4601234567893", QDate(), 50, 3, 2, 124);
        QString kvoAfterEnter;
        QString focusAfterEnter;
        QString typed;
        QString note;
        TSoundLog::Heard().clear();
        Show(ds, [&] {
            QVERIFY(QTest::qWaitForWindowActive(ds));
            Keys::PressIn(Ctl<QLineEdit>(ds, "edShtrCode"), VK::Enter);
            Keys::Settle();
            kvoAfterEnter = Ctl<QLineEdit>(ds, "edKvo")->text();
            focusAfterEnter = ds->focusWidget()->objectName();
            // Typed without clearing the field first: the result is "2.5" and not "32.5", so
            // arriving by Enter leaves the old quantity ready to be overwritten.
            Keys::Type("2,5");
            Keys::Type("x");
            typed = Ctl<QLineEdit>(ds, "edKvo")->text();
            // The note is looked up by name and may be missing, in which case `note` stays empty
            // and the comparison below reports it. Visibility is checked as well, so a stale
            // hidden text doesn't count.
            if (auto* strip = ds->findChild<QLabel*>("lbScanNote"); strip && strip->isVisible())
                note = strip->text();
        });
        QCOMPARE(kvoAfterEnter, QStringLiteral("3"));
        QCOMPARE(focusAfterEnter, QStringLiteral("edKvo"));
        QCOMPARE(typed, QStringLiteral("2.5"));
        QCOMPARE(note, QStringLiteral("«x»: здесь вводятся только цифры"));
        // The one sound is the refusal of the letter. A lookup would have sounded Found before it,
        // so this also proves that Enter on the unchanged code searched for nothing.
        QCOMPARE(TSoundLog::Heard(), QList<TSound>{TSound::Refused});
    }

    // Rule 9: a supplier line already in the document.
    void sameSupplierLine_data() {
        QTest::addColumn<bool>("edit");
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("yes");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<bool>("accepted");
        const QString ask = "По данной строке приходной поставщика уже был приход в количестве 2. "
                            "Добавить еще 6?";
        const QString other = "Нельзя делать приход с одинаковыми номерами строк у поставщика и "
                              "разными товарами! (Уже оприходованый товар - Молоко 1л)";
        QTest::newRow("same goods, no") << false << "124" << false << QStringList{ask} << false;
        QTest::newRow("same goods, yes") << false << "124" << true << QStringList{ask} << true;
        QTest::newRow("other goods") << false << "126" << true << QStringList{other} << false;
        QTest::newRow("edit, same goods") << true << "124" << false << QStringList() << true;
        QTest::newRow("edit, other goods") << true << "126" << true << QStringList{other} << false;
    }
    void sameSupplierLine() {
        QFETCH(bool, edit);
        QFETCH(QString, code);
        QFETCH(bool, yes);
        QFETCH(QStringList, shown);
        QFETCH(bool, accepted);
        db->ExecQuery({"INSERT INTO DocsStr (IdDoc, NumStr, Tov, Kvo, NumStrPrih) VALUES (1, 1, "
                       "124, 2, 3)"});
        db->CommitRetaining();
        TScriptedResponder ui;
        ui.Answers.enqueue(yes);
        TfmPrihDocStr* ds = Entry();
        if (edit) ds->InitEditStr(7, 1, "", "124", QDate(), 0, 2, 3, 124);
        QWidget* focus = nullptr;
        const int result = Show(ds, [&] {
            // An edited line already has its goods from InitEditStr. The lookup is needed only for
            // a new line or when the goods are to be changed.
            if (!edit || code != "124") Lookup(ds, code);
            // Set by hand so that the question always speaks of 6 more. A new lookup of 126 would
            // propose 1, and the edited line starts with its own 2.
            Ctl<QLineEdit>(ds, "edKvo")->setText("6");
            Ctl<QLineEdit>(ds, "edNumStrNakl")->setText("3");
            ds->btOKClick();
            focus = ds->focusWidget();
        });
        QCOMPARE(ui.Shown, shown);
        QCOMPARE(result == QDialog::Accepted, accepted);
        QCOMPARE(ds->Accepted(), accepted);
        if (shown.size() == 1 && shown[0].startsWith("Нельзя"))
            QCOMPARE(focus, Ctl<QLineEdit>(ds, "edNumStrNakl"));
    }

    void editingKeepsTheLineAndItsOwnQuantity() {
        // The line received 6, all that was still to come: with the rule on it
        // can still be saved unchanged.
        session->Settings().Prihod.NoKvoMoreZakaz = true;
        // The order is now full, 10 of 10. When the edited line's own 6 are left out, 10 - (10 -
        // 6) = 6 may still be received: saving 6 unchanged passes and 7 is refused.
        db->ExecQuery({"UPDATE Zakazi SET KvoPrih=10 WHERE TovKod=124"});
        db->CommitRetaining();
        TScriptedResponder ui;
        TfmPrihDocStr* ds = Entry();
        // The blanks around the code test that it is trimmed before it is shown. The line's own
        // quantity is taken from these arguments; there is no such row in DocsStr in this test.
        ds->InitEditStr(7, 1, "от поставщика", " 4601234567893 ", QDate(2031, 5, 6), 49.5, 6, 2,
                        124);
        QCOMPARE(Ctl<QLineEdit>(ds, "edShtrCode")->text(), QStringLiteral("4601234567893"));
        QCOMPARE(Ctl<QLineEdit>(ds, "edKvo")->text(), QStringLiteral("6"));
        QCOMPARE(Ctl<QLineEdit>(ds, "edNumStrNakl")->text(), QStringLiteral("2"));
        QCOMPARE(Ctl<QLineEdit>(ds, "edPricePost")->text(), QStringLiteral("49.50"));
        QCOMPARE(Ctl<QLineEdit>(ds, "edSrokReal")->text(), QStringLiteral("06.05.2031"));
        QCOMPARE(Ctl<QLabel>(ds, "lbTov")->text(),
                 QStringLiteral("124:Молоко 1л:от поставщика\nАрт.M-124"));
        QVERIFY(ds->EditMode());
        QCOMPARE(Show(ds, [&] { ds->btOKClick(); }), int(QDialog::Accepted));
        QCOMPARE(ui.Shown, QStringList());
        // The first OK closed the entry, so the line is loaded again before the second attempt.
        // Only the quantity changes between the two, from 6 to 7.
        ds->InitEditStr(7, 1, "", "124", QDate(), 0, 6, 2, 124);
        Show(ds, [&] {
            Ctl<QLineEdit>(ds, "edKvo")->setText("7");
            ds->btOKClick();
        });
        QCOMPARE(ui.Shown, QStringList{"Запрещено приходовать больше, чем заказано!"});
    }

    void wrongExpiryDateIsReportedOnLeaving() {
        TScriptedResponder ui;
        TfmPrihDocStr* ds = Entry();
        QWidget* focus = nullptr;
        Show(ds, [&] {
            QVERIFY(QTest::qWaitForWindowActive(ds));
            Ctl<QLineEdit>(ds, "edSrokReal")->setFocus();
            // The text has the right form, but February has no 31st, so only a check of the
            // calendar can find the mistake. It is reported on leaving the field, with no OK
            // involved.
            Ctl<QLineEdit>(ds, "edSrokReal")->setText("31.02.2030");
            Keys::PressIn(Ctl<QLineEdit>(ds, "edSrokReal"), VK::Left); // to the previous field
            // Lets the events that follow the key run before the focus is read. The operator has
            // to end up back in the date field and not in the one the key led to.
            QTest::qWait(20);
            focus = ds->focusWidget();
        });
        QCOMPARE(ui.Shown, QStringList{"Неправильно введена дата!"});
        QCOMPARE(focus, Ctl<QLineEdit>(ds, "edSrokReal"));
    }

    void keysAndFilters() {
        TfmPrihDocStr* ds = Entry();
        QStringList path;
        // Each entry of `path` is the field reached after one key, so the list compared below is
        // the whole way through the entry: quantity, line number, price, date, OK. A new field in
        // between changes this order.
        Show(ds, [&] {
            Lookup(ds, "124");
            path << ds->focusWidget()->objectName();
            Keys::PressIn(Ctl<QLineEdit>(ds, "edKvo"), 65); // letters are dropped
            QTest::qWait(80);
            Keys::PressIn(Ctl<QLineEdit>(ds, "edKvo"), VK::Enter);
            path << ds->focusWidget()->objectName();
            Keys::PressIn(Ctl<QLineEdit>(ds, "edNumStrNakl"), VK::Enter);
            path << ds->focusWidget()->objectName();
            // The price starts as the 50.00 of the order and is emptied so that only the typed
            // keys remain: 1, comma and 5. The comma becomes a point, giving "1.5".
            Ctl<QLineEdit>(ds, "edPricePost")->clear();
            Keys::PressIn(Ctl<QLineEdit>(ds, "edPricePost"), 49);
            QTest::qWait(80);
            Keys::PressIn(Ctl<QLineEdit>(ds, "edPricePost"), 188);
            QTest::qWait(80);
            Keys::PressIn(Ctl<QLineEdit>(ds, "edPricePost"), 53);
            QTest::qWait(80);
            Keys::PressIn(Ctl<QLineEdit>(ds, "edPricePost"), VK::Enter);
            path << ds->focusWidget()->objectName();
            Keys::PressIn(Ctl<QLineEdit>(ds, "edSrokReal"), VK::Right);
            path << ds->focusWidget()->objectName();
        });
        QCOMPARE(path, QStringList({"edKvo", "edNumStrNakl", "edPricePost", "edSrokReal", "btOK"}));
        QCOMPARE(Ctl<QLineEdit>(ds, "edKvo")->text(), QStringLiteral("6"));
        QCOMPARE(Ctl<QLineEdit>(ds, "edPricePost")->text(), QStringLiteral("1.5"));
    }

    void enterOnTheLineNumberConfirmsWhenNothingElseIsAsked() {
        // With price and expiry date both switched off, the supplier line number is the last field
        // to fill. Enter there has nowhere to go on to and confirms the line.
        session->Settings().Prihod.NoInputPrice = true;
        session->Settings().Prihod.NoInputSrokGodn = true;
        delete session->Existing<TfmPrihDocStr>();
        TfmPrihDocStr* ds = Entry();
        const int result = Show(ds, [&] {
            Lookup(ds, "124");
            Ctl<QLineEdit>(ds, "edNumStrNakl")->setText("1");
            Keys::PressIn(Ctl<QLineEdit>(ds, "edNumStrNakl"), VK::Enter);
        });
        QCOMPARE(result, int(QDialog::Accepted));
        // The entry is closed by now, so plain isVisible would be false for each field.
        // isVisibleTo asks whether the field would show if the entry were open, which is the
        // question meant here.
        QVERIFY(!Ctl<QLineEdit>(ds, "edSrokReal")->isVisibleTo(ds));
    }

    // A code the supplier uses is remembered for the goods picked from the orders.
    void supplierCodeLearnedFromTheOrders() {
        TScriptedResponder ui;
        ui.Answers.enqueue(true);
        TfmPrihDocStr* ds = Entry();
        bool orderButton = false;
        // The dialogs nest, so the watches do too: each is set before the key that opens the next
        // window. Code 77 opens the goods-not-found dialog, key 1 leads to the orders, and Enter
        // in their grid picks the goods.
        WhenModal<TfmInputTovar>([&](TfmInputTovar* d) {
            orderButton = Ctl<QPushButton>(d, "btFindInZakaz")->isVisible();
            WhenModal<TfmZakazi>([](TfmZakazi* z) {
                QVERIFY(z->PickerMode());
                QCOMPARE(z->SupplierFilter(), 7);
                // Brings the grid to the order line of Кефир for supplier 7, so that the Enter
                // that follows picks that one.
                z->RefreshOrders(125, 7);
                Keys::PressIn(Ctl<QTableView>(z, "gr"), VK::Enter);
            });
            Keys::Press(49); // 1: the orders
        });
        Show(ds, [&] { Lookup(ds, "77"); });
        QVERIFY(orderButton);
        QCOMPARE(ds->Tov(), 125);
        // The code field keeps what was typed, not the number of the goods picked. That typed code
        // is what the question offers to remember.
        QCOMPARE(Ctl<QLineEdit>(ds, "edShtrCode")->text(), QStringLiteral("77"));
        QCOMPARE(ui.Shown, QStringList{"Запомнить 77 как код товара \"125:Кефир:\nАрт.\" у "
                                       "поставщика?"});
        QCOMPARE(Scalar("SELECT TovKod FROM TovKodPost WHERE PostKod=7 AND TovKodPost=77").toInt(),
                 125);
        // Next time the code finds the goods at once.
        ds->InitStr(0, 7, 1);
        Show(ds, [&] { Lookup(ds, "77"); });
        QCOMPARE(ds->Tov(), 125);
        QCOMPARE(ui.Shown.size(), 1);
    }

    // A supplier's code the database refuses is said, and nothing is kept.
    void supplierCodeRefusedIsSaid() {
        TScriptedResponder ui;
        ui.Answers.enqueue(true);
        TfmPrihDocStr* ds = Entry();
        WhenModal<TfmInputTovar>([&](TfmInputTovar*) {
            WhenModal<TfmZakazi>([this](TfmZakazi* z) {
                z->RefreshOrders(125, 7);
                // SQLite refuses writes while query_only is on. It is switched on only when the
                // orders are already open, so the searches before it behave as usual and just the
                // saving of the code fails.
                db->ExecQuery({"PRAGMA query_only = 1"});
                Keys::PressIn(Ctl<QTableView>(z, "gr"), VK::Enter);
            });
            Keys::Press(49);
        });
        Show(ds, [&] { Lookup(ds, "77"); });
        // Switched off again before the test goes on, so that later work on the same connection
        // can write. The picked goods stay in the entry even though their code was not saved.
        db->ExecQuery({"PRAGMA query_only = 0"});
        QCOMPARE(ds->Tov(), 125);
        QCOMPARE(ui.Shown.size(), 2);
        QVERIFY2(ui.Shown[1].startsWith("Код поставщика не запомнен: "), qPrintable(ui.Shown[1]));
        QCOMPARE(Scalar("SELECT COUNT(*) FROM TovKodPost WHERE TovKodPost=77").toInt(), 0);
    }

    void barcodeLearnedFromTheCatalogue_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("picked");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<int>("owner");     // of the barcode afterwards, 0: none
        QTest::addColumn<bool>("readOnly"); // the database refuses writes
        const QString question =
            QStringLiteral("Запомнить 4609999999999 как штрихкод товара \"126:Масло:\nАрт.\"?");
        QTest::newRow("new barcode")
            << "4609999999999" << 126 << QStringList{question} << 126 << false;
        // The barcode belongs to Кефир. The question is asked first, and only after the Yes does
        // the entry say whose barcode it is; the owner stays 125.
        QTest::newRow("barcode of other goods")
            << "4601234567800" << 126
            << QStringList{"Запомнить 4601234567800 как штрихкод товара \"126:Масло:\nАрт.\"?",
                           "Этот штрихокод уже присвоен товару  Кефир. Присвоение невозможно."}
            << 125 << false;
        // Кефир is picked for a barcode it already has, so there is nothing to remember and
        // nothing is asked. The queued answer stays unused.
        QTest::newRow("its own barcode") << "4601234567800" << 125 << QStringList() << 125 << false;
        QTest::newRow("database refuses")
            << "4609999999999" << 126
            << QStringList{question, "Штрихкод не запомнен: база данных открыта только для чтения"}
            << 0 << true;
    }
    void barcodeLearnedFromTheCatalogue() {
        QFETCH(QString, code);
        QFETCH(int, picked);
        QFETCH(QStringList, shown);
        QFETCH(int, owner);
        QFETCH(bool, readOnly);
        TScriptedResponder ui;
        ui.Answers.enqueue(true);
        TfmPrihDocStr* ds = Entry();
        // The goods are located before the database is made read-only, so that only the saving of
        // the barcode can be refused. The catalogue then takes Enter as the pick.
        WhenModal<TfmGoods>([this, picked, readOnly](TfmGoods* goods) {
            goods->LocateTovar(picked);
            if (readOnly) db->ExecQuery({"PRAGMA query_only = 1"});
            Keys::PressIn(Ctl<QTableView>(goods, "gr"), VK::Enter);
        });
        Show(ds, [&] {
            // The code is only put into the field, without Enter, so no search runs and the
            // goods-not-found dialog stays away. The catalogue button goes straight to picking the
            // goods.
            Ctl<QLineEdit>(ds, "edShtrCode")->setText(code);
            ds->btSprClick();
        });
        db->ExecQuery({"PRAGMA query_only = 0"});
        QCOMPARE(ds->Tov(), picked);
        QCOMPARE(ui.Shown, shown);
        // group_concat tells three cases apart. No row gives NULL, which converts to 0; one owner
        // gives its number; two owners would give a list such as "125,126", which is no number and
        // also converts to 0, so a doubled barcode fails the rows that expect an owner.
        QCOMPARE(
            Scalar("SELECT group_concat(Kod) FROM ShtrCodes WHERE ShtrCode='" + code + "'").toInt(),
            owner);
    }

    // Goods picked in the catalogue for a GS1 label that found nothing: the
    // label's expiry date stays, and the GTIN is offered as its barcode.
    void goodsPickedForAnUnknownLabel() {
        TScriptedResponder ui;
        ui.Answers.enqueue(true);
        TfmPrihDocStr* ds = Entry();
        WhenModal<TfmInputTovar>([&](TfmInputTovar*) {
            WhenModal<TfmGoods>([](TfmGoods* goods) {
                goods->LocateTovar(126);
                Keys::PressIn(Ctl<QTableView>(goods, "gr"), VK::Enter);
            });
            Keys::Press(50); // 2: the catalogue
        });
        QString expiry;
        Show(ds, [&] {
            Ctl<QLineEdit>(ds, "edShtrCode")->setFocus();
            // The GTIN is unknown and the label also carries the expiry 15.02.2028. Масло has no
            // shelf life, so the date seen after the pick can only be the one from the label.
            Keys::Scan("0104607999999993"
                       "17280215");
            expiry = Ctl<QLineEdit>(ds, "edSrokReal")->text();
        });
        QCOMPARE(ds->Tov(), 126);
        QCOMPARE(expiry, QStringLiteral("15.02.2028"));
        // The code offered and stored is the whole 14-digit GTIN with its leading zero, without
        // the identifier 01 or the date field.
        QCOMPARE(ui.Shown, QStringList{"Запомнить 04607999999993 как штрихкод товара "
                                       "\"126:Масло:\nАрт.\"?"});
        QCOMPARE(Scalar("SELECT Kod FROM ShtrCodes WHERE ShtrCode='04607999999993'").toInt(), 126);
    }

    // The receipt screen: the lines entered through the line entry.
    // The receipt's grid shows all its columns at once, "№" first, in the
    // plain and in the check mode; the panels of the current line and of the
    // total take no input but show their values in black.
    void receiptScreenShowsEveryColumnAndValue() {
        // The first line is there for its width: 1234.5 at 19999.99 comes to about 24.69 million,
        // which tests the quantity, price and sum columns with long figures.
        db->ExecQuery({"INSERT INTO DocsStr (IdDoc, NumStr, Tov, Kvo, Price, NumStrPrih) VALUES",
                       "(1, 1, 123, 1234.5, 19999.99, 1), (1, 2, 124, 3, 55.9, 2)"});
        db->Commit();
        TfmPrihodDoc* doc = session->Shared<TfmPrihodDoc>();
        doc->LoadDoc(1);
        doc->show();
        QVERIFY(QTest::qWaitForWindowExposed(doc));
        for (bool check : {false, true}) {
            Ctl<QCheckBox>(doc, "chbCheckMode")->setChecked(check);
            // Switching the mode may post layout requests instead of acting at once. They are
            // delivered now, so the widths measured below are those of the new mode.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QHeaderView* header = Ctl<QTableView>(doc, "gr")->horizontalHeader();
            const int room = Ctl<QTableView>(doc, "gr")->viewport()->width();
            QStringList titles;
            // Goes through the columns in the order they are seen on screen and translates each
            // position to the model's column. Hidden ones are skipped, so `titles` is exactly what
            // the operator reads from left to right.
            for (int v = 0; v < header->count(); ++v) {
                const int c = header->logicalIndex(v);
                if (header->isSectionHidden(c)) continue;
                titles << Ctl<QTableView>(doc, "gr")
                              ->model()
                              ->headerData(c, Qt::Horizontal)
                              .toString();
                QVERIFY2(Ctl<QTableView>(doc, "gr")->columnViewportPosition(c) >= 0,
                         qPrintable(titles.last()));
                // The right edge of each column must lie inside the viewport, and the check before
                // it covers the left edge. Together they mean that nothing has to be scrolled to
                // sideways.
                QVERIFY2(Ctl<QTableView>(doc, "gr")->columnViewportPosition(c) +
                                 Ctl<QTableView>(doc, "gr")->columnWidth(c) <=
                             room,
                         qPrintable(titles.last()));
                // Every value of a figure column shows whole.
                if (titles.last() == QStringLiteral("Товар")) continue;
                for (int r = 0; r < doc->RowCount(); ++r) {
                    const QModelIndex i = Ctl<QTableView>(doc, "gr")->model()->index(r, c);
                    // The width is measured on the text the delegate draws, since formatting can
                    // make it longer than the raw value in the model.
                    auto* shown = qobject_cast<QStyledItemDelegate*>(
                        Ctl<QTableView>(doc, "gr")->itemDelegateForIndex(i));
                    QVERIFY(shown);
                    const QString text =
                        shown->displayText(i.data(), Ctl<QTableView>(doc, "gr")->locale());
                    QVERIFY2(Ctl<QTableView>(doc, "gr")->fontMetrics().horizontalAdvance(text) <
                                 Ctl<QTableView>(doc, "gr")->columnWidth(c),
                             qPrintable(text));
                }
            }
            QCOMPARE(titles, check ? QStringList({"№", "Товар", "Кво"})
                                   : QStringList({"№", "Товар", "Кво", "Цена", "Сумма"}));
            QCOMPARE(LayoutFaults(doc), QStringList());
        }
        Ctl<QCheckBox>(doc, "chbCheckMode")->setChecked(false);
        QVERIFY(!Ctl<TWholeTextLabel>(doc, "lbSum_Val")->text().isEmpty());
        for (QLabel* l : QList<QLabel*>{Ctl<QLabel>(doc, "lbPrice"), Ctl<QLabel>(doc, "lbSum"),
                                        Ctl<TWholeTextLabel>(doc, "lbSum_Val"),
                                        Ctl<QLabel>(doc, "lbNumStr_val")}) {
            // The labels are disabled so that they take no input, and a disabled text is normally
            // drawn grey. The colour for the disabled state therefore has to equal that of the
            // active state.
            QVERIFY(!l->isEnabled());
            const QPalette p = l->palette();
            QCOMPARE(p.color(QPalette::Disabled, l->foregroundRole()),
                     p.color(QPalette::Active, l->foregroundRole()));
        }
        doc->hide();
    }

    void receiptAddsMergesAndBooksTheOrders() {
        TScriptedResponder ui;
        TfmPrihodDoc* doc = session->Shared<TfmPrihodDoc>();
        doc->LoadDoc(1);
        QCOMPARE(doc->windowTitle(), QStringLiteral("Приход 1"));
        QCOMPARE(Ctl<QLineEdit>(doc, "edPost")->text(), QStringLiteral("Молзавод"));
        // 124 ×6 on line 1, 126 ×2 on line 2, then 124 ×3 again on line 1 (confirmed).
        const QList<std::tuple<QString, QString, QString>> lines = {
            {"4601234567893", "", "1"}, {"126", "2", "2"}, {"55", "3", "1"}};
        int next = 0;
        // Handles one showing of the line entry and then, by naming itself, the next. After an
        // accepted line the receipt screen shows the entry again, so the watch for it is set
        // before OK is clicked. When the list is used up the entry is rejected, which ends the
        // chain.
        std::function<void(TfmPrihDocStr*)> line = [&](TfmPrihDocStr* ds) {
            if (next == lines.size()) {
                ds->reject();
                return;
            }
            const auto& [code, kvo, num] = lines[next++];
            Lookup(ds, code);
            if (!kvo.isEmpty()) Ctl<QLineEdit>(ds, "edKvo")->setText(kvo);
            Ctl<QLineEdit>(ds, "edNumStrNakl")->setText(num);
            Ctl<QLineEdit>(ds, "edPricePost")->setText("10");
            WhenModal<TfmPrihDocStr>(line);
            ds->btOKClick();
        };
        // One Yes is enough, because only the third line meets a supplier line that is already
        // taken. The other two use numbers 1 and 2 for the first time.
        ui.Answers.enqueue(true);
        WhenModal<TfmPrihDocStr>(line);
        QTimer::singleShot(0, doc, [doc] {
            doc->btInsClick();
            // This first OK has to leave the receipt open and only give a message. The second one,
            // with the invoice number filled in, closes it.
            doc->btOKClick(); // no invoice number yet
            Ctl<QLineEdit>(doc, "edComment")->setText("Н-17");
            doc->btOKClick();
        });
        QCOMPARE(doc->ShowModal(), int(QDialog::Accepted));
        QCOMPARE(ui.Shown,
                 QStringList({"По данной строке приходной поставщика уже был приход в количестве "
                              "6. Добавить еще 3?",
                              "Не указан номер документа поставщика"}));
        QCOMPARE(Scalar("SELECT group_concat(NumStr||':'||Tov||':'||Kvo||':'||NumStrPrih, ' ') "
                        "FROM (SELECT * FROM DocsStr WHERE IdDoc=1 ORDER BY NumStr)")
                     .toString(),
                 QStringLiteral("1:124:9.0:1 2:126:2.0:2"));
        // 4 received earlier plus 6 and 3 now make 13, more than the 10 ordered. The rule against
        // that is off by default, so the surplus is booked in full.
        QCOMPARE(Scalar("SELECT KvoPrih FROM Zakazi WHERE PostKod=7 AND TovKod=124").toDouble(),
                 13.0);
        // Goods not ordered get an order row with what was received.
        QCOMPARE(Scalar("SELECT Kvo||':'||Price||':'||KvoPrih FROM Zakazi WHERE PostKod=7 AND "
                        "TovKod=126")
                     .toString(),
                 QStringLiteral("0.0:0.0:2.0"));
        QCOMPARE(Scalar("SELECT StringCnt||':'||IdObj1||':'||Comment FROM DocsHead WHERE IdDoc=1")
                     .toString(),
                 QStringLiteral("2:7:Н-17"));
        // The total takes the merged line at the typed price: 9 × 10 + 2 × 10 = 110.
        QCOMPARE(Ctl<TWholeTextLabel>(doc, "lbSum_Val")->text(), QStringLiteral("110.00"));
    }

    // A line the database refuses (the connection made read-only for real)
    // changes neither the receipt nor the orders, comes back on the line
    // entry, and is saved with its order bookkeeping by the next OK.
    void refusedLineChangesNothingAndComesBack() {
        TScriptedResponder ui;
        TfmPrihodDoc* doc = session->Shared<TfmPrihodDoc>();
        doc->LoadDoc(1);
        double kvoPrihMeanwhile = -1;
        WhenModal<TfmPrihDocStr>([&](TfmPrihDocStr* ds) {
            Lookup(ds, "4601234567893"); // 6 still to come, proposed
            Ctl<QLineEdit>(ds, "edNumStrNakl")->setText("3");
            // Turned on after the lookup and before OK, so that the goods are found normally and
            // just the saving of the line fails.
            db->ExecQuery({"PRAGMA query_only = 1"});
            Ctl<QPushButton>(ds, "btOK")->setFocus();
            Keys::Press(VK::Enter);
            WhenModal<TfmPrihDocStr>([&](TfmPrihDocStr* again) {
                // Read when the entry has come back and the database still refuses writes, which
                // is the state right after the refusal. It has to be the untouched 4, so no
                // quantity was booked for a line that wasn't saved.
                kvoPrihMeanwhile =
                    Scalar("SELECT KvoPrih FROM Zakazi WHERE PostKod=7 AND TovKod=124").toDouble();
                QCOMPARE(again->Tov(), 124);
                QCOMPARE(Ctl<QLineEdit>(again, "edKvo")->text(), QStringLiteral("6"));
                // Writing is allowed again before the second OK, which then repeats the save with
                // the figures the entry has kept.
                db->ExecQuery({"PRAGMA query_only = 0"});
                Ctl<QPushButton>(again, "btOK")->setFocus();
                Keys::Press(VK::Enter);
                // The saved line brings up the entry once more for the next one. Escape leaves it,
                // so that control gets back to the receipt screen.
                WhenModal<TfmPrihDocStr>([](TfmPrihDocStr*) { Keys::Press(VK::Escape); });
            });
        });
        QTimer::singleShot(0, doc, [doc] {
            Keys::Press(VK::Insert);
            Ctl<QLineEdit>(doc, "edComment")->setText("15");
            doc->btOKClick();
        });
        doc->ShowModal();
        QCOMPARE(ui.Shown.size(), 1);
        QVERIFY(
            ui.Shown[0].startsWith("Строка не записана: база данных открыта только для чтения"));
        QCOMPARE(kvoPrihMeanwhile, 4.0);
        // 4 + 6 = 10: the quantity is booked once, although OK was pressed twice. The check after
        // it finds a single stored line with 6.
        QCOMPARE(Scalar("SELECT KvoPrih FROM Zakazi WHERE PostKod=7 AND TovKod=124").toDouble(),
                 10.0);
        QCOMPARE(Scalar("SELECT count(*) || ':' || sum(Kvo) FROM DocsStr WHERE IdDoc=1").toString(),
                 QStringLiteral("1:6.0"));
    }

    void supplierFirstAndLockedOnceThereAreLines() {
        TScriptedResponder ui;
        TfmPrihodDoc* doc = session->Shared<TfmPrihodDoc>();
        doc->NewDoc();
        const int id = doc->IdDoc();
        QVERIFY(id > 1);
        QCOMPARE(Ctl<QLineEdit>(doc, "edPost")->text(), QString());
        // No watch is set for the line entry here. Without a supplier only the message may come,
        // and the entry must not open.
        doc->btInsClick();
        QCOMPARE(ui.Shown, QStringList{"Необходимо сначала указать поставщика!"});
        // The supplier from the picker.
        WhenModal<TfmPost>([](TfmPost* p) {
            QVERIFY(p->PickerMode());
            p->LocateBy("Kod", 8);
            Keys::PressIn(Ctl<QTableView>(p, "gr"), VK::Enter);
        });
        doc->edPostButtonClick();
        QCOMPARE(doc->PostKod(), 8);
        QCOMPARE(Ctl<QLineEdit>(doc, "edPost")->text(), QStringLiteral("Хлебзавод"));
        // The line is written directly to the table and without a price, which gives the receipt a
        // line whose total is zero. The screen doesn't know of it until LoadDoc reads the receipt
        // again below.
        db->ExecQuery({"INSERT INTO DocsStr (IdDoc, NumStr, Tov, Kvo, NumStrPrih) VALUES (:a, 1, "
                       "126, 1, 1)"},
                      {{"a", id}});
        Ctl<QLineEdit>(doc, "edComment")->setText("77");
        doc->btOKClick();
        doc->LoadDoc(id);
        doc->edPostButtonClick();
        QCOMPARE(ui.Shown.last(),
                 QStringLiteral("Нельзя изменять поставщика, если в документ уже внесены строки!"));
        QCOMPARE(doc->PostKod(), 8);
        // Supplier 8 has no order for Масло, so the ordered quantity of the current line reads 0
        // and is shown in red.
        QCOMPARE(Ctl<QLabel>(doc, "lbZakazKvo_val")->text(), QStringLiteral("0"));
        QCOMPARE(Ctl<QLabel>(doc, "lbZakazKvo_val")->palette().color(QPalette::WindowText),
                 QColor(Qt::red));
        QCOMPARE(Ctl<TWholeTextLabel>(doc, "lbSum_Val")->text(),
                 QString()); // a zero total shows nothing
    }

    // Once the supplier is picked, the invoice number has the focus: the
    // digits typed next are the invoice number.
    void invoiceNumberFollowsTheSupplierPick() {
        TfmPrihodDoc* doc = session->Shared<TfmPrihodDoc>();
        doc->NewDoc();
        QString invoice, focused;
        QTimer::singleShot(0, doc, [&] {
            QVERIFY(QTest::qWaitForWindowActive(doc));
            QCOMPARE(doc->focusWidget()->objectName(), QStringLiteral("edPost"));
            WhenModal<TfmPost>([](TfmPost* p) {
                p->LocateBy("Kod", 8);
                Keys::Press(VK::Enter);
            });
            // F4 opens the supplier picker, and its watch picks supplier 8. The digits that follow
            // are typed without naming a field, so they land wherever the screen has put the
            // focus.
            Keys::Press(VK::F4);
            Keys::Type("15");
            invoice = Ctl<QLineEdit>(doc, "edComment")->text();
            focused = doc->focusWidget()->objectName();
            Keys::Press(VK::Escape);
        });
        // Leaving by Escape also counts as accepted on this screen: the supplier and invoice
        // number are kept, not thrown away.
        QCOMPARE(doc->ShowModal(), int(QDialog::Accepted));
        QCOMPARE(doc->PostKod(), 8);
        QCOMPARE(invoice, QStringLiteral("15"));
        QCOMPARE(focused, QStringLiteral("edComment"));
    }

    void leftWithoutSupplierLeavesNoDocument() {
        TfmPrihodDoc* doc = session->Shared<TfmPrihodDoc>();
        doc->NewDoc();
        // The number is noted before the screen is left, so that the check can look for exactly
        // this document. No supplier was chosen, and no row with that number may remain in
        // DocsHead.
        const int id = doc->IdDoc();
        QTimer::singleShot(0, doc, [] { Keys::Press(VK::Escape); });
        QCOMPARE(doc->ShowModal(), int(QDialog::Accepted));
        QCOMPARE(Scalar("SELECT count(*) FROM DocsHead WHERE IdDoc=" + QString::number(id)).toInt(),
                 0);
    }

    void editMovesTheQuantityBetweenGoods() {
        db->ExecQuery({"INSERT INTO DocsStr (IdDoc, NumStr, Tov, Kvo, NumStrPrih, Price, FindKey) "
                       "VALUES (1, 1, 124, 5, 1, 50, '124')"});
        // The received quantity is set to the 5 of the stored line, in place of the 4 from the
        // common data. Taking the line back must then bring it to exactly zero.
        db->ExecQuery({"UPDATE Zakazi SET KvoPrih=5 WHERE TovKod=124"});
        db->CommitRetaining();
        TfmPrihodDoc* doc = session->Shared<TfmPrihodDoc>();
        doc->LoadDoc(1);
        WhenModal<TfmPrihDocStr>([](TfmPrihDocStr* ds) {
            Lookup(ds, "2000123015007"); // Сыр, 1.5 kg by the barcode; the order proposes 20
            // The entry proposes the 20 of the order in spite of the weight in the barcode, so the
            // 1.5 is typed over it.
            Ctl<QLineEdit>(ds, "edKvo")->setText("1.5");
            Ctl<QLineEdit>(ds, "edNumStrNakl")->setText("9");
            ds->btOKClick();
            QVERIFY(ds->Accepted());
            if (ds->isVisible()) ds->reject();
        });
        doc->EditStr();
        // The edit rewrites the row in place: new goods, quantity and supplier line, with the
        // scanned code as FindKey. Сыр has no shelf life, so the date is stored as NULL.
        QCOMPARE(Scalar("SELECT Tov||':'||Kvo||':'||NumStrPrih||':'||FindKey||':'||ifnull("
                        "DateReal,'null') FROM DocsStr WHERE IdDoc=1")
                     .toString(),
                 QStringLiteral("123:1.5:9:2000123015007:null"));
        // The quantity moves from one order row to the other: Молоко goes from 5 to 5 - 5 = 0 and
        // Сыр from 0 to 1.5. Кефир was not touched and keeps its 5.
        QCOMPARE(Scalar("SELECT group_concat(TovKod||'='||KvoPrih, ' ') FROM (SELECT * FROM "
                        "Zakazi ORDER BY TovKod)")
                     .toString(),
                 QStringLiteral("123=1.5 124=0.0 125=5.0"));
    }

    // 3 on the grid turns the check mode on and off; typed in the invoice
    // number it is a digit of it.
    void threeOnTheGridTogglesTheCheckMode() {
        TfmPrihodDoc* doc = session->Shared<TfmPrihodDoc>();
        doc->LoadDoc(1);
        QList<bool> modes;
        QTimer::singleShot(0, doc, [&] {
            QVERIFY(QTest::qWaitForWindowActive(doc));
            // 51 is the key 3. The events are settled before the mode is read each time. Pressed
            // in the invoice number, the same key must leave the mode off and add a digit, as the
            // last value and the final text show.
            Keys::PressIn(Ctl<QTableView>(doc, "gr"), 51);
            Keys::Settle();
            modes << doc->CheckMode();
            Keys::PressIn(Ctl<QTableView>(doc, "gr"), 51);
            Keys::Settle();
            modes << doc->CheckMode();
            Ctl<QLineEdit>(doc, "edComment")->clear();
            Keys::PressIn(Ctl<QLineEdit>(doc, "edComment"), 51);
            Keys::Settle();
            modes << doc->CheckMode();
            // Called through the base class QDialog; as reject is virtual, a version of the
            // screen's own would still be the one that runs.
            static_cast<QDialog*>(doc)->reject();
        });
        doc->ShowModal();
        QCOMPARE(modes, (QList<bool>{true, false, false}));
        QCOMPARE(Ctl<QLineEdit>(doc, "edComment")->text(), QStringLiteral("3"));
    }

    void checkModeGroupsAndDeletesWholeGroups() {
        // Lines 1 and 3 are the same invoice line of the same goods at one price.
        db->ExecQuery({"INSERT INTO DocsStr (IdDoc, NumStr, Tov, Kvo, NumStrPrih, Price, FindKey) "
                       "VALUES (1, 1, 124, 2, 5, 50, '124'), (1, 2, 126, 1, 2, 10, '126'), "
                       "(1, 3, 124, 3, 5, 50, '124')"});
        db->ExecQuery({"UPDATE Zakazi SET KvoPrih=5 WHERE TovKod=124"});
        db->ExecQuery({"INSERT INTO Zakazi (PostKod, TovKod, Kvo, KvoPrih, Price) VALUES (7, 126, "
                       "0, 1, 0)"});
        db->CommitRetaining();
        TScriptedResponder ui;
        TfmPrihodDoc* doc = session->Shared<TfmPrihodDoc>();
        doc->LoadDoc(1);
        QCOMPARE(doc->ShownNumbers(), QList<int>({1, 2, 3}));
        Ctl<QCheckBox>(doc, "chbCheckMode")->setChecked(true);
        // In the check mode the numbers shown are those of the supplier's lines, one for each
        // group: 2 for Масло and 5 for the two lines of Молоко. In the plain mode they are the
        // receipt's own numbers 1, 2 and 3.
        QCOMPARE(doc->ShownNumbers(), QList<int>({2, 5}));
        QVERIFY(Ctl<QTableView>(doc, "gr")->isColumnHidden(5) &&
                Ctl<QTableView>(doc, "gr")->isColumnHidden(9));
        QVERIFY(!Ctl<QLabel>(doc, "lbNumStr")->isVisibleTo(doc));
        // Another document opens grouped too.
        doc->LoadDoc(1);
        QVERIFY(doc->CheckMode());
        QCOMPARE(doc->ShownNumbers(), QList<int>({2, 5}));
        Ctl<QTableView>(doc, "gr")->selectRow(1);
        bool opened = false;
        // A single look after 100 ms takes the place of a watch, because no dialog is expected and
        // a watch would stay behind for a later one. The wait of 150 ms below outlasts it, so
        // `opened` is final when it is checked.
        QTimer::singleShot(100, doc, [&opened] {
            if (auto* ds = qobject_cast<TfmPrihDocStr*>(QApplication::activeModalWidget())) {
                opened = true;
                ds->reject();
            }
        });
        doc->EditStr(); // nothing in the check mode
        QTest::qWait(150);
        QVERIFY(!opened);
        ui.Answers.enqueue(true);
        doc->btDeleteClick();
        QCOMPARE(ui.Shown, QStringList{"Удалить 2 строки по строке накладной поставщика 5?"});
        QCOMPARE(Scalar("SELECT group_concat(NumStr) FROM DocsStr WHERE IdDoc=1").toString(),
                 QStringLiteral("2"));
        QCOMPARE(Scalar("SELECT KvoPrih FROM Zakazi WHERE TovKod=124").toDouble(), 0.0);
        Ctl<QCheckBox>(doc, "chbCheckMode")->setChecked(false);
        QCOMPARE(doc->ShownNumbers(), QList<int>({2}));
        QVERIFY(!Ctl<QTableView>(doc, "gr")->isColumnHidden(5) &&
                !Ctl<QTableView>(doc, "gr")->isColumnHidden(9));
        QCOMPARE(doc->MaxNumStr(), 3); // not lowered by deletions
    }

    // The grid's keys and the numbering: digit 2 deletes the current line and
    // takes its quantity back, Enter edits, a double click on the empty grid
    // adds, and deleted numbers are not given again.
    void gridKeysDeleteEditAndAdd() {
        db->ExecQuery({"INSERT INTO DocsStr (IdDoc, NumStr, Tov, Kvo, NumStrPrih, Price, FindKey) "
                       "VALUES (1, 1, 124, 2, 1, 50, '124'), (1, 2, 126, 1, 2, 10, '126')"});
        db->ExecQuery({"UPDATE Zakazi SET KvoPrih=6 WHERE TovKod=124"});
        db->ExecQuery({"INSERT INTO Zakazi (PostKod, TovKod, Kvo, KvoPrih, Price) VALUES (7, 126, "
                       "0, 1, 0)"});
        // The invoice number is filled in beforehand, because the OK at the end would otherwise
        // stop and ask for it.
        db->ExecQuery({"UPDATE DocsHead SET Comment='Н-5' WHERE IdDoc=1"});
        db->CommitRetaining();
        TScriptedResponder ui;
        TfmPrihodDoc* doc = session->Shared<TfmPrihodDoc>();
        doc->LoadDoc(1);
        QStringList seen;
        int editedLine = 0;
        QTimer::singleShot(0, doc, [&] {
            QVERIFY(QTest::qWaitForWindowActive(doc));
            // The invoice number is lime while focused, white once the grid has the focus.
            Ctl<QLineEdit>(doc, "edComment")->setFocus();
            QCOMPARE(Ctl<QLineEdit>(doc, "edComment")->palette().color(QPalette::Base),
                     QColor(0, 255, 0));
            Keys::PressIn(Ctl<QLineEdit>(doc, "edComment"), VK::Enter);
            QCOMPARE(doc->focusWidget(), Ctl<QTableView>(doc, "gr"));
            QCOMPARE(Ctl<QLineEdit>(doc, "edComment")->palette().color(QPalette::Base),
                     QColor(Qt::white));
            ui.Answers.enqueue(true);
            Ctl<QTableView>(doc, "gr")->selectRow(0);
            Keys::PressIn(Ctl<QTableView>(doc, "gr"),
                          50); // 2, acted on when the keystroke timer fires
            QTest::qWait(150);
            seen << ui.Shown;
            WhenModal<TfmPrihDocStr>([&](TfmPrihDocStr* ds) {
                editedLine = ds->GetNumStrNakl();
                ds->reject();
            });
            Keys::PressIn(Ctl<QTableView>(doc, "gr"), VK::Enter);
            ui.Answers.enqueue(true);
            doc->btDeleteClick();
            WhenModal<TfmPrihDocStr>([](TfmPrihDocStr* ds) {
                Lookup(ds, "125");
                Ctl<QLineEdit>(ds, "edKvo")->setText("1");
                Ctl<QLineEdit>(ds, "edNumStrNakl")->setText("7");
                // The watch for the entry that comes back after a saved line is set before OK and
                // closes it at once, so only one line is added.
                WhenModal<TfmPrihDocStr>([](TfmPrihDocStr* again) { again->reject(); });
                ds->btOKClick();
            });
            QTest::mouseDClick(Ctl<QTableView>(doc, "gr")->viewport(), Qt::LeftButton, {},
                               QPoint(40, 40));
            doc->btOKClick();
        });
        QCOMPARE(doc->ShowModal(), int(QDialog::Accepted));
        QCOMPARE(seen, QStringList{"Удалить строку 1?"});
        QCOMPARE(editedLine, 2);
        QCOMPARE(ui.Shown.mid(1), QStringList{"Удалить строку 2?"});
        // The receipt was empty when this line was added, yet it gets number 3, since 1 and 2 were
        // used by the deleted lines.
        QCOMPARE(Scalar("SELECT group_concat(NumStr||':'||Tov||':'||Kvo, ' ') FROM DocsStr WHERE "
                        "IdDoc=1")
                     .toString(),
                 QStringLiteral("3:125:1.0"));
        // Молоко is back at 6 - 2 = 4 and Масло at 1 - 1 = 0, while Кефир goes from 5 to 5 + 1 =
        // 6. Сыр had no part in it.
        QCOMPARE(Scalar("SELECT group_concat(TovKod||'='||KvoPrih, ' ') FROM (SELECT * FROM "
                        "Zakazi ORDER BY TovKod)")
                     .toString(),
                 QStringLiteral("123=0.0 124=4.0 125=6.0 126=0.0"));
    }

    // Whatever is entered, merged, edited and deleted, each order row's
    // received quantity is what the supplier's receipts hold of that goods.
    void ordersStayInStepWithTheReceipts() {
        // No receipt has lines yet, so the received quantities are zeroed to make the orders and
        // receipts agree at the start. The 4 and 5 of the common data have no lines behind them
        // and would break the check at once.
        db->ExecQuery({"UPDATE Zakazi SET KvoPrih=0"});
        db->ExecQuery({"INSERT INTO DocsHead (IdDoc, DocType, DocDate, IdObj1) VALUES (2, 1, 0, "
                       "8), (3, 1, 0, 7)"});
        db->CommitRetaining();
        TScriptedResponder ui;
        // The fixed seed makes each run go through the same steps, so a failure can be repeated.
        QRandomGenerator random(20261215);
        TfmPrihodDoc* doc = session->Shared<TfmPrihodDoc>();
        const QStringList goods = {"123", "124", "125", "126", "127"};
        // Lists the disagreements, for example "7/124 4<>6" for supplier 7, goods 124, 4 in the
        // orders and 6 in the receipts. The first half compares what the receipts hold with the
        // orders; the second catches order rows with a received quantity but no lines. Full
        // agreement gives NULL and so an empty text. The tolerance of 1e-9 is for sums of
        // fractions.
        const auto invariant = [&]() -> QString {
            return Scalar(
                       "SELECT group_concat(p||'/'||t||' '||ifnull(z,'none')||'<>'||s, '; ') FROM ("
                       "SELECT H.IdObj1 p, S.Tov t, Sum(S.Kvo) s, (SELECT Sum(KvoPrih) FROM Zakazi "
                       "WHERE PostKod=H.IdObj1 AND TovKod=S.Tov) z FROM DocsStr S JOIN DocsHead H "
                       "ON H.IdDoc=S.IdDoc GROUP BY H.IdObj1, S.Tov "
                       "UNION ALL SELECT PostKod, TovKod, 0, KvoPrih FROM Zakazi WHERE NOT EXISTS "
                       "(SELECT 1 FROM DocsStr S JOIN DocsHead H ON H.IdDoc=S.IdDoc WHERE "
                       "H.IdObj1=PostKod AND S.Tov=TovKod)) WHERE abs(ifnull(z,0)-s)>1e-9")
                .toString();
        };
        for (int step = 0; step < 40; ++step) {
            doc->LoadDoc(1 + random.bounded(3));
            Ctl<QCheckBox>(doc, "chbCheckMode")->setChecked(random.bounded(4) == 0);
            // Values 0 and 1 add a line, 2 edits and 3 deletes. A receipt without lines is added
            // to whatever the value, since there is no row to select. An edit drawn in the check
            // mode, where editing does nothing, turns into a deletion.
            const int op = random.bounded(4);
            const QString code = goods[random.bounded(goods.size())];
            const QString kvo = QString::number(1 + random.bounded(5));
            const QString num = QString::number(1 + random.bounded(4));
            if (op <= 1 || doc->RowCount() == 0) {
                // A line, possibly on an invoice line already there (merged on Yes).
                ui.Answers.enqueue(true);
                WhenModal<TfmPrihDocStr>([&](TfmPrihDocStr* ds) {
                    Lookup(ds, code);
                    Ctl<QLineEdit>(ds, "edKvo")->setText(kvo);
                    Ctl<QLineEdit>(ds, "edNumStrNakl")->setText(num);
                    ds->btOKClick();
                    // After a saved line the entry comes back and needs a watch to close it. After
                    // a refusal it is still open and is closed directly; a watch set then would
                    // have nothing to wait for and could hit the next step's entry.
                    if (ds->Accepted())
                        WhenModal<TfmPrihDocStr>([](TfmPrihDocStr* again) { again->reject(); });
                    else
                        ds->reject(); // refused: other goods on that line
                });
                doc->btInsClick();
            } else if (op == 2 && !doc->CheckMode()) {
                Ctl<QTableView>(doc, "gr")->selectRow(random.bounded(doc->RowCount()));
                WhenModal<TfmPrihDocStr>([&](TfmPrihDocStr* ds) {
                    Lookup(ds, code);
                    Ctl<QLineEdit>(ds, "edKvo")->setText(kvo);
                    // 10 + step is above the 1 to 4 used for new lines and differs at each step,
                    // so an edit never meets a taken supplier line and has to be accepted.
                    Ctl<QLineEdit>(ds, "edNumStrNakl")->setText(QString::number(10 + step));
                    ds->btOKClick();
                    QVERIFY(ds->Accepted());
                    if (ds->isVisible()) ds->reject();
                });
                doc->EditStr();
            } else {
                Ctl<QTableView>(doc, "gr")->selectRow(random.bounded(doc->RowCount()));
                ui.Answers.enqueue(true);
                doc->btDeleteClick();
            }
            // An answer is queued even for steps that ask nothing. Leftovers are dropped here so
            // that they can't answer a question in a later step.
            ui.Answers.clear();
            QCOMPARE(invariant(), QString());
        }
        // Guards against an empty success: if all the lines had been refused or deleted, the
        // orders would agree with the receipts trivially.
        QVERIFY(Scalar("SELECT count(*) FROM DocsStr").toInt() > 0);
        QVERIFY(Scalar("SELECT count(*) FROM Zakazi WHERE KvoPrih>0").toInt() > 1);
    }

    // The journal opens and adds receipts on the receipt screen; deleting a
    // receipt there takes back what it brought in.
    void journalOpensAddsAndDeletesReceipts() {
        db->ExecQuery({"INSERT INTO DocsStr (IdDoc, NumStr, Tov, Kvo, NumStrPrih) VALUES (1, 1, "
                       "124, 2, 1), (1, 2, 124, 1, 2), (1, 3, 126, 1, 3)"});
        db->ExecQuery({"UPDATE Zakazi SET KvoPrih=KvoPrih+3 WHERE TovKod=124"});
        db->ExecQuery({"INSERT INTO Zakazi (PostKod, TovKod, Kvo, KvoPrih, Price) VALUES (7, 126, "
                       "0, 1, 0), (8, 124, 1, 1, 0)"});
        db->CommitRetaining();
        TScriptedResponder ui;
        // The journal is made here on the stack for this test, unlike the receipt screens, which
        // are shared through the session. Kind 1 is the document type of receipts.
        TfmJorn jorn(*session);
        jorn.SetKind(1);
        jorn.show();
        QVERIFY(QTest::qWaitForWindowActive(&jorn));
        QCOMPARE(jorn.CurrentIdDoc(), 1);
        int opened = 0;
        WhenModal<TfmPrihodDoc>([&](TfmPrihodDoc* doc) {
            opened = doc->IdDoc();
            Ctl<QLineEdit>(doc, "edComment")->setText("Н-1");
            Keys::Press(VK::Escape);
        });
        // Opens the receipt and returns only when it is closed, so the watch is set beforehand.
        // The invoice number typed there is stored even though the receipt is left by Escape.
        jorn.grDblClick();
        QCOMPARE(opened, 1);
        QCOMPARE(Scalar("SELECT Comment FROM DocsHead WHERE IdDoc=1").toString(),
                 QStringLiteral("Н-1"));
        int added = 0;
        WhenModal<TfmPrihodDoc>([&](TfmPrihodDoc* doc) {
            added = doc->IdDoc();
            doc->btOKClick(); // no supplier: the new receipt goes
        });
        jorn.AddDocument(1);
        QVERIFY(added > 1);
        // Only receipt 1 is left: the one just added was closed without a supplier and has been
        // removed.
        QCOMPARE(Scalar("SELECT count(*) FROM DocsHead").toInt(), 1);
        ui.Answers.enqueue(true);
        jorn.btDelClick();
        QCOMPARE(Scalar("SELECT count(*) FROM DocsHead").toInt(), 0);
        // Deleting takes back only what the receipt held: Молоко of supplier 7 goes from 7 to 7 -
        // 3 = 4 and Масло from 1 to 0. Кефир and the order of supplier 8 for Молоко keep their
        // quantities.
        QCOMPARE(Scalar("SELECT group_concat(PostKod||'/'||TovKod||'='||KvoPrih, ' ') FROM "
                        "(SELECT * FROM Zakazi ORDER BY PostKod, TovKod)")
                     .toString(),
                 QStringLiteral("7/123=0.0 7/124=4.0 7/125=5.0 7/126=0.0 8/124=1.0"));
    }
};

// The moc output is included below the class because a class with Q_OBJECT defined in a source
// file needs its generated code compiled together with it.
LOTBOOK_TEST_MAIN(TestPrihod)
#include "tst_prihod.moc"
