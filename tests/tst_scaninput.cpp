#include "Controls.h"
#include "Keys.h"
#include "TestSupport.h"

#include "app/ScanInput.h"
#include "app/Session.h"
#include "core/Settings.h"
#include "data/DbUnit.h"
#include "platform/KeyCodes.h"
#include "screens/Screen.h"

#include <QLineEdit>

// An editing screen: typed keys are replayed into the focused field, scanned
// codes are collected, and the screen's own Enter handling is recorded.
class TEditScreen : public TScreen {
public:
    explicit TEditScreen(TSession& session) : TScreen(session) {
        resize(240, 320);
        ed = new QLineEdit(this);
        ed->setObjectName("ed");
        ed->setGeometry(10, 10, 200, 24);
        edOther = new QLineEdit(this);
        edOther->setGeometry(10, 50, 200, 24);
        connect(ed, &QLineEdit::returnPressed, this, [this] { ++EnterReached; });
    }
    QLineEdit* ed;
    QLineEdit* edOther;
    QStringList Scans;
    QList<int> Digits;
    int EnterReached = 0;
    bool Replay = true;

protected:
    void CodeScanned(const QString& code) override { Scans << code; }
    void FormKeyDown(int& key, Qt::KeyboardModifiers) override {
        if (key == VK::TermEnter) key = VK::Enter;
    }
    void Scaner_TimerTimer() override {
        ScanFlush(Replay ? focusWidget() : nullptr);
        if (!Replay) Digits << DigitOfKey(LastKey());
    }
};

class TestScanInput : public QObject {
    Q_OBJECT

    // The screen's run: a database it never reads.
    TRunFolder run;
    TDBUnit db{run.DatabaseFile()};
    TSession session{db, TSettings(), TestInput()};
    std::unique_ptr<TEditScreen> screen;

    // Keys as the screen receives them from the keyboard, through its window.
    void Press(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) { Keys::Press(key, mods); }
    void Burst(const QString& keys) {
        for (QChar c : keys)
            Press(c.isDigit() ? 48 + c.digitValue() : 65 + (c.toUpper().unicode() - 'A'));
    }

private slots:
    void init() {
        screen = std::make_unique<TEditScreen>(session);
        screen->show();
        QVERIFY(QTest::qWaitForWindowActive(screen.get()));
        Ctl<QLineEdit>(screen, "ed")->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), Ctl<QLineEdit>(screen, "ed"));
    }
    void cleanup() {
        TestInput().ScanFlush();
        screen.reset();
    }

    void burstEndedByEnterIsACode_data() {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<int>("enterKey");
        QTest::addColumn<QString>("code");
        QTest::newRow("13 digits") << "4601234567893" << int(VK::Enter) << "4601234567893";
        QTest::newRow("7 characters, 214") << "ab12345" << int(VK::TermEnter) << "ab12345";
        QTest::newRow("6 characters dropped") << "123456" << int(VK::Enter) << "";
        QTest::newRow("1 character dropped") << "1" << int(VK::Enter) << "";
    }
    void burstEndedByEnterIsACode() {
        QFETCH(QString, keys);
        QFETCH(int, enterKey);
        QFETCH(QString, code);
        Burst(keys);
        Press(enterKey);
        QCOMPARE(screen->Scans, code.isEmpty() ? QStringList() : QStringList{code});
        // The burst's characters and its Enter never reach the field.
        QTest::qWait(80);
        QCOMPARE(Ctl<QLineEdit>(screen, "ed")->text(), QString());
        QCOMPARE(screen->EnterReached, 0);
        QVERIFY(TestInput().ScanBuffer.isEmpty());
    }

    // The program is busy for longer than the scanner's pause in the middle of
    // a burst: the rest of the burst is already waiting when the pause runs
    // out, and belongs to the same code.
    void stallInsideABurstDoesNotSplitIt() {
        Press(52);
        QTimer::singleShot(55, screen.get(), [this] {
            Burst("601234567893");
            Press(VK::Enter);
        });
        QThread::msleep(80); // both the pause and the rest of the burst are due now
        QTest::qWait(150);
        QCOMPARE(screen->Scans, QStringList{"4601234567893"});
        QCOMPARE(Ctl<QLineEdit>(screen, "ed")->text(), QString());
    }

    void lettersArriveInLowerCase() {
        for (int key : {int('A'), int('B'), int('C'), 49, 50, 51, 52})
            Press(key, Qt::NoModifier);
        Press(190);
        Press(VK::Enter);
        QCOMPARE(screen->Scans, QStringList{"abc1234."});
    }

    void enterWithEmptyBufferPasses() {
        Press(VK::Enter);
        QCOMPARE(screen->EnterReached, 1);
        Press(VK::TermEnter);
        QCOMPARE(screen->EnterReached, 2);
        QVERIFY(screen->Scans.isEmpty());
    }

    void slowTypingIsReplayedIntoTheField() {
        Press(49);
        QCOMPARE(Ctl<QLineEdit>(screen, "ed")->text(), QString());
        QTRY_COMPARE_WITH_TIMEOUT(Ctl<QLineEdit>(screen, "ed")->text(), QStringLiteral("1"), 1000);
        QTest::qWait(70);
        Press(50);
        QCOMPARE(Ctl<QLineEdit>(screen, "ed")->text(), QStringLiteral("1"));
        QTRY_COMPARE_WITH_TIMEOUT(Ctl<QLineEdit>(screen, "ed")->text(), QStringLiteral("12"), 1000);
        QVERIFY(screen->Scans.isEmpty());
        // Keypad digits, letters and the decimal point type as characters too.
        Press(105);
        Press(65);
        Press(110);
        QTRY_COMPARE_WITH_TIMEOUT(Ctl<QLineEdit>(screen, "ed")->text(), QStringLiteral("129a."),
                                  1000);
    }

    // A key with a modifier typed by hand, after the pause, reaches the field
    // at once; inside a burst Ctrl or Alt with any key but ] drops the burst.
    void modifiedKeyByHandTypesAtOnce() {
        Press(49);
        QTRY_COMPARE_WITH_TIMEOUT(Ctl<QLineEdit>(screen, "ed")->text(), QStringLiteral("1"), 1000);
        Press(VK::Shift, Qt::ShiftModifier);
        Press(65, Qt::ShiftModifier);
        QCOMPARE(Ctl<QLineEdit>(screen, "ed")->text(), QStringLiteral("1A"));
        QVERIFY(TestInput().ScanBuffer.isEmpty());
        Press(50);
        Press(51);
        Press(VK::Left, Qt::ControlModifier);
        QVERIFY(TestInput().ScanBuffer.isEmpty());
        QTest::qWait(80);
        QCOMPARE(Ctl<QLineEdit>(screen, "ed")->text(), QStringLiteral("1A"));
        QVERIFY(screen->Scans.isEmpty());
    }

    // A Code 128 or DataMatrix label: Shift and Ctrl go down on their own
    // inside the burst, letters keep their case, signs come through, and
    // Ctrl+] or the character 29 is the group separator.
    void burstKeepsCaseSignsAndSeparators() {
        const Qt::KeyboardModifiers shift = Qt::ShiftModifier, ctrl = Qt::ControlModifier;
        for (int key : {int(VK::Key0) + 0, int(VK::Key0) + 1})
            Press(key);
        Press(VK::Shift, shift);
        Press(VK::KeyA + 1, shift);       // B
        Press(VK::KeyA + 2);              // c
        Press(VK::Key0 + 5, shift);       // %
        Press(VK::OemMinus);              // -
        Press(VK::OemSlash);              // /
        Press(VK::OemCloseBracket);       // ]
        Press(VK::Control, ctrl);         //
        Press(VK::OemCloseBracket, ctrl); // GS
        Press(VK::Key0 + 9);              // 9
        Press(VK::GroupSeparator);        // GS
        Press(VK::OemPeriod, shift);      // >
        Press(VK::Enter);
        QCOMPARE(screen->Scans,
                 QStringList{QString("01Bc%-/]") + QChar(29) + "9" + QChar(29) + ">"});
        QTest::qWait(80);
        QCOMPARE(Ctl<QLineEdit>(screen, "ed")->text(), QString());
        QCOMPARE(screen->EnterReached, 0);
    }

    // Settings.xml's ScanInterval: a slower scanner's pauses stay inside the burst.
    void longerIntervalKeepsASlowBurstTogether() {
        const int before = TestInput().Interval();
        TestInput().SetInterval(200);
        Keys::Scan("4601234567893", 90);
        TestInput().SetInterval(before);
        QCOMPARE(screen->Scans, QStringList{"4601234567893"});
        QTest::qWait(80);
        QCOMPARE(Ctl<QLineEdit>(screen, "ed")->text(), QString());
    }

    void arrowKeyDropsBufferAndActs() {
        Ctl<QLineEdit>(screen, "ed")->setText("xyz");
        Ctl<QLineEdit>(screen, "ed")->setCursorPosition(3);
        Press(49);
        Press(50);
        Press(VK::Left);
        QVERIFY(TestInput().ScanBuffer.isEmpty());
        QCOMPARE(Ctl<QLineEdit>(screen, "ed")->cursorPosition(), 2);
        QTest::qWait(80);
        QCOMPARE(Ctl<QLineEdit>(screen, "ed")->text(), QStringLiteral("xyz"));
    }

    void terminalKey236IsHeldButAddsNothing() {
        Press(VK::Term236);
        QVERIFY(TestInput().Scaner_Timer.isActive());
        QVERIFY(TestInput().ScanBuffer.isEmpty());
        Burst("4601234");
        Press(VK::Term236);
        Press(VK::Enter);
        QCOMPARE(screen->Scans, QStringList{"4601234"});
        QTest::qWait(80);
        QCOMPARE(Ctl<QLineEdit>(screen, "ed")->text(), QString());
    }

    void menuScreenDropsTypedKeysAndSeesTheDigit() {
        screen->Replay = false;
        Press(51);
        QTRY_COMPARE_WITH_TIMEOUT(screen->Digits, QList<int>{3}, 1000);
        Press(101);
        QTRY_COMPARE_WITH_TIMEOUT(screen->Digits, (QList<int>{3, 5}), 1000);
        QCOMPARE(Ctl<QLineEdit>(screen, "ed")->text(), QString());
    }

    void modalScreenOwnsTheTimerUntilItCloses() {
        TEditScreen top(session);
        QString typedAbove;
        QTimer::singleShot(0, &top, [&] {
            Ctl<QLineEdit>(top, "ed")->setFocus();
            Keys::Press(55);
            QTimer::singleShot(150, &top, [&] {
                typedAbove = Ctl<QLineEdit>(top, "ed")->text();
                top.accept();
            });
        });
        top.ShowModal();
        QCOMPARE(typedAbove, QStringLiteral("7"));
        QCOMPARE(Ctl<QLineEdit>(screen, "ed")->text(), QString());
        // The screen below has taken the timer back.
        screen->activateWindow();
        QTRY_COMPARE(QApplication::focusWidget(), Ctl<QLineEdit>(screen, "ed"));
        Press(56);
        QTRY_COMPARE_WITH_TIMEOUT(Ctl<QLineEdit>(screen, "ed")->text(), QStringLiteral("8"), 1000);
    }
};

LOTBOOK_TEST_MAIN(TestScanInput)
#include "tst_scaninput.moc"
