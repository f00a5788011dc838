/*
 * Drives the goods, supplier and order browsers with keys, clicks and direct calls, and checks the
 * rows, the tree path, the picked code and the messages. Before each test init() starts a run and
 * fills its database with a small catalogue, barcodes, suppliers and orders; cleanup() ends the
 * run. A modal screen blocks its caller, so the steps that answer it are always queued before it
 * is opened and must end by closing it. A picked code comes back through SelectedKod, where 0
 * means that nothing was picked. The last tests open the browsers through the main menu and check
 * that the same objects are reused.
 */
#include "Controls.h"
#include "Keys.h"
#include "Layout.h"
#include "ScreenTest.h"
#include "StatementTrace.h"
#include "TestSupport.h"

#include "app/RunServices.h"
#include "app/Session.h"
#include "core/Settings.h"
#include "data/DbUnit.h"
#include "data/Tovar.h"
#include "platform/KeyCodes.h"
#include "screens/DocStringScreen.h"
#include "screens/GoodsScreen.h"
#include "screens/InpValScreen.h"
#include "screens/MainScreen.h"
#include "screens/PostScreen.h"
#include "screens/PrihDocStrScreen.h"
#include "screens/ShtrCodeMemory.h"
#include "screens/ZakaziScreen.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSqlQueryModel>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>

// The catalogue: 0 > 10 Продукты > 20 Молочные > 30 Сыры > 40 Твёрдые сыры >
// goods 500 and 501; at the top also the group 11 and the goods 600, 601.
class TestBrowsers : public TScreenTest {
    Q_OBJECT

    static QStringList Names(QTableView* gr, int column) {
        // Reads the model and not the painted rows, so rows scrolled out of view are included.
        QStringList names;
        for (int r = 0; r < gr->model()->rowCount(); ++r)
            names << gr->model()->index(r, column).data().toString();
        return names;
    }
    // visualRect gives viewport coordinates, so the click is sent to the viewport and not to the
    // table; the row has to be in view for it to land.
    static void Click(QTableView* gr, int row, int column) {
        const QRect rect = gr->visualRect(gr->model()->index(row, column));
        QTest::mouseClick(gr->viewport(), Qt::LeftButton, {}, rect.center());
    }
    // The key goes to the focused window, which is `screen`'s.
    static void Press(QWidget* screen, int key) {
        // Checked first, because a key pressed while another window has the focus would act on the
        // wrong screen.
        QCOMPARE(Keys::Target(), screen->windowHandle());
        Keys::Press(key);
    }
    // Answers the value dialog with `text` and Enter once it is up (within two
    // seconds); the flag turns true when it has been answered.
    static std::shared_ptr<bool> AnswerPrompt(const QString& text) {
        // The flag and the counter are shared pointers because the polling goes on after this
        // function has returned.
        auto answered = std::make_shared<bool>(false);
        auto* poll = new QTimer;
        auto tries = std::make_shared<int>(0);
        QObject::connect(poll, &QTimer::timeout, [poll, tries, text, answered] {
            auto* d = qobject_cast<TfmInpVal*>(QApplication::activeModalWidget());
            // Gives up at the 200th try: 200 times 10 ms is the two seconds. The code then falls
            // through with no dialog, and the flag stays false.
            if (!d && ++*tries < 200) return;
            poll->stop();
            // Deleted later and not at once, since this code runs inside the timer's own signal.
            poll->deleteLater();
            if (d) {
                // The flag is raised before Enter is pressed, because Enter ends the dialog and
                // the caller may look at the flag as soon as it does.
                Ctl<QLineEdit>(d, "ed")->setText(text);
                *answered = true;
                Keys::Press(VK::Enter);
            }
        });
        poll->start(10);
        return answered;
    }

    // Runs `act` on the screen once it is shown modally, then shows it.
    static int ShowModalWith(TScreen* screen, std::function<void()> act) {
        // The order matters: ShowModal blocks until the screen closes, so `act` has to be queued
        // first, and it has to close the screen or the test hangs. With the screen as context the
        // call is dropped if the screen is destroyed before it runs.
        QTimer::singleShot(0, screen, act);
        return screen->ShowModal();
    }
    std::unique_ptr<TfmGoods> ShownGoods() {
        auto goods = std::make_unique<TfmGoods>(*session);
        goods->show();
        // Only a warning, because QVERIFY leaves by a plain return and cannot be used in a
        // function that returns a value.
        if (!QTest::qWaitForWindowActive(goods.get())) qWarning("goods browser not active");
        return goods;
    }

private slots:
    void init() {
        // Comes first: the session and the database used below and in the tests belong to the run.
        StartRun();
        // ISELEM is 0 for a group and 1 for goods, and PARENT holds the code of the group above, 0
        // at the top. The strings of the list together form one statement.
        db->ExecQuery(
            {"INSERT INTO GOODS (KOD, ISELEM, PARENT, NAME, PRICE, IsDiv, EdUch, SrokHran, "
             "Articul) VALUES",
             "(10, 0, 0, 'Продукты', 0, 0, '', 0, ''), (11, 0, 0, 'Бытовая химия', 0, 0, '', 0, "
             "''),",
             "(20, 0, 10, 'Молочные', 0, 0, '', 0, ''), (30, 0, 20, 'Сыры', 0, 0, '', 0, ''),",
             "(40, 0, 30, 'Твёрдые сыры', 0, 0, '', 0, ''),",
             "(500, 1, 40, 'Сыр Российский', 610.5, 1, 'кг', 30, ''),",
             "(501, 1, 40, 'Сыр Гауда', 0, 0, 'шт', 0, 'G-501'),",
             "(600, 1, 0, 'Батарейка', 20, 0, 'шт', 0, ''), (601, 1, 0, 'Аккумулятор', 300, 0, "
             "'шт', 0, '')"});
        // The tests expect exactly four rows at the top, the groups 10 and 11 and the goods 600
        // and 601, so this row must not be there.
        db->ExecQuery({"DELETE FROM GOODS WHERE KOD=999999999"});
        db->ExecQuery({"INSERT INTO ShtrCodes (Kod, ShtrCode) VALUES (500, '4601234567893'), (500, "
                       "'4601234567800')"});
        // The blanks around some values and the leading zero of the OKPO are there on purpose: the
        // details are expected trimmed, and the search by number has to find 01234567.
        db->ExecQuery({"INSERT INTO Postav (Kod, Name, Zak, UrName, Okpo) VALUES",
                       "(15, 'ООО Ромашка', ' пн, чт ', ' ООО «Ромашка» ', '01234567'),",
                       "(16, 'АО Юность', '', 'Акционерное общество «Юность»', '7654321')"});
        // The order for 501 has quantity 0 and must not be listed; 777 has no row in GOODS and
        // must be listed with an empty name.
        db->ExecQuery({"INSERT INTO Zakazi (PostKod, TovKod, Kvo, KvoPrih, Price) VALUES",
                       "(15, 500, 10, 2, 600.5), (15, 501, 0, 0, 1), (15, 777, 3, 0, 5), (16, 600, "
                       "1, 0, 20)"});
        db->Commit();
    }
    void cleanup() { EndRun(); }

    // The statements that a scan and the browsers run, as the program runs
    // them, are all index searches: none reads a whole table.
    void lookupsAreIndexSearches() {
        QStringList statements, scans;
        int lookups = 0;
        {
            // Records the statements run on this connection from here on. The results are fetched
            // before the block ends, while the trace and the database are both still in place.
            TStatementTrace trace(db->Handle());
            TTovar t(*db);
            t.FindByKod(500);
            t.FindByArticul("G-501");
            t.FindByShtrCode("4601234567893");
            t.FindByPostKod(15, 77);
            t.FindByFindKey("4601234567893");
            {
                TScriptedResponder ui;
                // Answers yes to the question that RememberShtrCode asks, so that the writing of
                // the new barcode is traced as well.
                ui.Answers << true;
                RememberShtrCode(*session, "4601234567811", 501, "Сыр Гауда");
            }
            auto goods = ShownGoods();
            QVERIFY(goods->LocateTovar(500));
            TfmPost post(*session);
            post.show();
            QVERIFY(QTest::qWaitForWindowExposed(&post));
            QVERIFY(post.LocateBy("Kod", 16));
            // The supplier's code 16 and its OKPO are passed as numbers; both searches have to go
            // through an index.
            QVERIFY(post.LocateBy("Okpo", 7654321));
            TfmZakazi orders(*session);
            orders.show();
            QVERIFY(QTest::qWaitForWindowExposed(&orders));
            QVERIFY(orders.RefreshOrders(500, 15));
            statements = trace.Statements();
            scans = trace.TableScans(&lookups);
        }
        // Each table a lookup reads was reached.
        for (const char* table :
             {"goods", "shtrcodes", "tovkodpost", "postav", "zakazi", "docsstr"})
            QVERIFY2(statements.join('\n').toLower().contains(table), table);
        // Guards against an empty result: a trace that recorded nothing would have no table scans
        // either and would pass the next check.
        QVERIFY2(lookups >= 10, qPrintable(statements.join('\n')));
        QVERIFY2(scans.isEmpty(), qPrintable(scans.join('\n')));
    }

    void goodsTopLevelOrderAndColours() {
        auto goods = ShownGoods();
        QCOMPARE(goods->size(), QSize(240, 320));
        // Groups come before goods, and each part is sorted by name, not by code: 11 before 10,
        // then 601 before 600.
        QCOMPARE(Names(Ctl<QTableView>(goods, "gr"), 2),
                 (QStringList{"Бытовая химия", "Продукты", "Аккумулятор", "Батарейка"}));
        QCOMPARE(goods->PathCaptions(), QStringList{"0>"});
        QCOMPARE(Ctl<QLabel>(goods, "lbName")->text(), QStringLiteral("11:Бытовая химия\nАрт."));
        const QImage image = Ctl<QTableView>(goods, "gr")->viewport()->grab().toImage();
        // Samples the pixel ten from the right edge at half height, where these short names leave
        // the bare background.
        const auto colourOf = [&](int row) {
            const QRect r = Ctl<QTableView>(goods, "gr")
                                ->visualRect(Ctl<QTableView>(goods, "gr")->model()->index(row, 2));
            return image.pixelColor(r.right() - 10, r.center().y());
        };
        QCOMPARE(colourOf(0), QColor(0, 0, 255));     // current
        QCOMPARE(colourOf(1), QColor(253, 245, 157)); // group
        QCOMPARE(colourOf(2), QColor(Qt::white));     // goods
        // Row 2 is Аккумулятор, code 601, the first of the goods below the two groups; its price
        // of 300 is shown with two decimals.
        Ctl<QTableView>(goods, "gr")->selectRow(2);
        QCOMPARE(Ctl<QLabel>(goods, "lbPrice")->text(), QStringLiteral("300.00"));
        QCOMPARE(Ctl<QLabel>(goods, "lbEdUch_val")->text(), QStringLiteral("шт"));
    }

    void goodsWalkTheTree() {
        auto goods = ShownGoods();
        // A single click opens a group; no double click or Enter is needed.
        Click(Ctl<QTableView>(goods, "gr"), 1, 2); // Продукты
        QCOMPARE(goods->PathCaptions(), (QStringList{"0>", "Продукты>"}));
        QCOMPARE(Names(Ctl<QTableView>(goods, "gr"), 2), QStringList{"Молочные"});
        // Both Enter keys open the current group: the first goes from 10 to 20, the second from 20
        // to 30.
        Press(goods.get(), VK::Enter);
        Press(goods.get(), VK::TermEnter);
        QCOMPARE(goods->PathCodes(), (QList<int>{0, 10, 20, 30}));
        // Left goes up one level, so 30 drops off the path and its row Сыры is listed again.
        Press(goods.get(), VK::Left);
        QCOMPARE(goods->PathCodes(), (QList<int>{0, 10, 20}));
        QCOMPARE(Names(Ctl<QTableView>(goods, "gr"), 2), QStringList{"Сыры"});
        // The first path button returns to the top.
        QTest::mousePress(goods->PathButton(0), Qt::LeftButton);
        // The press alone is enough: no release was sent, and the path is already back at the top.
        QCOMPARE(goods->PathCaptions(), QStringList{"0>"});
        QCOMPARE(goods->RowCount(), 4);
        // At the top Left and Up do nothing.
        Press(goods.get(), VK::Left);
        Press(goods.get(), VK::Up);
        QCOMPARE(goods->PathCaptions(), QStringList{"0>"});
    }

    void goodsUpLeavesALevelFromItsBeginning() {
        auto goods = ShownGoods();
        QVERIFY(goods->LocateTovar(500));
        Ctl<QTableView>(goods, "gr")->setFocus();
        // Гауда sorts before Российский, so row 0 is 501 and one Down reaches 500.
        Ctl<QTableView>(goods, "gr")->selectRow(0);
        Press(goods.get(), VK::Down);
        QCOMPARE(goods->CurrentKod(), 500);
        Press(goods.get(), VK::Up); // to the first row
        QCOMPARE(goods->CurrentKod(), 501);
        // The move from the second row to the first must not leave the level as well: the path
        // still has its five entries.
        QCOMPARE(goods->PathCodes().size(), 5);
        Press(goods.get(), VK::Up); // above the first row: the list is at its beginning
        QCOMPARE(goods->PathCodes().size(), 5);
        Press(goods.get(), VK::Up); // one level up
        QCOMPARE(goods->PathCodes(), (QList<int>{0, 10, 20, 30}));
        // No move was made in this list since it was opened, so it counts as being at its
        // beginning and a single Up is enough.
        Press(goods.get(), VK::Up); // a level just opened: up at once
        QCOMPARE(goods->PathCodes(), (QList<int>{0, 10, 20}));
        // Right is not the opposite of Left: it does not open the current group, and the path
        // stays as it is.
        Press(goods.get(), VK::Right);
        QCOMPARE(goods->PathCodes(), (QList<int>{0, 10, 20}));
    }

    void goodsLocateFourDeep() {
        auto goods = ShownGoods();
        // The path is rebuilt from the parents: 500 lies in 40, then 30, 20 and 10, up to the top
        // at 0.
        QVERIFY(goods->LocateTovar(500));
        QCOMPARE(goods->PathCodes(), (QList<int>{0, 10, 20, 30, 40}));
        QCOMPARE(goods->CurrentKod(), 500);
        QCOMPARE(Names(Ctl<QTableView>(goods, "gr"), 2),
                 (QStringList{"Сыр Гауда", "Сыр Российский"}));
        QVERIFY(!goods->LocateTovar(9999));
        // After a failed search the path is back at the top, but the rows of the former level stay
        // listed. Code that relies on the rows has to look at the result first.
        QCOMPARE(goods->PathCodes(), QList<int>{0});
        QCOMPARE(Names(Ctl<QTableView>(goods, "gr"), 2),
                 (QStringList{"Сыр Гауда", "Сыр Российский"}));
        // Code 0 stands for the top itself: the call succeeds and lists the four top rows again.
        QVERIFY(goods->LocateTovar(0));
        QCOMPARE(goods->RowCount(), 4);
    }

    void goodsPathIsShortenedToFit() {
        // Four characters more on each group name are enough to make the five captions too wide
        // for the bar together.
        db->ExecQuery({"UPDATE GOODS SET NAME = NAME || ' опт' WHERE ISELEM = 0"});
        db->Commit();
        auto goods = ShownGoods();
        QVERIFY(goods->LocateTovar(500));
        const QStringList captions = goods->PathCaptions();
        QCOMPARE(captions.size(), 5);
        QCOMPARE(captions.first(), QStringLiteral("0>"));
        QCOMPARE(captions.last(), QStringLiteral("Твёрдые сыры опт>"));
        // A group in the middle gives way first and shows only its depth, 1 here, while the top
        // and the current group keep their names.
        QCOMPARE(captions[1], QStringLiteral("1>"));
        // A shortened button gets its caption back when pressed.
        QTRY_VERIFY(goods->PathButton(1)->isVisible());
        QTest::mousePress(goods->PathButton(1), Qt::LeftButton);
        // The press cuts the path to two entries, which leaves room for the whole name again.
        QCOMPARE(goods->PathCaptions(), (QStringList{"0>", "Продукты опт>"}));
    }

    // Four levels down the tool bar shows the top and the current group on
    // the bar itself (nothing in its overflow), whole unless the name alone
    // is wider than the bar.
    void goodsPathShowsTopAndCurrentGroup_data() {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<bool>("whole");
        QTest::newRow("short names") << QString() << true;
        QTest::newRow("names that need short captions") << QStringLiteral(" (опт)") << true;
        QTest::newRow("names too long for the bar")
            << QStringLiteral(" с очень длинным названием для этого экрана") << false;
    }
    void goodsPathShowsTopAndCurrentGroup() {
        QFETCH(QString, suffix);
        QFETCH(bool, whole);
        // Adds the suffix to the groups only, since the path is built from group names.
        db->ExecQuery({"UPDATE GOODS SET NAME = NAME || '" + suffix + "' WHERE ISELEM = 0"});
        db->Commit();
        auto goods = ShownGoods();
        QVERIFY(goods->LocateTovar(500));
        // Entry 4 is the current group, 40. The pointer is tested before its visibility, because
        // the button may not exist yet when the wait begins.
        QTRY_VERIFY(goods->PathButton(4) && goods->PathButton(4)->isVisible());
        const QRect bar = Ctl<QToolBar>(goods, "ToolBar1")->rect();
        for (int i : {0, 4}) {
            QToolButton* b = goods->PathButton(i);
            QVERIFY2(bar.contains(b->geometry()), qPrintable(b->text()));
            // The text has to be narrower than its button, otherwise it would be drawn cut
            // although the button itself fits.
            QVERIFY(b->fontMetrics().horizontalAdvance(b->text()) < b->width());
        }
        QCOMPARE(goods->PathButton(0)->text(), QStringLiteral("0>"));
        QToolButton* current = goods->PathButton(4);
        // The tool tip holds the full caption even when the text on the button is shortened, so
        // comparing the two shows whether the name is whole.
        QCOMPARE(current->toolTip(), "Твёрдые сыры" + suffix + ">");
        QCOMPARE(current->text() == current->toolTip(), whole);
        // A name too long for the bar loses its end, not its beginning, so the group can still be
        // recognised.
        if (!whole) QVERIFY(current->text().startsWith(QStringLiteral("Твёрдые")));
        // Groups between the top and the current one may be hidden, but one that is shown must lie
        // on the bar.
        for (int i = 1; i < 4; ++i)
            if (goods->PathButton(i)->isVisible())
                QVERIFY(bar.contains(goods->PathButton(i)->geometry()));
        // Qt gives this object name to the extension button of a QToolBar. It may not exist at
        // all, which is as good as hidden.
        auto* overflow =
            Ctl<QToolBar>(goods, "ToolBar1")->findChild<QToolButton*>("qt_toolbar_ext_button");
        QVERIFY(!overflow || !overflow->isVisible());
        QCOMPARE(LayoutFaults(goods.get()), QStringList());
        // A level less deep: its own group is the current one, shown whole.
        QVERIFY(goods->LocateTovar(40));
        QTRY_VERIFY(goods->PathButton(3) && goods->PathButton(3)->isVisible());
        // With the longest suffix the name may still be wider than the bar, so only its position
        // is checked then.
        if (whole) QCOMPARE(goods->PathButton(3)->text(), "Сыры" + suffix + ">");
        QVERIFY(bar.contains(goods->PathButton(3)->geometry()));
    }

    void goodsPicker() {
        TfmGoods goods(*session);
        // Locating first makes the picker open on the right level, where row 1 is 500.
        goods.LocateTovar(500);
        goods.SetPickerMode(true);
        QCOMPARE(ShowModalWith(&goods, [&] { Click(Ctl<QTableView>(goods, "gr"), 1, 2); }),
                 int(QDialog::Accepted));
        // The code is read after the screen has closed; the object outlives its modal run and can
        // be shown again.
        QCOMPARE(goods.SelectedKod(), 500);
        // OK on a group closes without a choice.
        goods.LocateTovar(40);
        goods.SetPickerMode(true);
        QCOMPARE(ShowModalWith(&goods, [&] { Ctl<QPushButton>(goods, "btOK")->click(); }),
                 int(QDialog::Rejected));
        // The 500 picked in the first run must not survive: closing without a choice sets the code
        // back to 0.
        QCOMPARE(goods.SelectedKod(), 0);
        // Enter on goods in picker mode returns it too.
        goods.LocateTovar(501);
        // Picker mode is still on from the run before, since closing the screen does not turn it
        // off.
        QCOMPARE(ShowModalWith(&goods, [&] { Press(&goods, VK::Enter); }), int(QDialog::Accepted));
        QCOMPARE(goods.SelectedKod(), 501);
    }

    void goodsCard() {
        TScriptedResponder ui;
        auto goods = ShownGoods();
        // Outside picker mode Enter or a click on goods shows the card and leaves the browser
        // open.
        goods->LocateTovar(500);
        Press(goods.get(), VK::Enter);
        goods->LocateTovar(501);
        Click(Ctl<QTableView>(goods, "gr"), 0, 2);
        // IsDiv 1 gives Мерный and 0 gives Штучный. A price of 0 is left blank, while a storage
        // time of 0 is printed, and goods without barcodes keep the heading alone.
        QCOMPARE(
            ui.Shown,
            (QStringList{"Код: 500\nАртикул: \nСыр Российский\nЕд.уч: кг,   Мерный\nЦена: 610.50\n"
                         "Срок хранения 30 дней\nШтрихкода:\n4601234567893\n4601234567800",
                         "Код: 501\nАртикул: G-501\nСыр Гауда\nЕд.уч: шт,   Штучный\nЦена: \n"
                         "Срок хранения 0 дней\nШтрихкода:"}));
    }

    void goodsSearches_data() {
        QTest::addColumn<int>("digit");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("kod");
        // Keys 49 and 97 both ask for a code, 50 and 98 for a barcode, 51 and 99 for an article. A
        // kod of 0 marks a search that must find nothing.
        QTest::newRow("code") << 49 << "501"
                              << "" << 501;
        QTest::newRow("code not found") << 97 << "9999"
                                        << "Товар с кодом 9999 не найден!" << 0;
        // The blanks around the barcode are dropped before the search.
        QTest::newRow("barcode") << 50 << " 4601234567800 "
                                 << "" << 500;
        QTest::newRow("short barcode")
            << 98 << "12345"
            << "Длина штрихкода должна составлять минимум 7 символов!" << 0;
        // Seven characters pass the length check, so it is the letter that has to stop this one;
        // the 12345 of the row above fails on length alone.
        QTest::newRow("barcode with a letter") << 50 << "12345a7"
                                               << "Штрихкод должен состоять только из цифр!" << 0;
        QTest::newRow("unknown barcode") << 50 << "4609999999999"
                                         << "Штрихкод 4609999999999 не найден!" << 0;
        QTest::newRow("article") << 51 << "G-501"
                                 << "" << 501;
        QTest::newRow("unknown article") << 99 << "X-1"
                                         << "Товар с артикулом X-1 не найден!" << 0;
    }
    void goodsSearches() {
        QFETCH(int, digit);
        QFETCH(QString, answer);
        QFETCH(QString, message);
        QFETCH(int, kod);
        TScriptedResponder ui;
        auto goods = ShownGoods();
        // Armed before the key is pressed, because the key opens a dialog that blocks until it is
        // answered.
        const auto answered = AnswerPrompt(answer);
        Press(goods.get(), digit);
        QTRY_VERIFY(*answered);
        QCOMPARE(ui.Shown, message.isEmpty() ? QStringList() : QStringList{message});
        if (kod) {
            QCOMPARE(goods->CurrentKod(), kod);
            // The search starts from the top and has to open the four groups above the goods, not
            // just find the code.
            QCOMPARE(goods->PathCodes(), (QList<int>{0, 10, 20, 30, 40}));
        } else {
            // A failed search leaves the browser where it was, at the top.
            QCOMPARE(goods->PathCodes(), QList<int>{0});
        }
        // The focus must be back in the table after the dialog and any message, or the next digit
        // would not be taken as a command.
        QCOMPARE(goods->focusWidget(), Ctl<QTableView>(goods, "gr"));
    }

    // A button's handler that fails on a damaged table says why, and the
    // browser stays usable: the error does not pass back through the button.
    void goodsSearchOnADamagedTable() {
        // Copied out first, because the session that holds the settings goes away when the run is
        // closed.
        TSettings settings = session->Settings();
        CloseRun();
        // The file is damaged while the database is closed. An empty string is expected back as
        // the sign that the damage was done.
        QCOMPARE(DamageTable(run->DatabaseFile(), "ShtrCodes"), QString());
        OpenRun(std::move(settings));
        TScriptedResponder ui;
        auto goods = ShownGoods();
        const auto answered = AnswerPrompt("4601234567893");
        // click() runs the handler directly and returns only after the dialog has closed, so the
        // flag can be checked at once, without waiting.
        Ctl<QPushButton>(goods, "btFindShtrCode")->click();
        QVERIFY(*answered);
        QCOMPARE(ui.Shown, QStringList{"база данных повреждена"});
        QVERIFY(goods->isVisible());
        // The catalogue's own tables are whole: a search by code still works.
        ui.Shown.clear();
        const auto again = AnswerPrompt("501");
        // The digit 1 asks for a code, so this search goes through GOODS and not through the
        // damaged ShtrCodes.
        Press(goods.get(), '1');
        QTRY_VERIFY(*again);
        QCOMPARE(goods->CurrentKod(), 501);
        QVERIFY(ui.Shown.isEmpty());
    }

    void goodsScanAnywhere() {
        TScriptedResponder ui;
        auto goods = ShownGoods();
        // The scan arrives as plain digit keys, 48 being the key of 0. Taken singly, digits such
        // as 1, 2 and 3 would start a search, so a quick run of them must be recognised as a
        // barcode.
        for (QChar c : QStringLiteral("4601234567800"))
            Press(goods.get(), 48 + c.digitValue());
        Press(goods.get(), VK::Enter);
        // The scanned code is the second barcode of 500, found from the top level without opening
        // any group by hand.
        QCOMPARE(goods->CurrentKod(), 500);
        QCOMPARE(goods->PathCodes().size(), 5);
        QVERIFY(ui.Shown.isEmpty()); // the Enter ended the scan, it did not open the card
    }

    void suppliersPickerAndDetails() {
        TScriptedResponder ui;
        TfmPost post(*session);
        // The row with code 0 stands for "no supplier" and comes first; the two suppliers of
        // init() follow in the order of their names.
        QCOMPARE(Names(Ctl<QTableView>(post, "gr"), 1),
                 (QStringList{"0-<Без поставщика>", "АО Юность", "ООО Ромашка"}));
        QVERIFY(post.LocateBy("Kod", 15));
        // The label shows the legal name as stored, blanks included, while the details below are
        // expected without them.
        QCOMPARE(Ctl<QLabel>(post, "lbName")->text(), QStringLiteral(" ООО «Ромашка» "));
        post.SetPickerMode(true);
        // Row 1 is АО Юность, code 16; in picker mode the tap picks it and closes the screen.
        QCOMPARE(ShowModalWith(&post, [&] { Click(Ctl<QTableView>(post, "gr"), 1, 1); }),
                 int(QDialog::Accepted));
        QCOMPARE(post.SelectedKod(), 16);
        // Browsing: a tap shows the details, Enter closes.
        QVERIFY(post.LocateBy("Kod", 0)); // the list was closed with the screen
        post.SetPickerMode(false);
        QCOMPARE(ShowModalWith(&post,
                               [&] {
                                   // Row 2 is ООО Ромашка. The tap leaves the screen open, so
                                   // Enter can still reach it and close it without a choice.
                                   Click(Ctl<QTableView>(post, "gr"), 2, 1);
                                   Press(&post, VK::Enter);
                               }),
                 int(QDialog::Rejected));
        QCOMPARE(
            ui.Shown,
            QStringList{"Наименование:\nООО «Ромашка»\nКод: 15 ОКПО: 01234567\nЗаказы: пн, чт"});
        QCOMPARE(post.SelectedKod(), 0);
        // Key 3 shows the details from the keys, while picking too, and picks nothing.
        ui.Shown.clear();
        post.SetPickerMode(true);
        QVERIFY(post.LocateBy("Kod", 15));
        ShowModalWith(&post, [&] {
            Ctl<QTableView>(post, "gr")->setFocus();
            Press(&post, 51);
            // The message has to arrive before the screen is rejected, so it is waited for here.
            QTRY_COMPARE(ui.Shown.size(), 1);
            post.reject();
        });
        QCOMPARE(
            ui.Shown,
            QStringList{"Наименование:\nООО «Ромашка»\nКод: 15 ОКПО: 01234567\nЗаказы: пн, чт"});
        QCOMPARE(post.SelectedKod(), 0);
        QCOMPARE(Ctl<QPushButton>(post, "btInfo")->text(), QStringLiteral("3:Инфо"));
    }

    void suppliersSearches_data() {
        QTest::addColumn<int>("digit");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("kod");
        QTest::newRow("code") << 49 << "16"
                              << "" << 16;
        QTest::newRow("code not found") << 49 << "77"
                                        << "Поставщик с кодом 77 не найден!" << 0;
        // The OKPO is compared as a number: 1234567 finds the stored 01234567.
        QTest::newRow("OKPO with leading zero") << 50 << "1234567"
                                                << "" << 15;
        // A failed search by OKPO gives the same wording as one by code, with the number that was
        // typed.
        QTest::newRow("OKPO not found") << 98 << "99"
                                        << "Поставщик с кодом 99 не найден!" << 0;
        // Zero counts as no entry: there is no search and no message, although the list has a row
        // with code 0.
        QTest::newRow("zero searches nothing") << 50 << "0"
                                               << "" << 0;
    }
    void suppliersSearches() {
        QFETCH(int, digit);
        QFETCH(QString, answer);
        QFETCH(QString, message);
        QFETCH(int, kod);
        TScriptedResponder ui;
        TfmPost post(*session);
        post.show();
        QVERIFY(QTest::qWaitForWindowActive(&post));
        Ctl<QTableView>(post, "gr")->setFocus();
        // Remembered because a search that finds nothing must leave the current row alone,
        // whatever row that was.
        const int before = post.CurrentKod();
        const auto answered = AnswerPrompt(answer);
        Press(&post, digit);
        QTRY_VERIFY(*answered);
        QCOMPARE(ui.Shown, message.isEmpty() ? QStringList() : QStringList{message});
        QCOMPARE(post.CurrentKod(), kod ? kod : before);
    }

    void suppliersEmptyListPicksNothing() {
        db->ExecQuery({"DELETE FROM Postav"});
        db->Commit();
        TfmPost post(*session);
        post.SetPickerMode(true);
        // Without a supplier to return, Enter closes the picker as rejected and not as accepted
        // with an empty choice.
        QCOMPARE(ShowModalWith(&post, [&] { Press(&post, VK::Enter); }), int(QDialog::Rejected));
        QCOMPARE(post.SelectedKod(), 0);
    }

    void ordersOfASupplier() {
        TfmZakazi orders(*session);
        // The arguments are the goods to stand on and the supplier to filter by; the result says
        // whether those goods are among the supplier's orders.
        QVERIFY(orders.RefreshOrders(500, 15));
        // Of the three orders of supplier 15 two are listed. 777 has no name and sorts first, and
        // 501 is left out for its quantity of 0.
        QCOMPARE(Names(Ctl<QTableView>(orders, "gr"), 1), (QStringList{"", "Сыр Российский"}));
        QCOMPARE(orders.CurrentTovKod(), 500);
        QCOMPARE(Ctl<QLineEdit>(orders, "edPost")->text(), QStringLiteral("ООО Ромашка"));
        // lbKvo shows the 10 ordered (Kvo) and lbZak the 2 from KvoPrih. The price is the 600.5 of
        // the order, not the 610.5 of the catalogue.
        QCOMPARE(Ctl<QLabel>(orders, "lbKvo")->text(), QStringLiteral("10.00"));
        QCOMPARE(Ctl<QLabel>(orders, "lbZak")->text(), QStringLiteral("2.00"));
        QCOMPARE(Ctl<QLabel>(orders, "lbPrice_Val")->text(), QStringLiteral("600.50"));
        QCOMPARE(Ctl<QLabel>(orders, "lbName")->text(), QStringLiteral("500:Сыр Российский\nАрт."));
        // Pins the position of the supplier condition: it is the fourth string of the statement.
        QCOMPARE(orders.Sql()[3], QStringLiteral("and PostKod=:pPostKod"));
        QVERIFY(!orders.RefreshOrders(999, 15));
        // After a failed search the list is still filled and stands on its first row, the one for
        // 777.
        QCOMPARE(orders.CurrentTovKod(), 777);
        // No goods and no supplier is a valid request: it succeeds with an empty list and an empty
        // supplier field.
        QVERIFY(orders.RefreshOrders(0, 0));
        QCOMPARE(orders.RowCount(), 0);
        QCOMPARE(Ctl<QLineEdit>(orders, "edPost")->text(), QString());
    }

    void ordersUnknownSupplier() {
        TScriptedResponder ui;
        TfmZakazi orders(*session);
        // An unknown supplier is reported once, and the field shows a placeholder in place of a
        // name.
        orders.RefreshOrders(0, 77);
        QCOMPARE(ui.Shown, QStringList{"Поставщик с кодом 77 не найден!"});
        QCOMPARE(Ctl<QLineEdit>(orders, "edPost")->text(), QStringLiteral("<..>"));
    }

    void ordersPickerAndBrowser() {
        TfmZakazi orders(*session);
        orders.RefreshOrders(0, 15);
        orders.SetPickerMode(true);
        QCOMPARE(ShowModalWith(&orders, [&] { Click(Ctl<QTableView>(orders, "gr"), 1, 1); }),
                 int(QDialog::Accepted));
        // Row 1 is 500, because the nameless 777 takes row 0.
        QCOMPARE(orders.SelectedKod(), 500);
        orders.SetPickerMode(false);
        orders.RefreshOrders(0, 15);
        // Outside picker mode neither the tap, nor Enter, nor OK makes a choice: the result is
        // Rejected, and the 500 picked before is set back to 0.
        QCOMPARE(ShowModalWith(&orders,
                               [&] {
                                   Click(Ctl<QTableView>(orders, "gr"), 1, 1);
                                   Press(&orders, VK::Enter);
                                   QTimer::singleShot(0, Ctl<QPushButton>(orders, "btOK"),
                                                      &QPushButton::click);
                               }),
                 int(QDialog::Rejected));
        QCOMPARE(orders.SelectedKod(), 0);
    }

    void ordersChooseSupplier() {
        TfmZakazi orders(*session);
        orders.RefreshOrders(0, 15);
        orders.SetPickerMode(true);
        int shown = 0;
        // Two levels of queueing: the outer call runs once the orders are up, and the inner one is
        // queued before the button is clicked, because the click blocks until the supplier picker
        // closes. The reject that ends the orders is queued after that.
        QTimer::singleShot(0, &orders, [&] {
            // The suppliers picker comes up over the orders; choose АО Юность.
            QTimer::singleShot(0, [&] {
                if (auto* post = qobject_cast<TfmPost*>(QApplication::activeModalWidget())) {
                    ++shown;
                    QVERIFY(post->PickerMode());
                    Click(Ctl<QTableView>(post, "gr"), 1, 1);
                }
            });
            Ctl<QToolButton>(orders, "edPostButton")->click();
            QTimer::singleShot(0, &orders, &QDialog::reject);
        });
        orders.ShowModal();
        // Shows that the supplier picker really came up, since the inner call does nothing when
        // another window is active.
        QCOMPARE(shown, 1);
        QCOMPARE(orders.SupplierFilter(), 16);
        QCOMPARE(Ctl<QLineEdit>(orders, "edPost")->text(), QStringLiteral("АО Юность"));
    }

    // What the browsers show fits the display; the order line's name of two
    // lines leaves room for its article; panels that take no input show
    // their values in the normal colour.
    void browsersFitTheDisplay() {
        // The longer name needs two lines in the label, and the article has to fit below it.
        db->ExecQuery({"UPDATE GOODS SET NAME = 'Сыр Российский выдержанный высшего сорта', "
                       "Articul = 'R-500' WHERE KOD = 500"});
        db->Commit();
        auto goods = ShownGoods();
        QVERIFY(goods->LocateTovar(500));
        QCOMPARE(LayoutFaults(goods.get()), QStringList());

        TfmZakazi orders(*session);
        orders.show();
        QVERIFY(QTest::qWaitForWindowExposed(&orders));
        QVERIFY(orders.RefreshOrders(500, 15));
        QCOMPARE(Ctl<QLabel>(orders, "lbName")->text(),
                 QStringLiteral("500:Сыр Российский выдержанный высшего сорта\nАрт.R-500"));
        QCOMPARE(LayoutFaults(&orders), QStringList());

        TfmPost post(*session);
        post.show();
        QVERIFY(QTest::qWaitForWindowExposed(&post));
        QVERIFY(post.LocateBy("Kod", 16));
        QCOMPARE(LayoutFaults(&post), QStringList());
        // The panel is disabled so that it takes no input, and Qt would normally grey its labels.
        // The colours for the disabled and the active state must therefore be equal.
        QVERIFY(!Ctl<QFrame>(post, "pnInfo")->isEnabled());
        const QPalette shown = Ctl<QLabel>(post, "lbName")->palette();
        QCOMPARE(shown.color(QPalette::Disabled, Ctl<QLabel>(post, "lbName")->foregroundRole()),
                 shown.color(QPalette::Active, Ctl<QLabel>(post, "lbName")->foregroundRole()));
    }

    // The row indicator marks the current row and shows no row numbers (they
    // would be cut, and disagree with a document's own line numbers).
    void rowIndicatorMarksTheCurrentRowOnly() {
        auto goods = ShownGoods();
        QVERIFY(goods->RowCount() >= 3);
        Ctl<QTableView>(goods, "gr")->selectRow(0);
        QHeaderView* header = Ctl<QTableView>(goods, "gr")->verticalHeader();
        QVERIFY(header->isVisible());
        // Grabs one section of the header at its full width, so the images of two rows can be
        // compared pixel by pixel.
        const auto section = [header](int row) {
            return header
                ->grab(QRect(0, header->sectionViewportPosition(row), header->width(),
                             header->sectionSize(row)))
                .toImage();
        };
        // Neither row 1 nor row 2 is current, so their indicators must look the same.
        QCOMPARE(section(1), section(2)); // "2" and "3" would differ
        QVERIFY(section(0) != section(1));
        // Moves the mark from row 0 to row 2: row 0 must now look like the unmarked row 1, and row
        // 2 must differ from it.
        Ctl<QTableView>(goods, "gr")->selectRow(2);
        QVERIFY(section(0) == section(1));
        QVERIFY(section(2) != section(1));
    }

    // One goods browser and one orders browser serve the main menu and the
    // line entries' pickers: a supplier chosen in the receipt's orders picker
    // is the one the main menu's orders browser shows.
    void oneGoodsAndOneOrdersBrowserForTheRun() {
        // Opens services with a session of their own on the same run folder, so the menu sees the
        // data committed in init().
        TRunServices mServices(TestApp(), run->Path());
        TfmMain m(mServices);
        m.show();
        QVERIFY(QTest::qWaitForWindowActive(&m));
        // Shared gives the run's single instance of a screen; the main window passed here becomes
        // its parent.
        TfmPrihDocStr* ds = mServices.RunSession().Shared<TfmPrihDocStr>(&m);
        ds->SetDocType(1);
        // The 15 is the supplier of the receipt, which the orders picker has to take over as its
        // filter.
        ds->InitStr(0, 15, 1);
        TfmZakazi* picker = nullptr;
        // The handlers are nested as the screens are: the one for the suppliers is armed inside
        // the orders, just before the button that opens them is clicked.
        WhenModal<TfmZakazi>([&](TfmZakazi* z) {
            picker = z;
            QCOMPARE(z->SupplierFilter(), 15);
            WhenModal<TfmPost>([](TfmPost* post) {
                QVERIFY(post->PickerMode());
                QVERIFY(post->LocateBy("Kod", 16));
                Keys::PressIn(Ctl<QTableView>(post, "gr"), VK::Enter);
            });
            Ctl<QToolButton>(z, "edPostButton")->click();
            // Rejecting the orders picks no line, but the supplier chosen in it stays as its
            // filter.
            z->reject();
        });
        ds->btFindInZakClick();
        QVERIFY(picker);
        QCOMPARE(picker->SupplierFilter(), 16);

        TfmZakazi* browsed = nullptr;
        QString supplierShown;
        int linesShown = -1;
        // The values are read while the browser is open; only the pointer is compared after it has
        // closed.
        WhenModal<TfmZakazi>([&](TfmZakazi* z) {
            browsed = z;
            supplierShown = Ctl<QLineEdit>(z, "edPost")->text();
            linesShown = z->RowCount();
            z->reject();
        });
        m.miViewZakaziClick();
        QCOMPARE(browsed, picker);
        QVERIFY(!browsed->PickerMode());
        QCOMPARE(supplierShown, QStringLiteral("АО Юность"));
        // Supplier 16 has a single order, the one for 600.
        QCOMPARE(linesShown, 1);

        QList<TfmGoods*> goodsShown;
        // Answers one opening only, so it is called again before each of the three ways to the
        // goods browser.
        const auto closeGoods = [&] {
            WhenModal<TfmGoods>([&](TfmGoods* g) {
                goodsShown << g;
                g->reject();
            });
        };
        closeGoods();
        ds->btSprClick();
        closeGoods();
        mServices.RunSession().Shared<TfmDocString>(&m)->btSprClick();
        closeGoods();
        m.miViewTovClick();
        QCOMPARE(goodsShown.size(), 3);
        // The receipt line, the other line entry and the main menu must all have shown the same
        // object, not three alike.
        QVERIFY(goodsShown[0] == goodsShown[1] && goodsShown[1] == goodsShown[2]);
        QCOMPARE(m.Goods(), goodsShown[0]);
        // Counts the browsers below the main window, which would also reveal a second one that was
        // created but never shown.
        QCOMPARE(m.findChildren<TfmGoods*>().size(), 1);
        QCOMPARE(m.findChildren<TfmZakazi*>().size(), 1);
    }

    void mainMenuOpensTheBrowsers() {
        TRunServices mServices(TestApp(), run->Path());
        TfmMain m(mServices);
        m.show();
        QVERIFY(QTest::qWaitForWindowActive(&m));
        QStringList titles;
        for (QAction* item : {Ctl<QAction>(m, "miViewTov"), Ctl<QAction>(m, "miViewPost"),
                              Ctl<QAction>(m, "miViewZakazi")}) {
            // Queued before trigger(), which returns only after the screen has been closed.
            QTimer::singleShot(0, [&] {
                if (auto* s = qobject_cast<TScreen*>(QApplication::activeModalWidget())) {
                    titles << s->windowTitle();
                    s->reject();
                }
            });
            item->trigger();
        }
        QCOMPARE(titles, (QStringList{"Товары", "Поставщики", "Заказы"}));
        // The pointer is kept to check that the second opening does not build a new browser.
        TfmGoods* goods = m.Goods();
        QVERIFY(goods && m.Post() && m.Zakazi());
        // Closes the window itself this time, in place of reject(); the browser must survive that
        // as well.
        QTimer::singleShot(0, [&] { QApplication::activeModalWidget()->close(); });
        m.miViewTovClick();
        QCOMPARE(m.Goods(), goods); // kept for the run
        // Opened from the menu the browser only shows goods, so it must not be in picker mode.
        QVERIFY(!goods->PickerMode());
    }
};

LOTBOOK_TEST_MAIN(TestBrowsers)
#include "tst_browsers.moc"
