/*
 * Checks when the battery timer warns the operator, how the charge is read from a power-supply
 * folder, and which companion program is started for a scanner model. The test power source,
 * program starter and responder are passed to nothing: constructing one is enough for the code
 * under test to use it, so it has to exist before the call it observes. One settings object is
 * shared by the tests, and a timer built on it sees later changes to its fields. Timer tests call
 * the handler directly or shorten the interval to 1 ms, so the real ten seconds are not waited
 * for.
 */
#include "Controls.h"
#include "Keys.h"
#include "TestSupport.h"

#include "app/RunServices.h"
#include "app/Session.h"
#include "core/BatteryTimer.h"
#include "core/EventLog.h"
#include "core/Messages.h"
#include "core/ScannerProgram.h"
#include "core/Settings.h"
#include "data/DbUnit.h"
#include "platform/KeyCodes.h"
#include "platform/PowerStatus.h"
#include "platform/ProgramStart.h"
#include "platform/SystemClock.h"
#include "screens/DocScreen.h"
#include "screens/DocStringScreen.h"
#include "screens/MainScreen.h"

#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QTableView>

// Records, with each warning, whether the battery timer was running meanwhile.
class TWarningWatcher : public TScriptedResponder {
public:
    // The timer is borrowed, not owned, so it must outlive the watcher; check() declares it first
    // for that reason.
    explicit TWarningWatcher(const QTimer* timer) : m_timer(timer) {}
    // The state is sampled inside the warning call, before control returns to the timer's handler.
    // A false therefore means that the timer was stopped before the warning was shown, and a
    // warning adds exactly one entry.
    void Message(const QString& text) override {
        TScriptedResponder::Message(text);
        RunningDuringWarning << m_timer->isActive();
    }
    QList<bool> RunningDuringWarning;

private:
    const QTimer* m_timer;
};

// Qt Test runs the private slots as tests. A slot ending in _data supplies the rows for the slot
// of the same name, and init() runs again before each row.
class TestBattery : public QObject {
    Q_OBJECT

    TSettings settings; // the run's settings, as the battery monitor reads them

    // A folder laid out as /sys/class/power_supply: name -> {file -> content}.
    static void MakeSupply(const QString& root, const QString& name,
                           const QMap<QString, QByteArray>& files) {
        // mkpath creates the missing parents too and succeeds if the folder already exists, so one
        // root can be filled by several calls.
        QVERIFY(QDir(root).mkpath(name));
        for (auto it = files.begin(); it != files.end(); ++it) {
            QFile f(QDir(root).filePath(name + QLatin1Char('/') + it.key()));
            QVERIFY(f.open(QIODevice::WriteOnly));
            // The content gets a closing newline, so the reader has to accept "42\n" as 42 and
            // "Battery\n" as Battery.
            f.write(it.value() + '\n');
        }
    }

private slots:
    // Sets back the three fields the tests change, so a limit of 300 or an interval of 0 from one
    // test does not leak into the next.
    void init() {
        settings.LimitCharge = 20;
        settings.BatteryCheckInterval = 300000;
        settings.Model.clear();
    }

    void nothingRealIsUsedUnlessTheProgramEnablesIt() {
        // Tests run as root in CI: the machine's clock, battery and programs stay untouched.
        QString error;
        // The clock is asked to set the time it already shows, so the machine would hardly notice
        // even if the call went through.
        QVERIFY(!SystemClock().SetLocal(SystemClock().LocalNow(), &error));
        QVERIFY(!error.isEmpty());
        int percent = 0;
        QVERIFY(!PowerSource().ReadBatteryCharge(percent));
        // /bin/true exits at once without any effect, so a start that was not refused would leave
        // nothing running.
        QVERIFY(!ProgramStarter().StartMinimised(QStringLiteral("/bin/true"), &error));
    }

    void check_data() {
        QTest::addColumn<bool>("readable");
        QTest::addColumn<int>("percent");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("warning");
        const QString at20 = QStringLiteral(
            "Низкий уровень заряда батарей. Осталось 20%. Рекомендуется зарядить батарею!");
        // The limit itself counts as low: 20 against 20 warns, while 21 against 20 in a later row
        // does not.
        QTest::newRow("at the limit") << true << 20 << 20 << at20;
        QTest::newRow("below") << true << 7 << 20
                               << QStringLiteral("Низкий уровень заряда батарей. Осталось 7%. "
                                                 "Рекомендуется зарядить батарею!");
        QTest::newRow("one above") << true << 21 << 20 << QString();
        // Zero is a genuine reading and a genuine limit, so 0 against 0 warns and must not be
        // taken for "no value".
        QTest::newRow("empty, limit 0") << true << 0 << 0
                                        << QStringLiteral("Низкий уровень заряда батарей. "
                                                          "Осталось 0%. Рекомендуется зарядить "
                                                          "батарею!");
        QTest::newRow("unknown") << true << kChargeUnknown << 20 << QString();
        // However high the limit is set, the marker for an unknown charge gives no warning, so it
        // has to be told apart before the percentage is compared with the limit.
        QTest::newRow("unknown, limit above 255") << true << kChargeUnknown << 300 << QString();
        // The 5 would be below the limit of 20 if it were used; a failed read has to win over
        // whatever the percentage holds.
        QTest::newRow("unreadable") << false << 5 << 20 << QString();
    }
    void check() {
        QFETCH(bool, readable);
        QFETCH(int, percent);
        QFETCH(int, limit);
        QFETCH(QString, warning);
        TTestPowerSource power;
        power.Readable = readable;
        power.Percent = percent;
        settings.LimitCharge = limit;
        settings.BatteryCheckInterval = 120000;
        TBat_Timer timer(settings);
        TWarningWatcher ui(&timer);
        // Calls the handler directly, as a timeout would, so the warning and the restart are both
        // finished when it returns.
        timer.BatTimerTimer();
        QCOMPARE(power.Reads, 1);
        QCOMPARE(ui.Shown, warning.isEmpty() ? QStringList() : QStringList{warning});
        // The timer stood still while the warning was open, and runs again afterwards.
        QCOMPARE(ui.RunningDuringWarning, warning.isEmpty() ? QList<bool>() : QList<bool>{false});
        QVERIFY(timer.isActive());
        // The check leaves the timer on the configured interval, no longer on the ten seconds it
        // was constructed with.
        QCOMPARE(timer.interval(), 120000);
    }

    void firstCheckAfterTenSecondsThenTheInterval() {
        TTestPowerSource power;
        settings.BatteryCheckInterval = 60000;
        TBat_Timer timer(settings);
        QVERIFY(timer.isActive());
        QVERIFY(!timer.isSingleShot());
        // Construction alone starts the timer, with a fixed first delay that does not depend on
        // the 60000 configured above.
        QCOMPARE(timer.interval(), 10000);
        QCOMPARE(power.Reads, 0);
        // The timer's own handler runs the check (shortened here, not waited for).
        timer.start(1);
        // QTRY_COMPARE keeps the event loop running until the 1 ms timeout has been handled; a
        // plain comparison would still see 0 reads.
        QTRY_COMPARE(power.Reads, 1);
        // The handler has replaced the 1 ms by the configured interval, which also keeps further
        // reads out of the rest of the test.
        QCOMPARE(timer.interval(), 60000);
        QVERIFY(timer.isActive());
        // A new interval applies from the next check on.
        settings.BatteryCheckInterval = 180000;
        // On a running timer this call leaves the current wait alone: 60000 stays until the next
        // check, which then sets 180000.
        timer.IntervalChanged();
        QCOMPARE(timer.interval(), 60000);
        timer.BatTimerTimer();
        QCOMPARE(timer.interval(), 180000);
    }

    void intervalZeroStopsTheChecks() {
        TTestPowerSource power;
        settings.BatteryCheckInterval = 0;
        TBat_Timer timer(settings);
        QCOMPARE(timer.interval(), 10000); // the first check still comes
        timer.start(1);
        // A QTimer with interval 0 would fire on every pass of the event loop, so the handler has
        // to stop the timer when the setting is zero.
        QTRY_COMPARE(power.Reads, 1);
        QVERIFY(!timer.isActive());
        // Fifty milliseconds are many periods of the 1 ms interval, so a timer that was still
        // running would have added reads by now.
        QTest::qWait(50);
        QCOMPARE(power.Reads, 1);
        // Turned on again on the settings screen: the checks resume at the new interval.
        settings.BatteryCheckInterval = 300000;
        // The timer is stopped here, so the call starts it at once; a running one would have kept
        // its interval until the next check.
        timer.IntervalChanged();
        QVERIFY(timer.isActive());
        QCOMPARE(timer.interval(), 300000);
    }

    void sysfsCharge() {
        QTemporaryDir root;
        int percent = -1;
        // A missing folder is a failed read and returns false, unlike a readable folder without a
        // battery, which returns true with the unknown marker.
        QVERIFY(!ReadSysfsBatteryCharge(root.filePath("missing"), percent));
        // No battery at all: known to be unknown.
        MakeSupply(root.path(), "AC", {{"type", "Mains"}, {"online", "1"}});
        QVERIFY(ReadSysfsBatteryCharge(root.path(), percent));
        QCOMPARE(percent, kChargeUnknown);
        // A wireless mouse's battery is not the system's; an unreadable capacity is skipped.
        MakeSupply(root.path(), "A-mouse",
                   {{"type", "Battery"}, {"scope", "Device"}, {"capacity", "5"}});
        MakeSupply(root.path(), "B-broken", {{"type", "Battery"}, {"capacity", "n/a"}});
        MakeSupply(root.path(), "BAT0",
                   {{"type", "Battery"}, {"present", "1"}, {"capacity", "42"}});
        MakeSupply(root.path(), "BAT1", {{"type", "Battery"}, {"capacity", "3"}});
        // In name order the mouse and the broken supply come before BAT0, so both must be passed
        // over to reach it. The expected 42 also rules out the lowest charge, 3, and a mean of the
        // two batteries.
        QVERIFY(ReadSysfsBatteryCharge(root.path(), percent));
        QCOMPARE(percent, 42);
    }

    void scannerProgramByModel_data() {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("program");
        QTest::newRow("Argox") << "Argox"
                               << "\\Windows\\scan.exe";
        QTest::newRow("Honeywell") << "Honeywell"
                                   << "\\Program files\\Power tools\\scanwedge.exe";
        QTest::newRow("Protone") << "Protone"
                                 << "\\NAND\\MBApp\\MB_BarcodeTray.exe";
        // The model is matched exactly: another case or a trailing blank makes it an unknown
        // model, for which nothing is started.
        QTest::newRow("lower case") << "argox" << QString();
        QTest::newRow("upper case") << "HONEYWELL" << QString();
        QTest::newRow("trailing blank") << "Protone " << QString();
        QTest::newRow("empty") << "" << QString();
        QTest::newRow("other") << "Zebra" << QString();
    }
    void scannerProgramByModel() {
        QFETCH(QString, model);
        QFETCH(QString, program);
        TTestProgramStarter starter;
        settings.Model = model;
        StartScannerProgram(settings);
        QCOMPARE(starter.Started, program.isEmpty() ? QStringList() : QStringList{program});
    }

    void failedStartGoesToTheLogOnly() {
        TRunFolder run(false);
        settings = LoadSettings(run.Path());
        settings.Model = QStringLiteral("Argox");
        TTestProgramStarter starter;
        // Makes the starter fail with this reason, which must come back at the end of the log
        // line.
        starter.Refusal = QStringLiteral("program not found");
        TScriptedResponder ui;
        StartScannerProgram(settings);
        QVERIFY(ui.Shown.isEmpty());
        const QStringList log = ReadLogLines(LogFileName());
        // last() must not be called on an empty list, so this check has to come first.
        QVERIFY(!log.isEmpty());
        QVERIFY2(log.last().endsWith(
                     "Программа сканера \\Windows\\scan.exe не запущена: program not found"),
                 qPrintable(log.last()));
    }

    // The warning comes up while the operator types a quantity by hand: the
    // digit typed just before it came up goes into the field once it is
    // closed; one typed at the warning is heard, noted there and logged;
    // none is lost unnoticed.
    void keysTypedAsTheWarningOpensAreKept() {
        TRunFolder run;
        TDBUnit db(run.DatabaseFile());
        TSession session(db, LoadSettings(run.Path()), TestInput());
        TTestPowerSource power;
        power.Percent = 5;
        // Uses this class's settings, not the session's: the limit of 20 from init() makes the
        // charge of 5 a low one.
        TBat_Timer timer(settings);
        // Stopped so that the warning appears only where the test calls the handler.
        timer.stop();
        SetMessageResponder(nullptr); // the real message box
        TSoundLog::Heard().clear();
        TfmDocString* ds = session.Shared<TfmDocString>();
        ds->SetDocType(2);
        ds->InitStr(0);
        QString typed, note;
        // Queued before ShowModal, which blocks; the steps then run inside the screen's own event
        // loop.
        QTimer::singleShot(0, ds, [&] {
            auto* field = Ctl<QLineEdit>(ds, "edShtrCode");
            QTRY_COMPARE(QApplication::focusWidget(), field);
            Keys::Type("1");
            Keys::Press(KeyOfChar(QChar('2'))); // still held when the warning comes up
            // Arranged before the handler is called, because that call does not return until the
            // box is closed.
            WhenModal<QMessageBox>([&](QMessageBox* box) {
                Keys::Type("5");
                note = box->informativeText();
                Keys::Press(VK::Enter);
            });
            timer.BatTimerTimer();
            Keys::Settle();
            QTest::qWait(20);
            typed = field->text();
            ds->reject();
        });
        ds->ShowModal();
        // The 2 pressed before the warning arrives after the 1, and the 5 typed at the box stays
        // out of the field.
        QCOMPARE(typed, QStringLiteral("12"));
        QCOMPARE(note, QStringLiteral("Сначала закройте сообщение (нажато: 5)"));
        QCOMPARE(TSoundLog::Heard(), QList<TSound>{TSound::Refused});
        QVERIFY(ReadLogLines(LogFileName())
                    .last()
                    .endsWith("Клавиши \"5\" не приняты: Сначала закройте сообщение"));
    }

    // A digit command held as the warning comes up does not run behind the
    // operator's back once it is closed: it is heard and logged.
    void digitCommandAsTheWarningOpensIsRefused() {
        TRunFolder run;
        TDBUnit db(run.DatabaseFile());
        TSession session(db, LoadSettings(run.Path()), TestInput());
        TTestPowerSource power;
        power.Percent = 5;
        TBat_Timer timer(settings);
        timer.stop();
        SetMessageResponder(nullptr);
        TSoundLog::Heard().clear();
        // The document is created without a parent, so the unique_ptr is its only owner.
        std::unique_ptr<TfmDoc> doc(TfmDoc::CreateNewDoc(session, nullptr, 2));
        doc->show();
        QVERIFY(QTest::qWaitForWindowActive(doc.get()));
        // With the focus in the table a digit is a command; in a text field it would be input.
        Ctl<QTableView>(doc.get(), "gr")->setFocus();
        bool lineEntryOpened = false;
        WhenModal<QMessageBox>([&](QMessageBox*) {
            Keys::Settle();
            Keys::Press(VK::Enter);
        });
        Keys::Press(KeyOfChar(QChar('1'))); // 1: a new line
        timer.BatTimerTimer();
        // Armed only after the warning has closed, to catch a line entry that the held digit might
        // still open during the wait below.
        WhenModal<TfmDocString>([&](TfmDocString* ds) {
            lineEntryOpened = true;
            ds->reject();
        });
        Keys::Settle();
        QTest::qWait(100);
        QVERIFY(!lineEntryOpened);
        QCOMPARE(TSoundLog::Heard(), QList<TSound>{TSound::Refused});
        QVERIFY(ReadLogLines(LogFileName())
                    .last()
                    .endsWith("Клавиши \"1\" не приняты: Команда не выполнена: открылось "
                              "сообщение"));
        doc->hide();
    }

    void mainMenuStartsTheCompanionProgram() {
        TRunFolder run;
        run.WriteFile("Settings.xml", "<S><Model Value='Protone'/></S>");
        // Must exist before the menu is built: the TfmMain constructor itself starts the program,
        // without the menu being shown.
        TTestProgramStarter starter;
        TRunServices menuServices(TestApp(), run.Path());
        TfmMain menu(menuServices);
        QCOMPARE(starter.Started, QStringList{"\\NAND\\MBApp\\MB_BarcodeTray.exe"});
    }
};

LOTBOOK_TEST_MAIN(TestBattery)
#include "tst_battery.moc"
