/*
 * Drives the goods and document screens with key presses and scans, then checks what they leave in
 * their fields, in the database, in the messages, in the log and in the sounds. A test queues its
 * actions with a zero timer or WhenModal before it calls ShowModal, because ShowModal blocks until
 * the screen is left. The queued code runs inside that call and has to bring the screen to a
 * close. What it sees goes into locals captured by reference, which are compared after ShowModal
 * returns. Before each test init seeds a small catalogue, and cleanup ends the run afterwards.
 */
#include "Controls.h"
#include "Keys.h"
#include "Layout.h"
#include "ScreenTest.h"
#include "TestSupport.h"

#include "app/Session.h"
#include "core/EventLog.h"
#include "core/Settings.h"
#include "data/DbUnit.h"
#include "data/Tovar.h"
#include "platform/KeyCodes.h"
#include "screens/DocScreen.h"
#include "screens/DocStringScreen.h"
#include "screens/GoodsScreen.h"
#include "screens/InputTovarScreen.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTableView>

// Keys as the scanner sends them: a fast burst and Enter, into the screen's window.
void Scan(QWidget* screen, const QString& code) {
    // The keys go to whatever window Keys targets, not to the screen passed in. Comparing the two
    // first makes a scan meant for a hidden or covered screen fail here, rather than as a puzzling
    // field value later.
    QCOMPARE(Keys::Target(), screen->windowHandle());
    Keys::Scan(code);
}

// The document kind is passed as a number. In these tests 2 is the transfer titled "Перемещение",
// 4 the inventory with an optional typed price, and 5 the control document with its problem list;
// 3 serves where the kind hardly matters.
class TestDocs : public TScreenTest {
    Q_OBJECT

    TfmDocString* Entry(int kind) {
        // Gets the line entry from the session, so the tests do not delete it, unlike the TfmDoc
        // objects they create. The kind is set before InitStr(0) starts a new line without goods,
        // which also clears the way for a second showing of the same screen.
        TfmDocString* ds = session->Shared<TfmDocString>();
        ds->SetDocType(kind);
        ds->InitStr(0);
        return ds;
    }

private slots:
    void init() {
        StartRun();
        // Row 1 is a group (ISELEM 0) and the parent of 124 and 125. The goods differ on purpose:
        // 123 is measured and has no stored barcode, 124 is a piece with a price and an article,
        // 125 is a piece with price 0 and no article. Changing a price, name or article here
        // breaks the texts expected further down.
        db->ExecQuery({"INSERT INTO GOODS (KOD, ISELEM, PARENT, NAME, PRICE, IsDiv, EdUch, "
                       "SrokHran, Articul) VALUES",
                       "(1, 0, 0, 'Молочные', 0, 0, '', 0, ''),",
                       "(123, 1, 0, 'Сыр весовой', 610.5, 1, 'кг', 30, 'S-123'),",
                       "(124, 1, 1, 'Молоко 1л', 55.9, 0, 'шт', 5, 'M-124'),",
                       "(125, 1, 1, 'Кефир', 0, 0, 'шт', 5, '')"});
        db->ExecQuery({"INSERT INTO ShtrCodes (Kod, ShtrCode) VALUES (124, '4601234567893'), (125, "
                       "'4601234567800')"});
        // Ends the transaction of the seed, so that a rollback in a test cannot take the goods
        // away with it.
        db->Commit();
    }
    void cleanup() { EndRun(); }

    // The Enter that closes the scan looks the code up, proposes quantity 1 and moves the focus to
    // the quantity. One more Enter then accepts the line. Quantity and focus are taken between the
    // two, since they describe the state before the line is confirmed.
    void scanOfPieceGoodsThenEnter() {
        TfmDocString* ds = Entry(2);
        // Starts at a value that is neither Accepted nor Rejected.
        int result = -1;
        QString qty;
        QWidget* focusAfterScan = nullptr;
        QTimer::singleShot(0, ds, [&] {
            Scan(ds, "4601234567893");
            qty = Ctl<QLineEdit>(ds, "edKvo")->text();
            focusAfterScan = ds->focusWidget();
            Keys::Press(VK::Enter);
        });
        result = ds->ShowModal();
        QCOMPARE(result, int(QDialog::Accepted));
        QCOMPARE(qty, QStringLiteral("1"));
        QCOMPARE(focusAfterScan, Ctl<QLineEdit>(ds, "edKvo"));
        QVERIFY(ds->Accepted());
        QCOMPARE(ds->Tov(), 124);
        QCOMPARE(Ctl<QLineEdit>(ds, "edShtrCode")->text(), QStringLiteral("4601234567893"));
        QCOMPARE(Ctl<QLabel>(ds, "lbKoef_Val")->text(), QStringLiteral("Штучный"));
        // The label is built from the name, a colon and, on a second line, the article. The
        // question about remembering a barcode quotes the same text.
        QCOMPARE(Ctl<QLabel>(ds, "lbTov")->text(), QStringLiteral("Молоко 1л:\nАрт.M-124"));
        QCOMPARE(ds->ErrorState(), 0);
    }

    // A damaged table: the lookup that reads it says so in words, and the
    // entry stays up and usable (no error passes back through Qt's own code).
    void damagedTableIsReportedByTheHandler() {
        // A copy, taken before CloseRun, so that the reopened run works with the same settings as
        // the closed one.
        TSettings settings = session->Settings();
        CloseRun();
        // The file is damaged while the run is closed and opened again afterwards. An empty answer
        // is expected; any other text fails the comparison and is printed with it.
        QCOMPARE(DamageTable(run->DatabaseFile(), "ShtrCodes"), QString());
        OpenRun(std::move(settings));
        TScriptedResponder ui;
        TfmDocString* ds = Entry(2);
        QStringList byKey;
        bool upAfter = false;
        QTimer::singleShot(0, ds, [&] {
            Keys::Type("4601234567893");
            Keys::Press(VK::Enter);
            // Keeps the message of the first lookup apart and empties the list, so that what
            // ui.Shown holds at the end comes from the second lookup alone.
            byKey = ui.Shown;
            ui.Shown.clear();
            // Still usable: a code typed again is looked up again.
            Keys::Type("0");
            Keys::Press(VK::Enter);
            upAfter = ds->isVisible();
            ds->reject();
        });
        ds->ShowModal();
        QCOMPARE(byKey, QStringList{"база данных повреждена"});
        QCOMPARE(ui.Shown, QStringList{"база данных повреждена"});
        QVERIFY(upAfter);
        QVERIFY(!ds->Accepted());
        // The user gets the Russian sentence, while the English wording of SQLite has to be found
        // in the last line of the log.
        QVERIFY(ReadLogLines(LogFileName()).last().contains("malformed"));
    }

    // Shown with show() instead of ShowModal, so the test runs straight on and hides the screen
    // itself. It waits for the window to become active, since a widget gains the real keyboard
    // focus only in an active window.
    void focusedFieldIsLime() {
        TfmDocString* ds = Entry(2);
        ds->show();
        QVERIFY(QTest::qWaitForWindowActive(ds));
        Ctl<QLineEdit>(ds, "edShtrCode")->setFocus();
        // Retried for a while, because the colour may follow the focus change only after further
        // events are handled.
        QTRY_COMPARE(Ctl<QLineEdit>(ds, "edShtrCode")->palette().color(QPalette::Base),
                     QColor(0, 255, 0));
        Ctl<QLineEdit>(ds, "edKvo")->setFocus();
        QTRY_COMPARE(Ctl<QLineEdit>(ds, "edKvo")->palette().color(QPalette::Base),
                     QColor(0, 255, 0));
        // The field that was left has to return to white, otherwise two fields would look focused
        // at once.
        QCOMPARE(Ctl<QLineEdit>(ds, "edShtrCode")->palette().color(QPalette::Base),
                 QColor(Qt::white));
        ds->hide();
    }

    // The problem drop-down of a control line shows its focus as the edits
    // do: most of what it draws is green while focused, none once left.
    void focusedProblemListIsLime() {
        TfmDocString* ds = Entry(5);
        ds->show();
        QVERIFY(QTest::qWaitForWindowActive(ds));
        auto* problem = Ctl<QComboBox>(ds, "cbTovarState");
        // Measures drawn pixels, since a combo box paints through its style and its palette alone
        // would not prove what is seen. A pixel counts as green when its green exceeds both red
        // and blue by more than 60: lime (0, 255, 0) counts, while white, grey and black have
        // equal parts and do not.
        const auto greenShare = [](QWidget* w) {
            const QImage image = w->grab().toImage();
            int green = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    const QColor c = image.pixelColor(x, y);
                    if (c.green() > c.red() + 60 && c.green() > c.blue() + 60) ++green;
                }
            return double(green) / (image.width() * image.height());
        };
        problem->setFocus();
        QTRY_VERIFY(problem->hasFocus());
        QVERIFY2(greenShare(problem) > 0.5, qPrintable(QString::number(greenShare(problem))));
        Ctl<QLineEdit>(ds, "edKvo")->setFocus();
        QTRY_VERIFY(!problem->hasFocus());
        // An exact comparison works here: with no green pixel the share is 0 divided by the area.
        // A single pixel left green would fail it.
        QCOMPARE(greenShare(problem), 0.0);
        ds->hide();
    }

    // Goods 123 have no row in ShtrCodes, so they can be found only through the digits of the code
    // itself. From 2000123012349 the test expects 123 as the goods and 01234 as thousandths of the
    // unit, which gives 1.234.
    void weightBarcodeOfMeasuredGoods() {
        TfmDocString* ds = Entry(3);
        QTimer::singleShot(0, ds, [&] {
            Scan(ds, "2000123012349");
            ds->reject();
        });
        ds->ShowModal();
        // The entry was rejected, yet its goods and fields are read afterwards: leaving the screen
        // does not clear them, the next InitStr does the preparing.
        QCOMPARE(ds->Tov(), 123);
        QCOMPARE(Ctl<QLineEdit>(ds, "edKvo")->text(), QStringLiteral("1.234"));
        QCOMPARE(Ctl<QLabel>(ds, "lbKoef_Val")->text(), QStringLiteral("Мерный"));
        QCOMPARE(ds->GetKvo(), 1.234);
    }

    // GS1 codes in any document: the goods by the GTIN, a label's count as the
    // quantity, the GTIN as the line's code, and the short sound.
    void gs1CodeScannedIntoALine_data() {
        QTest::addColumn<QString>("scanned");
        QTest::addColumn<QString>("kvo");
        // Character 29 is the GS1 group separator. It ends a field of variable length, such as the
        // serial number (21) or the lot (10), when another field follows.
        const QString gs(QChar(29));
        // Splits into (01) 04601234567893, (21) aB%c up to the separator, and (93) Xy+z. No count
        // is given, so the quantity is the usual 1.
        QTest::newRow("marking code") << "0104601234567893" + QString("21aB%c") + gs + "93Xy+z"
                                      << "1";
        // The prefix ]C1 names the symbology and is not part of the data. After it come (01) with
        // the GTIN, (10) with lot L-5 and, past the separator, (37) with the count 3, which
        // becomes the quantity.
        QTest::newRow("carton label with a count")
            << "]C1" + QString("0104601234567893") + "10L-5" + gs + "373"
            << "3";
    }
    void gs1CodeScannedIntoALine() {
        QFETCH(QString, scanned);
        QFETCH(QString, kvo);
        // The list is reached without an object and may still hold sounds from before, so it is
        // emptied ahead of the scan whose sounds are counted.
        TSoundLog::Heard().clear();
        TfmDocString* ds = Entry(3);
        QTimer::singleShot(0, ds, [&] {
            Scan(ds, scanned);
            Keys::Press(VK::Enter);
        });
        QCOMPARE(ds->ShowModal(), int(QDialog::Accepted));
        QCOMPARE(ds->Tov(), 124);
        QCOMPARE(Ctl<QLineEdit>(ds, "edKvo")->text(), kvo);
        // The line keeps the GTIN in its 14 digits, although the barcode stored for goods 124 is
        // 4601234567893 with 13. The lookup therefore has to match the two across the leading
        // zero.
        QCOMPARE(Ctl<QLineEdit>(ds, "edShtrCode")->text(), QStringLiteral("04601234567893"));
        // Compares the whole list, so a second sound for the same scan would fail as well as a
        // wrong one.
        QCOMPARE(TSoundLog::Heard(), QList<TSound>{TSound::Found});
    }

    // The first scan leaves the focus in the quantity. The second one must not end up there as a
    // number: it accepts the line for goods 124 and is kept as PendingCode for the line that
    // follows.
    void scanInTheQuantityConfirmsAndStartsTheNextLine() {
        TfmDocString* ds = Entry(2);
        QTimer::singleShot(0, ds, [&] {
            Scan(ds, "4601234567893");
            Scan(ds, "4601234567800"); // the focus is in the quantity now
        });
        QCOMPARE(ds->ShowModal(), int(QDialog::Accepted));
        QCOMPARE(ds->Tov(), 124);
        QCOMPARE(ds->PendingCode(), QStringLiteral("4601234567800"));
        // The next showing looks the waiting code up.
        ds->InitStr(124);
        // The delay leaves the showing time to look up the waiting code before the screen is
        // closed; at zero the rejection could come first.
        QTimer::singleShot(200, ds, [&] { ds->reject(); });
        ds->ShowModal();
        QCOMPARE(ds->Tov(), 125);
        // The code is used up by the lookup. If it stayed, the line after this one would start
        // with the same goods again.
        QVERIFY(ds->PendingCode().isEmpty());
    }

    // A scan that cannot confirm the line (no quantity) is not kept out of
    // sight: after the message it is in the code field and looked up.
    void scanThatCannotConfirm() {
        TScriptedResponder ui;
        TfmDocString* ds = Entry(2);
        QTimer::singleShot(0, ds, [&] {
            // No goods have been looked up yet, so the quantity is still missing. With the focus
            // there, the scan is taken as a wish to confirm an unfinished line.
            Ctl<QLineEdit>(ds, "edKvo")->setFocus();
            Scan(ds, "4601234567800");
            ds->reject();
        });
        QCOMPARE(ds->ShowModal(), int(QDialog::Rejected));
        QCOMPARE(ui.Shown, QStringList{"Заполните форму"});
        QVERIFY(ds->PendingCode().isEmpty());
        QCOMPARE(Ctl<QLineEdit>(ds, "edShtrCode")->text(), QStringLiteral("4601234567800"));
        QCOMPARE(ds->Tov(), 125);
    }

    // Enter on a code that has not changed moves on and keeps the quantity,
    // in an edited line and after a double Enter in a new one; a changed code
    // is looked up again.
    void enterOnAnUnchangedCodeKeepsTheQuantity() {
        TfmDocString* ds = Entry(2);
        // Loads an existing line for goods 124 with quantity 3 and its barcode, so the first Enter
        // meets a code that has not been changed.
        ds->InitEditStr(1, 124, 3, "4601234567893", 0, "", 0);
        QStringList seen;
        QTimer::singleShot(0, ds, [&] {
            QVERIFY(QTest::qWaitForWindowActive(ds));
            QLineEdit* code = Ctl<QLineEdit>(ds, "edShtrCode");
            QLineEdit* kvo = Ctl<QLineEdit>(ds, "edKvo");
            Keys::PressIn(code, VK::Enter);
            Keys::Settle();
            // Records the focused field and the quantity together, as in "edKvo=3": the Enter has
            // to move on to the quantity and must not reset it to 1.
            seen << ds->focusWidget()->objectName() + "=" + kvo->text();
            // The 5 replaces the 3 instead of giving 35. Going back to the code field and pressing
            // Enter there must keep this typed value too.
            Keys::Type("5");
            Keys::PressIn(code, VK::Enter);
            Keys::Settle();
            seen << ds->focusWidget()->objectName() + "=" + kvo->text();
            // Now the text differs from the code last looked up, so Enter searches again, finds
            // goods 125 and proposes quantity 1 in place of the 5.
            code->setText("4601234567800");
            Keys::PressIn(code, VK::Enter);
            Keys::Settle();
            seen << QString::number(ds->Tov()) + "=" + kvo->text();
            ds->reject();
        });
        ds->ShowModal();
        QCOMPARE(seen, (QStringList{"edKvo=3", "edKvo=5", "125=1"}));
    }

    // Keys a field cannot take are refused aloud, with a note saying why; a
    // comma in the quantity is its decimal point; a quantity that is no
    // number stops the OK with its reason, in its field.
    void refusedInputIsSeenAndHeard() {
        TScriptedResponder ui;
        TfmDocString* ds = Entry(2);
        QString note;
        QString typed;
        QString focus;
        TSoundLog::Heard().clear();
        QTimer::singleShot(0, ds, [&] {
            QVERIFY(QTest::qWaitForWindowActive(ds));
            Scan(ds, "4601234567893");
            // Typed over the proposed 1, which the scan left in the focused quantity; the comma
            // arrives in the field as a point.
            Keys::Type("2,5");
            typed = Ctl<QLineEdit>(ds, "edKvo")->text();
            Keys::Type("q");
            // Looked up with findChild and a null check, so a strip that is absent or hidden
            // leaves the note empty and fails the comparison below, rather than stopping in the
            // callback.
            if (auto* strip = ds->findChild<QLabel*>("lbScanNote"); strip && strip->isVisible())
                note = strip->text();
            // setText goes past the check of typed keys, which is how a text that is no number can
            // get as far as the OK.
            Ctl<QLineEdit>(ds, "edKvo")->setText("2 5");
            // Moves the focus away first, so that finding it in edKvo afterwards proves that the
            // refused OK brought it back.
            Ctl<QLineEdit>(ds, "edShtrCode")->setFocus();
            ds->btOKClick();
            focus = ds->focusWidget()->objectName();
            ds->reject();
        });
        ds->ShowModal();
        QCOMPARE(typed, QStringLiteral("2.5"));
        QCOMPARE(note, QStringLiteral("«q»: здесь вводятся только цифры"));
        QCOMPARE(ui.Shown, QStringList{"'2 5' не является числом"});
        QCOMPARE(focus, QStringLiteral("edKvo"));
        // One sound for the scan that was found, one for the refused "q" and one for the OK
        // refused over "2 5".
        QCOMPARE(TSoundLog::Heard(),
                 (QList<TSound>{TSound::Found, TSound::Refused, TSound::Refused}));
    }

    // A label that contradicts itself is refused with its reason and the long
    // sound; the goods-not-found choice never opens for it.
    void contradictingLabelIsRefusedWithItsReason() {
        TScriptedResponder ui;
        TSoundLog::Heard().clear();
        TfmDocString* ds = Entry(3);
        QTimer::singleShot(0, ds, [&] {
            // The GTIN belongs to goods 124 and would be found by itself. Field (17) follows
            // twice, with 280215 and 290101; it has a fixed length, so no separator is needed
            // between them.
            Scan(ds, "0104601234567893" + QString("17280215") + "17290101");
            ds->reject();
        });
        ds->ShowModal();
        QCOMPARE(ui.Shown, QStringList{"Код GS1 не принят: (17) указан дважды с разными данными"});
        // No goods are set even though the GTIN is known: a label is judged as a whole before any
        // part of it is used.
        QCOMPARE(ds->Tov(), 0);
        QCOMPARE(TSoundLog::Heard(), QList<TSound>{TSound::Refused});
        const QStringList log = ReadLogLines(LogFileName());
        QVERIFY(!log.isEmpty());
        QVERIFY2(log.last().contains("Код GS1 не принят: (17) указан дважды"),
                 qPrintable(log.last()));
    }

    // In a control document a scan of priced goods whose barcode carries no price selects entry 1
    // of the problem list and puts the focus there. The user may then choose another problem,
    // whose index becomes the ErrorState of the line.
    void controlDocumentPresetsPriceProblem() {
        TfmDocString* ds = Entry(5);
        int presetState = -1;
        bool problemShown = false;
        QWidget* focus = nullptr;
        QTimer::singleShot(0, ds, [&] {
            Scan(ds, "4601234567893"); // price 55.9, the barcode carries none
            presetState = Ctl<QComboBox>(ds, "cbTovarState")->currentIndex();
            focus = ds->focusWidget();
            problemShown = Ctl<QComboBox>(ds, "cbTovarState")->isVisible();
            // Emptied so that the quantity of 1 checked below has to come from the later steps and
            // cannot be a leftover of the scan.
            Ctl<QLineEdit>(ds, "edKvo")->clear();
            // 52 is the key of the digit 4, which selects entry 4 of the list. The wait of 80 ms
            // has to stay longer than the 50 ms delay, or the Enter would come before the choice
            // is made.
            Keys::PressIn(Ctl<QComboBox>(ds, "cbTovarState"), 52); // "Брак", typed by hand:
            QTest::qWait(80);                                      // it arrives 50 ms later
            Keys::PressIn(Ctl<QComboBox>(ds, "cbTovarState"), VK::Enter);
            Keys::Press(VK::TermEnter);
        });
        QCOMPARE(ds->ShowModal(), int(QDialog::Accepted));
        QCOMPARE(presetState, 1);
        QCOMPARE(focus, Ctl<QComboBox>(ds, "cbTovarState"));
        QCOMPARE(ds->ErrorState(), 4);
        QCOMPARE(ds->GetKvo(), 1.0);
        QVERIFY(problemShown);
        // Goods without a catalogue price keep "Нет проблем".
        ds->InitStr(0);
        QTimer::singleShot(0, ds, [&] {
            Scan(ds, "4601234567800");
            presetState = Ctl<QComboBox>(ds, "cbTovarState")->currentIndex();
            ds->reject();
        });
        ds->ShowModal();
        QCOMPARE(presetState, 0);
    }

    void newGoodsWithATypedName() {
        TfmDocString* ds = Entry(2);
        bool orderButtonShown = true;
        QStringList layoutFaults;
        // Registered before the unknown code is entered, since the not-found dialog opens from
        // within the Enter on the code field.
        WhenModal<TfmInputTovar>([&](TfmInputTovar* d) {
            orderButtonShown = Ctl<QPushButton>(d, "btFindInZakaz")->isVisible();
            // Typed by hand: each digit acts once the scanner's pause has passed.
            Keys::Type("1"); // nothing in a transfer
            Keys::Type("3"); // new goods
            layoutFaults = LayoutFaults(d);
            QCOMPARE(QApplication::focusWidget(), Ctl<QLineEdit>(d, "edNewTovar"));
            // Digits were choices a moment ago. With the focus in the name field they have to be
            // taken as text, so the name may begin with 123.
            Keys::Type("123");
            // The blanks around the word test the trimming: "123 Йогурт " loses its last blank,
            // while the one inside stays.
            Ctl<QLineEdit>(d, "edNewTovar")->insert(" Йогурт ");
            Keys::PressIn(Ctl<QLineEdit>(d, "edNewTovar"), VK::Enter);
        });
        QTimer::singleShot(0, ds, [&] {
            Ctl<QLineEdit>(ds, "edShtrCode")->setText("77777777");
            Keys::PressIn(Ctl<QLineEdit>(ds, "edShtrCode"), VK::Enter);
            Keys::Press(VK::Enter);
        });
        QCOMPARE(ds->ShowModal(), int(QDialog::Accepted));
        QVERIFY(!orderButtonShown);
        QVERIFY2(layoutFaults.isEmpty(), qPrintable(layoutFaults.join(QLatin1Char('\n'))));
        // Existing hands back the dialog that was just closed, and its message can still be read
        // from it.
        QCOMPARE(Ctl<QLabel>(session->Existing<TfmInputTovar>(), "lbMessage")->text(),
                 QStringLiteral("Код/Штрихкод 77777777 не найден!"));
        // New goods have no catalogue number. They are stored under 999999999 with the typed name
        // in the comment, and the line is marked with ErrorState 1.
        QCOMPARE(ds->Tov(), 999999999);
        QCOMPARE(ds->Line().Comment, QStringLiteral("123 Йогурт"));
        QCOMPARE(ds->ErrorState(), 1);
        QCOMPARE(ds->ErrorState(), 1);
    }

    // "remembered" is the code the question names and the table should get; "rows" is how often it
    // is stored for goods 124 afterwards, 1 after a yes and 0 after a no.
    void barcodeLearnedAfterAPick_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("yes");
        QTest::addColumn<QString>("remembered");
        QTest::addColumn<int>("rows");
        QTest::newRow("yes adds") << "4609999999999" << true << "4609999999999" << 1;
        QTest::newRow("no") << "4609999999999" << false << "4609999999999" << 0;
        // The label holds (01) 04609999999997, (17) 280215 and (21) Ab. The date and the serial
        // number differ from label to label, so storing the whole string would not help to find
        // the next one.
        QTest::newRow("a GS1 label: its GTIN, not the whole string")
            << "0104609999999997" + QString("17280215") + "21Ab" << true << "04609999999997" << 1;
    }
    void barcodeLearnedAfterAPick() {
        QFETCH(QString, code);
        QFETCH(bool, yes);
        QFETCH(QString, remembered);
        QFETCH(int, rows);
        TScriptedResponder ui;
        // The answer is queued before the question can appear, because the question is put in the
        // middle of the simulated keys.
        ui.Answers.enqueue(yes);
        TfmDocString* ds = Entry(2);
        bool dialogHidden = false;
        // The handlers are nested in the order the windows open: the one for the catalogue is
        // registered inside the dialog's handler, before key 50 (the digit 2) opens it.
        WhenModal<TfmInputTovar>([&](TfmInputTovar* dialog) {
            WhenModal<TfmGoods>([&dialogHidden, dialog](TfmGoods* goods) {
                // The not-found dialog does not stay showing behind the catalogue.
                dialogHidden = !dialog->isVisible();
                goods->LocateTovar(124);
                Keys::PressIn(Ctl<QTableView>(goods, "gr"), VK::Enter);
            });
            Keys::Press(50); // 2: the catalogue
        });
        QTimer::singleShot(0, ds, [&] {
            Ctl<QLineEdit>(ds, "edShtrCode")->setText(code);
            Keys::PressIn(Ctl<QLineEdit>(ds, "edShtrCode"), VK::Enter);
            // Started after the Enter on the code has been sent, and leaves the entry once the
            // pick and the question are over.
            QTimer::singleShot(50, ds, [ds] { ds->reject(); });
        });
        ds->ShowModal();
        QVERIFY(dialogHidden);
        QCOMPARE(ds->Tov(), 124);
        QCOMPARE(ui.Shown, QStringList{"Запомнить " + remembered +
                                       " как штрихкод товара \"Молоко 1л:\nАрт.M-124\"?"});
        QCOMPARE(
            Scalar("SELECT count(*) FROM ShtrCodes WHERE Kod=124 AND ShtrCode='" + remembered + "'")
                .toInt(),
            rows);
        // For a plain code this repeats the expected count, now for any goods. For the GS1 label
        // the scanned string differs from the GTIN and must not be stored at all.
        QCOMPARE(Scalar("SELECT count(*) FROM ShtrCodes WHERE ShtrCode='" + code + "'").toInt(),
                 code == remembered ? rows : 0);
    }

    void barcodeOfOtherGoodsIsRefused() {
        TScriptedResponder ui;
        // The user agrees to remember the code, so the refusal comes from the check of the
        // barcode's owner and not from a "no".
        ui.Answers.enqueue(true);
        TfmDocString* ds = Entry(2);
        ds->InitStr(124); // the picker starts at Молоко
        Ctl<QLineEdit>(ds, "edShtrCode")
            ->setText("4601234567800"); // Кефир's barcode, then Молоко picked
        WhenModal<TfmGoods>(
            [](TfmGoods* goods) { Keys::PressIn(Ctl<QTableView>(goods, "gr"), VK::Enter); });
        QTimer::singleShot(0, ds, [&] {
            ds->btSprClick();
            ds->reject();
        });
        ds->ShowModal();
        // The question comes first and the refusal second. That is why the refusal is read at
        // index 1.
        QCOMPARE(ui.Shown.size(), 2);
        QCOMPARE(
            ui.Shown[1],
            QStringLiteral("Этот штрихокод уже присвоен товару  Кефир. Присвоение невозможно."));
        // Still one row: the barcode stays with goods 125 and no second owner is added.
        QCOMPARE(Scalar("SELECT count(*) FROM ShtrCodes WHERE ShtrCode='4601234567800'").toInt(),
                 1);
    }

    void inventoryAsksForThePrice() {
        // Switched on before the entry is prepared; without this setting an inventory line would
        // not go through a price field.
        session->Settings().InputPriceInInvent = true;
        TfmDocString* ds = Entry(4);
        QString proposed;
        QWidget* afterEnter = nullptr;
        QTimer::singleShot(0, ds, [&] {
            Scan(ds, "4601234567893");
            proposed = Ctl<QLineEdit>(ds, "edInputPrice")->text();
            // In an inventory with prices this Enter does not accept the line yet. It moves from
            // the quantity to the price, where 55.9 is proposed with two decimals as 55.90.
            Keys::Press(VK::Enter);
            afterEnter = ds->focusWidget();
            QTest::qWait(10); // entering the field selects its text
            QCOMPARE(Ctl<QLineEdit>(ds, "edInputPrice")->selectedText(), QStringLiteral("55.90"));
            // setText drops the selection and leaves the cursor at the end, so the keys that
            // follow are appended: "57", then key 188 as the point, then key 53 as the 5, giving
            // 57.5.
            Ctl<QLineEdit>(ds, "edInputPrice")->setText("57");
            // Typed by hand: each key arrives 50 ms later; a comma becomes a point.
            Keys::PressIn(Ctl<QLineEdit>(ds, "edInputPrice"), 188);
            QTest::qWait(80);
            Keys::PressIn(Ctl<QLineEdit>(ds, "edInputPrice"), 53);
            QTest::qWait(80);
            Keys::PressIn(Ctl<QLineEdit>(ds, "edInputPrice"), VK::Enter);
        });
        QCOMPARE(ds->ShowModal(), int(QDialog::Accepted));
        QCOMPARE(proposed, QStringLiteral("55.90"));
        QCOMPARE(afterEnter, Ctl<QLineEdit>(ds, "edInputPrice"));
        QCOMPARE(ds->Line().Price, 57.5);
    }

    // Follows a document through its life: three lines entered, one deleted, closed, loaded again,
    // one line added. Line numbers are not reused and not closed up, and a document without lines
    // does not stay in the database.
    void documentNumbersLinesAndRemovesWhenEmpty() {
        TScriptedResponder ui;
        TfmDoc* doc = TfmDoc::CreateNewDoc(*session, nullptr, 2);
        const int id = doc->IdDoc();
        QVERIFY(id > 0);
        QCOMPARE(doc->windowTitle(), "Перемещение " + QString::number(id));
        // Three lines by scanning; the line entry comes back after each.
        int shown = 0;
        // A std::function, because the handler registers itself again for the next showing. It
        // runs four times: three times to scan a line and once to reject the empty entry that ends
        // the input.
        std::function<void(TfmDocString*)> line = [&](TfmDocString* ds) {
            if (++shown <= 3) {
                Scan(ds, "4601234567893");
                Keys::Press(VK::Enter);
                WhenModal<TfmDocString>(line);
            } else {
                ds->reject();
            }
        };
        WhenModal<TfmDocString>(line);
        QTimer::singleShot(0, doc, [&] { doc->btInsClick(); });
        WhenModal<TfmDoc>([&](TfmDoc* d) {
            // The delay lets the three lines be entered before one is deleted; row 1 has to exist
            // by then. Rows count from 0, so row 1 is line number 2.
            QTimer::singleShot(500, d, [d, &ui] {
                ui.Answers.enqueue(true);
                Ctl<QTableView>(d, "gr")->selectRow(1);
                d->btDeleteClick();
                d->btOKClick();
            });
        });
        QCOMPARE(doc->ShowModal(), int(QDialog::Accepted));
        QCOMPARE(shown, 4);
        QCOMPARE(ui.Shown, QStringList{"Удалить строку 2?"});
        QCOMPARE(
            Scalar("SELECT group_concat(NumStr) FROM DocsStr WHERE IdDoc=" + QString::number(id))
                .toString(),
            QStringLiteral("1,3"));
        // Two lines are left, but the header stores 3. StringCnt keeps the highest line number
        // given, so a document loaded later does not hand out a number twice.
        QCOMPARE(
            Scalar("SELECT StringCnt FROM DocsHead WHERE IdDoc=" + QString::number(id)).toInt(), 3);
        delete doc;
        // Reopened: the next line is number 4; leaving saves 4 lines as the count.
        TfmDoc* again = TfmDoc::CreateLoadDoc(*session, nullptr, id);
        QCOMPARE(again->MaxNumStr(), 3);
        QCOMPARE(again->LineNumbers(), (QList<int>{1, 3}));
        WhenModal<TfmDocString>([&](TfmDocString* ds) {
            Scan(ds, "4601234567800");
            Keys::Press(VK::Enter);
            WhenModal<TfmDocString>([](TfmDocString* next) { next->reject(); });
        });
        QTimer::singleShot(0, again, [again] {
            again->btInsClick();
            again->btOKClick();
        });
        again->ShowModal();
        QCOMPARE(
            Scalar("SELECT group_concat(NumStr) FROM DocsStr WHERE IdDoc=" + QString::number(id))
                .toString(),
            QStringLiteral("1,3,4"));
        QCOMPARE(
            Scalar("SELECT StringCnt FROM DocsHead WHERE IdDoc=" + QString::number(id)).toInt(), 4);
        delete again;
        // A new document left without lines is gone, and its number is not given again.
        TfmDoc* empty = TfmDoc::CreateNewDoc(*session, nullptr, 3);
        const int emptyId = empty->IdDoc();
        // Escape ends a document screen with Accepted too. The result therefore does not tell
        // whether the document was kept; the missing header row does.
        QTimer::singleShot(0, empty, [] { Keys::Press(VK::Escape); });
        QCOMPARE(empty->ShowModal(), int(QDialog::Accepted));
        delete empty;
        QCOMPARE(
            Scalar("SELECT count(*) FROM DocsHead WHERE IdDoc=" + QString::number(emptyId)).toInt(),
            0);
        TfmDoc* next = TfmDoc::CreateNewDoc(*session, nullptr, 3);
        QCOMPARE(next->IdDoc(), emptyId + 1);
        delete next;
    }

    // Looks into the file from a second connection while the next line entry is still open. It can
    // see committed data only, so the count of 1 shows that the line did not wait for the document
    // to be closed.
    void acceptedLineIsInTheFileAtOnce() {
        TfmDoc* doc = TfmDoc::CreateNewDoc(*session, nullptr, 2);
        // Stays at -1 if the second connection cannot be opened or queried, which keeps that case
        // apart from a count of 0.
        int linesSeenOutside = -1;
        WhenModal<TfmDocString>([&](TfmDocString* ds) {
            Scan(ds, "4601234567893");
            Keys::Press(VK::Enter);
            WhenModal<TfmDocString>([&](TfmDocString* next) {
                QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", "outside");
                other.setDatabaseName(run->DatabaseFile());
                if (other.open()) {
                    QSqlQuery q(other);
                    if (q.exec("SELECT count(*) FROM DocsStr") && q.next())
                        linesSeenOutside = q.value(0).toInt();
                }
                // The handle is released, and the query has gone out of scope, before
                // removeDatabase is called. Qt warns about a connection that is removed while
                // still in use.
                other = QSqlDatabase();
                QSqlDatabase::removeDatabase("outside");
                next->reject();
            });
        });
        QTimer::singleShot(0, doc, [doc] {
            doc->btInsClick();
            doc->btOKClick();
        });
        doc->ShowModal();
        delete doc;
        QCOMPARE(linesSeenOutside, 1);
    }

    void longScannedCodeIsTakenWhole() {
        TfmDocString* ds = Entry(2);
        QString code;
        WhenModal<TfmInputTovar>([](TfmInputTovar* d) { d->reject(); }); // not in the catalogue
        QTimer::singleShot(0, ds, [&] {
            // Its last 13 digits are the barcode of goods 124. A field that cut off the first
            // digit would show a valid but different code, so the text is compared in full.
            Scan(ds, "14601234567893"); // a carton code of 14 digits
            code = Ctl<QLineEdit>(ds, "edShtrCode")->text();
            ds->reject();
        });
        ds->ShowModal();
        QCOMPARE(code, QStringLiteral("14601234567893"));
    }

    void digitOnTheGridActsOnTheCurrentLine() {
        TScriptedResponder ui;
        TfmDoc* doc = TfmDoc::CreateNewDoc(*session, nullptr, 3);
        const int id = doc->IdDoc();
        // The lines are written straight to the table, past the open screen. The document is then
        // closed and loaded again so that its grid shows them; having lines, it is not removed on
        // leaving.
        for (int n = 1; n <= 3; ++n)
            db->ExecQuery({"INSERT INTO DocsStr (IdDoc, NumStr, Tov, Kvo, FindKey) VALUES (:a, :b, "
                           "124, 1, '124')"},
                          {{"a", doc->IdDoc()}, {"b", n}});
        db->CommitRetaining();
        QTimer::singleShot(0, doc, [doc] {
            doc->btOKClick(); // closes; the lines are read again below
        });
        doc->ShowModal();
        delete doc;
        TfmDoc* again = TfmDoc::CreateLoadDoc(*session, nullptr, id);
        QTimer::singleShot(0, again, [again] {
            Ctl<QTableView>(again, "gr")->setFocus();
            // Row 2, counted from 0, is line number 3, the number the question has to name. The
            // wait after the key leaves time for the delayed digit to act before the screen is
            // closed.
            Ctl<QTableView>(again, "gr")->selectRow(2);
            Keys::PressIn(Ctl<QTableView>(again, "gr"), 50); // 2: delete, typed by hand
            QTest::qWait(100);
            again->btOKClick();
        });
        again->ShowModal();
        delete again;
        QCOMPARE(ui.Shown, QStringList{"Удалить строку 3?"});
    }

    // A quantity or price with more than six whole digits is no real line (a
    // code scanned with a pause lands in the quantity, and its Enter confirms):
    // refused with the long sound and a note, nothing stored. Six digits and
    // a gram are taken.
    void quantityBeyondSixDigitsIsRefused_data() {
        QTest::addColumn<QString>("kvo");
        QTest::addColumn<QString>("price"); // an inventory's typed price; empty for none
        QTest::addColumn<QString>("refusal");
        QTest::newRow("a code as the quantity")
            << "4661171656272"
            << ""
            << "Слишком большое количество: 4661171656272 (не больше 999999)";
        QTest::newRow("a million") << "1000000"
                                   << ""
                                   << "Слишком большое количество: 1000000 (не больше 999999)";
        QTest::newRow("a code as the price")
            << "1"
            << "4607001001027"
            << "Слишком большая цена: 4607001001027 (не больше 999999)";
        // The limit is on whole digits: 999999.99 passes, although the refusal text speaks of no
        // more than 999999.
        QTest::newRow("six digits") << "999999"
                                    << "999999.99"
                                    << "";
        QTest::newRow("a gram") << "0.001"
                                << ""
                                << "";
    }
    void quantityBeyondSixDigitsIsRefused() {
        QFETCH(QString, kvo);
        QFETCH(QString, price);
        QFETCH(QString, refusal);
        session->Settings().InputPriceInInvent = true;
        TScriptedResponder ui;
        TSoundLog::Heard().clear();
        std::unique_ptr<TfmDoc> doc(TfmDoc::CreateNewDoc(*session, nullptr, 4));
        bool stayed = false;
        QString focused;
        // With prices switched on, the first Enter after the quantity leads to the price and the
        // second confirms the line. One refusal in ui.Shown is expected for the two together.
        WhenModal<TfmDocString>([&](TfmDocString* ds) {
            Scan(ds, "4601234567893");
            // Typed as a scanner types a code that came too slowly for a scan.
            Keys::Type(kvo);
            Keys::Press(VK::Enter);
            if (!price.isEmpty()) {
                // One Back is enough to clear the proposed price, because entering the field
                // selects its text.
                Keys::Press(VK::Back);
                Keys::Type(price);
            }
            Keys::Press(VK::Enter);
            // Taken right after the Enter: a refused line leaves this entry visible and on top, an
            // accepted one has closed it.
            stayed = ds->isVisible() && QApplication::activeModalWidget() == ds;
            focused = ds->focusWidget() ? ds->focusWidget()->objectName() : QString();
            // Taken: the next line's entry; refused: this one. Either is left.
            QTimer::singleShot(0, [] {
                if (auto* open = qobject_cast<TfmDocString*>(QApplication::activeModalWidget()))
                    open->reject();
            });
            if (stayed) ds->reject();
        });
        QTimer::singleShot(0, doc.get(), [&] {
            doc->btInsClick();
            doc->btOKClick();
        });
        doc->ShowModal();
        const QVariant stored =
            Scalar("SELECT Kvo FROM DocsStr WHERE IdDoc=" + QString::number(doc->IdDoc()));
        if (refusal.isEmpty()) {
            QVERIFY(ui.Shown.isEmpty());
            QCOMPARE(stored.toDouble(), kvo.toDouble());
            if (!price.isEmpty())
                QCOMPARE(Scalar("SELECT Price FROM DocsStr").toDouble(), price.toDouble());
        } else {
            QVERIFY(stayed);
            QCOMPARE(ui.Shown, QStringList{refusal});
            QCOMPARE(focused, QString(price.isEmpty() ? "edKvo" : "edInputPrice"));
            QCOMPARE(TSoundLog::Heard().last(), TSound::Refused);
            // An invalid value means that the query found no row, which differs from a line stored
            // with quantity 0.
            QVERIFY(!stored.isValid());
        }
    }

    // Home and End go to the first and last line, PgUp and PgDn by what the
    // grid shows; the goods of the line reached shows below.
    void gridKeysReachEveryLine() {
        std::unique_ptr<TfmDoc> doc(TfmDoc::CreateNewDoc(*session, nullptr, 4));
        // 300 lines are more than the grid reads at first. The parameter :b serves both as line
        // number and as quantity, and the last line gets goods 125, so that its text tells it from
        // all the others.
        for (int n = 1; n <= 300; ++n)
            db->ExecQuery({"INSERT INTO DocsStr (IdDoc, NumStr, Tov, Kvo, FindKey) VALUES (:a, :b, "
                           ":t, :b, '')"},
                          {{"a", doc->IdDoc()}, {"b", n}, {"t", n == 300 ? 125 : 124}});
        db->CommitRetaining();
        const int id = doc->IdDoc();
        QTimer::singleShot(0, doc.get(), [&] { doc->btOKClick(); });
        doc->ShowModal();
        doc.reset(TfmDoc::CreateLoadDoc(*session, nullptr, id));
        QList<int> rows;
        QString goodsAtEnd;
        int shown = 0, downTo = -1;
        QTimer::singleShot(0, doc.get(), [&] {
            QVERIFY(QTest::qWaitForWindowActive(doc.get()));
            auto* gr = Ctl<QTableView>(doc.get(), "gr");
            QCOMPARE(doc->focusWidget(), gr);
            // The whole rows that fit the viewport; the division drops a row that is partly
            // visible. PgUp and PgDn are expected to move by this number.
            shown = gr->viewport()->height() / gr->rowHeight(0);
            // Down past the lines read first: the rest come as the grid needs them.
            for (int i = 0; i < 40; ++i)
                Keys::Press(VK::Down);
            downTo = gr->currentIndex().row();
            // With 10 rows showing, the keys would give 299, 289, 0, 10 and 20.
            for (int key : {VK::End, VK::Prior, VK::Home, VK::Next, VK::Next}) {
                Keys::Press(key);
                rows << gr->currentIndex().row();
                if (key == VK::End) {
                    // The goods text follows the current line with a short delay, so it is read
                    // after a wait.
                    QTest::qWait(20);
                    goodsAtEnd = Ctl<QLabel>(doc.get(), "lbTov")->text();
                }
            }
            doc->btOKClick();
        });
        doc->ShowModal();
        // Guards the checks that follow: with fewer than two rows showing, a page step could not
        // be told from a single Down.
        QVERIFY(shown >= 2);
        QCOMPARE(downTo, 40);
        QCOMPARE(rows, (QList<int>{299, 299 - shown, 0, shown, 2 * shown}));
        QVERIFY2(goodsAtEnd.startsWith(QStringLiteral("125:Кефир:")), qPrintable(goodsAtEnd));
    }

    // The database refuses the write for real (the connection is made
    // read-only): the line comes back on the line entry as entered, with the
    // reason shown, and is saved by OK once the database takes writes again.
    // The document header refused on leaving keeps the screen open.
    void refusedLineStaysOnTheLineEntry() {
        TScriptedResponder ui;
        std::unique_ptr<TfmDoc> doc(TfmDoc::CreateNewDoc(*session, nullptr, 2));
        const int id = doc->IdDoc();
        QString codeAgain;
        int tovAgain = 0;
        bool stayed = false;
        WhenModal<TfmDocString>([&](TfmDocString*) {
            // Set once the line entry is open, because creating the document has already written
            // its header and had to succeed.
            db->ExecQuery({"PRAGMA query_only = 1"});
            Keys::Scan("4601234567893"); // quantity 1 proposed
            Keys::Press(VK::Enter);      // OK: refused
            // This handler receives the refused line coming back, not a new one: its code and
            // goods are recorded before anything is typed.
            WhenModal<TfmDocString>([&](TfmDocString* again) {
                codeAgain = Ctl<QLineEdit>(again, "edShtrCode")->text();
                tovAgain = again->Tov();
                // Writing is allowed again before the second Enter; otherwise the line would be
                // refused once more and come back again.
                db->ExecQuery({"PRAGMA query_only = 0"});
                Keys::Press(VK::Enter); // OK again: saved
                WhenModal<TfmDocString>([](TfmDocString*) { Keys::Press(VK::Escape); });
            });
        });
        QTimer::singleShot(0, doc.get(), [&] {
            // Returns when the line entry has finally been left, so what follows concerns the
            // document alone.
            Keys::Press(VK::Insert);
            db->ExecQuery({"PRAGMA query_only = 1"});
            Keys::Press(VK::Escape); // refused: the document stays open
            stayed = doc->isVisible();
            db->ExecQuery({"PRAGMA query_only = 0"});
            Keys::Press(VK::Escape);
        });
        doc->ShowModal();
        const QString refused = "база данных открыта только для чтения";
        QCOMPARE(ui.Shown, (QStringList{"Строка не записана: " + refused,
                                        "Документ не записан: " + refused}));
        QCOMPARE(codeAgain, QStringLiteral("4601234567893"));
        QCOMPARE(tovAgain, 124);
        QVERIFY(stayed);
        // One row with the highest number 1: the refused attempt neither stored a copy nor used up
        // a line number.
        QCOMPARE(Scalar("SELECT count(*) || ':' || max(NumStr) FROM DocsStr WHERE IdDoc=" +
                        QString::number(id))
                     .toString(),
                 QStringLiteral("1:1"));
        QCOMPARE(
            Scalar("SELECT StringCnt FROM DocsHead WHERE IdDoc=" + QString::number(id)).toInt(), 1);
        // The database's own words go to the event log only.
        QVERIFY(ReadLogLines(LogFileName())
                    .join('\n')
                    .contains("Строка не записана: " + refused +
                              " [attempt to write a readonly database"));
    }

    // The goods text of a line whose name takes two lines still shows its
    // code and its article; the whole screen fits the display; the panel of
    // unit and price takes no input but shows its values in black.
    void documentScreenShowsItsWholeTexts() {
        // A name this long has to wrap in the label, which puts the article at risk of being
        // pushed out of sight.
        db->ExecQuery({"UPDATE GOODS SET NAME = 'Сыр весовой Российский выдержанный высшего "
                       "сорта' WHERE KOD = 123"});
        db->ExecQuery({"INSERT INTO DocsHead (IdDoc, DocType, DocDate, StringCnt, Comment) "
                       "VALUES (7, 2, 2460000.5, 1, '')"});
        db->ExecQuery({"INSERT INTO DocsStr (IdDoc, NumStr, Tov, Kvo, FindKey, ErrorState) "
                       "VALUES (7, 1, 123, 1, '4601234567893', 0)"});
        db->Commit();
        std::unique_ptr<TfmDoc> doc(TfmDoc::CreateLoadDoc(*session, nullptr, 7));
        doc->show();
        QVERIFY(QTest::qWaitForWindowExposed(doc.get()));
        // The article has to be the end of the text, after the wrapped name; the layout check that
        // follows covers whether the texts fit.
        QVERIFY(Ctl<QLabel>(doc, "lbTov")->text().endsWith(QStringLiteral("\nАрт.S-123")));
        VERIFY_LAYOUT(doc.get());
        QCOMPARE(Ctl<QLabel>(doc, "lbPrice")->text(), QStringLiteral("610.5"));
        QVERIFY(!Ctl<QFrame>(doc, "pnDescr")->isEnabled());
        // The labels sit in a disabled panel and would normally be drawn greyed. Equal colours for
        // the disabled and the active state keep the values readable.
        for (QLabel* l : {Ctl<QLabel>(doc, "lbPrice"), Ctl<QLabel>(doc, "lbEdUch_val")}) {
            const QPalette p = l->palette();
            QCOMPARE(p.color(QPalette::Disabled, l->foregroundRole()),
                     p.color(QPalette::Active, l->foregroundRole()));
        }
    }

    // The line entry of every kind lies on the display with every caption
    // whole (the inventory with its price field shown).
    void lineEntryShowsWhole_data() {
        QTest::addColumn<int>("kind");
        for (int kind = 2; kind <= 5; ++kind)
            QTest::addRow("kind %d", kind) << kind;
    }
    void lineEntryShowsWhole() {
        QFETCH(int, kind);
        session->Settings().InputPriceInInvent = true;
        TfmDocString* ds = Entry(kind);
        ds->show();
        QVERIFY(QTest::qWaitForWindowExposed(ds));
        // The setting is on for every kind, yet the price field may show for the inventory (4) and
        // for no other.
        QCOMPARE(Ctl<QLineEdit>(ds, "edInputPrice")->isVisible(), kind == 4);
        const QStringList faults = LayoutFaults(ds);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
        ds->hide();
    }

    // Every problem of a control line shows whole in its list.
    void controlLineEntryShowsEveryProblemWhole() {
        TfmDocString* ds = Entry(5);
        ds->show();
        QVERIFY(QTest::qWaitForWindowExposed(ds));
        QComboBox* list = Ctl<QComboBox>(ds, "cbTovarState");
        // Asks the style for the part of the combo box that holds the text, without frame and
        // arrow. Comparing with the full width of the widget would let a cut-off text pass.
        QStyleOptionComboBox opt;
        opt.initFrom(list);
        const QRect field = list->style()->subControlRect(QStyle::CC_ComboBox, &opt,
                                                          QStyle::SC_ComboBoxEditField, list);
        // Measures each entry with the font of the list; a text that is too wide is named in the
        // failure message.
        for (int i = 0; i < list->count(); ++i)
            QVERIFY2(list->fontMetrics().horizontalAdvance(list->itemText(i)) <= field.width(),
                     qPrintable(list->itemText(i)));
        ds->hide();
    }

    void commentTakesAScanAndInventoryLabel() {
        TfmDoc* doc = TfmDoc::CreateNewDoc(*session, nullptr, 4);
        QString label, comment;
        QTimer::singleShot(0, doc, [&] {
            label = Ctl<QLabel>(doc, "lbComment")->text();
            Ctl<QLineEdit>(doc, "edComment")->setFocus();
            // The old text is there to show that a scan replaces the comment: the result has to be
            // 12345678, not the code appended to "old".
            Ctl<QLineEdit>(doc, "edComment")->setText("old");
            Scan(doc, "12345678");
            comment = Ctl<QLineEdit>(doc, "edComment")->text();
            doc->btOKClick();
        });
        doc->ShowModal();
        delete doc;
        QCOMPARE(label, QStringLiteral("Оборудование"));
        QCOMPARE(comment, QStringLiteral("12345678"));
    }
};

LOTBOOK_TEST_MAIN(TestDocs)
#include "tst_docs.moc"
