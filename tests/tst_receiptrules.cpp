/*
 * Checks the rules that accept or refuse one line of a goods receipt, and the check on a
 * supplier's invoice line number, as tables of cases. Each case starts from one of three sample
 * lines, changes the few fields it is about, and names the rules that are switched on. The test
 * body builds the settings from those names, runs CheckReceiptLine and compares the verdict, the
 * message and the field that gets the focus. Many cases break several rules at once, so they also
 * pin the order in which the rules speak. The dates hang on a fixed day, so results don't depend
 * on the clock.
 */
#include "data/ReceiptRules.h"

#include <QTest>

#include <functional>

// Lets a whole line travel through QVariant-style storage, which addColumn and QFETCH need for a
// type of our own.
Q_DECLARE_METATYPE(TReceiptLine)

namespace {

// "Today" of the lines below: the least expiry date the line entry proposes
// is the day after.
const QDate kToday(2030, 6, 15);

// The lines the line entry shows for the goods of supplier 7 (as in the
// receipt screen's tests): Молоко is ordered 10 with 4 received at price 50
// and keeps 5 days; Кефир is ordered 5, all received, at price 40, with no
// shelf life; Масло is not on the order.
TReceiptLine Milk() {
    TReceiptLine l;
    // 10 ordered less 4 received leaves 6, so this line sits exactly on the quantity limit: a row
    // that sets 7 crosses it.
    l.Kvo = 6;
    l.NumStrNakl = 1;
    l.Ordered = 10;
    l.Received = 4;
    l.OrderPrice = 50;
    l.Price = 50;
    // 20 June against a least date of 16 June, so the proposed line passes the date rule as it
    // stands.
    l.SrokReal = kToday.addDays(5);
    l.MinSrokReal = kToday.addDays(1);
    l.SrokDays = 5;
    return l;
}

TReceiptLine Kefir() {
    TReceiptLine l;
    // Refused as it is, since the quantity is 0. Rows that test a later rule set it to 1 first, or
    // the quantity message would hide the rule under test.
    l.Kvo = 0;
    l.NumStrNakl = 1;
    l.Ordered = 5;
    l.Received = 5;
    l.OrderPrice = 40;
    l.Price = 40;
    l.MinSrokReal = kToday.addDays(1);
    return l;
}

// Ordered, Received, OrderPrice, SrokReal and SrokDays keep the defaults of TReceiptLine. With its
// zero price this line breaks several rules at once, which makes it the probe for which rule
// speaks first.
TReceiptLine Butter() {
    TReceiptLine l;
    l.Kvo = 1;
    l.NumStrNakl = 1;
    l.Price = 0;
    l.MinSrokReal = kToday.addDays(1);
    return l;
}

// Takes the line by value, so the change touches a copy and rows cannot affect each other.
TReceiptLine With(TReceiptLine line, const std::function<void(TReceiptLine&)>& change) {
    change(line);
    return line;
}

TPrihodRules Rules(const QStringList& on) {
    TPrihodRules r;
    // Maps a rule's name to the address of its flag in the local r. The pointers are good only
    // inside this function, and flags not named in the list keep their defaults.
    const QHash<QString, bool*> rules = {{"NoInputEpsendInZakaz", &r.NoInputEpsendInZakaz},
                                         {"NoKvoMoreZakaz", &r.NoKvoMoreZakaz},
                                         {"PriceNoEmpty", &r.PriceNoEmpty},
                                         {"PriceLowZakaz", &r.PriceLowZakaz},
                                         {"SrokGodnNoEmpty", &r.SrokGodnNoEmpty},
                                         {"SrokGodnVerify", &r.SrokGodnVerify}};
    for (const QString& name : on) {
        // Stops the run on a misspelt name. Without it, the lookup in the const hash would give a
        // null pointer and the next line would write through it.
        if (!rules.contains(name)) qFatal("no rule %s", qPrintable(name));
        *rules[name] = true;
    }
    return r;
}

// Must list the same names as the hash in Rules; a new rule has to be added in both places for the
// "all rules on" rows to cover it.
const QStringList kAllRules = {"NoInputEpsendInZakaz", "NoKvoMoreZakaz",  "PriceNoEmpty",
                               "PriceLowZakaz",        "SrokGodnNoEmpty", "SrokGodnVerify"};

QString VerdictName(TReceiptVerdict v) {
    switch (v) {
    case TReceiptVerdict::Accepted:
        return "accepted";
    case TReceiptVerdict::Refused:
        return "refused";
    case TReceiptVerdict::Unreadable:
        return "unreadable";
    }
    // Matches no expected verdict, so a value not handled above fails its row.
    return "?";
}

// The fields by the names of the line entry's edits; "" keeps the focus.
QString FieldName(TReceiptField f) {
    switch (f) {
    case TReceiptField::None:
        return "";
    case TReceiptField::Code:
        return "edShtrCode";
    case TReceiptField::Kvo:
        return "edKvo";
    case TReceiptField::NumStrNakl:
        return "edNumStrNakl";
    case TReceiptField::PricePost:
        return "edPricePost";
    case TReceiptField::SrokReal:
        return "edSrokReal";
    }
    // Differs from the "" of None, so an unhandled field cannot pass for "focus stays".
    return "?";
}

} // namespace

// Qt Test runs each private slot as a test and calls the slot with the same name plus _data first
// to fill its table, so the names of each pair must stay matched.
class TestReceiptRules : public QObject {
    Q_OBJECT

private slots:
    // Each rule on refuses its line with its message and puts the operator in
    // its field; off, the same line passes. The first rule broken speaks.
    void rules_data() {
        QTest::addColumn<QStringList>("on");
        QTest::addColumn<TReceiptLine>("line");
        QTest::addColumn<QString>("verdict");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");
        const QString noKvo = "Не указано количество товара!";
        const QString noNum = "Не указан номер строки накладной поставщика!";
        const QString notOrdered = "Запрещено принимать товары, отсутствующие в заказах!";
        const QString tooMuch = "Запрещено приходовать больше, чем заказано!";
        const QString noPrice = "Цена прихода обязательна к заполнению!";
        const QString noOrderPrice = "Цена заказа не указана: цену прихода не с чем сравнить!";
        const QString aboveOrder = "Цена прихода больше цены заказа!";
        const QString noDate = "Срок годности обязателен к заполнению!";
        const QString wrongDate = "Не соответствуют сроки годности!";
        // The values are streamed in the order of the addColumn calls above; change both together.
        // Message and focus left out mean that no message and no change of focus are expected.
        const auto row = [](const char* tag, const QStringList& on, const TReceiptLine& line,
                            const QString& verdict, const QString& message = QString(),
                            const QString& focus = QString()) {
            QTest::newRow(tag) << on << line << verdict << message << focus;
        };
        const auto accepted = [&](const char* tag, const QStringList& on,
                                  const TReceiptLine& line) { row(tag, on, line, "accepted"); };

        // The quantity and the supplier's line number, whatever the settings.
        row("quantity 0", {}, Kefir(), "refused", noKvo, "edKvo");
        row("quantity 0, all rules on", kAllRules, Kefir(), "refused", noKvo, "edKvo");
        // reset() leaves the number without a value, which is not the same as 0: alone it gives
        // "unreadable", while 0 is refused with a message. Here the zero quantity is reported
        // first.
        row("quantity 0 before a line number that is no number", {},
            With(Kefir(), [](auto& l) { l.NumStrNakl.reset(); }), "refused", noKvo, "edKvo");
        row("line number 0", {},
            With(Milk(),
                 [](auto& l) {
                     l.Kvo = 3;
                     l.NumStrNakl = 0;
                 }),
            "refused", noNum, "edNumStrNakl");
        row("line number 0 before the rules", kAllRules,
            With(Butter(), [](auto& l) { l.NumStrNakl = 0; }), "refused", noNum, "edNumStrNakl");
        row("line number no number", {}, With(Milk(), [](auto& l) { l.NumStrNakl.reset(); }),
            "unreadable", "", "edNumStrNakl");
        row("line number no number before the rules", kAllRules,
            With(Butter(), [](auto& l) { l.NumStrNakl.reset(); }), "unreadable", "",
            "edNumStrNakl");

        // 3: only goods on the order.
        row("3 on: not ordered", {"NoInputEpsendInZakaz"}, Butter(), "refused", notOrdered,
            "edShtrCode");
        accepted("3 on: ordered", {"NoInputEpsendInZakaz"}, Milk());
        accepted("3 off: not ordered", {}, Butter());

        // 4: no more than is still to come.
        row("4 on: more than still to come", {"NoKvoMoreZakaz"},
            With(Milk(), [](auto& l) { l.Kvo = 7; }), "refused", tooMuch, "edKvo");
        accepted("4 on: exactly what is still to come", {"NoKvoMoreZakaz"}, Milk());
        row("4 on: not ordered", {"NoKvoMoreZakaz"}, Butter(), "refused", tooMuch, "edKvo");
        accepted("4 off", {}, With(Milk(), [](auto& l) { l.Kvo = 7; }));
        accepted("4 on: an edited line's own quantity is still to come", {"NoKvoMoreZakaz"},
                 With(Milk(), [](auto& l) {
                     // The 10 received include this line's own 6, so others took 4 and 10 - (10 -
                     // 6) = 6 may still come, just the quantity entered.
                     l.Received = 10;
                     l.OwnReceived = 6;
                 }));
        row("4 on: an edited line raised beyond the order", {"NoKvoMoreZakaz"},
            With(Milk(),
                 [](auto& l) {
                     // The same sum leaves 6, so 7 is one too many.
                     l.Kvo = 7;
                     l.Received = 10;
                     l.OwnReceived = 6;
                 }),
            "refused", tooMuch, "edKvo");
        // The line also lacks a price and a date, but the quantity rule speaks before those.
        row("3 off, rest on: not ordered",
            {"NoKvoMoreZakaz", "PriceNoEmpty", "PriceLowZakaz", "SrokGodnNoEmpty",
             "SrokGodnVerify"},
            Butter(), "refused", tooMuch, "edKvo");
        row("3 before 4", kAllRules, Butter(), "refused", notOrdered, "edShtrCode");

        // 5: a price is given.
        row("5 on: no price", {"PriceNoEmpty"}, Butter(), "refused", noPrice, "edPricePost");
        accepted("5 on: price", {"PriceNoEmpty"}, With(Butter(), [](auto& l) { l.Price = 12.5; }));
        accepted("5 off", {}, Butter());
        // With rule 5 on, the missing value is refused with a message; with the rules off, the
        // same line is "unreadable".
        row("5 on: a price that is no number counts as none", {"PriceNoEmpty"},
            With(Milk(), [](auto& l) { l.Price.reset(); }), "refused", noPrice, "edPricePost");
        // The line has no order price either, so rule 6 would give its own message if it came
        // first.
        row("5 before 6", {"PriceNoEmpty", "PriceLowZakaz"},
            With(Butter(), [](auto& l) { l.Price = 0; }), "refused", noPrice, "edPricePost");

        // 6: no more than the order's price.
        row("6 on: above the order price", {"PriceLowZakaz"},
            With(Milk(), [](auto& l) { l.Price = 50.01; }), "refused", aboveOrder, "edPricePost");
        accepted("6 on: the order price", {"PriceLowZakaz"}, Milk());
        row("6 on: no order price", {"PriceLowZakaz"},
            With(Butter(), [](auto& l) { l.Price = 10; }), "refused", noOrderPrice, "edPricePost");
        accepted("6 off", {}, With(Milk(), [](auto& l) { l.Price = 99; }));
        // Counted as 0 it is below the order's price; the line still cannot be taken.
        row("6 on: a price that is no number", {"PriceLowZakaz"},
            With(Milk(), [](auto& l) { l.Price.reset(); }), "unreadable", "", "edPricePost");
        row("price no number, rules off", {}, With(Milk(), [](auto& l) { l.Price.reset(); }),
            "unreadable", "", "edPricePost");

        // 7: an expiry date for goods with a shelf life.
        row("7 on: shelf life, no date", {"SrokGodnNoEmpty"},
            With(Milk(), [](auto& l) { l.SrokReal = QDate(); }), "refused", noDate, "edSrokReal");
        accepted("7 on: no shelf life, no date", {"SrokGodnNoEmpty"},
                 With(Kefir(), [](auto& l) { l.Kvo = 1; }));
        accepted("7 off", {}, With(Milk(), [](auto& l) { l.SrokReal = QDate(); }));
        // The unreadable price is reported only after rule 7 has had its say.
        row("7 before a price that is no number", {"SrokGodnNoEmpty"},
            With(Milk(),
                 [](auto& l) {
                     l.SrokReal = QDate();
                     l.Price.reset();
                 }),
            "refused", noDate, "edSrokReal");
        // A missing date breaks both rules; the message shows that rule 7 answers.
        row("7 before 8", {"SrokGodnNoEmpty", "SrokGodnVerify"},
            With(Milk(), [](auto& l) { l.SrokReal = QDate(); }), "refused", noDate, "edSrokReal");

        // 8: not earlier than the least expiry date.
        row("8 on: no date", {"SrokGodnVerify"}, With(Kefir(), [](auto& l) { l.Kvo = 1; }),
            "refused", wrongDate, "edSrokReal");
        row("8 on: today", {"SrokGodnVerify"},
            With(Kefir(),
                 [](auto& l) {
                     l.Kvo = 1;
                     // 15 June is one day short of the least date, 16 June; the next row meets it
                     // exactly.
                     l.SrokReal = kToday;
                 }),
            "refused", wrongDate, "edSrokReal");
        accepted("8 on: tomorrow", {"SrokGodnVerify"}, With(Kefir(), [](auto& l) {
                     l.Kvo = 1;
                     l.SrokReal = kToday.addDays(1);
                 }));
        accepted("8 on: the proposed date", {"SrokGodnVerify"}, Milk());
        accepted("8 off: no date", {}, With(Kefir(), [](auto& l) { l.Kvo = 1; }));
        accepted("8 on: no least date", {"SrokGodnVerify"}, With(Kefir(), [](auto& l) {
                     l.Kvo = 1;
                     // With no least date there is nothing to compare with, so even a missing date
                     // passes.
                     l.MinSrokReal = QDate();
                 }));

        // Every limit is met, two of them exactly: quantity 6 of 6, price 50 against 50, date 20
        // June against 16 June.
        accepted("all rules on: the proposed line", kAllRules, Milk());
    }
    void rules() {
        QFETCH(QStringList, on);
        QFETCH(TReceiptLine, line);
        QFETCH(QString, verdict);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        const TReceiptCheck check = CheckReceiptLine(line, Rules(on));
        // Compared as names so that a failure prints words; QCOMPARE leaves the slot at the first
        // mismatch, so the verdict is reported before the message and focus.
        QCOMPARE(VerdictName(check.Verdict), verdict);
        QCOMPARE(check.Message, message);
        QCOMPARE(FieldName(check.Focus), focus);
    }

    // The invoice line number beside the receipt's line of that number.
    void invoiceLine_data() {
        QTest::addColumn<int>("takenBy"); // 0: the number is free
        QTest::addColumn<bool>("editing");
        QTest::addColumn<int>("verdict");
        // Verdicts go through the table as int, which needs no metatype declaration.
        const int free = int(TInvoiceLineVerdict::Free);
        QTest::newRow("free number") << 0 << false << free;
        QTest::newRow("free number, edited line") << 0 << true << free;
        QTest::newRow("same goods asks") << 124 << false << int(TInvoiceLineVerdict::AskToAdd);
        // Only for the same goods does editing matter: the question about adding falls away, while
        // other goods on the number still conflict.
        QTest::newRow("same goods, edited line") << 124 << true << free;
        QTest::newRow("other goods") << 125 << false << int(TInvoiceLineVerdict::OtherGoods);
        QTest::newRow("other goods, edited line")
            << 125 << true << int(TInvoiceLineVerdict::OtherGoods);
    }
    void invoiceLine() {
        QFETCH(int, takenBy);
        QFETCH(bool, editing);
        QFETCH(int, verdict);
        // The table's 0 becomes an empty optional, the form in which CheckInvoiceLine is told that
        // the number is free.
        const std::optional<int> taken = takenBy ? std::optional<int>(takenBy) : std::nullopt;
        // 124 is the goods being entered, so 124 in the table means the same goods and 125 other
        // goods.
        QCOMPARE(int(CheckInvoiceLine(taken, 124, editing)), verdict);
    }
};

// Runs the tests without a GUI application, so no display is needed.
QTEST_GUILESS_MAIN(TestReceiptRules)
#include "tst_receiptrules.moc"
