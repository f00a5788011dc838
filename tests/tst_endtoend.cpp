#include "Controls.h"
#include "DbfFixture.h"
#include "Keys.h"
#include "TestSupport.h"

#include "app/RunServices.h"
#include "platform/KeyCodes.h"
#include "screens/DocScreen.h"
#include "screens/DocStringScreen.h"
#include "screens/InputTovarScreen.h"
#include "screens/JornScreen.h"
#include "screens/MainScreen.h"
#include "screens/PostScreen.h"
#include "screens/PrihDocStrScreen.h"
#include "screens/PrihodDocScreen.h"
#include "screens/ZakaziScreen.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

QString Focused() {
    QWidget* w = QApplication::activeModalWidget();
    return w && w->focusWidget() ? w->focusWidget()->objectName() : QString();
}

// Steps of an operator, each run once its screen is ready. A step that ends by
// opening a screen calls Release() first, so that the next steps can run on
// that screen while the step waits for it to close.
class TScript : public QObject {
public:
    void Add(std::function<bool()> ready, std::function<void()> act) {
        m_steps.append({std::move(ready), std::move(act)});
    }
    void Start() {
        connect(&m_timer, &QTimer::timeout, this, &TScript::Tick);
        m_timer.start(20);
    }
    void Release() { m_busy = false; }
    bool Finished() const { return m_next == m_steps.size() && !m_busy; }
    int Next() const { return m_next; }

private:
    void Tick() {
        if (!m_started.isValid()) m_started.start();
        if (m_started.elapsed() > 15000 && m_next < m_steps.size()) {
            // Stuck: close whatever is open so that the test can report the step.
            if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
            if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) d->done(0);
            return;
        }
        if (m_busy || m_next >= m_steps.size() || !m_steps[m_next].first()) return;
        m_busy = true;
        // Run from a timer of its own: this one must go on firing while a step
        // waits for a screen.
        QTimer::singleShot(0, this, [this, act = m_steps[m_next++].second] {
            act();
            m_busy = false;
        });
    }
    QList<std::pair<std::function<bool()>, std::function<void()>>> m_steps;
    int m_next = 0;
    bool m_busy = false;
    QTimer m_timer;
    QElapsedTimer m_started;
};

template <typename T> T* Modal() {
    return qobject_cast<T*>(QApplication::activeModalWidget());
}

// The terminal's whole cycle through the real screens: load the reference
// files, enter a transfer by scanner and by hand, unload it.
class TestEndToEnd : public QObject {
    Q_OBJECT

    // Every key goes through the window that has the focus, as from the terminal.
    static void Key(int key) { Keys::Press(key); }
    // Typed by hand: each key more than 50 ms after the one before.
    static void Type(const QString& digits) { Keys::Type(digits); }
    // The scanner: a burst at 5 ms a key, then Enter.
    static void Scan(const QString& code) { Keys::Scan(code, 5); }
    // Typed by hand, then Enter.
    static void TypeEnter(const QString& digits) {
        Type(digits);
        Key(VK::Enter);
    }
    // Chooses the popup menu's item `index` with the arrows and Enter.
    static void Choose(int index) {
        QVERIFY(qobject_cast<QMenu*>(QApplication::activePopupWidget()));
        for (int i = 0; i <= index; ++i)
            Key(VK::Down);
        Key(VK::Enter);
    }
    static QByteArray Content(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("missing " + path.toUtf8());
    }

private slots:
    void loadEnterUnload() {
        TRunFolder run;
        WriteDbf(run.File("In/goods.dbf"), GoodsFields(),
                 {{1, 0, 0, "Молочные", 0, 0, "", 0, ""},
                  {124, 1, 1, "Молоко 1л", 55.9, 0, "шт", 5, "M-124"},
                  {125, 1, 1, "Кефир", 48, 0, "шт", 7, ""}});
        WriteDbf(run.File("In/shtrkod.dbf"), ShtrKodFields(), {{124, "4601234567893"}});
        TScriptedResponder ui;
        TRunServices mServices(TestApp(), run.Path());
        TfmMain m(mServices);
        m.show();
        QVERIFY(QTest::qWaitForWindowActive(&m));

        Key(51); // 3: load
        QTRY_COMPARE(ui.Shown.size(), 1);
        QVERIFY(ui.Shown[0].startsWith(
            "Состояние загрузки:\r\nНоменклатура: 3 записей, ошибочных 0 записей"));

        bool done = false;
        // 1, then "Перемещение": the journal of transfers; Insert: a new transfer.
        QTimer::singleShot(200, [&] { Choose(1); });
        WhenModal<TfmJorn>([&](TfmJorn*) {
            WhenModal<TfmDoc>([&](TfmDoc*) {
                // The document starts in its comment; Insert adds lines.
                WhenModal<TfmDocString>([&](TfmDocString*) {
                    Scan("4601234567893"); // quantity 1 proposed, focus there
                    Key(VK::Enter);
                    WhenModal<TfmDocString>([&](TfmDocString*) {
                        Type("125");
                        Key(VK::Enter); // looked up, focus to the quantity
                        Type("3");
                        Key(VK::Enter);
                        WhenModal<TfmDocString>([&](TfmDocString*) {
                            Key(VK::Escape); // no more lines
                            QTimer::singleShot(100, [&] {
                                Key(VK::Escape); // save and leave the document
                                QTimer::singleShot(100, [&] {
                                    Key(VK::Escape); // leave the journal
                                    done = true;
                                });
                            });
                        });
                    });
                });
                Key(VK::Insert);
            });
            Key(VK::Insert);
        });
        Key(49);
        QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
        QTRY_VERIFY(!QApplication::activeModalWidget());

        Key(52); // 4: unload
        QTRY_COMPARE(ui.Shown.size(), 2);
        QCOMPARE(ui.Shown[1], QStringLiteral("Выгружено документов: 1"));
        const QStringList files = QDir(run.File("Out")).entryList(QDir::Files);
        QCOMPARE(files.size(), 1);
        QVERIFY2(QRegularExpression(R"(^pm@\d+-\d{6}-\d{6}\.txt$)").match(files[0]).hasMatch(),
                 qPrintable(files[0]));
        QFile written(run.File("Out/" + files[0]));
        QFile expected(QStringLiteral(LOTBOOK_SOURCE_DIR "/tests/fixtures/transfer-two-lines.txt"));
        QVERIFY(written.open(QIODevice::ReadOnly) && expected.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), expected.readAll());
    }

    // A receipt against the supplier's order from the keys alone: lines by a
    // barcode scan, by the supplier's own code and by a picked order line, one
    // line refused by each rule that is on, then unloaded.
    void receiptAgainstTheOrders() {
        TRunFolder run;
        run.WriteFile("Settings.xml",
                      "<?xml version=\"1.0\" encoding=\"utf-8\"?><Settings><Prihod>"
                      "<NoInputEpsendInZakaz>1</NoInputEpsendInZakaz>"
                      "<NoKvoMoreZakaz>1</NoKvoMoreZakaz><PriceLowZakaz>1</PriceLowZakaz>"
                      "</Prihod></Settings>");
        WriteDbf(run.File("In/goods.dbf"), GoodsFields(),
                 {{1, 0, 0, "Молочные", 0, 0, "", 0, ""},
                  {123, 1, 1, "Сыр весовой", 610.5, 1, "кг", 0, "S-123"},
                  {124, 1, 1, "Молоко 1л", 55.9, 0, "шт", 0, "M-124"},
                  {125, 1, 1, "Кефир", 48, 0, "шт", 0, ""},
                  {126, 1, 1, "Масло", 120, 0, "шт", 0, ""}});
        WriteDbf(run.File("In/shtrkod.dbf"), ShtrKodFields(), {{124, "4601234567893"}});
        WriteDbf(run.File("In/postav.dbf"), PostavFields(),
                 {{7, "Молзавод", "", "ООО Молзавод", "123"}});
        WriteDbf(run.File("In/pgoods.dbf"), PGoodsFields(), {{125, 7, 55}});
        WriteDbf(run.File("In/zakazi.dbf"), ZakaziFields(),
                 {{7, 124, 10, 50}, {7, 125, 6, 40}, {7, 123, 20, 600.5}});
        TScriptedResponder ui;
        ui.Answers.enqueue(true); // remember the new barcode
        TRunServices mServices(TestApp(), run.Path());
        TfmMain m(mServices);
        m.show();
        QVERIFY(QTest::qWaitForWindowActive(&m));
        Key(51); // 3: load
        QTRY_COMPARE(ui.Shown.size(), 1);

        TScript script;
        const auto entry = [] { return Modal<TfmPrihDocStr>(); };
        const auto newLine = [entry] {
            return entry() && Focused() == "edShtrCode" &&
                   Ctl<QLineEdit>(entry(), "edShtrCode")->text().isEmpty();
        };
        // 1, then "Приход": the receipts; Insert: a new receipt.
        script.Add([] { return true; },
                   [&] {
                       script.Release();
                       Key(49);
                   });
        script.Add([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); },
                   [&] {
                       script.Release();
                       Choose(0);
                   });
        script.Add([] { return Modal<TfmJorn>(); },
                   [&] {
                       script.Release();
                       Key(VK::Insert);
                   });
        // F4 on the supplier: the suppliers, Молзавод after the "no supplier" line.
        script.Add([] { return Modal<TfmPrihodDoc>() && Focused() == "edPost"; },
                   [&] {
                       script.Release();
                       Key(VK::F4);
                   });
        script.Add([] { return Modal<TfmPost>(); },
                   [] {
                       Key(VK::Down);
                       Key(VK::Enter);
                   });
        // The invoice number (its field has the focus after the pick), then
        // digit 1 on the grid: the line entry.
        script.Add([] { return Modal<TfmPrihodDoc>() && Modal<TfmPrihodDoc>()->PostKod() == 7; },
                   [] {
                       TypeEnter("15");
                       Key(49);
                   });
        // Scanned: 10 ordered, 4 taken on supplier line 1.
        script.Add(newLine, [entry] {
            Scan("4601234567893");
            QCOMPARE(Ctl<QLineEdit>(entry(), "edKvo")->text(), QStringLiteral("10"));
            Type("4");
            Key(VK::Enter);
            TypeEnter("1");
            Key(VK::Enter); // the order price stays
            Key(VK::Enter); // no expiry date
            Key(VK::Enter); // OK
        });
        // The supplier's own code 55: Кефир, 6 ordered; 7 is refused.
        script.Add(newLine, [entry] {
            TypeEnter("55");
            QCOMPARE(entry()->Tov(), 125);
            TypeEnter("7");
            TypeEnter("2");
            Key(VK::Enter);
            Key(VK::Enter);
            Key(VK::Enter); // refused: the operator is put back in the quantity
            QCOMPARE(Focused(), QStringLiteral("edKvo"));
            TypeEnter("6");
            Key(VK::Enter);
            Key(VK::Enter);
            Key(VK::Enter);
            Key(VK::Enter);
        });
        // An unknown barcode: 1 opens the supplier's orders, where Сыр is picked.
        script.Add(newLine, [&] {
            script.Release();
            Scan("4609999999999");
        });
        script.Add([] { return Modal<TfmInputTovar>(); },
                   [&] {
                       script.Release();
                       Key(49);
                   });
        script.Add([] { return Modal<TfmZakazi>(); },
                   [] {
                       TfmZakazi* z = Modal<TfmZakazi>();
                       for (int i = 0; i < 5 && z->CurrentTovKod() != 123; ++i)
                           Key(VK::Down);
                       Key(VK::Enter);
                   });
        // 20 still to come at 600.50; 700 is refused, 600 taken.
        script.Add([entry] { return entry() && entry()->Tov() == 123 && Focused() == "edKvo"; },
                   [entry] {
                       QCOMPARE(Ctl<QLineEdit>(entry(), "edKvo")->text(), QStringLiteral("20"));
                       Key(VK::Enter);
                       TypeEnter("3");
                       TypeEnter("700");
                       Key(VK::Enter);
                       Key(VK::Enter); // refused, back to the price
                       QCOMPARE(Focused(), QStringLiteral("edPricePost"));
                       TypeEnter("600");
                       Key(VK::Enter);
                       Key(VK::Enter);
                   });
        // Масло is not on the order: refused, and the line entry is left.
        script.Add(newLine, [entry] {
            TypeEnter("126");
            QVERIFY(Ctl<QLabel>(entry(), "lbNeZakaz")->isVisible());
            Key(VK::Enter);
            TypeEnter("4");
            Key(VK::Enter);
            Key(VK::Enter);
            Key(VK::Enter);
            Key(VK::Escape);
        });
        // Escape saves the receipt, Escape leaves the journal.
        script.Add([] { return Modal<TfmPrihodDoc>() && Focused() == "gr"; },
                   [] {
                       QCOMPARE(Modal<TfmPrihodDoc>()->ShownNumbers(), QList<int>({1, 2, 3}));
                       QCOMPARE(Ctl<TWholeTextLabel>(Modal<TfmPrihodDoc>(), "lbSum_Val")->text(),
                                QStringLiteral("12440.00"));
                       Key(VK::Escape);
                   });
        script.Add([] { return Modal<TfmJorn>(); }, [] { Key(VK::Escape); });
        script.Start();
        QTRY_VERIFY2_WITH_TIMEOUT(script.Finished(), qPrintable(QString::number(script.Next())),
                                  20000);
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QCOMPARE(ui.Shown.mid(1),
                 QStringList({"Запрещено приходовать больше, чем заказано!",
                              "Запомнить 4609999999999 как штрихкод товара \"123:Сыр весовой:\nАрт."
                              "S-123\"?",
                              "Цена прихода больше цены заказа!",
                              "Запрещено принимать товары, отсутствующие в заказах!"}));

        Key(52); // 4: unload
        QTRY_COMPARE(ui.Shown.size(), 6);
        QCOMPARE(ui.Shown[5], QStringLiteral("Выгружено документов: 1"));
        QStringList files = QDir(run.File("Out")).entryList(QDir::Files, QDir::Name);
        QCOMPARE(files.size(), 2);
        QCOMPARE(files[0], QStringLiteral("ZP@7-15.txt"));
        QVERIFY2(QRegularExpression(R"(^pr@7-15-\d{6}-\d{6}\.txt$)").match(files[1]).hasMatch(),
                 qPrintable(files[1]));
        const QString fixtures = QStringLiteral(LOTBOOK_SOURCE_DIR "/tests/fixtures/");
        QCOMPARE(Content(run.File("Out/" + files[1])), Content(fixtures + "receipt-lines.txt"));
        QCOMPARE(Content(run.File("Out/" + files[0])), Content(fixtures + "receipt-supplier.txt"));
    }
};

LOTBOOK_TEST_MAIN(TestEndToEnd)
#include "tst_endtoend.moc"
