/*
 * Drives the settings dialog with key presses and direct control changes, then checks what reached
 * the settings object, the clock, the database file and the battery monitor. For each test init
 * builds a run folder, settings, a database, a session and a fixed test clock, and cleanup
 * releases them in reverse order. Dialog tests mostly go through Run, which blocks in the modal
 * loop while a timer carries out the test's steps, so outcomes are compared after it returns. The
 * two main menu tests release the session and database first and build run services of their own
 * on the same folder.
 */
#include "Controls.h"
#include "Keys.h"
#include "Layout.h"
#include "TestSupport.h"

#include "app/RunServices.h"
#include "app/Session.h"
#include "core/BatteryTimer.h"
#include "core/EventLog.h"
#include "core/Settings.h"
#include "data/DbUnit.h"
#include "platform/KeyCodes.h"
#include "platform/SystemClock.h"
#include "screens/MainScreen.h"
#include "screens/SettingsScreen.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

namespace {

// A key typed by hand: it reaches its field about 50 ms later.
void Type(int key) {
    Keys::Press(key);
    // Without this wait a check right after the key would still read the field's old value; the
    // hour case in clockSetOnlyAfterAChange shows that by using Press instead.
    Keys::Settle();
}

// For keys whose effect is checked at once, such as moves and commands. A digit sent this way has
// not reached its field when the call returns.
void Press(int key) {
    Keys::Press(key);
}

} // namespace

// QtTest calls init before and cleanup after every test function and every data row, so settings
// or clock values changed by one row do not reach the next.
class TestSettingsScreen : public QObject {
    Q_OBJECT

    std::unique_ptr<TRunFolder> run;
    std::unique_ptr<TDBUnit> db;
    // The session works on this very object: tests change it before opening the screen and read
    // back here what the screen stored.
    TSettings settings;
    std::unique_ptr<TSession> session;
    // Constructing it is enough for the screen to read its Now; it is not passed to the session.
    // Attempts to set the time are collected in Sets.
    std::unique_ptr<TTestClock> clock;

    // Opens the screen modally, runs `act` on it once it is up, and returns its result.
    int Run(const std::function<void(TfmSettings*)>& act) {
        // The screen lives on the stack, so its controls are gone once Run returns. Whatever a
        // test needs afterwards must be copied out inside act.
        TfmSettings screen(*session);
        bool acted = false;
        // A zero timer waits for an event loop, so this runs inside ShowModal below. With the
        // screen as its context the timer dies with the screen, and the captured references cannot
        // outlive their objects.
        QTimer::singleShot(0, &screen, [&] {
            if (!QTest::qWaitForWindowActive(&screen)) qWarning("settings screen not active");
            act(&screen);
            acted = true;
            // Ends the modal loop when act left the screen open, and the result is then that of
            // reject. A check that fails inside act returns from act alone, so the screen is
            // closed in that case too.
            if (screen.isVisible()) screen.reject();
        });
        const int result = screen.ShowModal();
        if (!acted) qWarning("the screen closed before the test acted");
        return result;
    }

private slots:
    void init() {
        run = std::make_unique<TRunFolder>();
        // Must come before the session, which is built on both the settings and the database.
        settings = LoadSettings(run->Path());
        db = std::make_unique<TDBUnit>(run->DatabaseFile());
        session = std::make_unique<TSession>(*db, settings, TestInput());
        clock = std::make_unique<TTestClock>();
        // The 40 seconds matter: a clock set from the hour and minute fields shows 14:25:00, which
        // differs from the time it started with.
        clock->Now = QDateTime(QDate(2024, 3, 10), QTime(14, 25, 40));
    }
    // Reverse of init: the session goes before the database it was built on, and the database
    // before the folder that holds its file.
    void cleanup() {
        clock.reset();
        session.reset();
        db.reset();
        run.reset();
    }

    // The rows top down as the design has them, each caption with its field,
    // and the keys' order through the fields.
    void layout() {
        // Built without Run because nothing here needs the modal loop; texts and ranges can be
        // read before the window is shown.
        TfmSettings s(*session);
        QCOMPARE(s.size(), QSize(240, 320));
        QCOMPARE(s.windowTitle(), QStringLiteral("Настройки"));
        const QList<std::pair<QWidget*, QString>> captions = {
            {Ctl<QPushButton>(s, "btShrink"), "Сжать БД"},
            {Ctl<QGroupBox>(s, "grDate"), "Дата-Время"},
            {Ctl<QLabel>(s, "lbDate"), "Дата"},
            {Ctl<QLabel>(s, "lbHH"), "Часы"},
            {Ctl<QLabel>(s, "lbMM"), "Мин."},
            {Ctl<QCheckBox>(s, "chFullScreen"), "Полноэкранный режим"},
            {Ctl<QLabel>(s, "Label1"), "Проверка батареи (мин)"},
            {Ctl<QLabel>(s, "Label2"), "Мин. заряд батареи (%)"},
            {Ctl<QPushButton>(s, "btOk"), "Записать"},
            {Ctl<QPushButton>(s, "btCancel"), "Отмена"}};
        // A widget in the list is a button, a label or a group box, so one of the three casts
        // matches and the other two give null. The check box counts as a button.
        for (const auto& [w, caption] : captions) {
            if (auto* b = qobject_cast<QAbstractButton*>(w)) QCOMPARE(b->text(), caption);
            if (auto* l = qobject_cast<QLabel*>(w)) QCOMPARE(l->text(), caption);
            if (auto* g = qobject_cast<QGroupBox*>(w)) QCOMPARE(g->title(), caption);
        }
        for (QWidget* w : std::initializer_list<QWidget*>{
                 Ctl<QDateEdit>(s, "edDate"), Ctl<QSpinBox>(s, "edHH"), Ctl<QSpinBox>(s, "edMM")})
            QVERIFY(Ctl<QGroupBox>(s, "grDate")->isAncestorOf(w));
        QVERIFY(Ctl<QDateEdit>(s, "edDate")->calendarPopup());
        // These upper limits are what the "beyond the ranges" row of valuesShown runs into.
        QCOMPARE(Ctl<QSpinBox>(s, "BatteryCheckInterval")->maximum(), 1000);
        QCOMPARE(Ctl<QSpinBox>(s, "LimitCharge")->maximum(), 100);
        QCOMPARE(Ctl<QPushButton>(s, "btShrink")->font().pointSize(), settings.FontSize);
        s.show();
        // Positions and sizes are final only once the window is up, so the geometry checks wait
        // for it.
        QVERIFY(QTest::qWaitForWindowExposed(&s));
        VERIFY_LAYOUT(&s);
        // Each field under its caption (LayoutFaults checks the pairs).
        for (const char* caption : {"lbDate", "lbHH", "lbMM", "Label1", "Label2"})
            QVERIFY2(Ctl<QLabel>(s, caption)->buddy(), caption);
        // LimitCharge is followed by btOk alone, as btCancel stands in the same row and is checked
        // sideways below.
        VERIFY_NO_FAULTS(
            TopDownFaults({Ctl<QPushButton>(s, "btShrink"), Ctl<QGroupBox>(s, "grDate"),
                           Ctl<QCheckBox>(s, "chFullScreen"), Ctl<QLabel>(s, "Label1"),
                           Ctl<QSpinBox>(s, "BatteryCheckInterval"), Ctl<QLabel>(s, "Label2"),
                           Ctl<QSpinBox>(s, "LimitCharge"), Ctl<QPushButton>(s, "btOk")}));
        VERIFY_NO_FAULTS(LeftToRightFaults(
            {Ctl<QDateEdit>(s, "edDate"), Ctl<QSpinBox>(s, "edHH"), Ctl<QSpinBox>(s, "edMM")}));
        // On the screen btCancel is left of btOk, although the arrow key in tabOrder reaches btOk
        // first.
        VERIFY_NO_FAULTS(
            LeftToRightFaults({Ctl<QPushButton>(s, "btCancel"), Ctl<QPushButton>(s, "btOk")}));
        // The check box shows its caption whole.
        QVERIFY(Ctl<QCheckBox>(s, "chFullScreen")->width() >=
                Ctl<QCheckBox>(s, "chFullScreen")->sizeHint().width());
    }

    // The arrow key goes through the controls in the screen's order (Tab
    // steps through the date's parts first).
    void tabOrder() {
        Run([](TfmSettings* s) {
            const QList<QWidget*> order = {
                Ctl<QPushButton>(s, "btShrink"),   Ctl<QDateEdit>(s, "edDate"),
                Ctl<QSpinBox>(s, "edHH"),          Ctl<QSpinBox>(s, "edMM"),
                Ctl<QCheckBox>(s, "chFullScreen"), Ctl<QSpinBox>(s, "BatteryCheckInterval"),
                Ctl<QSpinBox>(s, "LimitCharge"),   Ctl<QPushButton>(s, "btOk"),
                Ctl<QPushButton>(s, "btCancel")};
            // Focus may sit on an inner part of a control, so the search climbs the parents until
            // it meets a listed control. Null means the focus is on none of them.
            const auto focused = [&]() -> QWidget* {
                for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget())
                    if (order.contains(w)) return w;
                return nullptr;
            };
            QCOMPARE(focused(), order[0]);
            // Nine controls take eight presses. The check after each press names the first step
            // that goes astray, and the walk stops at btCancel without testing what follows it.
            for (int i = 1; i < order.size(); ++i) {
                Press(VK::Right);
                QCOMPARE(focused(), order[i]);
            }
        });
    }

    // Intervals are stored in milliseconds and shown in whole minutes: 300000 / 60000 = 5. An
    // exact half goes to the even neighbour, so 1.5 and 2.5 both show 2, while 3.5 shows 4.
    void valuesShown_data() {
        QTest::addColumn<int>("intervalMs");
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("minutes");
        QTest::addColumn<int>("limitShown");
        QTest::newRow("default") << 300000 << 20 << 5 << 20;
        QTest::newRow("1.5 to even") << 90000 << 20 << 2 << 20;
        QTest::newRow("2.5 to even") << 150000 << 20 << 2 << 20;
        QTest::newRow("3.5 to even") << 210000 << 20 << 4 << 20;
        QTest::newRow("0.5 to even") << 30000 << 20 << 0 << 20;
        // 30001 / 60000 is a little over 0.5, so it is no longer a tie and rounds up to 1, where
        // 30000 gives 0.
        QTest::newRow("just above a half") << 30001 << 20 << 1 << 20;
        QTest::newRow("zero") << 0 << 0 << 0 << 0;
        // 100000000 ms is about 1667 minutes and is cut to the field's 1000; 150 percent is cut to
        // 100.
        QTest::newRow("beyond the ranges") << 100000000 << 150 << 1000 << 100;
        // -60000 ms would be -1 minute; both fields stop at 0.
        QTest::newRow("below the ranges") << -60000 << -3 << 0 << 0;
    }
    void valuesShown() {
        QFETCH(int, intervalMs);
        QFETCH(int, limit);
        QFETCH(int, minutes);
        QFETCH(int, limitShown);
        // Set before Run because the screen takes its values over when it opens.
        settings.BatteryCheckInterval = intervalMs;
        settings.LimitCharge = limit;
        Run([&](TfmSettings* s) {
            QCOMPARE(Ctl<QSpinBox>(s, "BatteryCheckInterval")->value(), minutes);
            QCOMPARE(Ctl<QSpinBox>(s, "LimitCharge")->value(), limitShown);
            // Shown is not saved: cancelling keeps the settings as they were.
            s->btCancelClick();
        });
        // The rounded rows make this check count: 90000 ms shows as 2 minutes, and storing that
        // would have turned it into 120000.
        QCOMPARE(settings.BatteryCheckInterval, intervalMs);
        QCOMPARE(settings.LimitCharge, limit);
    }

    void batteryValuesTypedAndSavedClockLeftAlone() {
        settings.BatteryCheckInterval = 300000;
        settings.LimitCharge = 20;
        const int result = Run([](TfmSettings* s) {
            QCOMPARE(QApplication::focusWidget(), Ctl<QPushButton>(s, "btShrink"));
            QCOMPARE(Ctl<QDateEdit>(s, "edDate")->date(), QDate(2024, 3, 10));
            QCOMPARE(Ctl<QSpinBox>(s, "edHH")->value(), 14);
            QCOMPARE(Ctl<QSpinBox>(s, "edMM")->value(), 25);
            // With the Tab reason a spin box selects its whole text, so the typed 0 replaces the
            // 5. With a plain setFocus the digit could land beside it.
            Ctl<QSpinBox>(s, "BatteryCheckInterval")->setFocus(Qt::TabFocusReason);
            Type(48); // 0
            QCOMPARE(Ctl<QSpinBox>(s, "BatteryCheckInterval")->value(), 0);
            Press(VK::TermEnter); // on to the next field
            QVERIFY(Ctl<QSpinBox>(s, "LimitCharge")->hasFocus());
            // The first digit replaces the 20 and the second is appended, giving 35. So moving on
            // by key must select the field's text as well.
            Type(51);
            Type(101); // 3 and keypad 5
            QCOMPARE(Ctl<QSpinBox>(s, "LimitCharge")->text(), QStringLiteral("35"));
            // Showing the clock and passing between fields must not count as a change, or saving
            // would set the clock.
            QVERIFY(!s->DateTimeChanged());
            Press(VK::Term223); // not on btShrink: saves
        });
        QCOMPARE(result, int(QDialog::Accepted));
        QCOMPARE(settings.BatteryCheckInterval, 0);
        QCOMPARE(settings.LimitCharge, 35);
        // Saving stored the battery values, but an untouched date and time leaves the clock alone.
        QVERIFY(clock->Sets.isEmpty());
    }

    // Rows give the starting time, the kind of change and the time the clock should then receive.
    // The expected times have no seconds, since the screen has fields for hours and minutes only.
    void clockSetOnlyAfterAChange_data() {
        QTest::addColumn<QTime>("now");
        QTest::addColumn<QString>("change");
        QTest::addColumn<QDateTime>("set"); // invalid: the clock is not set
        // Hour 0 catches a field that would treat midnight as empty or as 12.
        const QTime halfPastMidnight(0, 30, 15);
        QTest::newRow("nothing changed") << halfPastMidnight << "" << QDateTime();
        QTest::newRow("date changed")
            << halfPastMidnight << "date" << QDateTime(QDate(2024, 3, 12), QTime(0, 30));
        QTest::newRow("hour typed")
            << halfPastMidnight << "hour" << QDateTime(QDate(2024, 3, 10), QTime(7, 30));
        QTest::newRow("minute typed")
            << QTime(9, 0, 59) << "minute" << QDateTime(QDate(2024, 3, 10), QTime(9, 5));
        // What counts is that a field was changed, not whether its value differs at the end: 5 and
        // back to 0 still sets the clock, and 9:00:59 becomes 9:00:00.
        QTest::newRow("changed and changed back")
            << QTime(9, 0, 59) << "back" << QDateTime(QDate(2024, 3, 10), QTime(9, 0));
    }
    void clockSetOnlyAfterAChange() {
        QFETCH(QTime, now);
        QFETCH(QString, change);
        QFETCH(QDateTime, set);
        // Replaces the time from init and must come before Run, as the screen reads the clock on
        // opening.
        clock->Now = QDateTime(QDate(2024, 3, 10), now);
        const int result = Run([&](TfmSettings* s) {
            // The fields show the clock as it is, midnight hours and full hours included.
            QCOMPARE(Ctl<QSpinBox>(s, "edHH")->value(), now.hour());
            QCOMPARE(Ctl<QSpinBox>(s, "edMM")->value(), now.minute());
            if (change == "date") {
                Ctl<QDateEdit>(s, "edDate")->setDate(QDate(2024, 3, 12));
            } else if (change == "hour") {
                Ctl<QSpinBox>(s, "edHH")->setFocus(Qt::TabFocusReason);
                Press(55); // 7 arrives about 50 ms after its key
                // Still the old hour, which proves that the digit is held back and not put in at
                // once.
                QCOMPARE(Ctl<QSpinBox>(s, "edHH")->value(), now.hour());
                // Longer than the delay of about 50 ms, so the digit has arrived by the next
                // check.
                QTest::qWait(80);
                QCOMPARE(Ctl<QSpinBox>(s, "edHH")->value(), 7);
            } else if (change == "minute") {
                Ctl<QSpinBox>(s, "edMM")->setFocus(Qt::TabFocusReason);
                Type(53);
            } else if (change == "back") {
                // The field already shows 0, and setting 0 again would signal nothing, so the
                // value goes through 5 first.
                Ctl<QSpinBox>(s, "edMM")->setValue(5);
                Ctl<QSpinBox>(s, "edMM")->setValue(0);
            }
            QCOMPARE(s->DateTimeChanged(), set.isValid());
            // Enter saves when btOk has the focus; in the hour field it would only move on, see
            // keys_data.
            Ctl<QPushButton>(s, "btOk")->setFocus();
            Press(VK::Enter);
        });
        QCOMPARE(result, int(QDialog::Accepted));
        // The whole list is compared, so a clock set twice fails as well as one not set at all.
        QCOMPARE(clock->Sets, set.isValid() ? QList<QDateTime>{set} : QList<QDateTime>());
        if (set.isValid()) QCOMPARE(clock->Sets[0].time().msec(), 0);
    }

    void refusedClockIsReportedAndLogged() {
        // Makes the test clock refuse the time with this text, which has to turn up in both the
        // message and the log.
        clock->Refusal = QStringLiteral("Operation not permitted");
        settings.LimitCharge = 20;
        // Must exist before the screen saves: it takes the message in place of a user and keeps
        // the text in Shown.
        TScriptedResponder ui;
        const int result = Run([](TfmSettings* s) {
            Ctl<QDateEdit>(s, "edDate")->setDate(QDate(2024, 3, 11));
            Ctl<QSpinBox>(s, "LimitCharge")->setValue(30);
            s->btOkClick();
        });
        const QString text =
            QStringLiteral("Не удалось установить дату и время: Operation not permitted");
        QCOMPARE(ui.Shown, QStringList{text});
        QVERIFY(ReadLogLines(LogFileName()).last().endsWith(text));
        // The attempt is recorded even though it was refused, and there is no second try.
        QCOMPARE(clock->Sets.size(), 1);
        // The battery values are stored all the same.
        QCOMPARE(result, int(QDialog::Accepted));
        QCOMPARE(settings.LimitCharge, 30);
    }

    // The full-screen flag is written at the moment of toggling, while the other fields wait for
    // saving. Cancelling therefore drops the 50 percent but keeps the flag.
    void fullScreenToggleSurvivesCancel() {
        settings.FullScreen = false;
        settings.LimitCharge = 20;
        const int result = Run([this](TfmSettings* s) {
            QVERIFY(!Ctl<QCheckBox>(s, "chFullScreen")->isChecked());
            Ctl<QSpinBox>(s, "LimitCharge")->setValue(50);
            // Starts one field earlier so that the check box gets its focus through the arrow key,
            // as a user would reach it.
            Ctl<QSpinBox>(s, "edMM")->setFocus();
            Press(VK::Right);
            QVERIFY(Ctl<QCheckBox>(s, "chFullScreen")->hasFocus());
            // The box takes its own keys: Enter and 214 toggle it, the flag follows at once.
            QVERIFY(!s->KeyPreview());
            Press(VK::Enter);
            QVERIFY(Ctl<QCheckBox>(s, "chFullScreen")->isChecked());
            QCOMPARE(settings.FullScreen, true);
            // Two toggles, one with each key: true to false and back to true.
            Press(VK::TermEnter);
            Press(VK::Enter);
            QCOMPARE(settings.FullScreen, true);
            // Leaving the box must hand the keys back to the form, or the 213 that follows would
            // not cancel the screen.
            Press(VK::Tab);
            QVERIFY(s->KeyPreview());
            Press(VK::TermEscape);
        });
        QCOMPARE(result, int(QDialog::Rejected));
        QCOMPARE(settings.FullScreen, true);
        QCOMPARE(settings.LimitCharge, 20);
        // Shown as set on the next opening.
        Run([](TfmSettings* s) { QVERIFY(Ctl<QCheckBox>(s, "chFullScreen")->isChecked()); });
        settings.FullScreen = false;
    }

    // The outcome is "shrink", "saved" or "cancelled", or else the name of the control that should
    // have the focus. The same key differs by focus: 223 compacts on btShrink and saves in the
    // hour field.
    void keys_data() {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("223 on Сжать БД") << "btShrink" << int(VK::Term223) << "shrink";
        QTest::newRow("Enter on Сжать БД") << "btShrink" << int(VK::Enter) << "shrink";
        QTest::newRow("223 elsewhere") << "edHH" << int(VK::Term223) << "saved";
        QTest::newRow("214 on Записать") << "btOk" << int(VK::TermEnter) << "saved";
        QTest::newRow("Enter on Отмена") << "btCancel" << int(VK::Enter) << "cancelled";
        QTest::newRow("Escape") << "edDate" << int(VK::Escape) << "cancelled";
        QTest::newRow("213") << "LimitCharge" << int(VK::TermEscape) << "cancelled";
        QTest::newRow("Right") << "btShrink" << int(VK::Right) << "edDate";
        QTest::newRow("Left") << "LimitCharge" << int(VK::Left) << "BatteryCheckInterval";
        QTest::newRow("Enter in the date") << "edDate" << int(VK::Enter) << "edHH";
        QTest::newRow("214 in the hour") << "edHH" << int(VK::TermEnter) << "edMM";
    }
    void keys() {
        QFETCH(QString, focus);
        QFETCH(int, key);
        QFETCH(QString, outcome);
        settings.LimitCharge = 20;
        TScriptedResponder ui; // the compaction is declined
        QString focusedAfter;
        bool open = false;
        const int result = Run([&](TfmSettings* s) {
            // A value unlike the stored 20 tells the outcomes apart: 40 afterwards means saved, 20
            // means dropped.
            Ctl<QSpinBox>(s, "LimitCharge")->setValue(40); // saving stores it
            s->findChild<QWidget*>(focus)->setFocus();
            Press(key);
            // Must be noted right after the key, because Run closes a screen that is still open
            // and the result alone could not tell that from a cancel.
            open = s->isVisible();
            // Moving on from the date or the time is no change of the clock.
            if (open) QVERIFY(!s->DateTimeChanged());
            // Climbs from the focused widget to the first one with a name of its own, passing
            // unnamed parts and Qt's inner "qt_" ones such as a spin box's line edit. It stops at
            // the screen, leaving the name empty.
            for (QWidget* w = QApplication::focusWidget(); w && w != s; w = w->parentWidget())
                if (!w->objectName().isEmpty() && !w->objectName().startsWith("qt_")) {
                    focusedAfter = w->objectName();
                    break;
                }
        });
        const QString shrinkQuestion = QStringLiteral("Вы действительно хотите сжать таблицы БД?");
        if (outcome == "shrink") {
            QVERIFY(open);
            QCOMPARE(ui.Shown, QStringList{shrinkQuestion});
        } else if (outcome == "saved") {
            QVERIFY(!open);
            QCOMPARE(result, int(QDialog::Accepted));
            QCOMPARE(settings.LimitCharge, 40);
        } else if (outcome == "cancelled") {
            QVERIFY(!open);
            QCOMPARE(result, int(QDialog::Rejected));
            QCOMPARE(settings.LimitCharge, 20);
        } else {
            QVERIFY(open);
            QCOMPARE(focusedAfter, outcome);
        }
        if (outcome != "shrink") QVERIFY(ui.Shown.isEmpty());
    }

    void shrinkCompactsTheDatabase() {
        // Rows deleted leave free pages that the compaction gives back.
        db->ExecQuery({"INSERT INTO GOODS (KOD, ISELEM, PARENT, NAME, PRICE, IsDiv, EdUch, "
                       "SrokHran, Articul)",
                       "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
                       "3000)",
                       "SELECT i, 1, 0, printf('%0200d', i), 0, 0, '', 0, '' FROM n"});
        db->ExecQuery({"DELETE FROM GOODS"});
        // Committed before the size is taken, so that the rows' effect is in the file and not in
        // an open transaction.
        db->Commit();
        const qint64 before = QFileInfo(run->DatabaseFile()).size();
        TScriptedResponder ui;
        // Says yes to the question; with no answer queued the compaction is declined, as in keys.
        ui.Answers << true;
        Run([](TfmSettings* s) {
            // The screen opens with the focus on btShrink, so 223 starts the compaction without
            // any move.
            Press(VK::Term223);
            QVERIFY(s->isVisible());
        });
        QCOMPARE(ui.Shown, QStringList{"Вы действительно хотите сжать таблицы БД?"});
        // Half is a generous limit, as hardly any data is left. A new QFileInfo is made each time
        // because an existing one may return a cached size.
        QVERIFY2(QFileInfo(run->DatabaseFile()).size() < before / 2,
                 qPrintable(QString::number(QFileInfo(run->DatabaseFile()).size())));
    }

    void hotKeyOpensTheCalendar_data() {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<bool>("clockSet");
        QTest::newRow("Enter on a day") << "Enter" << QDate(2024, 3, 11) << true;
        QTest::newRow("OK") << "btCalendarOk" << QDate(2024, 3, 11) << true;
        QTest::newRow("Cancel") << "btCalendarCancel" << QDate(2024, 3, 10) << false;
        QTest::newRow("Escape") << "Escape" << QDate(2024, 3, 10) << false;
    }
    void hotKeyOpensTheCalendar() {
        QFETCH(QString, choice);
        QFETCH(QDate, date);
        QFETCH(bool, clockSet);
        // The key code pressed below; the date field has to recognise it from the settings.
        settings.EditButtonHotKey = 40;
        const int result = Run([&](TfmSettings* s) {
            Ctl<QDateEdit>(s, "edDate")->setFocus();
            QCalendarWidget* calendar = Ctl<QDateEdit>(s, "edDate")->calendarWidget();
            QVERIFY(!calendar->isVisible());
            Press(40);
            QTRY_VERIFY(calendar->isVisible());
            QVERIFY(!s->DateTimeChanged());
            // The next day is chosen in the calendar, then taken or dropped.
            QWidget* target = QApplication::focusWidget();
            // The calendar pops up in a window of its own, and key presses must go there. If they
            // still went to the screen, Right would move to the next field instead of the next
            // day.
            QVERIFY(target && target->window() != s);
            QCOMPARE(Keys::Target(), target->window()->windowHandle());
            // Moves from 10 to 11 March; Enter or OK takes that day, Escape or Cancel leaves the
            // field at the 10th.
            Press(VK::Right);
            if (choice == "Enter")
                Press(VK::Enter);
            else if (choice == "Escape")
                Press(VK::Escape);
            else
                calendar->findChild<QPushButton*>(choice)->click();
            QTRY_VERIFY(!calendar->isVisible());
            QCOMPARE(Ctl<QDateEdit>(s, "edDate")->date(), date);
            // The field has the focus again.
            QTRY_VERIFY(Ctl<QDateEdit>(s, "edDate")->hasFocus());
            QCOMPARE(s->DateTimeChanged(), clockSet);
            s->btOkClick();
        });
        QCOMPARE(result, int(QDialog::Accepted));
        // The chosen day is joined with the unchanged 14:25, and the 40 seconds of the starting
        // time are dropped.
        QCOMPARE(clock->Sets,
                 clockSet ? QList<QDateTime>{QDateTime(date, QTime(14, 25))} : QList<QDateTime>());
    }

    // The password is compared with regard to case, so "secret" does not open the screen. An empty
    // answer list stands for a cancelled prompt, except in the first row, where no password is
    // set.
    void mainMenuOpensTheScreenAfterThePassword_data() {
        QTest::addColumn<QByteArray>("settingsXml");
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<bool>("opens");
        QTest::newRow("no password") << QByteArray("<S/>") << QStringList() << true;
        QTest::newRow("right password")
            << QByteArray("<S><Password Value='Secret'/></S>") << QStringList{"Secret"} << true;
        QTest::newRow("wrong password")
            << QByteArray("<S><Password Value='Secret'/></S>") << QStringList{"secret"} << false;
        QTest::newRow("cancelled")
            << QByteArray("<S><Password Value='Secret'/></S>") << QStringList() << false;
    }
    // The run's battery monitor hears of a new interval: checks that an
    // interval of 0 had stopped start again.
    void batteryChecksRestartFromTheMainMenu() {
        // The run services open the database in this folder themselves, so the fixture's own
        // session and database are released first, in this order.
        session.reset();
        db.reset();
        TRunServices menuServices(TestApp(), run->Path());
        TfmMain menu(menuServices);
        menuServices.Settings().BatteryCheckInterval = 0;
        // Calls the timer's handler directly instead of waiting for a tick; with an interval of 0
        // it stops the timer.
        menuServices.Battery()->BatTimerTimer();
        QVERIFY(!menuServices.Battery()->isActive());
        int opened = 0;
        QObject guard;
        // The click below blocks in the modal loop, so the steps inside are queued beforehand. The
        // guard cancels them if the test ends early, since they refer to its local variables.
        QTimer::singleShot(0, &guard, [&] {
            if (auto* s = qobject_cast<TfmSettings*>(QApplication::activeModalWidget())) {
                ++opened;
                Ctl<QSpinBox>(s, "BatteryCheckInterval")->setValue(5);
                s->btOkClick();
            }
        });
        menu.btSettingsClick();
        QCOMPARE(opened, 1);
        // The field holds minutes and the settings milliseconds: 5 becomes 300000, and the timer
        // takes the same value.
        QCOMPARE(menuServices.Settings().BatteryCheckInterval, 5 * 60000);
        QVERIFY(menuServices.Battery()->isActive());
        QCOMPARE(menuServices.Battery()->interval(), 5 * 60000);
    }

    void mainMenuOpensTheScreenAfterThePassword() {
        QFETCH(QByteArray, settingsXml);
        QFETCH(QStringList, answers);
        QFETCH(bool, opens);
        session.reset();
        db.reset();
        // Written before the services are built, because they take the password from this file.
        run->WriteFile("Settings.xml", settingsXml);
        TRunServices menuServices(TestApp(), run->Path());
        TfmMain menu(menuServices);
        menu.show();
        QVERIFY(QTest::qWaitForWindowActive(&menu));
        TScriptedResponder ui;
        for (const QString& a : answers)
            ui.Passwords << a;
        int opened = 0;
        QObject guard;
        // The screen is up while the command runs; it is closed from inside.
        QTimer::singleShot(200, &guard, [&] {
            if (auto* s = qobject_cast<TfmSettings*>(QApplication::activeModalWidget())) {
                ++opened;
                s->btCancelClick();
            }
        });
        Ctl<QPushButton>(menu, "btSettings")->setFocus();
        // Returns only when the command is over, so the counter is final on the next line.
        Press(VK::TermEnter);
        QCOMPARE(opened, opens ? 1 : 0);
        // Released when it closed.
        QVERIFY(menu.findChildren<TfmSettings*>().isEmpty());
    }
};

LOTBOOK_TEST_MAIN(TestSettingsScreen)
#include "tst_settingsscreen.moc"
