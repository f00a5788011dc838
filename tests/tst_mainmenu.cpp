/*
 * Drives the main menu with key presses over a temporary run folder and compares the focus, the
 * popup menus, the dialogs, the messages and the log. A test usually writes its settings file
 * first, then calls Open, which builds the services on that folder and the menu on those services.
 * A popup or a modal dialog can hold up the key press that opened it, so whatever is to look
 * inside or answer it is set up beforehand: a timer, a modal hook or a scripted responder. Further
 * tests cover the services alone, the service password file, an unusable database and the signal
 * between two copies of the program.
 */
#include "Controls.h"
#include "Keys.h"
#include "Layout.h"
#include "TestSupport.h"

#include "app/RunServices.h"
#include "app/ScanInput.h"
#include "app/Session.h"
#include "core/Errors.h"
#include "core/EventLog.h"
#include "core/Messages.h"
#include "core/ServicePassword.h"
#include "core/Settings.h"
#include "core/Status.h"
#include "data/DbUnit.h"
#include "platform/KeyCodes.h"
#include "platform/SingleInstance.h"
#include "screens/JornScreen.h"
#include "screens/MainScreen.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <sqlite3.h>

// A run's services and its main menu, which ends first (members end in the
// reverse order of their declaration).
struct TMenuRun {
    std::unique_ptr<TRunServices> services;
    // The menu is built on a reference to the services. Moving this struct out of Open moves only
    // the pointers, so that reference stays good. Don't assign a new run over a live one: the
    // members are assigned in order, and the old services would end before the old menu.
    std::unique_ptr<TfmMain> menu;
    // The arrow reaches the menu, the dot the struct itself: m->StatusText() asks the menu,
    // m.services->Db() the services.
    TfmMain* operator->() const { return menu.get(); }
    TfmMain& operator*() const { return *menu; }
    TfmMain* get() const { return menu.get(); }
};

// Each test function works in a temporary folder of its own, but the application object is shared
// by them all. What a run changes there has to be undone when its services end, or the next test
// starts from another state.
class TestMainMenu : public QObject {
    Q_OBJECT

    TMenuRun Open(const TRunFolder& run) {
        // Settings.xml and the folders must be as the test wants them before this call, since the
        // services are built from the folder here.
        TMenuRun m;
        m.services = std::make_unique<TRunServices>(TestApp(), run.Path());
        m.menu = std::make_unique<TfmMain>(*m.services);
        m->show();
        // Key presses and focus checks need an active window. A timeout only warns, so a later
        // focus failure may have its cause here.
        if (!QTest::qWaitForWindowActive(m.get())) qWarning("main menu not active");
        return m;
    }
    static void Press(int key) { Keys::Press(key); }

    // Presses `key` and returns the captions of the popup menu it opens (closing it).
    static QStringList PopupAfter(int key, QString* menuName = nullptr) {
        QStringList captions;
        bool seen = false;
        // Queued before the key is pressed, because the press may not return while the menu is
        // open. The lambda writes to this function's locals, so the wait below keeps them alive
        // until it has run.
        QTimer::singleShot(300, [&] {
            // Without a popup the captions stay empty and menuName keeps its old value. Callers
            // use the empty list to check that a key opens no menu.
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                for (QAction* a : menu->actions())
                    captions << a->text();
                if (menuName) *menuName = menu->objectName();
                // Closing without a choice lets the press return and runs no command.
                menu->close();
            }
            // Set with or without a popup, so the wait ends as soon as the look is done.
            seen = true;
        });
        Press(key);
        if (!QTest::qWaitFor([&] { return seen; }, 3000)) qWarning("no popup");
        return captions;
    }

private slots:
    // The run's services put their scanner input, of the settings' interval
    // and sound, between the keys and the screens, and give the application
    // the run's font size for messages shown without a screen; at their end
    // both are as they were.
    void servicesServeTheRun() {
        TRunFolder run;
        run.WriteFile("Settings.xml",
                      "<S><ScanInterval Value='120'/><Sound Value='False'/><Font Size='16'/></S>");
        // Kept from before the run, to be compared once the services have ended.
        TScanInput* before = TestApp().ScanInput();
        const int fontBefore = TestApp().FontSize();
        {
            // The inner block ends the services before the last two checks, which look at what
            // their destructor put back.
            TRunServices services(TestApp(), run.Path());
            QVERIFY(TestApp().ScanInput() != before);
            QCOMPARE(TestApp().ScanInput(), &services.RunSession().Input());
            QCOMPARE(services.RunSession().Input().Interval(), 120);
            // The sound log may already hold entries from earlier, so its length is compared
            // before and after the call rather than with zero.
            const qsizetype heard = TSoundLog::Heard().size();
            services.RunSession().Input().Sound(false);
            QCOMPARE(TSoundLog::Heard().size(), heard);
            QCOMPARE(TestApp().FontSize(), 16);
            // Zero is no valid point size here, so a box that never appears fails the comparison
            // with 16.
            int boxFont = 0;
            // Set up first, since ShowMessage waits for its box and nothing after it would run
            // until the box is accepted.
            WhenModal<QMessageBox>([&](QMessageBox* box) {
                boxFont = box->font().pointSize();
                box->accept();
            });
            ShowMessage("Нет экрана");
            QCOMPARE(boxFont, 16);
        }
        QCOMPARE(TestApp().ScanInput(), before);
        QCOMPARE(TestApp().FontSize(), fontBefore);
    }

    void layoutAndTerminalNumber() {
        TRunFolder run;
        run.WriteFile("Settings.xml", "<S><PdaNumber>17</PdaNumber></S>");
        auto m = Open(run);
        QCOMPARE(m->size(), QSize(240, 321));
        QCOMPARE(m->windowTitle(), QStringLiteral("Lotbook"));
        QCOMPARE(Ctl<QLabel>(m, "lbPdaNum")->text(), QStringLiteral("N 17"));
        QCOMPARE(Ctl<QLabel>(m, "lbPdaNum")->font().pointSize(), 10);
        QVERIFY(Ctl<QLabel>(m, "lbPdaNum")->font().bold());
        // One order serves three checks: the captions by index, the places from top to bottom, and
        // the Tab order.
        const QList<QPushButton*> buttons = {
            Ctl<QPushButton>(m, "btJorn"),     Ctl<QPushButton>(m, "btView"),
            Ctl<QPushButton>(m, "btLoadIn"),   Ctl<QPushButton>(m, "btLoadOut"),
            Ctl<QPushButton>(m, "btSettings"), Ctl<QPushButton>(m, "btQuit")};
        const QStringList captions = {"1. Ввод документов", "2. Справочники", "3. Загрузка",
                                      "4. Выгрузка",        "5. Настройки",   "Выход"};
        // The commands one under another in the middle of the screen, at
        // least as wide as the design has them; the status bar across the bottom.
        for (int i = 0; i < buttons.size(); ++i) {
            QCOMPARE(buttons[i]->text(), captions[i]);
            QVERIFY(buttons[i]->width() >= 200);
            // One pixel is allowed for integer rounding. A button 200 wide at x 20 covers columns
            // 20 to 219, whose centre comes out as 119, while half of 240 is 120.
            QVERIFY(qAbs(buttons[i]->geometry().center().x() - m->width() / 2) <= 1);
            QCOMPARE(buttons[i]->font().pointSize(), 8);
        }
        // The number label goes first and the status bar last, so the check also covers the gaps
        // between them and the buttons.
        QList<QWidget*> topDown = {Ctl<QLabel>(m, "lbPdaNum")};
        topDown << QList<QWidget*>(buttons.begin(), buttons.end())
                << Ctl<QStatusBar>(m, "StatusBar1");
        VERIFY_NO_FAULTS(TopDownFaults(topDown));
        // The way out apart from the commands.
        QVERIFY(Ctl<QPushButton>(m, "btQuit")->y() -
                    Ctl<QPushButton>(m, "btSettings")->geometry().bottom() >
                25);
        const QRect status = Ctl<QStatusBar>(m, "StatusBar1")->geometry();
        // QRect's bottom is the last row inside the rectangle, not the one after it: 320 in a
        // window 321 high.
        QCOMPARE(status.bottom(), m->height() - 1);
        QCOMPARE(status.width(), m->width());
        QVERIFY(!Ctl<QStatusBar>(m, "StatusBar1")->isEnabled());
        // Tab order and the bold focused button.
        QCOMPARE(QApplication::focusWidget(), Ctl<QPushButton>(m, "btJorn"));
        QVERIFY(Ctl<QPushButton>(m, "btJorn")->font().bold());
        // The first button already has the focus, so five Tabs visit the other five. Each step
        // also checks that the button just left is no longer bold.
        for (int i = 1; i < buttons.size(); ++i) {
            Press(VK::Tab);
            QCOMPARE(QApplication::focusWidget(), buttons[i]);
            QVERIFY(buttons[i]->font().bold());
            QVERIFY(!buttons[i - 1]->font().bold());
        }
        QCOMPARE(m.services->Db()->FileName(), run.DatabaseFile());
    }

    void withoutSettingsFile() {
        TRunFolder run;
        // The picture depends on this folder: index 0 while Out is absent, 1 once it exists. It
        // has to go before Open, which shows the menu for the first time.
        QDir(run.Path()).rmdir("Out");
        auto m = Open(run);
        QCOMPARE(Ctl<QLabel>(m, "lbPdaNum")->text(), QStringLiteral("N "));
        QCOMPARE(m->ImageIndex(), 0);
        QCOMPARE(Ctl<QLabel>(m, "Image1")->pixmap().toImage(), m->ImageList1[0].toImage());
        // The indicator changes at the next activation, not before.
        QDir(run.Path()).mkdir("Out");
        QCOMPARE(m->ImageIndex(), 0);
        // A modal screen takes the activation from the menu and gives it back on closing, which is
        // when the menu looks at the folder again.
        TScreen modal(m.services->RunSession());
        // With a delay of zero the timer fires as soon as ShowModal runs its event loop, so the
        // screen closes by itself.
        QTimer::singleShot(0, &modal, &QDialog::accept);
        modal.ShowModal();
        QCOMPARE(m->ImageIndex(), 1);
        QCOMPARE(Ctl<QLabel>(m, "Image1")->pixmap().toImage(), m->ImageList1[1].toImage());
        // No password is asked: the exit closes at once.
        TScriptedResponder ui;
        // This run has no Settings.xml and so no password. The responder's empty list shows that
        // the exit asked nothing.
        Ctl<QPushButton>(m, "btQuit")->setFocus();
        Press(VK::TermEnter);
        QVERIFY(!m->isVisible());
        QVERIFY(ui.Shown.isEmpty());
    }

    void enterRunsTheFocusedCommand_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("Enter") << int(VK::Enter);
        QTest::newRow("214") << int(VK::TermEnter);
    }
    void enterRunsTheFocusedCommand() {
        QFETCH(int, key);
        TRunFolder run;
        auto m = Open(run);
        QString name;
        // The focus is on the first button after opening, so the key must give the same five
        // document kinds as the digit 1.
        QCOMPARE(PopupAfter(key, &name).size(), 5);
        QCOMPARE(name, QStringLiteral("pmKidDocs"));
        Ctl<QPushButton>(m, "btLoadIn")->setFocus();
        // Made before the key press, because the load reports in a message that needs an answer.
        TScriptedResponder ui;
        Press(key);
        QCOMPARE(ui.Shown.size(), 1); // the load ran once
        QVERIFY(ui.Shown[0].startsWith(QStringLiteral("Состояние загрузки:")));
    }

    // From the first button Up goes to the last, and Down from the last returns to the first. The
    // second Down shows the ordinary step.
    void arrowsWrapAround() {
        TRunFolder run;
        auto m = Open(run);
        Press(VK::Up);
        QCOMPARE(QApplication::focusWidget(), Ctl<QPushButton>(m, "btQuit"));
        Press(VK::Down);
        QCOMPARE(QApplication::focusWidget(), Ctl<QPushButton>(m, "btJorn"));
        Press(VK::Down);
        QCOMPARE(QApplication::focusWidget(), Ctl<QPushButton>(m, "btView"));
    }

    void digitsOpenTheMenus() {
        TRunFolder run;
        auto m = Open(run);
        QString name;
        // Digits are sent as virtual-key codes: 49 is 1 on the main row and 98 is 2 on the keypad.
        // Both rows must reach the commands.
        QCOMPARE(PopupAfter(49, &name),
                 (QStringList{"Приход", "Перемещение", "Отпуск", "Инвентаризация", "Контроль"}));
        QCOMPARE(name, QStringLiteral("pmKidDocs"));
        QList<int> tags;
        for (QAction* a : Ctl<QMenu>(m, "pmKidDocs")->actions())
            tags << a->data().toInt();
        // Each action carries its document kind as data, in menu order, so reordering the menu
        // without the data would open the wrong kind.
        QCOMPARE(tags, (QList<int>{1, 2, 3, 4, 5}));
        QCOMPARE(PopupAfter(98, &name), (QStringList{"Товары", "Поставщики", "Заказы"}));
        QCOMPARE(name, QStringLiteral("pmVew"));
        // ASync mode: 3 loads at once, no menu, and reports.
        TScriptedResponder ui;
        QCOMPARE(PopupAfter(51), QStringList());
        QCOMPARE(ui.Shown.size(), 1);
        QVERIFY(ui.Shown[0].startsWith(QStringLiteral("Состояние загрузки:")));
    }

    // A digit typed in an open menu chooses the item of its place, as Enter
    // on it does; the digit is shown beside each item.
    void digitsChooseInTheMenus_data() {
        QTest::addColumn<int>("menuKey");
        QTest::addColumn<int>("digit");
        QTest::addColumn<QString>("screen");
        QTest::addColumn<int>("kind");
        // The columns are the key that opens the menu, the key pressed inside it, the class of the
        // screen expected and its document kind. The kind stays 0 for a screen that is not
        // TfmJorn.
        QTest::newRow("document kind 4") << 49 << 52 << "TfmJorn" << 4;
        QTest::newRow("document kind 1, keypad") << 49 << 97 << "TfmJorn" << 1;
        QTest::newRow("references: orders") << 50 << 51 << "TfmZakazi" << 0;
    }
    void digitsChooseInTheMenus() {
        QFETCH(int, menuKey);
        QFETCH(int, digit);
        QFETCH(QString, screen);
        QFETCH(int, kind);
        TRunFolder run;
        auto m = Open(run);
        QString shown;
        int shownKind = 0;
        QStringList shortcuts;
        // Three steps are nested here: the timer finds the open menu, a hook is set for the coming
        // dialog, and only then is the digit pressed. Hooking after the press would be too late
        // for a dialog that holds it up.
        QTimer::singleShot(300, [&] {
            QMenu* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            // A failed check returns from the lambda only. The name then stays empty and the wait
            // below fails the test.
            QVERIFY(menu);
            for (QAction* a : menu->actions())
                shortcuts << a->shortcut().toString();
            WhenModal<QDialog>([&](QDialog* d) {
                shown = QString::fromLatin1(d->metaObject()->className());
                if (auto* jorn = qobject_cast<TfmJorn*>(d)) shownKind = jorn->Kind();
                d->reject();
            });
            Keys::Press(digit);
        });
        Press(menuKey);
        // The digit may be held back for a moment to tell it from scanner input, so the screen is
        // waited for.
        QTRY_VERIFY(!shown.isEmpty());
        QCOMPARE(shown, screen);
        QCOMPARE(shownKind, kind);
        QCOMPARE(shortcuts.first(), QStringLiteral("1"));
        // The last shortcut equals the number of items: 5 in the documents menu, 3 in the
        // references.
        QCOMPARE(shortcuts.last(), QString::number(shortcuts.size()));
    }

    void wifiModeOffersTheLoadMenu() {
        TRunFolder run;
        // ExchangeMode 1 puts a menu in front of the load, and an InDir that does not exist stops
        // the chosen load early with a known message.
        run.WriteFile("Settings.xml", "<S><ExchangeMode Value='1'/><Dirs InDir='.\\Nowhere'/></S>");
        auto m = Open(run);
        QString name;
        const QStringList items = PopupAfter(51, &name);
        QCOMPARE(name, QStringLiteral("pmWiFi"));
        QCOMPARE(items, (QStringList{"Заказы", "Номенклатура"}));
        QCOMPARE(Ctl<QAction>(m, "miZakaz")->data().toInt(), 1);
        QCOMPARE(Ctl<QAction>(m, "miNomenkl")->data().toInt(), 2);
        QCOMPARE(Ctl<QAction>(m, "miZakaz")->shortcut(), QKeySequence(Qt::Key_1));
        // A digit in the open menu chooses its item and closes the menu (once
        // the scanner's pause has shown it typed by hand).
        QAction* chosen = nullptr;
        QTimer::singleShot(300, [&] {
            QMenu* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            QVERIFY(menu);
            Keys::Press(50);
            Keys::Settle();
            // The action is noted only if the digit has closed the menu. Otherwise the pointer
            // stays null and the comparison below fails.
            chosen = menu->isVisible() ? nullptr : Ctl<QAction>(m, "miNomenkl");
        });
        TScriptedResponder ui;
        Ctl<QPushButton>(m, "btLoadIn")->setFocus();
        Press(VK::TermEnter);
        QTRY_COMPARE(chosen, Ctl<QAction>(m, "miNomenkl"));
        QVERIFY(!QApplication::activePopupWidget());
        // The nomenclature load ran (and found no InDir in this folder).
        QCOMPARE(ui.Shown, QStringList{"Не найден каталог загрузки!"});
    }

    void exitPassword_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<bool>("closes");
        QTest::newRow("setting") << "Secret" << false << true;
        QTest::newRow("service password") << "mogu47" << false << true;
        // Both passwords are compared with regard to case, so each has a row that differs from the
        // right answer in case alone.
        QTest::newRow("other case") << "secret" << false << false;
        QTest::newRow("service other case") << "MOGU47" << false << false;
        QTest::newRow("wrong") << "123" << false << false;
        QTest::newRow("cancelled") << "" << true << false;
    }
    void exitPassword() {
        QFETCH(QString, answer);
        QFETCH(bool, cancel);
        QFETCH(bool, closes);
        TRunFolder run;
        run.WriteFile("Settings.xml", "<S><Password Value='Secret'/></S>");
        // Written before the menu opens, so that either password, the setting's or the service
        // one, can close it.
        QVERIFY(SetServicePassword(run.Path(), "mogu47"));
        QFile hash(ServicePasswordFile(run.Path()));
        QVERIFY(hash.open(QIODevice::ReadOnly));
        const QByteArray stored = hash.readAll();
        QVERIFY(stored.startsWith("pbkdf2-sha256$"));
        // The file must hold only the derived value, with no trace of the password as typed.
        QVERIFY(!stored.contains("mogu47"));
        auto m = Open(run);
        TScriptedResponder ui;
        // An empty queue stands for a cancelled prompt, which is why the cancel row adds nothing.
        if (!cancel) ui.Passwords.enqueue(answer);
        Ctl<QPushButton>(m, "btQuit")->click();
        // Exactly one prompt is expected in every row, so a wrong answer leaves the menu open
        // without asking again.
        QCOMPARE(ui.Shown, QStringList{"Введите пароль|Введите пароль"});
        QCOMPARE(!m->isVisible(), closes);
    }

    void settingsPasswordPrompt() {
        TRunFolder run;
        run.WriteFile("Settings.xml", "<S><Password Value='1'/></S>");
        auto m = Open(run);
        TScriptedResponder ui;
        // 53 is the digit 5, the settings button. No password is queued, so the prompt counts as
        // cancelled and the menu stays.
        Press(53);
        QTRY_COMPARE(ui.Shown, QStringList{"Введите пароль|Введите пароль к настройкам"});
        QVERIFY(m->isVisible());
    }

    void serviceFileMissingOrBroken() {
        TRunFolder run;
        // With no file every password is refused, and nothing is thrown.
        QVERIFY(!IsServicePassword(run.Path(), "mogu47"));
        // A file holding the bare password is not in the derived format, so even the matching text
        // is refused.
        run.WriteFile("ServicePassword.hash", "mogu47\n");
        QVERIFY(!IsServicePassword(run.Path(), "mogu47"));
        // Setting a password replaces the unreadable file. After that only the new one is
        // accepted, not the old one and not an empty one.
        QVERIFY(SetServicePassword(run.Path(), "new one"));
        QVERIFY(IsServicePassword(run.Path(), "new one"));
        QVERIFY(!IsServicePassword(run.Path(), "mogu47"));
        QVERIFY(!IsServicePassword(run.Path(), ""));
    }

    // The key derivation is PBKDF2-HMAC-SHA-256 as published: a hash file
    // written by any earlier installation still opens.
    void servicePasswordDerivationAsPublished() {
        // The arguments are password, salt, rounds and length in bytes; 32 bytes give 64 hex
        // digits and fill exactly one SHA-256 block.
        QCOMPARE(Pbkdf2Sha256("password", "salt", 1, 32).toHex(),
                 QByteArray("120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b"));
        // A single round never reaches the step that combines the result with further rounds, so a
        // second vector with two rounds covers it.
        QCOMPARE(Pbkdf2Sha256("password", "salt", 2, 32).toHex(),
                 QByteArray("ae4d0c95af6b46d32d0adff928f06dd02a303f8ef3c251dfd6e2d85a95474c43"));
        TRunFolder run;
        // Written by hand rather than by SetServicePassword, so a change of format made alike in
        // writing and reading would still fail here. The fields between the dollar signs are the
        // scheme, the rounds, the salt and the derived key, the last two in hex.
        run.WriteFile("ServicePassword.hash",
                      "pbkdf2-sha256$4096$73616c74$"
                      "c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a\n");
        QVERIFY(IsServicePassword(run.Path(), "password"));
        QVERIFY(!IsServicePassword(run.Path(), "Password"));
    }

    void escapeAndTerminalEscapeKeys() {
        TRunFolder run;
        auto m = Open(run);
        Press(VK::Escape);
        QVERIFY(m->isVisible());
        // The terminal's escape key leaves the program only from the exit button, while the plain
        // Escape above does not close the menu from the first button.
        Press(VK::TermEscape); // on the first button: nothing
        QVERIFY(m->isVisible());
        Ctl<QPushButton>(m, "btQuit")->setFocus();
        Press(VK::TermEscape);
        QVERIFY(!m->isVisible());
    }

    void uncaughtErrorLeavesMenuUsable() {
        TRunFolder run;
        auto m = Open(run);
        bool thrown = false;
        // The error is thrown from an event handler, so it passes through the application's event
        // delivery, which must log it and let the loop go on. The flag is set first, as nothing
        // after the throw runs.
        QTimer::singleShot(0, m.get(), [&] {
            thrown = true;
            throw ELotbookError(QStringLiteral("Сбой в обработчике"));
        });
        QTRY_VERIFY(thrown);
        QTest::qWait(10);
        // Only the end of the line is compared, since the log may put something before the
        // message.
        QVERIFY(ReadLogLines(LogFileName()).last().endsWith(QStringLiteral("Сбой в обработчике")));
        QCOMPARE(PopupAfter(49).size(), 5);
    }

    void statusBarShowsProgress() {
        TRunFolder run;
        auto m = Open(run);
        // ShowStatus is a free function that is handed no menu, yet its text must reach the open
        // menu's status bar. An empty text clears it.
        ShowStatus(QStringLiteral("Загрузка номенклатуры: 1000"));
        QCOMPARE(m->StatusText(), QStringLiteral("Загрузка номенклатуры: 1000"));
        ShowStatus(QString());
        QCOMPARE(m->StatusText(), QString());
    }

    // The longest texts of the loaders and the unloading show whole in the
    // status bar, which has its whole width for them.
    void statusBarShowsWholeTexts_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("clearing") << QStringLiteral("Очистка справочника Номенклатура");
        QTest::newRow("clearing supplier codes")
            << QStringLiteral("Очистка справочника Коды тов. поставщика");
        QTest::newRow("progress") << QStringLiteral("Загрузка кодов пост-ка: 1234567");
        QTest::newRow("copying") << QStringLiteral("Копируем \\\\server\\exchange\\In\\zakazi.dbf");
    }
    void statusBarShowsWholeTexts() {
        QFETCH(QString, text);
        TRunFolder run;
        auto m = Open(run);
        ShowStatus(text);
        QCOMPARE(m->StatusText(), text);
        QLabel* panel = Ctl<QStatusBar>(m, "StatusBar1")->findChild<QLabel*>("StatusPanel0");
        QVERIFY(panel);
        // Intersecting the panel with the window must leave it unchanged, which means no part of
        // it is cut off at an edge.
        QCOMPARE(QRect(panel->mapTo(m.get(), QPoint(0, 0)), panel->size()) & m->rect(),
                 QRect(panel->mapTo(m.get(), QPoint(0, 0)), panel->size()));
        // In a bar 240 wide the panel must be wider than 180.
        QVERIFY(panel->width() > Ctl<QStatusBar>(m, "StatusBar1")->width() * 3 / 4);
        const QRect room = panel->contentsRect();
        // Measures the text in the panel's own font and alignment with word wrap, so a long text
        // may take more lines as long as the height allows.
        const QRect needed =
            QFontMetrics(panel->font())
                .boundingRect(room, int(panel->alignment()) | Qt::TextWordWrap, text);
        // Only the size is compared. The measured rectangle is moved to the corner of the room
        // first, because the alignment can place it elsewhere.
        QVERIFY2(room.contains(QRect(room.topLeft(), needed.size())),
                 qPrintable(QStringLiteral("%1×%2 in %3×%4")
                                .arg(needed.width())
                                .arg(needed.height())
                                .arg(room.width())
                                .arg(room.height())));
        // Clears the text so that it does not stay behind for the next row.
        ShowStatus(QString());
    }

    void unusableDatabaseIsReportedOnce_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("says");
        QTest::newRow("missing") << "missing"
                                 << "не найден";
        QTest::newRow("damaged") << "damaged"
                                 << "поврежден или не является базой данных";
        QTest::newRow("locked by another program") << "locked"
                                                   << "используется другой программой";
    }
    void unusableDatabaseIsReportedOnce() {
        QFETCH(QString, kind);
        QFETCH(QString, says);
        // Only the locked case asks for a database, as there must be a real one to lock. The
        // missing case has to find none.
        TRunFolder run(kind == "locked");
        // 8192 equal bytes lack the header of an SQLite file, so the file exists but cannot be
        // read as a database.
        if (kind == "damaged") run.WriteFile("dbLotbook.s3db", QByteArray(8192, '\x5a'));
        sqlite3* other = nullptr;
        if (kind == "locked") {
            QCOMPARE(sqlite3_open(run.DatabaseFile().toUtf8().constData(), &other), SQLITE_OK);
            // The transaction is left open on purpose: this second connection keeps its lock until
            // it is closed below.
            QCOMPARE(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
        }
        // Made before the services, because their constructor already reports the error.
        TScriptedResponder ui;
        {
            TRunServices mServices(TestApp(), run.Path());
            QVERIFY(!mServices.DatabaseError().isEmpty());
            // No session, so no main menu: the program ends.
            QVERIFY(!mServices.Session());
            // Session gives null without a database, while RunSession returns a reference and has
            // to throw instead.
            QVERIFY_THROWS_EXCEPTION(ELotbookError, mServices.RunSession());
        }
        // Closing rolls back the open transaction. In the other two cases the pointer is null,
        // which SQLite accepts and ignores.
        sqlite3_close(other);
        // Counted after the services have ended, so a second report from their destructor would
        // fail too.
        QCOMPARE(ui.Shown.size(), 1);
        QVERIFY2(ui.Shown[0].contains(says), qPrintable(ui.Shown[0]));
        QVERIFY(ui.Shown[0].contains(run.DatabaseFile()));
        QVERIFY(ReadLogLines(LogFileName()).last().contains(says));
    }

    void secondStartSignalsTheFirst() {
        QTemporaryDir dir, other;
        TSingleInstance first(dir.path());
        // Before anyone listens on the folder there is no copy to signal, so the first start goes
        // on to listen.
        QVERIFY(!first.SignalRunningCopy());
        QVERIFY(first.Listen());
        int raised = 0;
        connect(&first, &TSingleInstance::BringToFront, this, [&] { ++raised; });
        TSingleInstance second(dir.path());
        QVERIFY(second.SignalRunningCopy());
        // The signal arrives through the event loop, so it is waited for rather than read at once.
        QTRY_COMPARE(raised, 1);
        // Copies are told apart by their folder: the first one is still listening, but not for
        // this path.
        TSingleInstance elsewhere(other.path());
        QVERIFY(!elsewhere.SignalRunningCopy());
    }
};

LOTBOOK_TEST_MAIN(TestMainMenu)
#include "tst_mainmenu.moc"
