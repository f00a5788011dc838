/*
 * Drives the program's screens on an offscreen 240 by 320 display and collects what is wrong with
 * their layout as lists of text. Each test row calls Open, which writes a fresh run folder with
 * the font size under test and, for the screens that need one, a session over a seeded database. A
 * screen is then either shown plainly or caught inside its modal loop, and its faults are gathered
 * while it is still up. The static `order` must be set before a check runs, since the fault
 * collector reads it instead of taking it as an argument. main prepares the display before the
 * application object exists, as Qt picks its platform while that object is built.
 */
#include "Controls.h"
#include "Keys.h"
#include "Layout.h"
#include "ScreenTest.h"
#include "TestSupport.h"

#include "app/RunServices.h"
#include "app/Session.h"
#include "core/Messages.h"
#include "core/Settings.h"
#include "data/DbUnit.h"
#include "data/Tovar.h"
#include "platform/KeyCodes.h"
#include "screens/DocScreen.h"
#include "screens/DocStringScreen.h"
#include "screens/GoodsScreen.h"
#include "screens/InpValScreen.h"
#include "screens/InputTovarScreen.h"
#include "screens/JornScreen.h"
#include "screens/MainScreen.h"
#include "screens/PostScreen.h"
#include "screens/PrihDocStrScreen.h"
#include "screens/PrihodDocScreen.h"
#include "screens/SelectTovarScreen.h"
#include "screens/SettingsScreen.h"
#include "screens/ZakaziScreen.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionViewItem>
#include <QTableView>

// Every screen and dialog at the smallest, the default and the largest font
// size Settings.xml accepts, filled as the operator sees it: every control on
// the display or within scrolling reach, every caption and value whole, no
// two texts over each other, each caption beside or over its field, and the
// controls in their design's order.
class TestFonts : public TScreenTest {
    Q_OBJECT

    void Open(int size, bool withSession = true) {
        // A new folder for each call keeps one row's settings and database from reaching the next.
        // Settings.xml has to be written before LoadSettings below, which reads the font size back
        // from it.
        run = std::make_unique<TRunFolder>();
        run->WriteFile("Settings.xml", QStringLiteral("<Settings><PdaNumber>12</PdaNumber>"
                                                      "<Font Size='%1'/><InputPriceInInvent "
                                                      "Value='True'/></Settings>")
                                           .arg(size)
                                           .toUtf8());
        // The main menu builds its own TRunServices on the folder, so for it the setup ends with
        // the settings file: this call loads no settings, opens no run and seeds no rows.
        if (!withSession) return;
        TSettings settings = LoadSettings(run->Path());
        // A size that does not come back unchanged would mean that the row measures some other
        // font, so this is checked before the run opens.
        QCOMPARE(settings.FontSize, size);
        OpenRun(std::move(settings));
        // Code 1 is the group that holds the two goods. 2141 has a name too long for one line of a
        // narrow display and an article, which the goods check looks for by its text; the other
        // screens find it by typing 2141.
        db->ExecQuery({"INSERT INTO GOODS (KOD, ISELEM, PARENT, NAME, PRICE, IsDiv, EdUch, "
                       "SrokHran, Articul) VALUES",
                       "(1, 0, 0, 'Молочные продукты', 0, 0, '', 0, ''),",
                       "(2141, 1, 1, 'Соль морская йодированная мелкая 1кг «Весна»', 125.5, 0, "
                       "'шт', 365, 'А-10416'),",
                       "(2142, 1, 1, 'Сыр весовой', 610.5, 1, 'кг', 30, 'S-123')"});
        // Both goods share one barcode, so the code alone does not decide between them; the goods
        // choice offers exactly this pair.
        db->ExecQuery({"INSERT INTO ShtrCodes (Kod, ShtrCode) VALUES (2141, '4601234567893'), "
                       "(2142, '4601234567893')"});
        // Supplier 7 and its order below belong together: the receipt line and the orders screen
        // are both opened with 7, and the receipt line's ordered quantity must come out non-empty
        // for 2141. Changing a code here means changing it in those branches too.
        db->ExecQuery({"INSERT INTO Postav (Kod, Name, Zak, UrName, Okpo) VALUES",
                       "(7, 'ООО Ромашка и партнёры', 'пн, чт', 'ООО «Ромашка»', '01234567')"});
        db->ExecQuery({"INSERT INTO Zakazi (PostKod, TovKod, Kvo, KvoPrih, Price) VALUES",
                       "(7, 2141, 54, 0, 45.76)"});
        db->Commit();
    }

    // The controls of each screen in the order its design has them, as a
    // text is read: each to the right of the one before on the same row, or
    // on a row below.
    static QStringList OrderOf(const QString& screen) {
        if (screen == QLatin1String("main menu"))
            return {"lbPdaNum",  "Image1",     "btJorn", "btView",    "btLoadIn",
                    "btLoadOut", "btSettings", "btQuit", "StatusBar1"};
        if (screen == QLatin1String("settings"))
            return {"btShrink",    "edDate",       "edHH",
                    "edMM",        "chFullScreen", "BatteryCheckInterval",
                    "LimitCharge", "btCancel",     "btOk"};
        if (screen == QLatin1String("journal"))
            return {"cmbKind", "btIns",          "btDel",   "btOK",
                    "gr",      "lbDateCaption",  "lbDate",  "lbRekv2Caption",
                    "lbRekv2", "lbRekv1Caption", "lbRekv1", "Label1"};
        // A prefix match, as the five line entry rows share one design. The list names the price
        // and state controls for all five, though the test expects edInputPrice to be visible only
        // for kind 4 and cbTovarState only for kind 5.
        if (screen.startsWith(QLatin1String("line entry")))
            return {"lbKode",     "edShtrCode",        "btSpr",        "lbTov",
                    "lbEdUch_lb", "lbEdUch_val",       "lbKoef_Val",   "lbCaptPrice",
                    "lbPrice",    "cbTovarState_capt", "cbTovarState", "Label1",
                    "edKvo",      "lbInputPrice",      "edInputPrice", "btCancel",
                    "btOK"};
        if (screen == QLatin1String("receipt line"))
            return {"lbShtrKode_Capt",
                    "edShtrCode",
                    "btFindInZak",
                    "btSpr",
                    "lbTov",
                    "lbEdUch_lb",
                    "lbEdUch_val",
                    "lbKoef_Val",
                    "lbKvoZakaz_Capt",
                    "lbKvoZak",
                    "lbKvoOprih_capt",
                    "lbKvoOprih_val",
                    "lbKvoInp_capt",
                    "edKvo",
                    "lbNumStrNakl",
                    "edNumStrNakl",
                    "lbNPriceZak_capt",
                    "lbPriceZak",
                    "lbPricePost_capt",
                    "edPricePost",
                    "lbMinSrokReal_Capt",
                    "lbMinSrokReal",
                    "lbSrokReal_Capt",
                    "edSrokReal",
                    "btCancel",
                    "btOK"};
        if (screen == QLatin1String("goods"))
            return {"ToolBar1",       "gr",           "lbName",      "lbCaptPrice",
                    "lbPrice",        "lbEdUch_Capt", "lbEdUch_val", "btFindKode",
                    "btFindShtrCode", "btFindArtiul", "btOK"};
        if (screen == QLatin1String("suppliers"))
            return {"gr", "lbName", "btFindKode", "btFindOkpo", "btInfo", "btOK"};
        if (screen == QLatin1String("orders"))
            return {"lbPost", "edPost",       "edPostButton", "gr",
                    "lbName", "lbKvoCaption", "lbKvo",        "lbZakCaption",
                    "lbZak",  "lbPrice_Capt", "lbPrice_Val",  "btOK"};
        if (screen == QLatin1String("not found"))
            return {"lbMessage",  "btFindInZakaz", "btFindInTovar",
                    "btNewTovar", "edNewTovar",    "btOk"};
        if (screen == QLatin1String("goods choice"))
            return {"Label1", "listTovars", "btCancel", "btOk"};
        if (screen == QLatin1String("value prompt")) return {"ed", "btCancel", "btOK"};
        // Screens with no list, such as "transfer", "receipt" and the message boxes, get an empty
        // one. Their order is then not compared, while LayoutFaults still looks at them.
        return {};
    }
    // The order the screen being checked keeps.
    static inline QStringList order;

    // What the operator sees of `screen`: LayoutFaults, and its controls out
    // of their order.
    static QStringList Faults(QWidget* screen) {
        // Names are resolved to controls afresh for each screen, so a control renamed in its
        // screen has to be renamed in OrderOf as well.
        QList<QWidget*> controls;
        for (const QString& name : order)
            controls << Ctl<QWidget>(screen, name.toLatin1().constData());
        return LayoutFaults(screen) + ReadingOrderFaults(controls);
    }
    // Shows `screen` as the terminal does and checks it, then closes it.
    static void Check(QWidget* screen, QStringList& faults) {
        // The faults are taken first because reject hides the dialog, and hidden controls can no
        // longer be judged as the operator sees them.
        faults = Faults(screen);
        // Rejecting ends the modal loop, which lets the blocked call that opened the window return
        // to the test. A screen that is not a QDialog is left open.
        if (auto* d = qobject_cast<QDialog*>(screen)) d->reject();
    }
    // For screens that need no modal loop. Waiting for exposure lets the layout settle before
    // positions are read. The window stays open afterwards, so the caller can go on reading its
    // controls, as the goods branch does.
    static void CheckShown(QWidget* screen) {
        screen->show();
        QVERIFY(QTest::qWaitForWindowExposed(screen));
        VERIFY_NO_FAULTS(Faults(screen));
    }
    // Checks the modal window of type T that `open` brings up (after
    // `prepare`), and when `fontSize` is given, that the window shows its
    // text at that size.
    template <typename T>
    static void CheckModal(const std::function<void()>& open, int fontSize = 0,
                           const std::function<void(T*)>& prepare = {}) {
        // These locals are filled by the callback while open() is still running, so capturing them
        // by reference is sound. WhenModal has to be armed before open(), which does not return
        // until the window closes.
        QStringList faults;
        // Tells "no window came" from "a window without faults": in both cases the fault list is
        // empty.
        bool seen = false;
        int shownSize = 0;
        WhenModal<T>([&](T* w) {
            seen = true;
            // Read inside the callback, while the window exists; for a message box made and
            // destroyed within open() there is nothing left to ask afterwards.
            shownSize = w->font().pointSize();
            if (prepare) prepare(w);
            Check(w, faults);
        });
        open();
        // The verdicts wait until open() has returned. A failing QVERIFY inside the callback would
        // leave only the callback, skip the closing of the window and keep the modal loop running.
        QVERIFY(seen);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
        // A size of 0, the default, means that the caller does not ask for this comparison.
        if (fontSize > 0) QCOMPARE(shownSize, fontSize);
    }
    static QList<int> Sizes() { return {kMinFontSize, kDefaultFontSize, kMaxFontSize}; }

private slots:
    // Qt Test calls this after each data row, also after one that failed midway, so the run is
    // ended even when a check returned early from the test.
    void cleanup() { EndRun(); }

    void everyScreenFits_data() {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<int>("size");
        // Twenty screens at three sizes give 60 rows. The text is more than a label:
        // everyScreenFits picks its branch by it and OrderOf its list, so a new screen needs a
        // branch there, and a list if its order matters.
        for (const char* screen : {"main menu",
                                   "settings",
                                   "journal",
                                   "transfer",
                                   "line entry receipt kind",
                                   "line entry transfer",
                                   "line entry issue",
                                   "line entry inventory with price",
                                   "line entry control with problem",
                                   "receipt",
                                   "receipt line",
                                   "goods",
                                   "suppliers",
                                   "orders",
                                   "not found",
                                   "goods choice",
                                   "value prompt",
                                   "message",
                                   "long message",
                                   "question"})
            for (int size : Sizes())
                QTest::addRow("%s at %d", screen, size) << QString::fromLatin1(screen) << size;
    }
    void everyScreenFits() {
        QFETCH(QString, screen);
        QFETCH(int, size);
        // Set before any branch, since Faults reads it. A row without a list stores an empty one
        // and so clears what the row before left.
        order = OrderOf(screen);
        if (screen == QLatin1String("main menu")) {
            Open(size, false);
            // The services load the same folder on their own, so the database error and the font
            // size are checked here again before the screen is measured.
            TRunServices mServices(TestApp(), run->Path());
            TfmMain m(mServices);
            QVERIFY(mServices.DatabaseError().isEmpty());
            QCOMPARE(mServices.Settings().FontSize, size);
            m.show();
            QVERIFY(QTest::qWaitForWindowExposed(&m));
            // The main screen is one row taller than the display by its
            // design: its status bar's last row lies under the display's edge.
            QCOMPARE(m.height(), 321);
            QStringList faults = Faults(&m);
            // removeOne takes out a single entry equal to the text, so just these two accepted
            // faults go and any other still fails the row. The texts must match the wording of
            // LayoutFaults to the letter.
            faults.removeOne("fmMain is larger than the display");
            faults.removeOne("StatusBar1 lies outside the display");
            QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
            return;
        }
        Open(size);
        if (screen == QLatin1String("settings")) {
            TfmSettings s(*session);
            CheckShown(&s);
        } else if (screen == QLatin1String("journal")) {
            // Made so that the journal, set to the same kind 2 below, is opened after a document
            // of that kind was created. With no parent given the object belongs to the caller,
            // hence the delete here and the unique_ptr in the transfer branch.
            TfmDoc* made = TfmDoc::CreateNewDoc(*session, nullptr, 2);
            QVERIFY(made);
            delete made;
            TfmJorn j(*session);
            j.SetKind(2);
            CheckShown(&j);
        } else if (screen == QLatin1String("transfer")) {
            std::unique_ptr<TfmDoc> doc(TfmDoc::CreateNewDoc(*session, nullptr, 2));
            QVERIFY(doc);
            Ctl<QLineEdit>(doc.get(), "edComment")->setText("Склад 2, ряд 14");
            CheckShown(doc.get());
        } else if (screen.startsWith(QLatin1String("line entry"))) {
            // Maps the row's ending to a document kind. "line entry inventory with price" fails
            // the first three tests and ends in "with price", giving 4; "line entry control with
            // problem" matches none and falls through to 5.
            const int kind = screen.endsWith(QLatin1String("receipt kind")) ? 1
                             : screen.endsWith(QLatin1String("transfer"))   ? 2
                             : screen.endsWith(QLatin1String("issue"))      ? 3
                             : screen.endsWith(QLatin1String("with price")) ? 4
                                                                            : 5;
            // The shared dialog belongs to the session and is not deleted here. Its kind and line
            // are set before ShowModal, because that call blocks until the callback has closed the
            // window.
            TfmDocString* ds = session->Shared<TfmDocString>();
            ds->SetDocType(kind);
            ds->InitStr(0);
            QStringList faults;
            bool price = false, problem = false;
            WhenModal<TfmDocString>([&](TfmDocString* w) {
                // The goods of a code typed by hand, with its figures.
                Ctl<QLineEdit>(w, "edShtrCode")->setText("2141");
                // Enter after the typed code makes the dialog look the goods up, so that the name,
                // unit and price captions are measured with real text in them.
                Keys::PressIn(Ctl<QLineEdit>(w, "edShtrCode"), VK::Enter);
                // Visibility is noted before Check closes the dialog: isVisible is false for any
                // child of a hidden window, and both answers would come out false.
                price = Ctl<QLineEdit>(w, "edInputPrice")->isVisible();
                problem = Ctl<QComboBox>(w, "cbTovarState")->isVisible();
                Check(w, faults);
            });
            ds->ShowModal();
            QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
            // Each optional control must show for its own kind and stay away for the others: kind
            // 4 gives true and false, kind 5 false and true, kinds 1 to 3 false twice.
            QCOMPARE(price, kind == 4);
            QCOMPARE(problem, kind == 5);
        } else if (screen == QLatin1String("receipt")) {
            TfmPrihodDoc* doc = session->Shared<TfmPrihodDoc>();
            QStringList faults;
            WhenModal<TfmPrihodDoc>([&](TfmPrihodDoc* w) { Check(w, faults); });
            doc->ShowModal();
            QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
        } else if (screen == QLatin1String("receipt line")) {
            TfmPrihDocStr* ds = session->Shared<TfmPrihDocStr>();
            ds->SetDocType(1);
            // The 7 is the supplier of the order seeded by Open, for 54 of goods 2141, which is
            // what the typed code is meant to meet.
            ds->InitStr(0, 7, 1);
            QStringList faults;
            QString ordered;
            WhenModal<TfmPrihDocStr>([&](TfmPrihDocStr* w) {
                Ctl<QLineEdit>(w, "edShtrCode")->setText("2141");
                Keys::PressIn(Ctl<QLineEdit>(w, "edShtrCode"), VK::Enter);
                Ctl<QLineEdit>(w, "edSrokReal")->setText("15.12.2026");
                // Copied out for the check after the dialog closes. A non-empty text shows that
                // the line was measured with its order's figures filled in, not with blank labels.
                ordered = Ctl<QLabel>(w, "lbKvoZak")->text();
                Check(w, faults);
            });
            ds->ShowModal();
            QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
            QVERIFY(!ordered.isEmpty());
        } else if (screen == QLatin1String("goods")) {
            TfmGoods g(*session);
            QVERIFY(g.LocateTovar(2141));
            CheckShown(&g);
            // A long name gives way to the article line, which always shows.
            auto* name = g.findChild<QLabel*>("lbName");
            // The label has to end in a line break and the article seeded by Open, so however much
            // of the long name is cut, it must be cut before the last line.
            QVERIFY2(name->text().endsWith("\nАрт.А-10416"), qPrintable(name->text()));
        } else if (screen == QLatin1String("suppliers")) {
            TfmPost p(*session);
            CheckShown(&p);
        } else if (screen == QLatin1String("orders")) {
            TfmZakazi z(*session);
            // Without the goods' supplier chosen here the grid would not be tied to the seeded
            // order; 7 is its PostKod.
            z.RefreshOrders(0, 7);
            CheckShown(&z);
        } else if (screen == QLatin1String("not found")) {
            // A receipt's, with the name of new goods asked for.
            TTovar tovar(*db);
            // The code is one that no seeded goods have. The prepare step presses btNewTovar
            // before the check, so the window is measured in its fuller state, with the name field
            // in use.
            CheckModal<TfmInputTovar>(
                [&] { TfmInputTovar::Execute(*session, tovar, "4600000000000", 1); }, 0,
                [](TfmInputTovar* w) { Ctl<QPushButton>(w, "btNewTovar")->click(); });
        } else if (screen == QLatin1String("goods choice")) {
            CheckModal<TfmSelectTovar>([&] {
                TfmSelectTovar::Choose(*session, *db, {"2141", "2142"});
            });
        } else if (screen == QLatin1String("value prompt")) {
            QString value = "12";
            CheckModal<TfmInpVal>([&] { TfmInpVal::Ask(*session, "Код товара", value); });
        } else if (screen == QLatin1String("message") || screen == QLatin1String("long message") ||
                   screen == QLatin1String("question")) {
            // Over a screen of the run, as the program shows them.
            TScreen under(*session);
            // ShowMessage and AskYesNo are given no parent, so a screen of the display's size is
            // made active first. It lives until the end of this branch and thus outlasts the box
            // over it.
            under.setFixedSize(240, 320);
            under.show();
            QVERIFY(QTest::qWaitForWindowActive(&under));
            // A text taller than the display: the load's summary.
            QStringList lines;
            for (const char* table :
                 {"Номенклатура", "Штрихкода", "Коды товаров поставщика", "Поставщики", "Заказы"})
                lines << QStringLiteral("%1: 403 записей, ошибочных 0 записей").arg(table);
            // These three pass the font size on, so CheckModal also compares the point size of the
            // QMessageBox itself. Qt builds that window, not one of the program's screens, so the
            // setting has to reach it by another way.
            if (screen == QLatin1String("message"))
                CheckModal<QMessageBox>(
                    [] { ShowMessage("Код/Штрихкод 4600000000000 не найден!"); }, size);
            else if (screen == QLatin1String("long message"))
                CheckModal<QMessageBox>([&] { ShowMessage(lines.join('\n')); }, size);
            else
                CheckModal<QMessageBox>([] { AskYesNo("Удалить строку 1?"); }, size);
        } else {
            // A name added to the data table without a branch here fails instead of passing with
            // nothing checked.
            QFAIL("no such screen");
        }
    }

    // At the largest size the screens that scroll keep the focused control
    // in view, with its caption, as the arrow keys take the focus down the
    // screen and back up.
    void focusedControlStaysInView_data() {
        QTest::addColumn<QString>("screen");
        for (const char* screen : {"settings", "receipt line"})
            QTest::newRow(screen) << QString::fromLatin1(screen);
    }
    void focusedControlStaysInView() {
        QFETCH(QString, screen);
        Open(kMaxFontSize);
        QStringList faults;
        int scrolled = 0, steps = 0;
        // The focused control (a spin box's or drop-down's own), and whether
        // it and its caption lie inside the view of the page it scrolls in.
        const auto check = [&](QWidget* window) {
            QWidget* focus = window->focusWidget();
            // Keyboard focus can sit on the line edit inside a spin box or drop-down. The climb
            // moves on to the outer control, since the caption's buddy and the visible frame
            // belong to that one. It stops below the window itself.
            for (QWidget* p = focus->parentWidget(); p && p != window; p = p->parentWidget())
                if (qobject_cast<QAbstractSpinBox*>(p) || qobject_cast<QComboBox*>(p)) focus = p;
            // The nearest scroll area above the control is taken, as the loop ends with the first
            // one found.
            QScrollArea* area = nullptr;
            for (QWidget* p = focus->parentWidget(); p && !area; p = p->parentWidget())
                area = qobject_cast<QScrollArea*>(p);
            if (!area) {
                faults << focus->objectName() + QStringLiteral(" is not on a scrolled page");
                return;
            }
            // A page that fits whole has a maximum of 0; the focus would then be in view without
            // any scrolling and the walk would show nothing.
            if (area->verticalScrollBar()->maximum() <= 0)
                faults << QStringLiteral("the page does not scroll");
            // The largest offset of the walk is kept because the walk ends where it began, where
            // the offset may be 0 again.
            scrolled = qMax(scrolled, area->verticalScrollBar()->value());
            QList<QWidget*> shown = {focus};
            // A caption counts only if it is linked to the control as its buddy; a control without
            // one is checked alone.
            for (QLabel* caption : window->findChildren<QLabel*>())
                if (caption->buddy() == focus) shown << caption;
            // Each rectangle is moved into the viewport's coordinates and must lie in it whole. A
            // control scrolled 3 px too far has its top at -3 and is reported.
            for (QWidget* w : shown)
                if (!area->viewport()->rect().contains(
                        QRect(w->mapTo(area->viewport(), QPoint(0, 0)), w->size())))
                    faults << w->objectName() + QStringLiteral(" is out of view");
            ++steps;
        };
        // One check at the start and one after each key: with a count of 8 that is 1 + 8 + 8 = 17,
        // the number of steps compared at the end. Right goes first and Left retraces the way, so
        // both directions of scrolling are tried.
        const auto walk = [&](QWidget* window, int count) {
            check(window);
            for (int key : {int(VK::Right), int(VK::Left)})
                for (int i = 0; i < count; ++i) {
                    Keys::Press(key);
                    check(window);
                }
        };
        if (screen == QLatin1String("settings")) {
            TfmSettings s(*session);
            s.show();
            // The keys are sent without naming a target, so the window has to be active, not
            // merely exposed, for its own control to hold the focus.
            QVERIFY(QTest::qWaitForWindowActive(&s));
            walk(&s, 8);
        } else {
            TfmPrihDocStr* ds = session->Shared<TfmPrihDocStr>();
            ds->SetDocType(1);
            ds->InitStr(0, 7, 1);
            WhenModal<TfmPrihDocStr>([&](TfmPrihDocStr* w) {
                Ctl<QLineEdit>(w, "edShtrCode")->setText("2141");
                Keys::PressIn(Ctl<QLineEdit>(w, "edShtrCode"), VK::Enter);
                // From the quantity to the buttons at the bottom and back to the code.
                walk(w, 8);
                // walk only looks and presses keys, so the dialog is closed here; otherwise
                // ShowModal would not return.
                w->reject();
            });
            ds->ShowModal();
        }
        VERIFY_NO_FAULTS(faults);
        // Guards against a walk that never took place: if the modal callback did not run, the
        // fault list would be empty but the steps would be 0.
        QCOMPARE(steps, 17);
        QVERIFY(scrolled > 0);
    }

    // A long document's line numbers show whole in "№" at every size, so that
    // the operator sees which line a question names.
    void lineNumbersShowWhole_data() {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<int>("size");
        for (const char* screen : {"transfer", "receipt"})
            for (int size : {kMinFontSize, kMaxFontSize})
                QTest::addRow("%s at %d", screen, size) << QString::fromLatin1(screen) << size;
    }
    void lineNumbersShowWhole() {
        QFETCH(QString, screen);
        QFETCH(int, size);
        Open(size);
        const int kind = screen == QLatin1String("receipt") ? 1 : 2;
        db->ExecQuery({"INSERT INTO DocsHead (IdDoc, DocType, DocDate, IdObj1, Comment) VALUES "
                       "(5, :k, 2460000, 7, '15')"},
                      {{"k", kind}});
        // Five lines with gaps in their numbers, up to five digits. The last cell must read 20099
        // and not 5, so the column has to show the stored number, not the row's position, with the
        // highest number last.
        for (int numStr : {1, 2, 99, 100, 20099})
            db->ExecQuery({"INSERT INTO DocsStr (IdDoc, NumStr, Tov, Kvo, Price, NumStrPrih) "
                           "VALUES (5, :n, 2141, 1, 45.76, :n)"},
                          {{"n", numStr}});
        db->Commit();
        // Two kinds of ownership meet here: the loaded transfer belongs to this pointer, while the
        // receipt is the session's shared dialog. `doc` only points at whichever is used and must
        // not be deleted.
        std::unique_ptr<TfmDoc> transfer;
        QDialog* doc = nullptr;
        if (kind == 2) {
            transfer.reset(TfmDoc::CreateLoadDoc(*session, nullptr, 5));
            doc = transfer.get();
        } else {
            session->Shared<TfmPrihodDoc>()->LoadDoc(5);
            doc = session->Shared<TfmPrihodDoc>();
        }
        // Shown without a modal loop, so the test keeps control and can measure the grid while it
        // is on the display.
        doc->show();
        QVERIFY(QTest::qWaitForWindowExposed(doc));
        auto* gr = Ctl<QTableView>(doc, "gr");
        const int last = gr->model()->rowCount() - 1;
        QCOMPARE(last, 4);
        const QModelIndex cell = gr->model()->index(last, 0);
        QCOMPARE(cell.data().toString(), QStringLiteral("20099"));
        QVERIFY(!gr->isColumnHidden(0));
        // As the style draws an item's text: inside the cell less its margins,
        // elided when wider.
        QStyleOptionViewItem option;
        // The option is filled as a view would fill it for this cell. HasDisplay tells the style
        // that the item has text, and the rectangle starts at 0,0 because only the width matters.
        option.initFrom(gr);
        option.font = gr->font();
        option.features = QStyleOptionViewItem::HasDisplay;
        option.text = cell.data().toString();
        option.rect = QRect(0, 0, gr->columnWidth(0), gr->rowHeight(last));
        QStyle* style = gr->style();
        // Qt's item delegate insets text on each side by this metric plus one pixel, hence twice
        // the margin below. With a metric of 2, a text area 46 px wide leaves 46 - 2 * 3 = 40 px
        // for the digits.
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, gr) + 1;
        const int room =
            style->subElementRect(QStyle::SE_ItemViewItemText, &option, gr).width() - 2 * margin;
        QVERIFY2(QFontMetrics(gr->font()).horizontalAdvance(option.text) <= room,
                 qPrintable(QString("\"20099\" needs %1 px, the column gives %2")
                                .arg(QFontMetrics(gr->font()).horizontalAdvance(option.text))
                                .arg(room)));
        // The title stays whole, and the columns after it on the screen: the
        // goods' name and the last figure ("Кво", "Сумма").
        QHeaderView* header = gr->horizontalHeader();
        QVERIFY(QFontMetrics(header->font()).horizontalAdvance(QStringLiteral("№")) <=
                header->sectionSize(0));
        // The last column that has to be visible is 3, "Кво", for a transfer and 9, "Сумма", for a
        // receipt. Adding or moving columns in either grid shifts these numbers.
        const int lastFigure = kind == 2 ? 3 : 9;
        // Viewport positions move with horizontal scrolling: a grid scrolled by 20 px would report
        // column 2 that much further left. So this also notices a name column slid under the line
        // numbers.
        QVERIFY(header->sectionViewportPosition(2) >= header->sectionSize(0));
        QVERIFY(header->sectionSize(2) >= 40);
        // The right edge is position plus width and may just touch the viewport's edge. Widening
        // the number column must therefore be paid for by other columns, not by pushing the last
        // one out.
        QVERIFY2(header->sectionViewportPosition(lastFigure) + header->sectionSize(lastFigure) <=
                     gr->viewport()->width(),
                 qPrintable(QString("the last column ends at %1 of %2")
                                .arg(header->sectionViewportPosition(lastFigure) +
                                     header->sectionSize(lastFigure))
                                .arg(gr->viewport()->width())));
        doc->reject();
    }
};

// On an offscreen display of the terminal's size, so that dialogs size and
// place themselves as they do there.
int main(int argc, char** argv) {
    // The platform's options are split at every colon, a Windows drive's too:
    // the display's file lies in the current folder and is named relative to it.
    QTemporaryDir config(QStringLiteral("tst_fonts-XXXXXX"));
    // The folder's name template is relative, so the folder is made in the current one, and it is
    // removed when `config` goes out of scope at the end of main.
    QFile display(config.filePath("display.json"));
    // Without the display file the sizes would mean nothing, so the program ends with code 2
    // before any test runs.
    if (!display.open(QIODevice::WriteOnly) ||
        display.write(R"({"screens": [{"name": "terminal", "x": 0, "y": 0, "width": 240,)"
                      R"( "height": 320, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})") < 0)
        return 2;
    // Closing flushes the text to disk; the platform plugin opens the file by name and has to find
    // it complete.
    display.close();
    // Has to be in the environment before TApplication is constructed, because the constructor
    // loads the platform plugin and reads these options.
    qputenv("QT_QPA_PLATFORM",
            "offscreen:configfile=" +
                QFile::encodeName(QDir::current().relativeFilePath(display.fileName())));
    // Stands before the application object, since Qt accepts another event dispatcher only until
    // that object has created its own.
    UseTestEventDispatcher();
    TApplication app(argc, argv);
    // Fixes the conversion of points to pixels at the display file's 96 dpi: 9 points become 9 *
    // 96 / 72 = 12 px, whatever the machine running the tests uses.
    app.setAttribute(Qt::AA_Use96Dpi, true);
    // Missing translations are only reported and the tests still run.
    if (const QString missing = app.InstallQtTranslations(); !missing.isEmpty())
        qWarning("%s", qPrintable(missing));
    TSoundLog::Install();
    TScanInput input;
    app.SetScanInput(&input);
    TestFonts tc;
    QTEST_SET_MAIN_SOURCE_PATH
    const int failed = QTest::qExec(&tc, argc, argv);
    // `input` is declared after `app` and so is destroyed before it. Taking the pointer back here
    // keeps the application from holding a dead object while it shuts down.
    app.SetScanInput(nullptr);
    return failed;
}
#include "tst_fonts.moc"
