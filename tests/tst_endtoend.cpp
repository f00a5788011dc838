#include "DbfFixture.h"
#include "TestSupport.h"

#include "app/Main.h"
#include "docs/Doc.h"
#include "docs/DocString.h"
#include "docs/Jorn.h"
#include "platform/KeyCodes.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>

// The terminal's whole cycle through the real screens: load the reference
// files, enter a transfer by scanner and by hand, unload it.
class TestEndToEnd : public QObject {
    Q_OBJECT

    static void Key(int key) {
        QWidget* w = QApplication::activeModalWidget();
        if (!w)
            for (QWidget* top : QApplication::topLevelWidgets())
                if (qobject_cast<TfmMain*>(top) && top->isVisible()) w = top;
        SendWinKey(w->focusWidget() ? w->focusWidget() : w, key);
    }
    // Typed by hand: each key more than 50 ms after the one before.
    static void Type(const QString& digits) {
        for (QChar c : digits) {
            Key(48 + c.digitValue());
            QTest::qWait(70);
        }
    }
    static void Scan(const QString& code) {
        for (QChar c : code)
            Key(48 + c.digitValue());
        Key(VK::Enter);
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
        TfmMain m(run.Path());
        m.show();
        QVERIFY(QTest::qWaitForWindowActive(&m));

        Key(51); // 3: load
        QTRY_COMPARE(ui.Shown.size(), 1);
        QVERIFY(ui.Shown[0].startsWith(
            "Состояние загрузки:\r\nНоменклатура: 3 записей, ошибочных 0 записей"));

        bool done = false;
        // 1, then "Перемещение": the journal of transfers; Insert: a new transfer.
        QTimer::singleShot(200, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            QVERIFY(menu);
            menu->actions().at(1)->trigger();
            menu->close();
        });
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
};

LOTBOOK_TEST_MAIN(TestEndToEnd)
#include "tst_endtoend.moc"
