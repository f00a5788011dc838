/*
 * Exercises the document journal screen and its deletion logic against a small database of known
 * documents. For each test, init starts a run and commits the six documents; the test then shows a
 * journal, drives it by keys, clicks or direct calls, and compares grid, labels and tables with
 * what those documents imply. Modal windows and popups are handled by timers that must be started
 * before the action that opens the window, because that action may not return until it closes.
 * Table counts come from two connections: the journal's own, which also sees uncommitted work, and
 * a separate one that sees only commits.
 */
#include "Controls.h"
#include "Keys.h"
#include "ScreenTest.h"
#include "TestSupport.h"

#include "app/RunServices.h"
#include "app/Session.h"
#include "core/Numbers.h"
#include "core/Settings.h"
#include "data/DbUnit.h"
#include "data/Journal.h"
#include "platform/KeyCodes.h"
#include "screens/DocScreen.h"
#include "screens/JornScreen.h"
#include "screens/MainScreen.h"

#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>

// Six documents, oldest first: 5 control (4 March), 1 receipt of supplier 15
// and 3 transfer without lines (both 5 March, midnight), 2 issue (6 March
// 13:45:01, its line count not yet saved), 4 inventory (7 March), 6 receipt
// of a supplier unknown to Postav, without lines (8 March).
class TestJorn : public TScreenTest {
    Q_OBJECT

    // Owns the pollers of a test, so that none outlives it.
    std::unique_ptr<QObject> pollers;

    // Dates are stored as a number of days with the time as the fraction, so a default time of
    // midnight gives a date that the journal shows without a time.
    static double Day(int day, QTime time = QTime(0, 0)) {
        return DateTimeToJulian(QDateTime(QDate(2024, 3, day), time));
    }
    // Without a supplier the default QVariant is bound as NULL. Nothing is committed here: the
    // caller must commit before another connection can see the row.
    void Doc(int id, int kind, double date, int stringCnt, const QString& comment,
             const QVariant& supplier = QVariant()) {
        db->ExecQuery({"INSERT INTO DocsHead (IdDoc, DocType, DocDate, StringCnt, Comment, IdObj1)",
                       "VALUES (:a, :b, :c, :d, :e, :f)"},
                      {{"a", id},
                       {"b", kind},
                       {"c", date},
                       {"d", stringCnt},
                       {"e", comment},
                       {"f", supplier}});
    }
    // The goods code is fixed at 500, so two lines of one document always concern the same goods;
    // the deletion test relies on this to check summing. A null QVariant as price is stored as
    // NULL, which is not the same input as a price of 0.
    void Line(int id, int num, double kvo, const QVariant& price) {
        db->ExecQuery({"INSERT INTO DocsStr (IdDoc, NumStr, Tov, Kvo, FindKey, Price)",
                       "VALUES (:a, :b, 500, :c, '500', :d)"},
                      {{"a", id}, {"b", num}, {"c", kvo}, {"d", price}});
    }
    // Reads through the journal's own connection, so uncommitted changes are included. A failed
    // query or an empty result gives -1, which no count(*) can return, so an SQL error cannot pass
    // for zero rows.
    int Count(const QString& sql) {
        QSqlQuery q = db->NewQuery();
        q.exec(sql);
        return q.next() ? q.value(0).toInt() : -1;
    }

    // The same through a connection of its own: what has been committed.
    int CountOnFile(const QString& sql) {
        // Stays -1 if the file cannot be opened or the query fails, so such a failure does not
        // look like an empty table.
        int n = -1;
        {
            // The inner block makes the connection and query objects go out of scope before
            // removeDatabase below; Qt requires that no QSqlDatabase or open query still uses a
            // connection when it is removed.
            QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", "probe");
            other.setDatabaseName(run->DatabaseFile());
            if (other.open()) {
                QSqlQuery q(other);
                if (q.exec(sql) && q.next()) n = q.value(0).toInt();
            }
        }
        QSqlDatabase::removeDatabase("probe");
        return n;
    }

    // The kind is set before the window is shown. The wait matters because Press sends keys to the
    // focused window; if activation fails this only warns, and the check in Press then reports the
    // wrong target.
    std::unique_ptr<TfmJorn> Shown(int kind, QWidget* owner = nullptr) {
        auto jorn = std::make_unique<TfmJorn>(*session, owner);
        jorn->SetKind(kind);
        jorn->show();
        if (!QTest::qWaitForWindowActive(jorn.get())) qWarning("journal not active");
        return jorn;
    }
    // The key goes to the focused window, which is `screen`'s.
    static void Press(QWidget* screen, int key) {
        // A failed QCOMPARE returns from this helper only: the key is not sent and the test is
        // marked failed, but the calling test goes on with its next statement.
        QCOMPARE(Keys::Target(), screen->windowHandle());
        Keys::Press(key);
    }
    // A digit command: the key is held back and acted on when the keystroke timer fires.
    static void PressDigit(QWidget* screen, int key) {
        Press(screen, key);
        Keys::Settle();
    }
    // The visible cells of each row, left to right, joined by '|'.
    static QStringList Rows(const TfmJorn* jorn) {
        // Texts are read from the model as display data, so expected rows must be written as the
        // user sees them, after any shortening.
        QStringList rows;
        const QHeaderView* header = Ctl<QTableView>(jorn, "gr")->horizontalHeader();
        for (int r = 0; r < Ctl<QTableView>(jorn, "gr")->model()->rowCount(); ++r) {
            QStringList cells;
            for (int v = 0; v < header->count(); ++v) {
                // Walks the columns by visual position and maps each to its model column, so the
                // result follows the order on screen even if columns were moved.
                const int c = header->logicalIndex(v);
                if (!Ctl<QTableView>(jorn, "gr")->isColumnHidden(c))
                    cells << Ctl<QTableView>(jorn, "gr")->model()->index(r, c).data().toString();
            }
            rows << cells.join('|');
        }
        return rows;
    }
    static QStringList Titles(const TfmJorn* jorn) {
        QStringList titles;
        const QHeaderView* header = Ctl<QTableView>(jorn, "gr")->horizontalHeader();
        for (int v = 0; v < header->count(); ++v) {
            const int c = header->logicalIndex(v);
            if (!Ctl<QTableView>(jorn, "gr")->isColumnHidden(c))
                titles << Ctl<QTableView>(jorn, "gr")
                              ->model()
                              ->headerData(c, Qt::Horizontal)
                              .toString();
        }
        return titles;
    }
    // Selects row after row until the journal reports the wanted document, so the rows before it
    // become current on the way. If the document is absent, the last row stays selected and QFAIL
    // leaves only this helper, not the test.
    static void SelectDoc(TfmJorn* jorn, int idDoc) {
        for (int r = 0; r < jorn->RowCount(); ++r) {
            Ctl<QTableView>(jorn, "gr")->selectRow(r);
            if (jorn->CurrentIdDoc() == idDoc) return;
        }
        QFAIL("document not listed");
    }

    // Runs `act` once on the first widget `find` gives within three seconds;
    // the flag tells whether it ran.
    template <class T>
    std::shared_ptr<bool> When(std::function<QWidget*()> find, std::function<void(T*)> act) {
        // The flag and the counter are shared pointers copied into the lambda, because the timer
        // goes on firing after this function has returned.
        auto done = std::make_shared<bool>(false);
        auto tries = std::make_shared<int>(0);
        // Parented to the test's poller owner, so cleanup deletes a timer that never found its
        // widget.
        auto* poll = new QTimer(pollers.get());
        connect(poll, &QTimer::timeout, [=] {
            T* w = qobject_cast<T*>(find());
            // At 10 ms a tick, 300 tries make up the three seconds. A widget of another type casts
            // to null and counts as not found, so polling continues past an unrelated modal
            // window.
            if (!w && ++*tries < 300) return;
            // Stopped before `act` runs: `act` may run an event loop of its own, in which a live
            // timer would fire again and act twice.
            poll->stop();
            poll->deleteLater();
            if (!w) return;
            *done = true;
            // The flag is already set at this point, so it says that the widget was found and
            // `act` started, not that its checks passed.
            act(w);
        });
        poll->start(10);
        return done;
    }
    template <class T> std::shared_ptr<bool> WhenModal(std::function<void(T*)> act) {
        return When<T>(&QApplication::activeModalWidget, std::move(act));
    }
    std::shared_ptr<bool> WhenPopup(std::function<void(QMenu*)> act) {
        return When<QMenu>(&QApplication::activePopupWidget, std::move(act));
    }
    // The captions of the popup that `action` opens (which is then closed).
    QStringList PopupDuring(const std::function<void()>& action, QString* name = nullptr) {
        QStringList captions;
        // The poller is started before the action because opening a menu may block until it is
        // closed, and closing it is the poller's job.
        const auto seen = WhenPopup([&](QMenu* menu) {
            for (QAction* a : menu->actions())
                captions << a->text();
            if (name) *name = menu->objectName();
            menu->close();
        });
        action();
        // Covers an action that returns before the popup has been seen: the event loop is run
        // until the poller has acted. On a timeout the list stays empty and the caller's
        // comparison fails.
        if (!QTest::qWaitFor([&] { return *seen; }, 3000)) qWarning("no popup");
        return captions;
    }

private slots:
    // Other tests depend on these exact ids, dates and quantities: row numbers, sums, the next
    // free id and the row counts are all derived from them.
    void init() {
        StartRun();
        pollers = std::make_unique<QObject>();
        // Only supplier 15 is registered. Document 6 refers to 99, which has no row here, so its
        // supplier name is expected to be empty.
        db->ExecQuery({"INSERT INTO Postav (Kod, Name, Zak, UrName, Okpo) VALUES",
                       "(15, 'ООО Ромашка', '', 'ООО «Ромашка»', '')"});
        Doc(1, 1, Day(5), 2, "ПН-7", 15);
        Line(1, 1, 2, 10);
        Line(1, 2, 3, QVariant()); // no price: counts 0
        Doc(2, 3, Day(6, QTime(13, 45, 1)), 0, "склад");
        // Worth 2 × 55.9 + 1 × 0 = 111.80. The head says 0 lines although two exist, which shows
        // whether the panel reads the stored count or counts the lines itself.
        Line(2, 1, 2, 55.9);
        Line(2, 2, 1, 0);
        Doc(3, 2, Day(5), 0, "A1");
        Doc(4, 4, Day(7), 0, "Лист 5");
        Doc(5, 5, Day(4), 0, "x");
        Doc(6, 1, Day(8), 0, "ПН-9", 99);
        // Makes the documents visible to the second connection, so that CountOnFile starts from
        // the same six.
        db->Commit();
    }
    void cleanup() {
        // Pending timers go first, so none can fire while the run is being ended.
        pollers.reset();
        EndRun();
    }

    // Opened as kind 3 so that the selector's index 3 can be told apart from a default of 0; index
    // 0 stands for all documents and 1 to 5 equal the document kinds.
    void screenAndTexts() {
        auto jorn = Shown(3);
        QCOMPARE(jorn->size(), QSize(240, 320));
        QCOMPARE(jorn->windowTitle(), QStringLiteral("Журнал документов"));
        for (const char* name :
             {"cmbKind", "btIns", "btDel", "btOK", "gr", "Panel1", "Panel3", "lbDate", "lbRekv2",
              "lbRekv1", "lbRekv1Caption", "Panel2", "Label1", "pmKidDocs"})
            QVERIFY2(jorn->findChild<QObject*>(name), name);
        QStringList kinds;
        for (int i = 0; i < Ctl<QComboBox>(jorn, "cmbKind")->count(); ++i)
            kinds << Ctl<QComboBox>(jorn, "cmbKind")->itemText(i);
        QCOMPARE(kinds, (QStringList{"Все док-ты", "Приход", "Перемещение", "Отпуск",
                                     "Инвентаризация", "Контроль"}));
        QCOMPARE(Ctl<QComboBox>(jorn, "cmbKind")->currentIndex(), 3);
        // The popup has no entry for all documents, so entry i carries kind i + 1; other tests
        // choose entries by that offset.
        QList<int> tags;
        for (QAction* a : Ctl<QMenu>(jorn, "pmKidDocs")->actions())
            tags << a->data().toInt();
        QCOMPARE(tags, (QList<int>{1, 2, 3, 4, 5}));
        QCOMPARE(Ctl<QLabel>(jorn, "Label1")->text(),
                 QStringLiteral("1:Доб   2:Удал   3: Выб журн"));
        QCOMPARE(Ctl<QPushButton>(jorn, "btOK")->text(), QStringLiteral("ок"));
        QVERIFY(Ctl<QPushButton>(jorn, "btOK")->font().bold());
        QVERIFY(Ctl<QLabel>(jorn, "lbDate")->font().bold());
        QVERIFY(!Ctl<QFrame>(jorn, "Panel3")->isEnabled());
        QCOMPARE(QApplication::focusWidget(), Ctl<QTableView>(jorn, "gr"));
        // The top row's controls lie side by side within the screen.
        const QList<QWidget*> top = {
            Ctl<QComboBox>(jorn, "cmbKind"), Ctl<QPushButton>(jorn, "btIns"),
            Ctl<QPushButton>(jorn, "btDel"), Ctl<QPushButton>(jorn, "btOK")};
        // QRect::right() is x + width - 1, the last pixel covered, so a strict comparison allows
        // controls to touch but not to overlap.
        for (int i = 1; i < top.size(); ++i)
            QVERIFY2(top[i - 1]->geometry().right() < top[i]->x(),
                     qPrintable(top[i]->objectName()));
        // The selector shows its longest kind whole.
        QVERIFY(Ctl<QComboBox>(jorn, "cmbKind")->width() >=
                Ctl<QComboBox>(jorn, "cmbKind")->minimumSizeHint().width());
        QVERIFY(top.last()->geometry().right() < 240);
        // The longest texts of the panels fit.
        for (QLabel* l : jorn->findChildren<QLabel*>()) {
            // Compares the text's drawn width with the room inside the label's margins, so a
            // longer caption fails here instead of being cut off on screen.
            const int needed = l->fontMetrics().horizontalAdvance(l->text());
            QVERIFY2(needed <= l->contentsRect().width(), qPrintable(l->objectName()));
        }
    }

    // Cyrillic letters take two bytes in UTF-8, so 12 bytes hold six of them: the eight letters of
    // "Контроль" become "Контро", while the six of "Приход" stay whole. Rows are expected by date,
    // oldest first, and of the two documents of 5 March number 1 comes before 3.
    void listsByKind_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QStringList>("rows");
        // All kinds: names cut to 12 bytes of UTF-8, whole when that short.
        QTest::newRow("all") << 0 << QStringList{"Документ", "Комментарий"}
                             << QStringList{"Контро|x",     "Приход|ПН-7",   "Переме|A1",
                                            "Отпуск|склад", "Инвент|Лист 5", "Приход|ПН-9"};
        QTest::newRow("receipts") << 1 << QStringList{"Поставщик", "N ПН"}
                                  << QStringList{"ООО Ромашка|ПН-7", "|ПН-9"};
        QTest::newRow("transfers") << 2 << QStringList{"Комментарий"} << QStringList{"A1"};
        QTest::newRow("inventories")
            << 4 << QStringList{"№Листа/Оборудование"} << QStringList{"Лист 5"};
    }
    void listsByKind() {
        QFETCH(int, kind);
        QFETCH(QStringList, titles);
        QFETCH(QStringList, rows);
        // All documents are reached by switching the selector from kind 5. Document 5 is the
        // oldest, so keeping it current still leaves row 0 selected; starting from another kind
        // would break the last check.
        auto jorn = Shown(kind == 0 ? 5 : kind);
        if (kind == 0) Ctl<QComboBox>(jorn, "cmbKind")->setCurrentIndex(0);

        QCOMPARE(Titles(jorn.get()), titles);
        QCOMPARE(Rows(jorn.get()), rows);
        QCOMPARE(Ctl<QTableView>(jorn, "gr")->currentIndex().row(), 0);
    }

    void switchingKindsKeepsTheCurrentDocument() {
        auto jorn = Shown(3);
        QCOMPARE(jorn->CurrentIdDoc(), 2);
        Ctl<QComboBox>(jorn, "cmbKind")->setCurrentIndex(0);
        QCOMPARE(jorn->CurrentIdDoc(), 2);
        // The full list runs 5, 1, 3, 2, 4, 6, so document 2 sits at row 3.
        QCOMPARE(Ctl<QTableView>(jorn, "gr")->currentIndex().row(), 3);
        // Not in the new list: the first row.
        Ctl<QComboBox>(jorn, "cmbKind")->setCurrentIndex(2);
        QCOMPARE(jorn->CurrentIdDoc(), 3);
        Ctl<QComboBox>(jorn, "cmbKind")->setCurrentIndex(0);
        SelectDoc(jorn.get(), 6);
        Ctl<QComboBox>(jorn, "cmbKind")->setCurrentIndex(1);
        QCOMPARE(jorn->CurrentIdDoc(), 6);
        // The receipts are 1 and 6, so document 6 moves from row 5 to row 1 while staying current.
        QCOMPARE(Ctl<QTableView>(jorn, "gr")->currentIndex().row(), 1);
    }

    void currentDocumentPanel_data() {
        QTest::addColumn<int>("idDoc");
        QTest::addColumn<QString>("lines");
        QTest::addColumn<QString>("sum");
        QTest::newRow("price missing on a line") << 1 << "2"
                                                 << "20.00";
        // Shows the stored count 0 next to a sum taken from the two real lines, so count and sum
        // come from different tables.
        QTest::newRow("fractional sum") << 2 << "0"
                                        << "111.80";
        // A document without lines is expected to show an empty sum, not 0.00.
        QTest::newRow("no lines") << 3 << "0"
                                  << "";
    }
    void currentDocumentPanel() {
        QFETCH(int, idDoc);
        QFETCH(QString, lines);
        QFETCH(QString, sum);
        auto jorn = Shown(5);
        Ctl<QComboBox>(jorn, "cmbKind")->setCurrentIndex(0);
        // Moving the selection is what refreshes the labels; the checks below read them without
        // any further reload.
        SelectDoc(jorn.get(), idDoc);
        QCOMPARE(Ctl<QLabel>(jorn, "lbRekv2")->text(), lines);
        QCOMPARE(Ctl<QLabel>(jorn, "lbRekv1")->text(), sum);
        QCOMPARE(Ctl<QLabel>(jorn, "lbRekv1Caption")->text(), QStringLiteral("Сумма:"));
    }

    void dateShowsTheTimeUnlessMidnight() {
        auto jorn = Shown(1);
        QCOMPARE(Ctl<QLabel>(jorn, "lbDate")->text(), QStringLiteral("05.03.2024"));
        // Document 1 is not an issue, so the switch lands on the first row of the new list,
        // document 2.
        Ctl<QComboBox>(jorn, "cmbKind")->setCurrentIndex(3);
        // The seconds must survive the trip through a fractional day number, which a double holds
        // only approximately.
        QCOMPARE(Ctl<QLabel>(jorn, "lbDate")->text(), QStringLiteral("06.03.2024 13:45:01"));
        // The long time form: no leading zero in the hour.
        db->ExecQuery({"UPDATE DocsHead SET DocDate = :d WHERE DocType = 3"},
                      {{"d", Day(6, QTime(2, 24, 0))}});
        db->Commit();
        // The row was changed behind the screen's back, so the list has to be reloaded before the
        // label can show the new time.
        jorn->RefreshList(0);
        QCOMPARE(Ctl<QLabel>(jorn, "lbDate")->text(), QStringLiteral("06.03.2024 2:24:00"));
    }

    // Covers both ways of asking, key and button, and both answers; refusal is tried by key only.
    void deleteAsks_data() {
        QTest::addColumn<bool>("yes");
        QTest::addColumn<bool>("digit");
        QTest::newRow("yes, digit 2") << true << true;
        QTest::newRow("yes, button") << true << false;
        QTest::newRow("no") << false << true;
    }
    void deleteAsks() {
        QFETCH(bool, yes);
        QFETCH(bool, digit);
        auto jorn = Shown(1);
        Ctl<QComboBox>(jorn, "cmbKind")->setCurrentIndex(0);
        SelectDoc(jorn.get(), 1); // a receipt with lines
        // Must exist, with its answer queued, before the deletion is requested, because the
        // question is asked during that call.
        TScriptedResponder ui;
        ui.Answers << yes;
        if (digit)
            PressDigit(jorn.get(), 50);
        else
            Ctl<QPushButton>(jorn, "btDel")->click();
        QCOMPARE(ui.Shown, QStringList{"Вы действительно хотите удалить документ ?"});
        QCOMPARE(Count("SELECT count(*) FROM DocsStr WHERE IdDoc=1"), yes ? 0 : 2);
        QCOMPARE(Count("SELECT count(*) FROM DocsHead WHERE IdDoc=1"), yes ? 0 : 1);
        QCOMPARE(jorn->RowCount(), yes ? 5 : 6);
        // Document 1 stood second, so after its deletion the current document is the first row, 5,
        // rather than a neighbour. After a refusal the selection has not moved.
        QCOMPARE(jorn->CurrentIdDoc(), yes ? 5 : 1);
        // Committed, with the transaction going on.
        QVERIFY(db->InTransaction());
        // Read through the other connection: 5 here proves that the deletion reached the file and
        // is not merely pending in the open transaction.
        QCOMPARE(CountOnFile("SELECT count(*) FROM DocsHead"), yes ? 5 : 6);
    }

    // A database that refuses writes (read-only here): the deletion and a new
    // document are refused with the reason, nothing changes and no document
    // screen opens; the journal stays usable.
    void refusedWritesAreReported_data() {
        QTest::addColumn<int>("kind"); // the journal's kind: 1 receipts, 2 transfers
        QTest::addColumn<bool>("add");
        QTest::newRow("delete a receipt") << 1 << false;
        QTest::newRow("new receipt") << 1 << true;
        QTest::newRow("new transfer") << 2 << true;
    }
    void refusedWritesAreReported() {
        QFETCH(int, kind);
        QFETCH(bool, add);
        auto jorn = Shown(kind);
        if (!add) SelectDoc(jorn.get(), 1);
        const int before = Count("SELECT count(*) FROM DocsHead");
        const int lines = Count("SELECT count(*) FROM DocsStr");
        // Would close a document screen that opened by mistake, so the test fails at the flag
        // below instead of hanging in a modal loop.
        const auto opened = WhenModal<QDialog>([](QDialog* d) { d->reject(); });
        TScriptedResponder ui;
        // Agrees to the deletion question, so that the attempt gets as far as the write that is
        // refused.
        ui.Answers << true;
        // SQLite applies this to the one connection only, which keeps reading normally; the
        // inserts and deletes made through it fail.
        db->ExecQuery({"PRAGMA query_only = 1"});
        if (add)
            Press(jorn.get(), VK::Insert);
        else
            PressDigit(jorn.get(), 50);
        // Lifted before the checks, so that the commit at the end could really write anything left
        // over from the failed attempt.
        db->ExecQuery({"PRAGMA query_only = 0"});
        const QString refused = add ? "Документ не создан: " : "Документ не удален: ";
        // Looks at the last message, since a deletion shows its question first. Only the beginning
        // is compared because the reason after it is the database's own text.
        QVERIFY2(!ui.Shown.isEmpty() && ui.Shown.last().startsWith(refused),
                 qPrintable(ui.Shown.join(" / ")));
        QVERIFY(!*opened);
        QCOMPARE(Count("SELECT count(*) FROM DocsHead"), before);
        QCOMPARE(Count("SELECT count(*) FROM DocsStr"), lines);
        QCOMPARE(CountOnFile("SELECT count(*) FROM DocsHead"), before);
        // Nothing of it is left to be committed by the next action.
        db->CommitRetaining();
        QCOMPARE(CountOnFile("SELECT count(*) FROM DocsStr"), lines);
    }

    // The deletion on its own: a receipt takes back from its supplier's order
    // lines what its own lines brought in (the same goods on several lines
    // summed); other suppliers' orders, goods it did not bring, other
    // documents and other kinds of document leave the orders alone.
    void deleteDocumentTakesBackTheReceipt_data() {
        QTest::addColumn<int>("idDoc");
        QTest::addColumn<int>("docType");
        QTest::addColumn<QString>("orders");
        // Document 1 brought 2 + 3 = 5 units of goods 500, so supplier 15's received quantity
        // falls from 7 to 2. Goods 501 are not on its lines and stay at 4, and supplier 99's order
        // for 500 stays at 1.
        QTest::newRow("receipt with lines") << 1 << 1 << "15/500=2.0 15/501=4.0 99/500=1.0";
        QTest::newRow("receipt without lines") << 6 << 1 << "15/500=7.0 15/501=4.0 99/500=1.0";
        // Its lines hold 2 + 1 = 3 units of goods 500 and the test gives it supplier 15, so
        // ignoring the kind would wrongly turn 7 into 4.
        QTest::newRow("issue with a supplier") << 2 << 3 << "15/500=7.0 15/501=4.0 99/500=1.0";
    }
    void deleteDocumentTakesBackTheReceipt() {
        QFETCH(int, idDoc);
        QFETCH(int, docType);
        QFETCH(QString, orders);
        db->ExecQuery({"INSERT INTO Zakazi (PostKod, TovKod, Kvo, KvoPrih, Price) VALUES",
                       "(15, 500, 10, 7, 1), (15, 501, 5, 4, 1), (99, 500, 3, 1, 1)"});
        // Another receipt of the same supplier and goods keeps its lines.
        Doc(7, 1, Day(9), 1, "ПН-10", 15);
        Line(7, 1, 2, 10);
        db->ExecQuery({"UPDATE DocsHead SET IdObj1=15 WHERE IdDoc=2"});
        const int lines = Count("SELECT count(*) FROM DocsStr");
        // Taken before the deletion, while the document's lines can still be counted: 2 for
        // document 1, 0 for document 6 and 2 for document 2.
        const int own = Count(QString("SELECT count(*) FROM DocsStr WHERE IdDoc=%1").arg(idDoc));

        // Calls the data layer directly, without screen or question. The kind is passed in by the
        // caller and decides whether orders are touched.
        TJournal(*db).Delete(idDoc, docType);

        QCOMPARE(Count(QString("SELECT count(*) FROM DocsHead WHERE IdDoc=%1").arg(idDoc)), 0);
        // Seven heads with the added receipt, less the deleted one.
        QCOMPARE(Count("SELECT count(*) FROM DocsHead"), 6);
        QCOMPARE(Count("SELECT count(*) FROM DocsStr"), lines - own);
        QSqlQuery q = db->NewQuery();
        // The inner query sorts the orders so that the joined text comes out in a fixed order. The
        // quantities went in as whole numbers but read back as 2.0, because the column holds
        // reals.
        QVERIFY(q.exec("SELECT group_concat(PostKod||'/'||TovKod||'='||KvoPrih, ' ') FROM "
                       "(SELECT * FROM Zakazi ORDER BY PostKod, TovKod)") &&
                q.next());
        QCOMPARE(q.value(0).toString(), orders);
    }

    void emptyListOpensAndDeletesNothing() {
        db->ExecQuery({"DELETE FROM DocsHead WHERE DocType=2"});
        db->CommitRetaining();
        auto jorn = Shown(2);
        QCOMPARE(jorn->RowCount(), 0);
        // Stands by for a document screen that should not appear; no answer is queued either,
        // since no question is expected.
        const auto opened = WhenModal<QDialog>([](QDialog* d) { d->reject(); });
        TScriptedResponder ui;
        Press(jorn.get(), VK::Enter);
        jorn->grDblClick();
        PressDigit(jorn.get(), 98); // keypad 2
        Ctl<QPushButton>(jorn, "btDel")->click();
        QVERIFY(ui.Shown.isEmpty());
        QVERIFY(!*opened);
        // Five heads remain because the test itself removed the only transfer; the key presses
        // must not remove more.
        QCOMPARE(Count("SELECT count(*) FROM DocsHead"), 5);
    }

    // The codes 49 and 97 are the main and keypad digit 1, which must do the same as Insert and
    // the button.
    void addingInAllDocumentsOffersTheKinds_data() {
        QTest::addColumn<int>("key"); // 0: the button
        QTest::newRow("Insert") << int(VK::Insert);
        QTest::newRow("digit 1") << 49;
        QTest::newRow("keypad 1") << 97;
        QTest::newRow("button") << 0;
    }
    void addingInAllDocumentsOffersTheKinds() {
        QFETCH(int, key);
        auto jorn = Shown(2);
        // The list of all documents has no single kind to give a new document, which is why a
        // choice is offered here.
        Ctl<QComboBox>(jorn, "cmbKind")->setCurrentIndex(0);
        QString name;
        const QStringList captions = PopupDuring(
            [&] {
                // Insert acts at once, but a digit is held until the keystroke timer fires, so it
                // needs the helper that waits for it.
                if (key == 0)
                    Ctl<QPushButton>(jorn, "btIns")->click();
                else if (key == VK::Insert)
                    Press(jorn.get(), key);
                else
                    PressDigit(jorn.get(), key);
            },
            &name);
        QCOMPARE(name, QStringLiteral("pmKidDocs"));
        QCOMPARE(captions,
                 (QStringList{"Приход", "Перемещение", "Отпуск", "Инвентаризация", "Контроль"}));
        // Closing the popup without a choice must leave no document behind.
        QCOMPARE(Count("SELECT count(*) FROM DocsHead"), 6);
    }

    void keys_data() {
        QTest::addColumn<int>("enter");
        QTest::addColumn<int>("escape");
        QTest::newRow("keyboard") << int(VK::Enter) << int(VK::Escape);
        QTest::newRow("terminal") << int(VK::TermEnter) << int(VK::TermEscape);
    }
    void keys() {
        QFETCH(int, enter);
        QFETCH(int, escape);
        auto jorn = Shown(4);
        // Code 51 is the digit 3, which moves the focus to the kind selector.
        PressDigit(jorn.get(), 51);
        QCOMPARE(QApplication::focusWidget(), Ctl<QComboBox>(jorn, "cmbKind"));
        // With the selector focused, Enter returns to the grid without changing the kind; the same
        // key pressed on the grid opens a document, as the tests below show.
        Press(jorn.get(), enter);
        QCOMPARE(QApplication::focusWidget(), Ctl<QTableView>(jorn, "gr"));
        QCOMPARE(Ctl<QComboBox>(jorn, "cmbKind")->currentIndex(), 4);
        Press(jorn.get(), escape);
        QVERIFY(!jorn->isVisible());
        QCOMPARE(jorn->result(), int(QDialog::Rejected));
    }

    void okButtonCloses() {
        auto jorn = Shown(4);
        Ctl<QPushButton>(jorn, "btOK")->click();
        QVERIFY(!jorn->isVisible());
    }

    void openingReloadsWithTheSameDocument() {
        auto jorn = Shown(5);
        Ctl<QComboBox>(jorn, "cmbKind")->setCurrentIndex(0);
        SelectDoc(jorn.get(), 2);
        int opened = 0;
        // Captures locals by reference, which works because the key press below returns only after
        // the document screen has closed.
        const auto seen = WhenModal<TfmDoc>([&](TfmDoc* doc) {
            opened = doc->IdDoc();
            Ctl<QLineEdit>(doc, "edComment")->setText("склад 2");
            QCOMPARE(doc->focusWidget(),
                     Ctl<QTableView>(doc, "gr")); // a document with lines opens on its grid
            Keys::Press(VK::Escape);              // saves and leaves
        });
        Press(jorn.get(), VK::Enter);
        QVERIFY(*seen);
        QCOMPARE(opened, 2);
        QCOMPARE(jorn->CurrentIdDoc(), 2);
        // The comment was changed in the document screen, so seeing it in row 3, document 2's
        // place, proves that the list was read again.
        QCOMPARE(Rows(jorn.get())[3], QStringLiteral("Отпуск|склад 2"));
        // The count was stored as 0 by init; leaving the document screen wrote the true number of
        // lines.
        QCOMPARE(Ctl<QLabel>(jorn, "lbRekv2")->text(), QStringLiteral("2")); // the saved line count
        // The digit commands act on the journal again.
        QCOMPARE(jorn->focusWidget(), Ctl<QTableView>(jorn, "gr"));
        PressDigit(jorn.get(), 51);
        QCOMPARE(jorn->focusWidget(), Ctl<QComboBox>(jorn, "cmbKind"));
    }

    // For a single kind no popup appears, marked by -1. In the list of all documents, entry 3
    // counted from zero is the fourth, kind 4.
    void addingOpensTheDocumentScreen_data() {
        QTest::addColumn<int>("selected");
        QTest::addColumn<int>("chosen"); // the popup entry, for all documents
        QTest::addColumn<int>("kind");
        QTest::newRow("issue") << 3 << -1 << 3;
        QTest::newRow("all documents, inventory") << 0 << 3 << 4;
    }
    void addingOpensTheDocumentScreen() {
        QFETCH(int, selected);
        QFETCH(int, chosen);
        QFETCH(int, kind);
        // Declared before the journal so that it is destroyed after it; in the other order the
        // parent would delete a child that the unique_ptr still owns.
        QWidget mainScreen;
        auto jorn = Shown(1, &mainScreen);
        Ctl<QComboBox>(jorn, "cmbKind")->setCurrentIndex(selected);
        // Must be waiting before Insert is pressed, since the popup appears during that key press.
        if (chosen >= 0)
            WhenPopup([&](QMenu* menu) {
                menu->setActiveAction(menu->actions()[chosen]);
                Keys::Press(VK::Enter);
            });
        int docType = 0;
        int idDoc = 0;
        QWidget* owner = nullptr;
        const auto seen = WhenModal<TfmDoc>([&](TfmDoc* doc) {
            // Copied while the screen is still open; the pointer is not to be relied on once it
            // has closed.
            docType = doc->DocType();
            idDoc = doc->IdDoc();
            owner = doc->parentWidget();
            // Saved meanwhile: the journal must show it afterwards.
            Doc(50, kind, Day(20), 0, "новый");
            db->CommitRetaining();
            doc->btOKClick();
        });
        Press(jorn.get(), VK::Insert);
        QTRY_VERIFY(*seen);
        QCOMPARE(docType, kind);
        // Ids 1 to 6 are taken, so the new document gets 7. Number 50 is inserted only after its
        // screen is open and does not affect it.
        QCOMPARE(idDoc, 7);
        // The document screen belongs to the journal's owner, not to the journal itself.
        QCOMPARE(owner, &mainScreen);
        QVERIFY(Rows(jorn.get()).last().endsWith(QStringLiteral("новый")));
    }

    void mainMenuOpensAJournalOfTheChosenKind() {
        // The main screen here works on services of its own, opened on the same run's path, so the
        // test's run is closed first.
        CloseRun();
        TRunServices mServices(TestApp(), run->Path());
        TfmMain m(mServices);
        m.show();
        QVERIFY(QTest::qWaitForWindowActive(&m));
        int kind = -1;
        QWidget* owner = nullptr;
        // Reads the journal and then closes it, which lets the trigger below return; without it
        // the modal journal would wait for a user.
        WhenModal<TfmJorn>([&](TfmJorn* jorn) {
            kind = Ctl<QComboBox>(jorn, "cmbKind")->currentIndex();
            owner = jorn->parentWidget();
            jorn->btOKClick();
        });
        Ctl<QMenu>(m, "pmKidDocs")->actions()[3]->trigger();
        QCOMPARE(kind, 4);
        QCOMPARE(owner, &m);
        // The main screen must not keep the closed journal as a child, or each opening would add
        // one more.
        QVERIFY(m.findChildren<TfmJorn*>().isEmpty());
    }
};

// The class with Q_OBJECT is declared in a source file, so its generated moc code has to be
// included at the end of that same file.
LOTBOOK_TEST_MAIN(TestJorn)
#include "tst_jorn.moc"
