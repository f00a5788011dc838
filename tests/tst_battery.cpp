#include "TestSupport.h"

#include "core/BatteryTimer.h"
#include "core/EventLog.h"
#include "core/ScannerProgram.h"
#include "core/Settings.h"
#include "platform/PowerStatus.h"
#include "platform/ProgramStart.h"
#include "platform/SystemClock.h"
#include "screens/MainScreen.h"
#include "screens/RunServices.h"

#include <QDir>

// Records, with each warning, whether the battery timer was running meanwhile.
class TWarningWatcher : public TScriptedResponder {
public:
    explicit TWarningWatcher(const QTimer* timer) : m_timer(timer) {}
    void Message(const QString& text) override {
        TScriptedResponder::Message(text);
        RunningDuringWarning << m_timer->isActive();
    }
    QList<bool> RunningDuringWarning;

private:
    const QTimer* m_timer;
};

class TestBattery : public QObject {
    Q_OBJECT

    TSettings settings; // the run's settings, as the battery monitor reads them

    // A folder laid out as /sys/class/power_supply: name -> {file -> content}.
    static void MakeSupply(const QString& root, const QString& name,
                           const QMap<QString, QByteArray>& files) {
        QVERIFY(QDir(root).mkpath(name));
        for (auto it = files.begin(); it != files.end(); ++it) {
            QFile f(QDir(root).filePath(name + QLatin1Char('/') + it.key()));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(it.value() + '\n');
        }
    }

private slots:
    void init() {
        settings.LimitCharge = 20;
        settings.BatteryCheckInterval = 300000;
        settings.Model.clear();
    }

    void nothingRealIsUsedUnlessTheProgramEnablesIt() {
        // Tests run as root in CI: the machine's clock, battery and programs stay untouched.
        QString error;
        QVERIFY(!SystemClock().SetLocal(SystemClock().LocalNow(), &error));
        QVERIFY(!error.isEmpty());
        int percent = 0;
        QVERIFY(!PowerSource().ReadBatteryCharge(percent));
        QVERIFY(!ProgramStarter().StartMinimised(QStringLiteral("/bin/true"), &error));
    }

    void check_data() {
        QTest::addColumn<bool>("readable");
        QTest::addColumn<int>("percent");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("warning");
        const QString at20 = QStringLiteral(
            "Низкий уровень заряда батарей. Осталось 20%. Рекомендуется зарядить батарею!");
        QTest::newRow("at the limit") << true << 20 << 20 << at20;
        QTest::newRow("below") << true << 7 << 20
                               << QStringLiteral("Низкий уровень заряда батарей. Осталось 7%. "
                                                 "Рекомендуется зарядить батарею!");
        QTest::newRow("one above") << true << 21 << 20 << QString();
        QTest::newRow("empty, limit 0") << true << 0 << 0
                                        << QStringLiteral("Низкий уровень заряда батарей. "
                                                          "Осталось 0%. Рекомендуется зарядить "
                                                          "батарею!");
        QTest::newRow("unknown") << true << kChargeUnknown << 20 << QString();
        QTest::newRow("unknown, limit above 255") << true << kChargeUnknown << 300 << QString();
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
        timer.BatTimerTimer();
        QCOMPARE(power.Reads, 1);
        QCOMPARE(ui.Shown, warning.isEmpty() ? QStringList() : QStringList{warning});
        // The timer stood still while the warning was open, and runs again afterwards.
        QCOMPARE(ui.RunningDuringWarning, warning.isEmpty() ? QList<bool>() : QList<bool>{false});
        QVERIFY(timer.isActive());
        QCOMPARE(timer.interval(), 120000);
    }

    void firstCheckAfterTenSecondsThenTheInterval() {
        TTestPowerSource power;
        settings.BatteryCheckInterval = 60000;
        TBat_Timer timer(settings);
        QVERIFY(timer.isActive());
        QVERIFY(!timer.isSingleShot());
        QCOMPARE(timer.interval(), 10000);
        QCOMPARE(power.Reads, 0);
        // The timer's own handler runs the check (shortened here, not waited for).
        timer.start(1);
        QTRY_COMPARE(power.Reads, 1);
        QCOMPARE(timer.interval(), 60000);
        QVERIFY(timer.isActive());
        // A new interval applies from the next check on.
        settings.BatteryCheckInterval = 180000;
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
        QTRY_COMPARE(power.Reads, 1);
        QVERIFY(!timer.isActive());
        QTest::qWait(50);
        QCOMPARE(power.Reads, 1);
        // Turned on again on the settings screen: the checks resume at the new interval.
        settings.BatteryCheckInterval = 300000;
        timer.IntervalChanged();
        QVERIFY(timer.isActive());
        QCOMPARE(timer.interval(), 300000);
    }

    void sysfsCharge() {
        QTemporaryDir root;
        int percent = -1;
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
        starter.Refusal = QStringLiteral("program not found");
        TScriptedResponder ui;
        StartScannerProgram(settings);
        QVERIFY(ui.Shown.isEmpty());
        const QStringList log = ReadLogLines(LogFileName());
        QVERIFY(!log.isEmpty());
        QVERIFY2(log.last().endsWith(
                     "Программа сканера \\Windows\\scan.exe не запущена: program not found"),
                 qPrintable(log.last()));
    }

    void mainMenuStartsTheCompanionProgram() {
        TRunFolder run;
        run.WriteFile("Settings.xml", "<S><Model Value='Protone'/></S>");
        TTestProgramStarter starter;
        TRunServices menuServices(TestApp(), run.Path());
        TfmMain menu(menuServices);
        QCOMPARE(starter.Started, QStringList{"\\NAND\\MBApp\\MB_BarcodeTray.exe"});
    }
};

LOTBOOK_TEST_MAIN(TestBattery)
#include "tst_battery.moc"
