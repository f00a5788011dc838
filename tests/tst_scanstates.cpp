#include "Controls.h"
#include "Keys.h"
#include "ScreenTest.h"
#include "TestSupport.h"

#include "app/ScanInput.h"
#include "app/Session.h"
#include "core/EventLog.h"
#include "core/Messages.h"
#include "core/Settings.h"
#include "data/DbUnit.h"
#include "data/Tovar.h"
#include "platform/KeyCodes.h"
#include "screens/DocScreen.h"
#include "screens/DocStringScreen.h"
#include "screens/InpValScreen.h"
#include "screens/InputTovarScreen.h"
#include "screens/PrihDocStrScreen.h"
#include "screens/SelectTovarScreen.h"

#include <QFrame>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QSqlQuery>
#include <QTableView>

// A scan in every state of the screens: a burst is one code, taken whole by a
// screen that uses codes and refused whole by every other window, and the
// keys typed by hand still press, choose and answer.
class TestScanStates : public TScreenTest {
    Q_OBJECT

    // What a dialog did with one input: whether it is still open, what it shows.
    struct TOutcome {
        bool stillOpen = false;
        QString shown;
        int result = -1;
    };

    // Opens a dialog with `open` (which returns once it is closed), sends
    // `input` into it through its window once it is up, looks at it after the
    // scanner's pause, then closes what is still open with Escape by hand.
    TOutcome RunDialog(const std::function<int()>& open, const QString& input,
                       const std::function<QString(QWidget*)>& shows) {
        TOutcome outcome;
        auto* poll = new QTimer;
        QObject::connect(poll, &QTimer::timeout, [&, poll] {
            QWidget* dialog = QApplication::activeModalWidget();
            if (!dialog || !dialog->isVisible()) return;
            poll->stop();
            poll->deleteLater();
            QCOMPARE(Keys::Target(), dialog->windowHandle());
            TSoundLog::Heard().clear(); // the not-found dialog's own sound on opening
            if (input == "scan")
                Keys::Scan("2001003012500"); // a weight barcode: its digits 1, 2 and 3 would act
            else if (input == "digit")
                Keys::Type("3");
            else
                Keys::Press(VK::Enter);
            Keys::Settle();
            QTest::qWait(20);
            outcome.stillOpen = QApplication::activeModalWidget() == dialog && dialog->isVisible();
            outcome.shown = shows(dialog);
            // Escape by hand until it is closed (a calendar's typed day is
            // a drop-down of its own first).
            for (int i = 0; i < 3 && dialog->isVisible(); ++i) {
                Keys::Press(VK::Escape);
                QTest::qWait(20);
            }
            QVERIFY(!dialog->isVisible());
        });
        poll->start(10);
        outcome.result = open();
        return outcome;
    }

private slots:
    void init() {
        StartRun();
        db->ExecQuery({"INSERT INTO GOODS (KOD, ISELEM, PARENT, NAME, PRICE, IsDiv, EdUch, "
                       "SrokHran, Articul) VALUES",
                       "(1003, 1, 0, 'Сыр весовой', 780, 1, 'кг', 30, 'S-1003'),",
                       "(1001, 1, 0, 'Молоко 1л', 89.9, 0, 'шт', 5, 'M-1001'),",
                       "(1004, 1, 0, 'Гречка', 112, 0, 'шт', 365, '')"});
        db->ExecQuery(
            {"INSERT INTO ShtrCodes (Kod, ShtrCode) VALUES (1001, '4607001001010'), "
             "(1004, '4607001001065'), (1004, '4607001001058'), (1003, '4607001001058')"});
        db->Commit();
        TSoundLog::Heard().clear();
    }
    void cleanup() {
        TestInput().ScanFlush();
        EndRun();
    }

    // Every window that takes no codes × (a scan, a digit typed by hand,
    // Enter by hand): a scan is refused whole with the long sound and leaves
    // the window as it was; what is typed by hand acts as it always did,
    // except that a message, which takes no text, refuses a digit as it
    // refuses a code.
    void dialogsTakeOnlyKeysTypedByHand_data() {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("stillOpen");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("result");
        QTest::addColumn<bool>("refused");
        const QString refusedNote = QStringLiteral("2001003012500: Сначала закройте окно");
        // The not-found dialog of a transfer: 3 names new goods, Enter presses
        // the focused "2:Тов" (no catalogue here: the dialog just closes).
        QTest::newRow("not found, scan")
            << "notfound"
            << "scan" << true << refusedNote << int(QDialog::Rejected) << true;
        QTest::newRow("not found, digit")
            << "notfound"
            << "digit" << true << "naming" << int(QDialog::Rejected) << false;
        QTest::newRow("not found, Enter")
            << "notfound"
            << "enter" << false << "" << int(QDialog::Rejected) << false;
        // The choice between goods of one barcode: only Enter chooses.
        QTest::newRow("choice, scan") << "choice"
                                      << "scan" << true << refusedNote << 0 << true;
        QTest::newRow("choice, digit") << "choice"
                                       << "digit" << true << "" << 0 << false;
        QTest::newRow("choice, Enter") << "choice"
                                       << "enter" << false << "" << 1004 << false;
        // A message: its text stays, and says why the code (or a key typed
        // by hand, which a message takes no more than a code) was not taken.
        const QString boxNote = QStringLiteral("Сначала закройте сообщение (код 2001003012500)");
        const QString keyNote = QStringLiteral("Сначала закройте сообщение (нажато: 3)");
        QTest::newRow("message, scan") << "message"
                                       << "scan" << true << boxNote << 0 << true;
        QTest::newRow("message, digit") << "message"
                                        << "digit" << true << keyNote << 0 << true;
        QTest::newRow("message, Enter") << "message"
                                        << "enter" << false << "" << 0 << false;
        // A question: a scan's Enter never answers Yes.
        QTest::newRow("question, scan") << "question"
                                        << "scan" << true << boxNote << 0 << true;
        QTest::newRow("question, digit") << "question"
                                         << "digit" << true << keyNote << 0 << true;
        QTest::newRow("question, Enter") << "question"
                                         << "enter" << false << "" << 1 << false;
        // The password prompt: typed digits go in, a scan does not.
        QTest::newRow("password, scan") << "password"
                                        << "scan" << true << "" << 0 << true;
        QTest::newRow("password, digit") << "password"
                                         << "digit" << true << "3" << 0 << false;
        QTest::newRow("password, Enter") << "password"
                                         << "enter" << false << "" << 1 << false;
        // The expiry date's calendar of a receipt line: Enter takes the day.
        QTest::newRow("calendar, scan") << "calendar"
                                        << "scan" << true << "" << 0 << true;
        QTest::newRow("calendar, digit") << "calendar"
                                         << "digit" << true << "" << 0 << false;
        QTest::newRow("calendar, Enter") << "calendar"
                                         << "enter" << false << "" << 0 << false;
        // The value prompt of a search takes a code as its text.
        QTest::newRow("value prompt, scan") << "prompt"
                                            << "scan" << true << "2001003012500" << 0 << false;
        QTest::newRow("value prompt, digit") << "prompt"
                                             << "digit" << true << "3" << 0 << false;
        QTest::newRow("value prompt, Enter") << "prompt"
                                             << "enter" << false << "" << 1 << false;
    }
    void dialogsTakeOnlyKeysTypedByHand() {
        QFETCH(QString, dialog);
        QFETCH(QString, input);
        QFETCH(bool, stillOpen);
        QFETCH(QString, shown);
        QFETCH(int, result);
        QFETCH(bool, refused);
        SetMessageResponder(nullptr); // the real message boxes
        TTovar tovar(session->Db(), session->Settings().WeightMasks,
                     TfmSelectTovar::ChooserOf(*session));
        std::function<int()> open;
        std::function<QString(QWidget*)> shows = [](QWidget*) { return QString(); };
        if (dialog == "notfound") {
            open = [&] {
                TfmInputTovar::Execute(*session, tovar, "7777777", 2);
                return int(QDialog::Rejected);
            };
            shows = [](QWidget* d) {
                if (Ctl<QFrame>(d, "pnInput")->isVisible()) return QStringLiteral("naming");
                auto* note = d->findChild<QLabel*>("lbScanNote");
                return note && note->isVisible() ? note->text() : QString();
            };
        } else if (dialog == "choice") {
            open = [&] {
                tovar.FindByShtrCode("4607001001058");
                return tovar.Found ? tovar.Kod : 0;
            };
            shows = [](QWidget* d) {
                auto* note = d->findChild<QLabel*>("lbScanNote");
                return note && note->isVisible() ? note->text() : QString();
            };
        } else if (dialog == "message") {
            open = [] {
                ShowMessage("Заполните форму");
                return 0;
            };
        } else if (dialog == "question") {
            open = [] { return int(AskYesNo("Удалить строку 5?")); };
        } else if (dialog == "calendar") {
            open = [this] {
                session->Shared<TfmPrihDocStr>()->OpenCalendar();
                return 0;
            };
        } else if (dialog == "prompt") {
            open = [this] {
                QString value;
                return int(InputText(*session, value, "Штрихкод"));
            };
            shows = [](QWidget* d) { return Ctl<QLineEdit>(d, "ed")->text(); };
        } else {
            open = [] {
                AskPassword("Пароль", "Введите пароль");
                return 0;
            };
        }
        if (dialog == "message" || dialog == "question")
            shows = [](QWidget* d) { return static_cast<QMessageBox*>(d)->informativeText(); };
        if (dialog == "password")
            shows = [](QWidget* d) { return static_cast<QInputDialog*>(d)->textValue(); };

        const TOutcome outcome = RunDialog(open, input, shows);
        QCOMPARE(outcome.stillOpen, stillOpen);
        QCOMPARE(outcome.shown, shown);
        if (dialog == "choice" || dialog == "question" || dialog == "prompt")
            QCOMPARE(outcome.result, result);
        QCOMPARE(TSoundLog::Heard().contains(TSound::Refused), refused);
        if (dialog == "notfound") {
            // Nothing was named: the record is the failed search's.
            QVERIFY(!tovar.Found);
            QCOMPARE(tovar.Kod, 0);
        }
        const QStringList log = ReadLogLines(LogFileName());
        const QString refusal =
            input == "scan" ? "Код 2001003012500 не принят" : "Клавиши \"3\" не приняты";
        const bool logged = std::any_of(
            log.begin(), log.end(), [&](const QString& line) { return line.contains(refusal); });
        QCOMPARE(logged, refused);
        SetMessageResponder(nullptr);
    }

    // Escape in the goods choice leaves it: the barcode was found, so no
    // "not found" follows, and the line keeps no goods.
    void escapeInTheChoiceIsNotNotFound() {
        TScriptedResponder ui;
        WhenModal<TfmSelectTovar>([](TfmSelectTovar*) { Keys::Press(VK::Escape); });
        // Were the not-found dialog to open, it would be left at once, and
        // the choice would not count as refused.
        bool notFoundShown = false;
        QTimer notFound;
        QObject::connect(&notFound, &QTimer::timeout, [&] {
            if (auto* d = qobject_cast<TfmInputTovar*>(QApplication::activeModalWidget())) {
                notFoundShown = true;
                d->reject();
            }
        });
        notFound.start(10);
        TTovar tovar(session->Db(), session->Settings().WeightMasks,
                     TfmSelectTovar::ChooserOf(*session));
        QVERIFY(!TfmInputTovar::LookUp(*session, tovar, "4607001001058", 2, 0));
        notFound.stop();
        QVERIFY(!tovar.Found);
        QVERIFY(tovar.ChoiceRefused);
        QVERIFY(!notFoundShown);
        QVERIFY(ui.Shown.isEmpty());
    }

    // Bursts back to back into a transfer's line entry, each 0, 1 or 5 ms
    // after the previous Enter: one line each, in order, none lost, cut or
    // merged, with the entry up from the first code to the last.
    void burstsBackToBack_data() {
        QTest::addColumn<int>("gapMs");
        QTest::newRow("0 ms") << 0;
        QTest::newRow("1 ms") << 1;
        QTest::newRow("5 ms") << 5;
    }
    void burstsBackToBack() {
        QFETCH(int, gapMs);
        TScriptedResponder ui;
        TfmDoc* doc = TfmDoc::CreateNewDoc(*session, nullptr, 2);
        const int id = doc->IdDoc();
        doc->show();
        QVERIFY(QTest::qWaitForWindowActive(doc));
        QStringList sent;
        QStringList want;
        for (int i = 1; i <= 30; ++i) {
            if (i % 3 == 0) {
                // A weight barcode of cheese, each its own weight.
                sent << "2001003" + QString::number(i * 10).rightJustified(5, '0') + "0";
                want << sent.last() + ":" + QString::number(i * 10 / 1000.0);
            } else {
                sent << (i % 3 == 1 ? "4607001001010" : "4607001001065");
                want << sent.last() + ":1";
            }
        }
        int entriesShown = 0;
        WhenModal<TfmDocString>([&](TfmDocString* ds) {
            ++entriesShown;
            for (const QString& code : sent) {
                Keys::Scan(code);
                if (gapMs > 0) QTest::qWait(gapMs);
            }
            Keys::Press(VK::Enter); // the last line
            QTRY_COMPARE(QApplication::focusWidget(), Ctl<QLineEdit>(ds, "edShtrCode"));
            Keys::Press(VK::Escape);
        });
        bool done = false;
        QTimer::singleShot(0, doc, [&] {
            doc->btInsClick();
            done = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(done, 30000);
        QCOMPARE(entriesShown, 1);
        QSqlQuery q = db->NewQuery();
        QVERIFY(q.exec("SELECT FindKey, Kvo FROM DocsStr WHERE IdDoc=" + QString::number(id) +
                       " ORDER BY NumStr"));
        QStringList got;
        while (q.next())
            got << q.value(0).toString() + ":" + QString::number(q.value(1).toDouble());
        QCOMPARE(got, want);
        QVERIFY(ui.Shown.isEmpty());
        QVERIFY(!TSoundLog::Heard().contains(TSound::Refused));
        doc->hide();
        delete doc;
    }

    // The line entry has just been asked for and is still coming up: the
    // window system still sends the keys to the document's window, which the
    // entry blocks. The burst reaches the entry whole.
    void burstWhileTheLineEntryComesUp() {
        TScriptedResponder ui;
        TfmDoc* doc = TfmDoc::CreateNewDoc(*session, nullptr, 2);
        doc->show();
        QVERIFY(QTest::qWaitForWindowActive(doc));
        QWindow* docWindow = doc->windowHandle();
        QString shownGoods;
        WhenModal<TfmDocString>([&](TfmDocString* ds) {
            // Straight to the document's window, as a window system that has
            // not yet moved the focus would.
            for (QChar c : QStringLiteral("4607001001010"))
                Keys::PressTo(docWindow, KeyOfChar(c));
            Keys::PressTo(docWindow, VK::Enter);
            shownGoods = Ctl<QLabel>(ds, "lbTov")->text();
            ds->reject();
        });
        QTimer::singleShot(0, doc, [&] { doc->btInsClick(); });
        QTRY_VERIFY(!shownGoods.isEmpty());
        QVERIFY2(shownGoods.startsWith("Молоко 1л"), qPrintable(shownGoods));
        doc->hide();
        delete doc;
    }

    // A receipt line whose figures are being typed takes no new code: it is
    // heard and shown, and the line stays as it was.
    void receiptLineRefusesAScanOutsideItsCode() {
        TScriptedResponder ui;
        TfmPrihDocStr* ds = session->Shared<TfmPrihDocStr>();
        ds->InitStr(0, 0, 0);
        QString note;
        QString code;
        QTimer::singleShot(0, ds, [&] {
            Keys::Scan("4607001001010");
            QTRY_COMPARE(QApplication::focusWidget(), Ctl<QLineEdit>(ds, "edKvo"));
            TSoundLog::Heard().clear();
            Keys::Scan("4607001001058");
            auto* label = ds->findChild<QLabel*>("lbScanNote");
            note = label && label->isVisible() ? label->text() : QString();
            code = Ctl<QLineEdit>(ds, "edShtrCode")->text();
            ds->reject();
        });
        ds->ShowModal();
        QCOMPARE(note, QStringLiteral("4607001001058: Сначала подтвердите строку (Enter)"));
        QCOMPARE(code, QStringLiteral("4607001001010"));
        QCOMPARE(TSoundLog::Heard(), QList<TSound>{TSound::Refused});
        QVERIFY(ui.Shown.isEmpty());
    }

    // A burst cut short by its Enter is heard, not typed.
    void shortBurstIsHeard() {
        TfmDocString* ds = session->Shared<TfmDocString>();
        ds->SetDocType(2);
        ds->InitStr(0);
        QString typed;
        QTimer::singleShot(0, ds, [&] {
            Keys::Scan("12345");
            Keys::Settle();
            typed = Ctl<QLineEdit>(ds, "edShtrCode")->text();
            ds->reject();
        });
        ds->ShowModal();
        QCOMPARE(typed, QString());
        QCOMPARE(TSoundLog::Heard(), QList<TSound>{TSound::Refused});
    }
};

LOTBOOK_TEST_MAIN(TestScanStates)
#include "tst_scanstates.moc"
