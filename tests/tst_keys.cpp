/*
 * Feeds key presses and scanner input to real screens and checks what they do: where the focus
 * goes, which dialog opens, what the screen returns. Cases() maps a row name to a function, and
 * keyReachesTheScreen runs one such function per row on the goods, barcodes, supplier, orders and
 * documents that init() inserts. Modal screens go through Show(), which queues the key presses
 * before the screen blocks, while dialogs opened by a key are handled by a WhenModal callback that
 * must be registered before that key is pressed. Two further tests check the decoding of key
 * events without a native code and the activation of stacked windows.
 */
#include "Controls.h"
#include "Keys.h"
#include "ScreenTest.h"
#include "TestSupport.h"

#include "app/RunServices.h"
#include "app/ScanInput.h"
#include "app/Session.h"
#include "core/Settings.h"
#include "data/DbUnit.h"
#include "data/Tovar.h"
#include "platform/KeyCodes.h"
#include "platform/SystemClock.h"
#include "screens/DocScreen.h"
#include "screens/DocStringScreen.h"
#include "screens/GoodsScreen.h"
#include "screens/InputTovarScreen.h"
#include "screens/JornScreen.h"
#include "screens/MainScreen.h"
#include "screens/PostScreen.h"
#include "screens/PrihDocStrScreen.h"
#include "screens/PrihodDocScreen.h"
#include "screens/SelectTovarScreen.h"
#include "screens/SettingsScreen.h"
#include "screens/ZakaziScreen.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>

// Each screen takes its keys as the window system delivers them: to the
// screen's window first, then to its focused control. One row a screen and
// key; every row drives the real screen through its window only.
class TestKeys : public TScreenTest {
    Q_OBJECT

    // Shows `screen` modally, runs `act` once it is up and closes it if still open.
    static int Show(TScreen* screen, const std::function<void()>& act) {
        // The timer has to be queued before ShowModal, which returns once the screen has closed.
        // With a delay of zero it fires from the modal event loop, so `act` runs while the screen
        // is up.
        QTimer::singleShot(0, screen, [screen, act] {
            Keys::Target(); // the new screen comes to the front and takes the keys
            act();
            // When `act` has already closed the screen its result must stand, for example Accepted
            // after a confirming scan. Calling done() on a screen still open ends the modal loop,
            // so a row whose keys did not close it cannot hang.
            if (screen->isVisible()) static_cast<QDialog*>(screen)->done(QDialog::Rejected);
        });
        return screen->ShowModal();
    }
    // The name of the focused control of the topmost screen.
    static QString Focused() {
        // With nothing focused the name is empty, so a comparison in a row fails with a readable
        // message instead of dereferencing null.
        QWidget* w = QApplication::focusWidget();
        return w ? w->objectName() : QString();
    }

    using Case = std::function<void(TestKeys*)>;
    static const QMap<QString, Case>& Cases();

private slots:
    void init() {
        StartRun();
        // Goods 124 and 125 lie inside group 1, while 126 stands beside the group at the top
        // level.
        db->ExecQuery({"INSERT INTO GOODS (KOD, ISELEM, PARENT, NAME, PRICE, IsDiv, EdUch, "
                       "SrokHran, Articul) VALUES",
                       "(1, 0, 0, 'Молочные', 0, 0, '', 0, ''),",
                       "(124, 1, 1, 'Молоко 1л', 55.9, 0, 'шт', 0, 'M-124'),",
                       "(125, 1, 1, 'Кефир', 48, 0, 'шт', 0, ''),",
                       "(126, 1, 0, 'Масло', 120, 0, 'шт', 0, '')"});
        // Goods 125 and 126 share one barcode on purpose: looking it up is ambiguous and brings up
        // the selection dialog. The code of 124 is unique and finds its goods at once.
        db->ExecQuery({"INSERT INTO ShtrCodes (Kod, ShtrCode) VALUES (124, '4601234567893'),",
                       "(125, '4600000000017'), (126, '4600000000017')"});
        db->ExecQuery({"INSERT INTO Postav (Kod, Name, Zak, UrName, Okpo) VALUES",
                       "(7, 'Молзавод', '', 'ООО Молзавод', '123')"});
        // For goods 124 the order is 10 with 4 already received, so 10 - 4 = 6 is the quantity
        // that the receipt line row expects.
        db->ExecQuery({"INSERT INTO Zakazi (PostKod, TovKod, Kvo, KvoPrih, Price) VALUES",
                       "(7, 124, 10, 4, 50), (7, 125, 3, 0, 40)"});
        // Document 1 has type 2 and gets a line below; the transfer row that starts on the grid
        // loads it.
        db->ExecQuery({"INSERT INTO DocsHead (IdDoc, DocType, DocDate, IdObj1, Comment) VALUES",
                       "(1, 2, 0, 0, 'склад'), (2, 1, 0, 7, '')"});
        db->ExecQuery({"INSERT INTO DocsStr (IdDoc, NumStr, Tov, Kvo, FindKey) VALUES",
                       "(1, 1, 124, 2, '124')"});
        // Committed, because one row closes this database and lets the main menu open it again,
        // and the data has to be there.
        db->Commit();
    }
    void cleanup() {
        TestInput().ScanFlush();
        EndRun();
    }

    // A screen a test waits for that never comes fails that test.
    void waitForAScreenThatNeverComes() {
        // The failure expected here is the one WhenModal reports when its 100 ms run out; waiting
        // 300 ms lets that happen inside this test. If WhenModal stayed silent, the QVERIFY below
        // would pass where a failure is expected, and Qt Test counts that as a failed test.
        QEXPECT_FAIL("", "no message box is shown", Continue);
        bool acted = false;
        WhenModal<QMessageBox>([&](QMessageBox*) { acted = true; }, 100);
        QTest::qWait(300);
        QVERIFY(!acted);
    }

    void keyReachesTheScreen_data() {
        QTest::addColumn<QString>("name");
        // QMap keeps its keys sorted, so the rows run in alphabetical order of their names and not
        // in the order in which Cases() lists them. A row must not depend on another one.
        for (const QString& name : Cases().keys())
            QTest::newRow(qPrintable(name)) << name;
    }
    void keyReachesTheScreen() {
        QFETCH(QString, name);
        // The row's function is a lambda without captures, so it gets the test object as an
        // argument to reach `run` and `session`. A failed QVERIFY inside it returns from that
        // lambda, or from a nested one, and not from the caller.
        Cases()[name](this);
    }

    // A key that a test or another program makes up has no native code (on
    // Windows the code is otherwise the window system's): it is read from
    // Qt's key, its text and its modifiers, the terminal's keys included.
    void keyWithoutNativeCode_data() {
        QTest::addColumn<int>("qtKey");
        QTest::addColumn<Qt::KeyboardModifiers>("mods");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("expected");
        QTest::newRow("Enter") << int(Qt::Key_Return) << Qt::KeyboardModifiers() << "\r"
                               << VK::Enter;
        // Qt gives the keypad and the main row the same key and text. The keypad modifier alone
        // separates this row from the next one, which expects Key0 + 5.
        QTest::newRow("keypad 5") << int(Qt::Key_5) << Qt::KeyboardModifiers(Qt::KeypadModifier)
                                  << "5" << VK::Numpad0 + 5;
        QTest::newRow("main row 5")
            << int(Qt::Key_5) << Qt::KeyboardModifiers() << "5" << VK::Key0 + 5;
        QTest::newRow("F4") << int(Qt::Key_F4) << Qt::KeyboardModifiers() << "" << VK::F4;
        QTest::newRow("terminal's Enter")
            << VK::TermEnter << Qt::KeyboardModifiers() << "" << VK::TermEnter;
        // There is no Qt key here, so the code has to come from the text, character 29. The next
        // row has the same character but names a key, and there the key wins.
        QTest::newRow("group separator as a character")
            << 0 << Qt::KeyboardModifiers() << QString(QChar(29)) << VK::GroupSeparator;
        QTest::newRow("Ctrl+]") << int(Qt::Key_BracketRight)
                                << Qt::KeyboardModifiers(Qt::ControlModifier) << QString(QChar(29))
                                << VK::OemCloseBracket;
    }
    void keyWithoutNativeCode() {
        QFETCH(int, qtKey);
        QFETCH(Qt::KeyboardModifiers, mods);
        QFETCH(QString, text);
        QFETCH(int, expected);
        const QKeyEvent press(QEvent::KeyPress, qtKey, mods, text);
        // Guards the premise of the test: an event built with this constructor carries no native
        // code, so WinKeyCode has to work from the other fields.
        QCOMPARE(press.nativeVirtualKey(), 0u);
        QCOMPARE(WinKeyCode(&press), expected);
    }

    // Without a window manager the program itself makes the screen that
    // comes up active, and the one it covered when it goes (a message box
    // over a screen, a screen over the main menu).
    void theScreenOnTopIsActive() {
        TScreen under(*session);
        under.setObjectName("under");
        under.setFixedSize(240, 320);
        under.show();
        // Activation arrives through the event loop, so it is polled for and not checked once.
        QTRY_VERIFY(under.isActiveWindow());
        {
            // The inner block destroys `over` at its end, and that is what must make `under`
            // active again. The message box is hidden first, so both ways for a window to go are
            // covered.
            TScreen over(*session);
            over.setFixedSize(240, 320);
            over.show();
            QTRY_VERIFY(over.isActiveWindow());
            QMessageBox box(QMessageBox::NoIcon, QString(), QStringLiteral("Сообщение"),
                            QMessageBox::Ok, &over);
            box.show();
            QTRY_VERIFY(box.isActiveWindow());
            box.hide();
            QTRY_VERIFY(over.isActiveWindow());
        }
        QTRY_VERIFY(under.isActiveWindow());
        QCOMPARE(Keys::Target(), under.windowHandle());
    }
};

const QMap<QString, TestKeys::Case>& TestKeys::Cases() {
    // Built on the first call and kept for the whole run, so the returned reference stays valid
    // for both the data function and the test.
    static const QMap<QString, Case> cases = {
        {"main menu: digit 2 opens the reference menu",
         [](TestKeys* t) {
             TRunServices mServices(TestApp(), t->run->Path());
             TfmMain m(mServices);
             m.show();
             QVERIFY(QTest::qWaitForWindowActive(&m));
             QString opened;
             // Started before the key is pressed, so that the menu is named and closed even if
             // Press does not return while the menu is open. Code 50 is the digit 2.
             QTimer::singleShot(300, [&] {
                 if (QWidget* popup = QApplication::activePopupWidget()) {
                     opened = popup->objectName();
                     Keys::Press(VK::Escape);
                 }
             });
             Keys::Press(50);
             QTRY_COMPARE(opened, QStringLiteral("pmVew"));
         }},
        {"main menu: Down to a button, Enter runs it",
         [](TestKeys* t) {
             // The main menu opens the database itself.
             t->CloseRun();
             TRunServices mServices(TestApp(), t->run->Path());
             TfmMain m(mServices);
             m.show();
             QVERIFY(QTest::qWaitForWindowActive(&m));
             TScriptedResponder ui;
             for (int i = 0; i < 3; ++i)
                 Keys::Press(VK::Down);
             QCOMPARE(Focused(), QStringLiteral("btLoadOut"));
             Keys::Press(VK::TermEnter);
             // The press may return before the work is done, so the message is polled for.
             QTRY_COMPARE(ui.Shown.size(), 1);
             QVERIFY2(ui.Shown[0].startsWith(QStringLiteral("Выгружено документов:")),
                      qPrintable(ui.Shown[0]));
         }},
        {"journal: digit 3 moves to the kind, Insert opens a new document",
         [](TestKeys* t) {
             TfmJorn jorn(*t->session);
             jorn.SetKind(2);
             int opened = 0;
             Show(&jorn, [&] {
                 QCOMPARE(Focused(), QStringLiteral("gr"));
                 Keys::Press(51);
                 Keys::Settle();
                 QCOMPARE(Focused(), QStringLiteral("cmbKind"));
                 // Registered before Insert, because the new document is modal and the key press
                 // may not return until it closes. The document's type must be the kind set above,
                 // 2.
                 WhenModal<TfmDoc>([&](TfmDoc* doc) {
                     opened = doc->DocType();
                     Keys::Press(VK::Escape);
                 });
                 Keys::Press(VK::Insert);
             });
             QCOMPARE(opened, 2);
         }},
        {"transfer: a scan in the comment replaces it",
         [](TestKeys* t) {
             std::unique_ptr<TfmDoc> doc(TfmDoc::CreateNewDoc(*t->session, nullptr, 2));
             QString comment;
             Show(doc.get(), [&] {
                 QCOMPARE(Focused(), QStringLiteral("edComment"));
                 // The old text shows the difference between replacing and typing: digits merely
                 // typed at the end would give "old46000000001269999".
                 Ctl<QLineEdit>(doc, "edComment")->setText("old");
                 Keys::Scan("46000000001269999", 5);
                 comment = Ctl<QLineEdit>(doc, "edComment")->text();
             });
             QCOMPARE(comment, QStringLiteral("46000000001269999"));
         }},
        {"transfer: opens on its grid, digit 1 adds a line",
         [](TestKeys* t) {
             // A loaded document starts on its grid, whereas the new one in the row above starts
             // on its comment. That is why digit 1 (code 49) can act as a command here.
             std::unique_ptr<TfmDoc> doc(TfmDoc::CreateLoadDoc(*t->session, nullptr, 1));
             bool entry = false;
             Show(doc.get(), [&] {
                 QCOMPARE(Focused(), QStringLiteral("gr"));
                 WhenModal<TfmDocString>([&](TfmDocString*) {
                     entry = true;
                     Keys::Press(VK::Escape);
                 });
                 Keys::Press(49);
                 Keys::Settle();
             });
             QVERIFY(entry);
         }},
        {"transfer line: a scan finds the goods, the next scan confirms the line",
         [](TestKeys* t) {
             TfmDocString* ds = t->session->Shared<TfmDocString>();
             ds->SetDocType(2);
             ds->InitStr(0);
             int tov = 0;
             QString focus;
             const int result = Show(ds, [&] {
                 // The first scan fills in goods 124 and moves to the quantity. The second closes
                 // the line with Accepted, and its code stays in PendingCode, from where it can
                 // still be read after the screen is gone.
                 Keys::Scan("4601234567893", 5);
                 tov = ds->Tov();
                 focus = Focused();
                 Keys::Scan("4601234567893", 5);
             });
             QCOMPARE(tov, 124);
             QCOMPARE(focus, QStringLiteral("edKvo"));
             QCOMPARE(result, int(QDialog::Accepted));
             QCOMPARE(ds->PendingCode(), QStringLiteral("4601234567893"));
         }},
        {"transfer line: a long scan is taken whole, the not-found dialog takes 3",
         [](TestKeys* t) {
             TfmDocString* ds = t->session->Shared<TfmDocString>();
             ds->SetDocType(2);
             ds->InitStr(0);
             QString code, focus;
             Show(ds, [&] {
                 // No goods has this 17-digit code, so the scan itself brings up the dialog. Digit
                 // 3 (code 51) must move the focus inside it, and Escape then closes it so that
                 // the scan can finish.
                 WhenModal<TfmInputTovar>([&](TfmInputTovar*) {
                     Keys::Press(51);
                     Keys::Settle();
                     focus = Focused();
                     Keys::Press(VK::Escape);
                 });
                 Keys::Scan("46000000001269999", 5);
                 code = Ctl<QLineEdit>(ds, "edShtrCode")->text();
             });
             QCOMPARE(code, QStringLiteral("46000000001269999"));
             QCOMPARE(focus, QStringLiteral("edNewTovar"));
         }},
        {"selection dialog: Enter takes the first goods",
         [](TestKeys* t) {
             // The dialog comes up inside FindByShtrCode, so its answer has to be arranged first.
             // The code belongs to 125 and 126, and Enter takes 125.
             WhenModal<TfmSelectTovar>([](TfmSelectTovar*) { Keys::Press(VK::Enter); });
             TTovar goods(t->session->Db(), t->session->Settings().WeightMasks,
                          TfmSelectTovar::ChooserOf(*t->session));
             goods.FindByShtrCode("4600000000017");
             QVERIFY(goods.Found);
             QCOMPARE(goods.Kod, 125);
         }},
        {"receipt: F4 opens the suppliers, Enter picks one",
         [](TestKeys* t) {
             TfmPrihodDoc* doc = t->session->Shared<TfmPrihodDoc>();
             doc->NewDoc();
             Show(doc, [&] {
                 QCOMPARE(Focused(), QStringLiteral("edPost"));
                 WhenModal<TfmPost>([](TfmPost*) {
                     Keys::Press(VK::Down);
                     Keys::Press(VK::Enter);
                 });
                 Keys::Press(VK::F4);
             });
             QCOMPARE(doc->PostKod(), 7);
         }},
        {"receipt line: a scan shows the goods with its order",
         [](TestKeys* t) {
             TfmPrihDocStr* ds = t->session->Shared<TfmPrihDocStr>();
             ds->SetDocType(1);
             ds->InitStr(0, 7, 2);
             QString kvo, focus, kvoAfter;
             Show(ds, [&] {
                 Keys::Scan("4601234567893", 5);
                 kvo = Ctl<QLineEdit>(ds, "edKvo")->text();
                 focus = Focused();
                 // A scan in the quantity is dropped: none of its digits are typed.
                 Keys::Scan("4600000000017", 5);
                 Keys::Settle();
                 kvoAfter = Ctl<QLineEdit>(ds, "edKvo")->text();
             });
             QCOMPARE(ds->Tov(), 124);
             QCOMPARE(kvo, QStringLiteral("6"));
             QCOMPARE(focus, QStringLiteral("edKvo"));
             QCOMPARE(kvoAfter, QStringLiteral("6"));
         }},
        {"goods browser: Enter opens a group, Escape leaves",
         [](TestKeys* t) {
             TfmGoods goods(*t->session);
             QStringList path;
             const int result = Show(&goods, [&] {
                 Keys::Press(VK::Enter); // Молочные, the first line
                 path = goods.PathCaptions();
                 Keys::Press(VK::Escape);
             });
             QCOMPARE(path.size(), 2);
             QCOMPARE(result, int(QDialog::Rejected));
         }},
        {"orders browser: Enter picks the current line",
         [](TestKeys* t) {
             TfmZakazi orders(*t->session);
             // Supplier 7 has two orders, for 124 and 125, so Down has a second line to go to. The
             // check that `first` and `second` differ proves that it moved before Enter picked.
             orders.RefreshOrders(0, 7);
             orders.SetPickerMode(true);
             int first = 0, second = 0;
             const int result = Show(&orders, [&] {
                 first = orders.CurrentTovKod();
                 Keys::Press(VK::Down);
                 second = orders.CurrentTovKod();
                 Keys::Press(VK::Enter);
             });
             QCOMPARE(result, int(QDialog::Accepted));
             QVERIFY(first != second);
             QCOMPARE(orders.SelectedKod(), second);
         }},
        {"settings: Right moves on, the hot key opens the calendar",
         [](TestKeys* t) {
             TTestClock clock;
             clock.Now = QDateTime(QDate(2024, 3, 10), QTime(14, 25));
             // Down is made the hot key on purpose: the same key that moves between controls
             // elsewhere must open the calendar when the date has the focus.
             t->session->Settings().EditButtonHotKey = VK::Down;
             TfmSettings s(*t->session);
             bool calendar = false;
             QDate date;
             Show(&s, [&] {
                 QCOMPARE(Focused(), QStringLiteral("btShrink"));
                 Keys::Press(VK::Right);
                 QVERIFY(Ctl<QDateEdit>(s, "edDate")->hasFocus());
                 Keys::Press(VK::Down);
                 calendar = QTest::qWaitFor(
                     [&] { return Ctl<QDateEdit>(s, "edDate")->calendarWidget()->isVisible(); },
                     2000);
                 // The first Escape is meant for the calendar. Without an open calendar it would
                 // close the screen, so it is sent only after the calendar was seen; the second
                 // Escape leaves the screen, and the clock must not have been set.
                 if (calendar) Keys::Press(VK::Escape);
                 date = Ctl<QDateEdit>(s, "edDate")->date();
                 Keys::Press(VK::Escape);
             });
             QVERIFY(calendar);
             QCOMPARE(date, QDate(2024, 3, 10));
             QVERIFY(clock.Sets.isEmpty());
         }},
    };
    return cases;
}

LOTBOOK_TEST_MAIN(TestKeys)
#include "tst_keys.moc"
