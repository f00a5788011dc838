#include "CoreSupport.h"

#include "core/Gs1Code.h"

// GS1 element strings taken apart: carton labels (GS1-128) and marking codes.
class TestGs1 : public QObject {
    Q_OBJECT

private slots:
    void parserEdges() {
        QVERIFY(Gs1CheckDigitOk(u"04601234567893"));
        QVERIFY(!Gs1CheckDigitOk(u"04601234567894"));
        // The century of a two-digit year: within 49 years back, 50 ahead.
        const QDate today(2026, 12, 15);
        QCOMPARE(ParseGs1("010460123456789317761231", today).Expiry, QDate(2076, 12, 31));
        QCOMPARE(ParseGs1("010460123456789317771231", today).Expiry, QDate(1977, 12, 31));
        QCOMPARE(ParseGs1("01046012345678933105012345", today).WeightKg, 0.12345);
        // A variable element longer than its identifier allows: the rest is
        // unreadable, the GTIN before it stands.
        const TGs1Code longLot = ParseGs1("010460123456789310" + QString(21, 'A'));
        QVERIFY(longLot.Valid && longLot.RestUnreadable && longLot.Lot.isEmpty());
        QCOMPARE(GtinShortForms("00000046012340"),
                 (QStringList{"0000046012340", "000046012340", "46012340"}));
        QCOMPARE(GtinShortForms("14601234567890"), QStringList());
    }

    // Labels as GS1 defines them: each identifier with its own length, the
    // same one twice only with the same data, (15) where there is no (17).
    void labelsAsGs1Defines_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QDate>("expiry");
        QTest::addColumn<double>("weight");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("refusal");
        const QString milk = "0104601234567893";
        const QString gs = QString(QChar(kGroupSeparator));
        QTest::newRow("(17) twice, the same date") << milk + "17280215" + "17280215" << true
                                                   << QDate(2028, 2, 15) << 0.0 << 0 << QString("");
        QTest::newRow("(17) twice, other dates")
            << milk + "17280215" + "17290101" << false << QDate() << 0.0 << 0
            << QString("(17) указан дважды с разными данными");
        QTest::newRow("(30) twice, the same count")
            << milk + "305" + gs + "305" << true << QDate() << 0.0 << 5 << QString("");
        QTest::newRow("(30) twice, other counts")
            << milk + "305" + gs + "306" << false << QDate() << 0.0 << 0
            << QString("(30) указан дважды с разными данными");
        QTest::newRow("(01) twice, the same GTIN")
            << milk + milk << true << QDate() << 0.0 << 0 << QString("");
        QTest::newRow("(3103) and (3102) disagree")
            << milk + "3103001750" + "3102001750" << false << QDate() << 0.0 << 0
            << QString("вес нетто (3103) не совпадает с (3102)");
        QTest::newRow("(01) and (02)") << milk + "0204601234567893" << false << QDate() << 0.0 << 0
                                       << QString("в коде и (01), и (02)");
        QTest::newRow("wrong check digit: no reason, no label")
            << "0104601234567894" << false << QDate() << 0.0 << 0 << QString();
        QTest::newRow("(3103) and (3102) agree")
            << milk + "3103001750" + "3102000175" << true << QDate() << 1.75 << 0 << QString("");
        // An identifier GS1 never defined after a whole (01): the GTIN alone.
        QTest::newRow("(3106) is not defined: no weight")
            << milk + "3106123456" << true << QDate() << 0.0 << 0 << QString("");
        QTest::newRow("(8100) is not defined")
            << milk + "8100123" << true << QDate() << 0.0 << 0 << QString("");
        QTest::newRow("marking code without its separators")
            << milk + "217HTFlJLN7jbo391EE0692dGVzdA==" << true << QDate() << 0.0 << 0
            << QString("");
        QTest::newRow("(8111) has 4 digits") << milk + "81111234" + "17280215" << true
                                             << QDate(2028, 2, 15) << 0.0 << 0 << QString("");
        QTest::newRow("(4300) a logistic field")
            << milk + "4300Lenina" << true << QDate() << 0.0 << 0 << QString("");
        QTest::newRow("(8030) takes 90 characters")
            << milk + "8030" + QString(90, 'A') << true << QDate() << 0.0 << 0 << QString("");
        QTest::newRow("(15) alone, day 00")
            << milk + "15280200" << true << QDate(2028, 2, 29) << 0.0 << 0 << QString("");
        QTest::newRow("(15) and (17): (17) counts") << milk + "15280215" + "17280301" << true
                                                    << QDate(2028, 3, 1) << 0.0 << 0 << QString("");
    }
    void labelsAsGs1Defines() {
        QFETCH(QString, code);
        QFETCH(bool, valid);
        QFETCH(QDate, expiry);
        QFETCH(double, weight);
        QFETCH(int, count);
        QFETCH(QString, refusal);
        const TGs1Code read = ParseGs1(code, QDate(2026, 12, 15));
        QCOMPARE(read.Valid, valid);
        QCOMPARE(read.Refusal, refusal);
        if (!valid) return;
        const QString tag = QString::fromUtf8(QTest::currentDataTag());
        QCOMPARE(read.RestUnreadable, tag.contains("not defined") || tag.contains("without"));
        QCOMPARE(read.Gtin, QString("04601234567893"));
        QCOMPARE(read.Expiry, expiry);
        QCOMPARE(read.WeightKg, weight);
        QCOMPARE(read.Count, count);
    }
};

LOTBOOK_CORE_TEST_MAIN(TestGs1)
#include "tst_gs1.moc"
