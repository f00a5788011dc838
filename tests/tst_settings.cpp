/*
 * Checks how the XML settings text becomes a TSettings: defaults first, then the values the file
 * gives, then the fixed document types. Most tests go through one helper that repeats those three
 * steps in memory and collects the reported problems in a list, so a test can check both the value
 * and how many complaints it caused. The last two tests run LoadSettings on a temporary folder and
 * read the log file instead. Across the tests a bad value costs one log line and falls back for
 * that setting alone, while XML that is not well formed leaves the defaults standing.
 */
#include "CoreSupport.h"

#include "core/EventLog.h"
#include "core/Settings.h"

// Qt Test runs the private slots as tests, and a slot named with _data supplies the rows for the
// slot of the same name. Parse is declared outside the slots section, so it stays a plain helper
// and is not run as a test.
class TestSettings : public QObject {
    Q_OBJECT

    // Parses `xml` over the defaults of /app and returns the log lines.
    QStringList Parse(const QByteArray& xml, TSettings& s) {
        // The defaults must go in before the parse, because an element missing from the XML leaves
        // its member untouched. With the base /app, a file that names no folders still ends with
        // OutDir equal to /app/Out.
        SetDefaults(s, QStringLiteral("/app"));
        QStringList log;
        ParseSettingsXml(xml, s, [&](const QString& m) { log << m; });
        FillTypeDocs(s);
        return log;
    }

private slots:
    // An absent element is not a problem, so the log stays empty. The root is called Root here and
    // Settings or S elsewhere, and the values are read under each of these names.
    void defaultsWhenElementsAbsent() {
        TSettings s;
        const QStringList log = Parse("<Root><PdaNumber>17</PdaNumber></Root>", s);
        QVERIFY(log.isEmpty());
        QCOMPARE(s.PdaNumber, QStringLiteral("17"));
        QCOMPARE(s.OutDir, QStringLiteral("/app/Out"));
        QCOMPARE(s.InDir, QStringLiteral("/app/In"));
        QCOMPARE(s.InNomenklDir, QStringLiteral("/app"));
        QCOMPARE(s.LogDir, QStringLiteral("/app/LOG"));
        QCOMPARE(s.WeightMasks, QStringList{QStringLiteral("20NNNNNQQQQQ")});
        QCOMPARE(s.FontSize, 8);
        // This 0 holds only while the element is absent. An unreadable value gives 40 instead, as
        // the "hot key x" row shows, so this setting has two different fallbacks.
        QCOMPARE(s.EditButtonHotKey, 0);
        QCOMPARE(s.FullScreen, false);
        QCOMPARE(s.ExchangeMode, 0);
        QCOMPARE(s.LimitCharge, 20);
        QCOMPARE(s.BatteryCheckInterval, 300000);
        QCOMPARE(s.Sound, true);
        QCOMPARE(s.ScanInterval, 50);
        QVERIFY(s.Password.isEmpty() && s.Model.isEmpty());
        QVERIFY(!s.Prihod.PriceNoEmpty && !s.Prihod.NoKvoMoreZakaz);
    }

    // Each row holds one element, the member it should set, the value expected and the number of
    // log lines. Boolean members are expected as 0 or 1 so that one int column serves them all.
    void oneValueElements_data() {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QString>("member");
        QTest::addColumn<int>("expected");
        QTest::addColumn<int>("logLines");
        QTest::newRow("font abc") << QByteArray("<Font Size='abc'/>") << "FontSize" << 8 << 1;
        QTest::newRow("font 10") << QByteArray("<Font Size='10'/>") << "FontSize" << 10 << 0;
        QTest::newRow("font no attribute") << QByteArray("<Font/>") << "FontSize" << 8 << 1;
        QTest::newRow("font 6") << QByteArray("<Font Size='6'/>") << "FontSize" << 6 << 0;
        QTest::newRow("font 16") << QByteArray("<Font Size='16'/>") << "FontSize" << 16 << 0;
        // Sizes from 6 to 16 are accepted, both ends included. Outside that range the value is not
        // clamped to the nearer end: 5 gives the default 8, not 6, and adds a log line.
        QTest::newRow("font 5") << QByteArray("<Font Size='5'/>") << "FontSize" << 8 << 1;
        QTest::newRow("font 17") << QByteArray("<Font Size='17'/>") << "FontSize" << 8 << 1;
        QTest::newRow("font 0") << QByteArray("<Font Size='0'/>") << "FontSize" << 8 << 1;
        QTest::newRow("hot key x")
            << QByteArray("<EditButtonHotKey Value='x'/>") << "EditButtonHotKey" << 40 << 1;
        QTest::newRow("hot key 115")
            << QByteArray("<EditButtonHotKey Value='115'/>") << "EditButtonHotKey" << 115 << 0;
        QTest::newRow("mode 1") << QByteArray("<ExchangeMode Value='1'/>") << "ExchangeMode" << 1
                                << 0;
        // Only whole numbers are read, so 1.0 is refused rather than rounded, and the mode stays
        // 0.
        QTest::newRow("mode 1.0") << QByteArray("<ExchangeMode Value='1.0'/>") << "ExchangeMode"
                                  << 0 << 1;
        // No lower bound applies here: a negative limit is kept as written and nothing is logged.
        QTest::newRow("limit -5 kept")
            << QByteArray("<LimitCharge Value='-5'/>") << "LimitCharge" << -5 << 0;
        QTest::newRow("limit bad")
            << QByteArray("<LimitCharge Value='20%'/>") << "LimitCharge" << 20 << 1;
        QTest::newRow("interval +60000") << QByteArray("<BatteryCheckInterval Value='+60000'/>")
                                         << "BatteryCheckInterval" << 60000 << 0;
        // A leading plus sign is accepted in the row above, but a leading blank is not, so ' 5'
        // leaves the default 300000 and is logged.
        QTest::newRow("interval blank") << QByteArray("<BatteryCheckInterval Value=' 5'/>")
                                        << "BatteryCheckInterval" << 300000 << 1;
        // A flag takes true or false in any of the letter cases tried here, or a whole number
        // where anything but 0 means on, so -3 gives 1. Other words, such as yes, are logged and
        // leave the default.
        QTest::newRow("full TRUE")
            << QByteArray("<FullScreen Value='TRUE'/>") << "FullScreen" << 1 << 0;
        QTest::newRow("full true")
            << QByteArray("<FullScreen Value='true'/>") << "FullScreen" << 1 << 0;
        QTest::newRow("full 1") << QByteArray("<FullScreen Value='1'/>") << "FullScreen" << 1 << 0;
        QTest::newRow("full -3") << QByteArray("<FullScreen Value='-3'/>") << "FullScreen" << 1
                                 << 0;
        QTest::newRow("full 0") << QByteArray("<FullScreen Value='0'/>") << "FullScreen" << 0 << 0;
        QTest::newRow("full false")
            << QByteArray("<FullScreen Value='false'/>") << "FullScreen" << 0 << 0;
        QTest::newRow("full yes invalid")
            << QByteArray("<FullScreen Value='yes'/>") << "FullScreen" << 0 << 1;
        QTest::newRow("invent True")
            << QByteArray("<InputPriceInInvent Value='True'/>") << "InputPriceInInvent" << 1 << 0;
        QTest::newRow("sound off") << QByteArray("<Sound Value='False'/>") << "Sound" << 0 << 0;
        // The fallback is the setting's own default, not false: an unreadable Sound leaves the
        // sound on.
        QTest::newRow("sound bad: on") << QByteArray("<Sound Value='loud'/>") << "Sound" << 1 << 1;
        QTest::newRow("scan interval 120")
            << QByteArray("<ScanInterval Value='120'/>") << "ScanInterval" << 120 << 0;
        QTest::newRow("scan interval 20")
            << QByteArray("<ScanInterval Value='20'/>") << "ScanInterval" << 20 << 0;
        QTest::newRow("scan interval 500")
            << QByteArray("<ScanInterval Value='500'/>") << "ScanInterval" << 500 << 0;
        // The accepted range is 20 to 500 inclusive. One step outside it at either end, 19 or 501,
        // gives the default 50 and one log line.
        QTest::newRow("scan interval 19")
            << QByteArray("<ScanInterval Value='19'/>") << "ScanInterval" << 50 << 1;
        QTest::newRow("scan interval 501")
            << QByteArray("<ScanInterval Value='501'/>") << "ScanInterval" << 50 << 1;
        QTest::newRow("scan interval 0.1 s")
            << QByteArray("<ScanInterval Value='0.1'/>") << "ScanInterval" << 50 << 1;
    }
    void oneValueElements() {
        QFETCH(QByteArray, xml);
        QFETCH(QString, member);
        QFETCH(int, expected);
        QFETCH(int, logLines);
        TSettings s;
        const QStringList log = Parse("<Settings>" + xml + "</Settings>", s);
        // A new row for another member needs an entry here too. A name missing from this table
        // reads as -999, which no row expects, so a misspelt member fails instead of passing
        // unnoticed.
        const QHash<QString, int> values = {{"FontSize", s.FontSize},
                                            {"EditButtonHotKey", s.EditButtonHotKey},
                                            {"ExchangeMode", s.ExchangeMode},
                                            {"LimitCharge", s.LimitCharge},
                                            {"BatteryCheckInterval", s.BatteryCheckInterval},
                                            {"FullScreen", int(s.FullScreen)},
                                            {"InputPriceInInvent", int(s.InputPriceInInvent)},
                                            {"Sound", int(s.Sound)},
                                            {"ScanInterval", s.ScanInterval}};
        QCOMPARE(values.value(member, -999), expected);
        QCOMPARE(log.size(), logLines);
    }

    void textValues() {
        TSettings s;
        const QStringList log = Parse(
            "<S><Model Value='Argox'/><Password Value='Secret 1'/><PdaNumber> 05 </PdaNumber></S>",
            s);
        QVERIFY(log.isEmpty());
        QCOMPARE(s.Model, QStringLiteral("Argox"));
        QCOMPARE(s.Password, QStringLiteral("Secret 1"));
        // Element text is kept exactly, with its blanks and leading zero, so the PDA number has to
        // remain a string.
        QCOMPARE(s.PdaNumber, QStringLiteral(" 05 "));
        // A missing attribute is logged and leaves the value empty.
        TSettings t;
        QCOMPARE(Parse("<S><Password/></S>", t).size(), 1);
        QVERIFY(t.Password.isEmpty());
    }

    // For a repeated Font the first one wins, 9 and not 12. The flags inside Prihod follow the
    // opposite rule, shown in prihodRules.
    void firstElementOfANameCounts() {
        TSettings s;
        Parse("<S><Font Size='9'/><Font Size='12'/></S>", s);
        QCOMPARE(s.FontSize, 9);
    }

    // These flags are stricter than FullScreen or Sound: only the exact text 1 switches one on, so
    // ' 1', 01 and true all leave it off. An empty element also means off, and an unknown name
    // does not disturb its neighbours.
    void prihodRules() {
        TSettings s;
        Parse("<S><Prihod>"
              "<PriceNoEmpty>1</PriceNoEmpty>"
              "<NoKvoMoreZakaz> 1</NoKvoMoreZakaz>"
              "<NoInputPrice>01</NoInputPrice>"
              "<PriceLowZakaz>true</PriceLowZakaz>"
              "<SrokGodnVerify>1</SrokGodnVerify><SrokGodnVerify>0</SrokGodnVerify>"
              "<NoInputSrokGodn>0</NoInputSrokGodn><NoInputSrokGodn>1</NoInputSrokGodn>"
              "<SrokGodnNoEmpty/>"
              "<Unknown>1</Unknown>"
              "</Prihod></S>",
              s);
        QVERIFY(s.Prihod.PriceNoEmpty);
        QVERIFY(!s.Prihod.NoKvoMoreZakaz);
        QVERIFY(!s.Prihod.NoInputPrice);
        QVERIFY(!s.Prihod.PriceLowZakaz);
        QVERIFY(!s.Prihod.SrokGodnVerify); // the last one counts
        // The 0 comes first and the 1 second, so this flag ends on. With the reversed pair above,
        // it shows that the order decides and not the value.
        QVERIFY(s.Prihod.NoInputSrokGodn);
        QVERIFY(!s.Prihod.SrokGodnNoEmpty);
        QVERIFY(!s.Prihod.NoInputEpsendInZakaz);
    }

    void weightMasks_data() {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QStringList>("masks");
        QTest::newRow("two") << QByteArray("<Masks WeightMask='20NNNNNQQQQQ,22NNNNNPPPPP'/>")
                             << QStringList{"20NNNNNQQQQQ", "22NNNNNPPPPP"};
        // The masks are split at commas, but double quotes protect a comma inside one. The XML
        // parser first turns &quot; into a quote mark, then the split yields 2,NNNNQQQQQ and
        // 23NNNNNSSSSS without the quotes.
        QTest::newRow("quoted with comma")
            << QByteArray("<Masks WeightMask='&quot;2,NNNNQQQQQ&quot;,23NNNNNSSSSS'/>")
            << QStringList{"2,NNNNQQQQQ", "23NNNNNSSSSS"};
        // Once the Masks element is present, an empty or missing attribute gives an empty list.
        // The default mask survives only when the whole element is absent.
        QTest::newRow("empty") << QByteArray("<Masks WeightMask=''/>") << QStringList{};
        QTest::newRow("no attribute") << QByteArray("<Masks/>") << QStringList{};
    }
    void weightMasks() {
        QFETCH(QByteArray, xml);
        QFETCH(QStringList, masks);
        TSettings s;
        Parse("<S>" + xml + "</S>", s);
        QCOMPARE(s.WeightMasks, masks);
    }

    // A value starting with a dot is placed under the base folder, other values keep their place,
    // and backslashes become forward slashes in both cases.
    void resolveDir_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("dot backslash") << ".\\Exchange\\In"
                                       << "/app/Exchange/In";
        QTest::newRow("dot name") << ".Out2"
                                  << "/app/Out2";
        // Two dots do not climb to the parent folder: the result is still inside /app, not /In.
        QTest::newRow("dot dot") << "..\\In"
                                 << "/app/In";
        QTest::newRow("relative kept") << "Out2"
                                       << "Out2";
        QTest::newRow("absolute") << "/mnt/exchange/out"
                                  << "/mnt/exchange/out";
        QTest::newRow("network path") << "\\\\server\\share\\out"
                                      << "//server/share/out";
        QTest::newRow("drive, Cyrillic folder") << "D:\\Обмен\\Вход"
                                                << "D:/Обмен/Вход";
    }
    void resolveDir() {
        QFETCH(QString, value);
        QFETCH(QString, expected);
        QCOMPARE(ResolveDir(value, QStringLiteral("/app")), expected);
    }

    void dirsFromFile() {
        TSettings s;
        Parse("<S><Dirs OutDir='.\\Out2' InNomenklDir='\\\\srv\\nom'/></S>", s);
        QCOMPARE(s.OutDir, QStringLiteral("/app/Out2"));
        // Dirs is present but has no InDir attribute, and the default folder stays. This differs
        // from Masks and Font, where a missing attribute counts as an empty or bad value.
        QCOMPARE(s.InDir, QStringLiteral("/app/In"));
        QCOMPARE(s.InNomenklDir, QStringLiteral("//srv/nom"));
    }

    void typeDocsAreFixed() {
        TSettings s;
        Parse("<S><TypeDocs/></S>", s);
        const QStringList names = {"Приход", "Перемещение", "Отпуск", "Инвентаризация", "Контроль"};
        const QStringList codes = {"pr", "pm", "rn", "in", "kc"};
        // TypeDocs is indexed from 1, matching DocType, while the two lists start at 0. For k = 3
        // the expected code is codes[2], which is rn. The TypeDocs element in the XML changes
        // nothing.
        for (int k = 1; k <= 5; ++k) {
            QCOMPARE(s.TypeDocs[k].DocType, k);
            QCOMPARE(s.TypeDocs[k].Name, names[k - 1]);
            QCOMPARE(s.TypeDocs[k].Code, codes[k - 1]);
        }
    }

    // The Font element is complete and valid before the parser meets the unclosed PdaNumber, yet
    // the size stays 8. A broken file is therefore dropped whole, with a single log line, rather
    // than applied up to the error.
    void notWellFormedKeepsDefaults() {
        TSettings s;
        const QStringList log = Parse("<S><Font Size='12'/><PdaNumber>3</S>", s);
        QCOMPARE(log.size(), 1);
        QVERIFY(log[0].contains(QStringLiteral("Settings.xml")));
        QCOMPARE(s.FontSize, 8);
        QVERIFY(s.PdaNumber.isEmpty());
    }

    // The whole start-up step on a real folder: LOG created, first log line,
    // the file read, problems logged.
    void loadSettingsFromFolder() {
        QTemporaryDir dir;
        QFile f(dir.filePath("Settings.xml"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("<?xml version='1.0'?><Settings><PdaNumber>17</PdaNumber><Font Size='abc'/>"
                "<Dirs OutDir='.\\Exchange\\Out'/></Settings>");
        // Closing flushes the buffered text to disk; LoadSettings opens the file by its path and
        // could otherwise find it empty or cut short.
        f.close();
        const TSettings settings = LoadSettings(dir.path());
        QCOMPARE(settings.PdaNumber, QStringLiteral("17"));
        QCOMPARE(settings.FontSize, 8);
        QCOMPARE(settings.OutDir, dir.path() + "/Exchange/Out");
        QCOMPARE(settings.TypeDocs[3].Code, QStringLiteral("rn"));
        QVERIFY(QFileInfo(dir.filePath("LOG")).isDir());
        const QStringList lines = ReadLogLines(LogFileName());
        // One line is for the start of work and one for the bad font size. The exact count also
        // shows that the InDir and InNomenklDir attributes left out of Dirs are not reported.
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines[0].endsWith(QStringLiteral("Начало работы.")));
        QVERIFY(lines[1].contains(QStringLiteral("'abc'")));
    }

    // A folder without Settings.xml still gives usable settings: the paths come from that folder,
    // the PDA number is empty, and the log holds exactly one line.
    void loadSettingsWithoutFile() {
        QTemporaryDir dir;
        const TSettings settings = LoadSettings(dir.path());
        QVERIFY(settings.PdaNumber.isEmpty());
        QCOMPARE(settings.OutDir, dir.path() + "/Out");
        QCOMPARE(ReadLogLines(LogFileName()).size(), 1);
    }
};

// The class with Q_OBJECT lives in this .cpp, so the generated .moc has to be included at the end,
// after the class definition, for its meta-object code to be compiled.
LOTBOOK_CORE_TEST_MAIN(TestSettings)
#include "tst_settings.moc"
