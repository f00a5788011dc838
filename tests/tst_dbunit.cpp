/*
 * Tests the database unit together with the conversions, value prompt and line model that work
 * with it. Tests that need a database make their own run folder and open a TDBUnit on it, so no
 * rows pass from one test to the next. What has really reached the file is checked through a
 * second connection, which sees committed data only. Prompts block their caller, so the answer is
 * queued on a timer before the prompt is called. Later tests fill a document and follow it through
 * the grid's model, counting the rows SQLite returns.
 */
#include "Controls.h"
#include "Keys.h"
#include "TestSupport.h"

#include "app/Session.h"
#include "core/CodePage.h"
#include "core/Errors.h"
#include "core/EventLog.h"
#include "core/Numbers.h"
#include "core/Settings.h"
#include "data/DbUnit.h"
#include "data/DocLines.h"
#include "data/LinesModel.h"
#include "data/ReceiptLines.h"
#include "platform/KeyCodes.h"
#include "screens/InpValScreen.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlRecord>
#include <chrono>
#include <sqlite3.h>
#include <thread>

// The value prompt is the session's: a run of its own for its tests.
struct TPromptRun {
    // Members are built in this order and destroyed in reverse: the folder is there before the
    // database opens, and the session goes before the database it was given.
    TRunFolder run;
    TDBUnit db{run.DatabaseFile()};
    TSession session{db, TSettings(), TestInput()};
};

// The rows the connection's statements give while this lives.
class TRowsRead {
public:
    // SQLite keeps one trace callback per connection, so this replaces one set earlier. It holds
    // the address of this object, which therefore must not be copied or moved while counting.
    explicit TRowsRead(sqlite3* db) : m_db(db) {
        sqlite3_trace_v2(m_db, SQLITE_TRACE_ROW, &Counted, this);
    }
    // An empty mask stops the tracing; otherwise SQLite would go on calling into a destroyed
    // object. The connection must still be open here.
    ~TRowsRead() { sqlite3_trace_v2(m_db, 0, nullptr, nullptr); }
    int Rows() const { return m_rows; }

private:
    // SQLite calls this through a C function pointer, hence static, with the object handed back as
    // the context argument. It runs once for each row a statement yields, and SQLite asks
    // callbacks to return zero.
    static int Counted(unsigned, void* self, void*, void*) {
        ++static_cast<TRowsRead*>(self)->m_rows;
        return 0;
    }
    sqlite3* m_db;
    int m_rows = 0;
};

class TestDbUnit : public QObject {
    Q_OBJECT

    // Types into the value dialog once it is up, then presses `key`; a
    // dialog that is not there fails the test when the prompt returns.
    static void AnswerDialog(const QString& text, int key) {
        // The timer fires only when an event loop runs, which is the prompt's own modal loop, so
        // this must be called before the prompt. Text and key are captured by value because this
        // function has returned by then.
        QTimer::singleShot(0, [text, key] {
            if (auto* dialog = qobject_cast<TfmInpVal*>(QApplication::activeModalWidget())) {
                Ctl<QLineEdit>(dialog, "ed")->setText(text);
                Keys::Press(key);
            }
        });
    }

    // Gives the first column of the first row, read on a separate connection, so changes not yet
    // committed by the unit under test are not seen. If the open or the query fails, or no row
    // comes, the result is an invalid variant, which toInt() turns into 0.
    static QVariant ScalarOnFile(const QString& file, const QString& sql) {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "second");
        QVariant v;
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(sql) && q.next()) v = q.value(0);
        }
        // Qt wants no handle or query left on a connection when it is removed. The query ended
        // with its block above, and this assignment lets go of the last handle.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase("second");
        return v;
    }

    QTemporaryDir logDir;

private slots:
    // Qt Test runs this before the other tests; inputCode later reads back the log started here.
    void initTestCase() { InitLog(logDir.path(), QDate::currentDate()); }

    void formatNumber_data() {
        QTest::addColumn<int>("decimals");
        QTest::addColumn<bool>("showZero");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("2 of 12.5") << 2 << false << 12.5 << "12.50";
        QTest::newRow("0 of 3.7") << 0 << false << 3.7 << "4";
        QTest::newRow("zero hidden") << 2 << false << 0.0 << "";
        QTest::newRow("zero shown") << 2 << true << 0.0 << "0.00";
        // A count of 5 is not taken as five places but gives a whole number, so 1.25 becomes "1".
        QTest::newRow("5 decimals means none") << 5 << false << 1.25 << "1";
        QTest::newRow("3 decimals") << 3 << false << 0.5 << "0.500";
        QTest::newRow("4 decimals") << 4 << false << 2.00005 << "2.0001";
        QTest::newRow("negative") << 1 << false << -2.25 << "-2.3";
        QTest::newRow("no thousands separator") << 2 << false << 1234567.891 << "1234567.89";
        // Zero is hidden only when the value itself is zero: -0.001 merely rounds to zero, so it
        // is shown although showZero is false, and without its minus sign.
        QTest::newRow("negative rounding to zero") << 2 << false << -0.001 << "0.00";
        QTest::newRow("half up") << 0 << false << 2.5 << "3";
        // The double nearest to 2.675 lies slightly below it, so rounding the exact binary value
        // would give 2.67. The expected 2.68 means rounding goes by the decimal number as written.
        QTest::newRow("decimal half up") << 2 << false << 2.675 << "2.68";
        QTest::newRow("carry into new digit") << 2 << false << 999.996 << "1000.00";
        QTest::newRow("small") << 3 << false << 0.0004 << "0.000";
        QTest::newRow("small rounds up") << 3 << false << 0.00051 << "0.001";
        QTest::newRow("large") << 2 << false << 12345678901.5 << "12345678901.50";
    }
    void formatNumber() {
        QFETCH(int, decimals);
        QFETCH(bool, showZero);
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(FormatNumber(decimals, showZero, value), text);
    }

    void strictConversions() {
        QCOMPARE(StrToInt("-42"), -42);
        QCOMPARE(StrToFloat("1.5"), 1.5);
        // The whole text must be a number that fits an int: trailing letters, empty text and
        // commas are refused, and 99999999999 must throw rather than wrap round.
        for (const char* bad : {"12a", "", "1,5", "1,234", "99999999999"})
            QVERIFY_THROWS_EXCEPTION(ELotbookError, StrToInt(QString::fromLatin1(bad)));
        QVERIFY_THROWS_EXCEPTION(ELotbookError, StrToFloat("1,5"));
        QVERIFY_THROWS_EXCEPTION(ELotbookError, StrToFloat("1,500"));
        QVERIFY_THROWS_EXCEPTION(ELotbookError, StrToFloat("abc"));
    }

    void codePages() {
        // Every Windows-1251 character comes back as the same byte.
        QByteArray all;
        // Zero is left out because the conversions drop NUL characters, as checked below, and 0x98
        // because Windows-1251 assigns it no character.
        for (int b = 1; b < 256; ++b)
            if (b != 0x98) all.append(char(b));
        QCOMPARE(Utf8ToCp1251(Cp1251ToUtf8(all)), all);
        QCOMPARE(Cp1251ToUtf8("\xcc\xee\xeb\xee\xea\xee \xb9\x31"), QStringLiteral("Молоко №1"));
        QCOMPARE(Cp866ToUtf8("\x8c\xae\xab\xae\xaa\xae \xf0"), QStringLiteral("Молоко Ё"));
        // The explicit length keeps the NUL inside the array; without it the literal would end
        // after "a" and the test would prove nothing.
        QCOMPARE(Cp1251ToUtf8(QByteArray("a\0b", 3)), QStringLiteral("ab"));
        // A character with no Windows-1251 byte becomes a question mark, so the text keeps its
        // length but cannot be converted back.
        QCOMPARE(Utf8ToCp1251(QStringLiteral("ЁЖ€ 中")), QByteArray("\xa8\xc6\x88 ?"));
        QCOMPARE(Utf8ToCp1251(QString(QChar(0)) + "x"), QByteArray("x"));
    }

    void dateStorage() {
        // Julian days begin at noon, so midnight always ends in .5.
        QCOMPARE(DateTimeToJulian(QDateTime(QDate(1899, 12, 30), QTime(0, 0))), 2415018.5);
        QCOMPARE(DateToJulian(QDate(2024, 3, 5)), 2460374.5);
        QCOMPARE(JulianToDate(2460374.5), QDate(2024, 3, 5));
        // Days are counted from 30 December 1899: 1 January 1900 is day 2, and 18:00 is three
        // quarters of a day, giving 2.75.
        QCOMPARE(DateTimeToDays(QDateTime(QDate(1900, 1, 1), QTime(18, 0))), 2.75);
        // The last and first milliseconds of a day show up careless rounding. A double of this
        // size resolves about 40 microseconds, enough for milliseconds if the result is rounded,
        // while cutting it off could lose one or slip into the day before.
        const QDateTime moments[] = {QDateTime(QDate(2026, 12, 15), QTime(23, 59, 59, 999)),
                                     QDateTime(QDate(2000, 2, 29), QTime(0, 0, 0, 1)),
                                     QDateTime(QDate(1999, 12, 31), QTime(12, 30))};
        for (const QDateTime& dt : moments) {
            QCOMPARE(JulianToDateTime(DateTimeToJulian(dt)), dt);
            // The stored fields, as a file name shows them.
            const QDateTime stored = JulianToStoredDateTime(DateTimeToJulian(dt));
            // Date and time are compared separately, so only the fields count and not the time
            // zone or time spec the value carries.
            QCOMPARE(stored.date(), dt.date());
            QCOMPARE(stored.time(), dt.time());
        }
        // Later moments give larger numbers, so stored dates can be compared and sorted as plain
        // numbers.
        QVERIFY(DateTimeToJulian(moments[1]) < DateTimeToJulian(moments[0]));
    }

    void decimalSeparatorIsPointAfterCreation() {
        // German writes the decimal separator as a comma. It is set before the unit is created, so
        // the checks pass only if creating the unit replaces the process-wide default that
        // QLocale() picks up.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        TRunFolder run;
        TDBUnit db(run.DatabaseFile());
        QCOMPARE(QLocale().toDouble("1.5"), 1.5);
        QCOMPARE(QLocale().toString(1.5), QStringLiteral("1.5"));
        QCOMPARE(QLocale().toString(1234.5), QStringLiteral("1234.5"));
    }

    void refusesUnusableDatabase_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("fragment");
        QTest::newRow("missing") << QByteArray() << "не найден";
        QTest::newRow("not a database") << QByteArray(4096, 'x') << "не является базой данных";
        // SQLite accepts a file of zero length as an empty database, so this case gets past the
        // format check and is refused for its tables instead.
        QTest::newRow("no tables") << QByteArray("") << "нет таблиц: GOODS, ShtrCodes";
    }
    void refusesUnusableDatabase() {
        QFETCH(QByteArray, content);
        QFETCH(QString, fragment);
        // With false the folder comes without a database file, so each row of data decides what
        // stands in its place.
        TRunFolder run(false);
        if (QByteArray(QTest::currentDataTag()) != "missing")
            run.WriteFile("dbLotbook.s3db", content);
        try {
            TDBUnit db(run.DatabaseFile());
            QFAIL("opened");
        } catch (const ELotbookError& e) {
            QVERIFY2(e.Message().contains(fragment), qPrintable(e.Message()));
            QVERIFY(e.Message().contains(run.DatabaseFile()));
        }
        // A missing file is not created by the attempt.
        if (QByteArray(QTest::currentDataTag()) == "missing")
            QVERIFY(!QFile::exists(run.DatabaseFile()));
        // The destructor does not run for an object whose constructor threw, so the constructor
        // itself has to remove its connection before the error leaves it.
        QVERIFY(QSqlDatabase::connectionNames().isEmpty());
    }

    // A lock that another program holds on the file at start is reported as
    // such, not as damage; a lock let go within a moment is waited out.
    void lockedDatabaseIsInUse() {
        TRunFolder run;
        sqlite3* other = nullptr;
        QCOMPARE(sqlite3_open(run.DatabaseFile().toUtf8().constData(), &other), SQLITE_OK);
        // An exclusive transaction on a second handle stands for the other program; it stays open
        // until the thread below commits it.
        QCOMPARE(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
        QElapsedTimer waited;
        waited.start();
        try {
            TDBUnit db(run.DatabaseFile());
            QFAIL("opened");
        } catch (const ELotbookError& e) {
            QVERIFY2(e.Message().contains(run.DatabaseFile() + " используется другой программой"),
                     qPrintable(e.Message()));
            QVERIFY2(!e.Message().contains("поврежден"), qPrintable(e.Message()));
        }
        // The wait is only logged, not checked, since it depends on the machine.
        qInfo("refused after %lld ms", waited.elapsed());
        QVERIFY(QSqlDatabase::connectionNames().isEmpty());

        // The commit comes from another thread because this one is by then held inside the TDBUnit
        // constructor, waiting for the lock.
        std::thread release([other] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
        });
        // The result is kept and checked only after the join. A failing QVERIFY returns at once,
        // and destroying a thread that was not joined would end the whole process.
        bool opened = false;
        try {
            TDBUnit db(run.DatabaseFile());
            opened = db.GetPostavName(999999999) == QStringLiteral("0-<Без поставщика>");
        } catch (const ELotbookError& e) {
            qWarning("%s", qPrintable(e.Message()));
        }
        release.join();
        sqlite3_close(other);
        QVERIFY(opened);
    }

    void transactionRules() {
        TRunFolder run;
        TDBUnit db(run.DatabaseFile());
        QVERIFY(!db.InTransaction());
        // The SQL is given as a list of lines that form one statement, with values bound by name
        // without the colon. Running it opens a transaction where there was none.
        db.ExecQuery({"INSERT INTO Postav (Kod, Name)", "VALUES (:pKod, :pName)"},
                     {{"pKod", 7}, {"pName", "Семь"}});
        QVERIFY(db.InTransaction());
        // The row is still invisible to the other connection because nothing has been committed.
        QCOMPARE(
            ScalarOnFile(run.DatabaseFile(), "SELECT count(*) FROM Postav WHERE Kod=7").toInt(), 0);
        // Commits and leaves the unit in a transaction again, unlike Commit() further down.
        db.CommitRetaining();
        QVERIFY(db.InTransaction());
        // A retained commit is in the file at once, as a killed process would leave it.
        QCOMPARE(ScalarOnFile(run.DatabaseFile(), "SELECT Name FROM Postav WHERE Kod=7").toString(),
                 QStringLiteral("Семь"));
        db.ExecQuery({"DELETE FROM Postav WHERE Kod=7"});
        db.Rollback();
        QVERIFY(!db.InTransaction());
        // The rollback undid only the deletion; the insert was already committed and stays.
        QCOMPARE(db.GetPostavName(7), QStringLiteral("Семь"));
        db.Commit();
        QVERIFY(!db.InTransaction());
        QVERIFY_THROWS_EXCEPTION(ELotbookError, db.ExecQuery({"SELECT nothing FROM nowhere"}));
    }

    // Names of codes; a missing code gives the operator's text for it, and
    // the database unit itself shows nothing.
    void nameLookups() {
        TScriptedResponder ui;
        TRunFolder run;
        TDBUnit db(run.DatabaseFile());
        db.ExecQuery(
            {"INSERT INTO GOODS (KOD, ISELEM, PARENT, NAME) VALUES (10, 0, 0, 'Молочные'),",
             "(11, 1, 10, 'Молоко'), (12, 1, 10, '')"});
        db.Commit();
        // Starts with text in it, so the checks show that a lookup without a complaint clears it
        // rather than leaving it alone.
        QString missing = "old";
        // Code 0 stands for no goods: an empty name and no message.
        QCOMPARE(db.GetGoodsName(0, &missing), QString());
        QCOMPARE(missing, QString());
        QCOMPARE(db.GetGoodsName(11, &missing), QStringLiteral("Молоко"));
        QCOMPARE(db.GetGoodsName(10, &missing), QStringLiteral("Молочные"));
        // Goods 12 exists with an empty name and gives the same placeholder as a code that is not
        // there. Only the message tells the two apart.
        QCOMPARE(db.GetGoodsName(12, &missing), QStringLiteral("<..>"));
        QCOMPARE(missing, QString());
        // The message pointer may be left out.
        QCOMPARE(db.GetGoodsName(13), QStringLiteral("<..>"));
        QCOMPARE(db.GetGoodsName(13, &missing), QStringLiteral("<..>"));
        QCOMPARE(missing, QStringLiteral("Товар с кодом 13 не найден!"));
        QCOMPARE(db.GetPostavName(5, &missing), QStringLiteral("<..>"));
        QCOMPARE(missing, QStringLiteral("Поставщик с кодом 5 не найден!"));
        // 999999999 is the reserved code for no supplier and has a name of its own.
        QCOMPARE(db.GetPostavName(999999999, &missing), QStringLiteral("0-<Без поставщика>"));
        QCOMPARE(missing, QString());
        QVERIFY(ui.Shown.isEmpty());
    }

    void prepareGoodsAndNoSupplierRow() {
        TRunFolder run(false);
        // GOODS is made here without the Articul column, which the query below selects, so that
        // query works only if PrepareGoods has added it. An empty result means the script ran
        // without error.
        QCOMPARE(
            ExecOnFile(
                run.DatabaseFile(),
                "CREATE TABLE GOODS (KOD INTEGER, ISELEM INTEGER, PARENT INTEGER, NAME TEXT,"
                " PRICE DOUBLE, IsDiv INTEGER, EdUch TEXT, SrokHran INTEGER);"
                "CREATE TABLE ShtrCodes (Kod INTEGER, ShtrCode TEXT);"
                "CREATE TABLE Postav (Kod INTEGER, Name TEXT, Zak TEXT, UrName TEXT, Okpo TEXT);"
                "CREATE TABLE TovKodPost (TovKod INTEGER, PostKod INTEGER, TovKodPost INTEGER);"
                "CREATE TABLE Zakazi (PostKod INTEGER, TovKod INTEGER, Kvo DOUBLE, KvoPrih DOUBLE, "
                "Price DOUBLE);"
                "CREATE TABLE DocsHead (IdDoc INTEGER PRIMARY KEY AUTOINCREMENT, DocType INTEGER,"
                " DocDate DOUBLE, StringCnt INTEGER, Comment TEXT, IdObj1 INTEGER);"
                "CREATE TABLE DocsStr (IdDoc INTEGER, NumStr INTEGER, Tov INTEGER, Kvo DOUBLE,"
                " FindKey TEXT, ErrorState INTEGER, Comment TEXT, Price DOUBLE, NumStrPrih INTEGER,"
                " DateReal DOUBLE);"),
            QString());
        TDBUnit db(run.DatabaseFile());
        db.PrepareGoods();
        db.EnsureNoSupplierRow();
        // Both calls must finish their own transactions and leave none open.
        QVERIFY(!db.InTransaction());
        QCOMPARE(db.GetGoodsName(999999999), QStringLiteral("Нов.тов."));
        QCOMPARE(db.GetPostavName(999999999), QStringLiteral("0-<Без поставщика>"));
        {
            // The block ends the query before the commit, so no SELECT is still active on the
            // connection.
            QSqlQuery q = db.NewQuery();
            db.Exec(q, {"SELECT KOD, ISELEM, PARENT, PRICE, IsDiv, EdUch, SrokHran, Articul "
                        "FROM GOODS"});
            QVERIFY(q.next());
            QVERIFY(q.value("Articul").isNull());
            QCOMPARE(q.value("EdUch").toString(), QStringLiteral("0"));
        }
        db.Commit();
        // A second run changes nothing.
        db.PrepareGoods();
        db.EnsureNoSupplierRow();
        // Still one row each: the reserved rows are added only when they are absent.
        QCOMPARE(ScalarOnFile(run.DatabaseFile(), "SELECT count(*) FROM GOODS").toInt(), 1);
        QCOMPARE(ScalarOnFile(run.DatabaseFile(), "SELECT count(*) FROM Postav").toInt(), 1);
    }

    void shrinkDatabase() {
        TScriptedResponder ui;
        TRunFolder run;
        TDBUnit db(run.DatabaseFile());
        // Writes 20000 barcodes of 13 digits, so the file grows well beyond its starting size.
        db.ExecQuery({"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<20000)",
                      "INSERT INTO ShtrCodes SELECT i, printf('%013d', i) FROM n"});
        db.CommitRetaining();
        db.ExecQuery({"DELETE FROM ShtrCodes"});
        db.CommitRetaining();
        // Measured after the deletion is committed: by default SQLite keeps the emptied pages in
        // the file, so it is still large here.
        const qint64 before = QFileInfo(run.DatabaseFile()).size();
        // The file is compacted although the run's transaction was open; the
        // question is the settings screen's.
        db.ShrinkDatabase();
        QVERIFY(QFileInfo(run.DatabaseFile()).size() < before / 2);
        QVERIFY(ui.Shown.isEmpty());
        // The connection must still work after the shrink, with the remaining data in place.
        QCOMPARE(db.GetPostavName(999999999), QStringLiteral("0-<Без поставщика>"));
    }

    void inputCode() {
        TPromptRun prompt;
        TScriptedResponder ui;
        int code = 0;
        // Spaces around the number are ignored.
        AnswerDialog(" 123 ", VK::Enter);
        QVERIFY(InputCode(prompt.session, code, "Код товара"));
        QCOMPARE(code, 123);
        // The session keeps the dialog after the prompt has returned, so its title and size can
        // still be read here.
        QCOMPARE(prompt.session.Existing<TfmInpVal>()->windowTitle(), QStringLiteral("Код товара"));
        QCOMPARE(prompt.session.Existing<TfmInpVal>()->size(), QSize(212, 130));

        // Blank input counts as accepted but leaves the code as it was, so true does not mean a
        // new value.
        AnswerDialog("  ", VK::TermEnter);
        QVERIFY(InputCode(prompt.session, code, "x"));
        QCOMPARE(code, 123);

        AnswerDialog("77", VK::TermEscape);
        QVERIFY(!InputCode(prompt.session, code, "x"));
        AnswerDialog("77", VK::Escape);
        QVERIFY(!InputCode(prompt.session, code, "x"));
        QCOMPARE(code, 123);
        QVERIFY(ui.Shown.isEmpty());

        AnswerDialog("12a", VK::Enter);
        // Text that is no number returns false like a cancel and keeps the code, but it is also
        // shown to the operator and logged.
        QVERIFY(!InputCode(prompt.session, code, "x"));
        QCOMPARE(code, 123);
        QCOMPARE(ui.Shown, QStringList{"Неправильное значение кода - 12a"});
        QVERIFY(ReadLogLines(LogFileName()).last().endsWith(" : Неправильное значение кода - 12a"));

        // The edit shows the code it was given; 0 shows nothing.
        QString shown = "unset";
        // This timer reads the edit before anything is typed, then closes the dialog by its button
        // instead of a key.
        QTimer::singleShot(0, [&shown, &prompt] {
            auto* d = prompt.session.Existing<TfmInpVal>();
            shown = Ctl<QLineEdit>(d, "ed")->text();
            Ctl<QPushButton>(d, "btOK")->click();
        });
        QVERIFY(InputCode(prompt.session, code, "x"));
        QCOMPARE(shown, QStringLiteral("123"));
        code = 0;
        QTimer::singleShot(0, [&shown, &prompt] {
            auto* d = prompt.session.Existing<TfmInpVal>();
            shown = Ctl<QLineEdit>(d, "ed")->text();
            Ctl<QPushButton>(d, "btCancel")->click();
        });
        QVERIFY(!InputCode(prompt.session, code, "x"));
        // The variable held "123" from the prompt before, so an empty value proves that the edit
        // was read and was blank.
        QCOMPARE(shown, QString());

        // Group separators are not part of a code.
        AnswerDialog("1,234", VK::Enter);
        QVERIFY(!InputCode(prompt.session, code, "x"));
        QCOMPARE(ui.Shown.last(), QStringLiteral("Неправильное значение кода - 1,234"));
    }

    void inputText() {
        TPromptRun prompt;
        QString text = "old";
        AnswerDialog("  new  ", VK::Enter);
        QVERIFY(InputText(prompt.session, text, "Артикул"));
        // Unlike a code, text is taken exactly as typed, with its outer spaces.
        QCOMPARE(text, QStringLiteral("  new  "));
        AnswerDialog("other", VK::Escape);
        QVERIFY(!InputText(prompt.session, text, "Артикул"));
        QCOMPARE(text, QStringLiteral("  new  "));
    }

    // A document's lines as the grid reads them: the line numbers once, then
    // the rows of a page as they are shown. A line added, edited or deleted
    // changes its row and reads one page at most, in a document of 5,000 lines.
    void linesModelChangesOneRowAtATime() {
        TRunFolder run;
        TDBUnit db(run.DatabaseFile());
        db.ExecQuery({"INSERT INTO GOODS (KOD, ISELEM, PARENT, NAME, PRICE, IsDiv, EdUch, "
                      "SrokHran, Articul) VALUES (124, 1, 0, 'Молоко 1л', 55.9, 0, 'шт', 5, "
                      "'M-124'), (125, 1, 0, 'Кефир', 0, 0, 'шт', 5, '')"});
        TDocLines lines(db);
        const int id = lines.InsertHead(4, QDateTime::currentDateTime());
        // The quantity equals the line number, so a quantity read back tells which line a row
        // really shows.
        for (int n = 1; n <= 5000; ++n)
            lines.InsertLine(id, n, {124, double(n), "4601234567893", 0, QString(), 0});
        db.CommitRetaining();

        TLinesModel model(db, 11);
        QStringList failures;
        model.SetReadFailure([&](const ELotbookError& e) { failures << e.Message(); });
        model.Open(TDocLines::LinesSql(), id);
        // The first page at once; the lines counted when a view reaches its end.
        QCOMPARE(model.rowCount(), 32);
        QVERIFY(model.canFetchMore({}));
        model.fetchMore({});
        QVERIFY(!model.canFetchMore({}));
        QCOMPARE(model.rowCount(), 5000);
        QCOMPARE(model.columnCount(), 11);
        QCOMPARE(model.index(4999, 2).data().toString(), QStringLiteral("Молоко 1л"));
        QCOMPARE(model.index(4999, 3).data().toDouble(), 5000.0);
        QCOMPARE(model.index(0, 10).data().toString(), QStringLiteral("M-124"));
        // The spies start after the fetch above, so they record only the changes that follow.
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        {
            // Counts just the rows read for the three edits and their checks; the block ends the
            // count before the commit and reopening.
            TRowsRead read(db.Handle());
            // The line is stored first and the model told afterwards, because the model reads it
            // back from the database.
            lines.InsertLine(id, 5001, {125, 7, "55", 1, QString(), 12.5});
            model.LineAdded(5001);
            QCOMPARE(model.rowCount(), 5001);
            QCOMPARE(model.index(5000, 0).data().toInt(), 5001);
            QCOMPARE(model.index(5000, 2).data().toString(), QStringLiteral("Кефир"));
            QCOMPARE(model.index(5000, 9).data().toDouble(), 12.5);
            lines.UpdateLine(id, 2500, {125, 0.5, "55", 0, QString(), 0});
            model.LinesChanged();
            QCOMPARE(model.index(2499, 3).data().toDouble(), 0.5);
            QCOMPARE(model.index(2499, 2).data().toString(), QStringLiteral("Кефир"));
            // The line deleted is the one the grid shows as current.
            QCOMPARE(model.index(9, 0).data().toInt(), 10);
            lines.DeleteLine(id, 10);
            model.LineRemoved(10);
            QCOMPARE(model.rowCount(), 5000);
            QCOMPARE(model.RowOfLine(10), -1);
            QCOMPARE(model.RowOfLine(11), 9);
            QCOMPARE(model.index(9, 0).data().toInt(), 11);
            QCOMPARE(model.index(9, 3).data().toDouble(), 11.0);
            // A page read per change and per row shown: nothing read the
            // document again.
            QVERIFY2(read.Rows() <= 5 * 32, qPrintable(QString::number(read.Rows())));
        }
        QCOMPARE(inserted.size(), 1);
        QCOMPARE(inserted[0][1].toInt(), 5000);
        QCOMPARE(removed.size(), 1);
        QCOMPARE(removed[0][1].toInt(), 9);
        // A reset would make the view drop its selection and current row, so changes must arrive
        // as single-row signals.
        QCOMPARE(reset.size(), 0);
        db.CommitRetaining();
        // Reopened, the model agrees with what is stored; a line added counts the lines.
        model.Open(TDocLines::LinesSql(), id);
        QCOMPARE(model.RowOfLine(5001), 4999);
        QCOMPARE(model.rowCount(), 5000);
        QCOMPARE(model.index(4999, 0).data().toInt(), 5001);

        // A page that cannot be read (its table is gone) shows empty and is told, once.
        db.ExecQuery({"DROP TABLE GOODS"});
        // Makes the model drop what it had read, so the next access goes to the database and meets
        // the missing table.
        model.LinesChanged();
        QVERIFY(!model.index(100, 2).data().isValid());
        QCOMPARE(failures.size(), 1);
        QVERIFY(!failures[0].isEmpty());
        model.Close();
        QCOMPARE(model.rowCount(), 0);
    }

    // The check mode's summary: one row per invoice line and goods, read
    // whole; the receipt's total by one statement.
    void receiptSummaryAndTotal() {
        TRunFolder run;
        TDBUnit db(run.DatabaseFile());
        db.ExecQuery({"INSERT INTO GOODS (KOD, ISELEM, PARENT, NAME, PRICE, IsDiv, EdUch, "
                      "SrokHran, Articul) VALUES (124, 1, 0, 'Молоко 1л', 55.9, 0, 'шт', 5, '')"});
        db.ExecQuery({"INSERT INTO DocsHead (IdDoc, DocType, DocDate, IdObj1) VALUES (3, 1, "
                      "2460000, 7)"});
        db.ExecQuery({"INSERT INTO DocsStr (IdDoc, NumStr, Tov, Kvo, Price, NumStrPrih, FindKey, "
                      "Comment) VALUES (3, 1, 124, 2, 10.5, 1, '124', ''), (3, 2, 124, 3, 10.5, "
                      "1, '124', ''), (3, 3, 124, 1, 0.333, 2, '124', '')"});
        db.CommitRetaining();
        TLinesModel model(db, 13);
        model.Open(TReceiptLines::LinesSql(true), 3, 7);
        QVERIFY(model.IsSummary());
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.index(0, 3).data().toDouble(), 5.0);  // the quantities summed
        // 2 × 10.5 + 3 × 10.5 = 52.5.
        QCOMPARE(model.index(0, 9).data().toDouble(), 52.5); // and their sums
        QCOMPARE(model.RowOfLine(2), 0);                     // the highest line a row stands for
        QCOMPARE(model.RowOfLine(3), 1);
        // 52.5 from the first two lines plus 0.333 rounded to 0.33 gives 52.83.
        QCOMPARE(TReceiptLines(db).Sum(3), 52.83);
        // The same model is opened again with the plain statement, which must also switch its
        // summary state off and give one row per receipt line.
        model.Open(TReceiptLines::LinesSql(false), 3, 7);
        QVERIFY(!model.IsSummary());
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(model.index(2, 9).data().toDouble(), 0.33);
    }
};

LOTBOOK_TEST_MAIN(TestDbUnit)
#include "tst_dbunit.moc"
