// What the operator reads and sees of Qt's own parts: Russian captions and
// calendars, message boxes that fit the display they are on, and a visible
// focus on every control that can take it.
#include "Controls.h"
#include "Keys.h"
#include "ScreenTest.h"
#include "TestSupport.h"

#include "app/Session.h"
#include "core/Settings.h"
#include "data/DbUnit.h"
#include "platform/KeyCodes.h"
#include "screens/Grid.h"
#include "screens/PrihDocStrScreen.h"
#include "screens/Screen.h"
#include "screens/SettingsScreen.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolButton>

namespace {

// The offscreen display holds the terminal's 240-pixel screen and a wider one.
// Set before the application object starts the platform.
const bool g_twoScreens = [] {
    qputenv("QT_QPA_PLATFORM",
            "offscreen:configfile=" LOTBOOK_SOURCE_DIR "/tests/fixtures/two-screens.json");
    return true;
}();

// A caption in Russian: Cyrillic letters and no Latin ones ("OK" is the same
// in Russian). Mnemonic marks and the shortcut after a tab are not read.
bool IsRussian(QString caption) {
    caption = caption.section(QLatin1Char('\t'), 0, 0).remove(QLatin1Char('&')).trimmed();
    if (caption == QLatin1String("OK")) return true;
    static const QRegularExpression latin(QStringLiteral("[A-Za-z]"));
    static const QRegularExpression cyrillic(QStringLiteral("[\\x{0400}-\\x{04FF}]"));
    return !caption.contains(latin) && caption.contains(cyrillic);
}

QStringList ButtonTexts(const QWidget* w) {
    QStringList texts;
    for (const QAbstractButton* b : w->findChildren<QAbstractButton*>())
        if (b->isVisible()) texts << b->text();
    return texts;
}

QScreen* ScreenNamed(const QString& name) {
    for (QScreen* s : QGuiApplication::screens())
        if (s->name() == name) return s;
    return nullptr;
}

QString LoadSummary() {
    return QStringLiteral("Загрузка данных завершена."
                          "\r\nНоменклатура: 12500 записей, ошибочных 3 записей"
                          "\r\nШтрихкода: 18034 записей, ошибочных 0 записей"
                          "\r\nКоды товаров поставщика: 4210 записей, ошибочных 12 записей"
                          "\r\nПоставщики: 310 записей, ошибочных 0 записей"
                          "\r\nЗаказы: 2048 записей, ошибочных 1 записей");
}

// The lines of a label as it draws them: every line wrapped at the label's width.
struct TLabelFit {
    bool widthFits = true;
    bool heightFits = true;
    bool linesWhole = true;
};

TLabelFit FitOf(const QLabel* label) {
    TLabelFit fit;
    const QRect area = label->contentsRect();
    const QFontMetrics fm(label->font());
    const QString text = label->text();
    // As the label lays its text out: from the top, wrapped at its width.
    const int flags =
        int(label->alignment() & ~(Qt::AlignVCenter | Qt::AlignHCenter)) | Qt::TextWordWrap;
    const QRect needed = fm.boundingRect(QRect(0, 0, area.width(), 100000), flags, text);
    fit.heightFits = needed.height() <= area.height();
    for (const QString& line : text.split(QRegularExpression(QStringLiteral("\r?\n")))) {
        const QRect wrapped = fm.boundingRect(QRect(0, 0, area.width(), 100000), flags, line);
        fit.widthFits = fit.widthFits && wrapped.width() <= area.width();
        fit.linesWhole = fit.linesWhole && fm.horizontalAdvance(line) <= area.width();
    }
    return fit;
}

} // namespace

class TestRussian : public TScreenTest {
    Q_OBJECT

    static TApplication* App() { return static_cast<TApplication*>(qApp); }

    // Checks a message box shown on `display`; closed by the caller whatever the outcome.
    static void CheckBox(QMessageBox* box, QScreen* display, const QString& text, bool question,
                         bool linesWhole) {
        // As the operator sees it: shown and laid out.
        QVERIFY(QTest::qWaitForWindowExposed(box));
        QCoreApplication::sendPostedEvents();
        const QRect area = display->availableGeometry();
        const QRect frame = box->frameGeometry();
        QVERIFY2(area.contains(frame), qPrintable(QStringLiteral("%1 x %2 at %3, %4")
                                                      .arg(frame.width())
                                                      .arg(frame.height())
                                                      .arg(frame.x())
                                                      .arg(frame.y())));
        auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        QVERIFY(label);
        QCOMPARE(label->text(), text);
        QVERIFY2(box->rect().contains(label->geometry()),
                 qPrintable(QStringLiteral("label %1 x %2 at %3, %4 in %5 x %6")
                                .arg(label->width())
                                .arg(label->height())
                                .arg(label->x())
                                .arg(label->y())
                                .arg(box->width())
                                .arg(box->height())));
        const TLabelFit fit = FitOf(label);
        QVERIFY(fit.widthFits);
        QVERIFY(fit.heightFits);
        QCOMPARE(fit.linesWhole, linesWhole);
        const QStringList captions = ButtonTexts(box);
        QVERIFY(!captions.isEmpty());
        for (const QString& c : captions)
            QVERIFY2(IsRussian(c), qPrintable(c));
        if (question) {
            QCOMPARE(box->button(QMessageBox::Yes)->text(), QStringLiteral("Да"));
            QCOMPARE(box->button(QMessageBox::No)->text(), QStringLiteral("Нет"));
            QVERIFY(box->rect().contains(box->button(QMessageBox::No)->geometry()));
        }
    }

private slots:
    void initTestCase() {
        QVERIFY(g_twoScreens);
        QVERIFY(ScreenNamed(QStringLiteral("terminal")));
        QVERIFY(ScreenNamed(QStringLiteral("wide")));
    }
    void init() { StartRun(); }
    void cleanup() { EndRun(); }

    // Qt's own captions come from its Russian translations, as in the program.
    void qtCaptionsAreRussian() {
        QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel |
                                 QDialogButtonBox::Yes | QDialogButtonBox::No |
                                 QDialogButtonBox::Close | QDialogButtonBox::Save);
        for (QAbstractButton* b : buttons.buttons())
            QVERIFY2(IsRussian(b->text()), qPrintable(b->text()));
        // The edits' context menu.
        QLineEdit edit(QStringLiteral("12"));
        std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
        int captions = 0;
        for (QAction* a : menu->actions()) {
            if (a->isSeparator()) continue;
            QVERIFY2(IsRussian(a->text()), qPrintable(a->text()));
            ++captions;
        }
        QVERIFY(captions > 0);
    }

    // Without the translation file the program keeps running with what it has
    // and says which file is missing.
    void missingTranslations() {
        QTemporaryDir empty;
        const QString message = App()->InstallQtTranslations(empty.path());
        QVERIFY(message.contains(
            QDir::toNativeSeparators(QDir(empty.path()).filePath(QStringLiteral("qtbase_ru.qm")))));
        QDialogButtonBox buttons(QDialogButtonBox::Cancel);
        QVERIFY(IsRussian(buttons.buttons().at(0)->text()));
        // Installing again from Qt's own folder works and reports nothing.
        QCOMPARE(App()->InstallQtTranslations(), QString());
    }

    void messageBoxFitsScreen_data() {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("question");
        QTest::addColumn<bool>("linesWhole");
        const QString goodsQuestion = QStringLiteral(
            "Запомнить 4601234567890 как штрихкод товара \"Молоко пастеризованное 3,2% 0,9 л "
            "тетрапак\"?");
        QTest::newRow("load summary, terminal") << "terminal" << LoadSummary() << false << false;
        QTest::newRow("load summary, wide") << "wide" << LoadSummary() << false << true;
        QTest::newRow("question, terminal")
            << "terminal" << QStringLiteral("Удалить строку 1?") << true << true;
        QTest::newRow("question, wide")
            << "wide" << QStringLiteral("Удалить строку 1?") << true << true;
        QTest::newRow("long question, terminal") << "terminal" << goodsQuestion << true << false;
        QTest::newRow("long question, wide") << "wide" << goodsQuestion << true << false;
    }
    // A box is never wider than its screen; every line can be read whole, wrapped
    // where the screen is too narrow for it, and lines the screen has room for
    // stay whole. The buttons are Russian, and Enter answers the question Yes.
    void messageBoxFitsScreen() {
        QFETCH(QString, screen);
        QFETCH(QString, text);
        QFETCH(bool, question);
        QFETCH(bool, linesWhole);
        QScreen* display = ScreenNamed(screen);
        QVERIFY(display);
        TScreen owner(*session);
        owner.setScreen(display);
        owner.setFixedSize(240, 320);
        owner.move(display->geometry().topLeft());
        owner.show();
        QVERIFY(QTest::qWaitForWindowActive(&owner));

        bool seen = false;
        WhenModal<QMessageBox>([&](QMessageBox* box) {
            seen = true;
            CheckBox(box, display, text, question, linesWhole);
            Keys::Press(VK::Enter);
        });
        if (question)
            QVERIFY(AskYesNo(text));
        else
            ShowMessage(text);
        QVERIFY(seen);
    }

    // The password prompt: Russian buttons, on the terminal's screen.
    void passwordPrompt() {
        QScreen* display = ScreenNamed(QStringLiteral("terminal"));
        TScreen owner(*session);
        owner.setScreen(display);
        owner.setFixedSize(240, 320);
        owner.show();
        QVERIFY(QTest::qWaitForWindowActive(&owner));
        QStringList captions;
        QRect frame;
        WhenModal<QInputDialog>([&](QInputDialog* d) {
            captions = ButtonTexts(d);
            frame = d->frameGeometry();
            Keys::Press(VK::Escape);
        });
        QCOMPARE(AskPassword(QStringLiteral("Введите пароль"), QStringLiteral("Введите пароль")),
                 QString());
        captions.sort();
        QCOMPARE(captions, QStringList({QStringLiteral("OK"), QStringLiteral("Отмена")}));
        QVERIFY(display->availableGeometry().contains(frame));
    }

    void calendarsAreRussian_data() {
        QTest::addColumn<QString>("where");
        QTest::newRow("settings screen") << "settings";
        QTest::newRow("receipt line expiry") << "receipt line";
    }
    // Month and day names in Russian, weeks from Monday; dates and numbers keep
    // their fixed format.
    void calendarsAreRussian() {
        QFETCH(QString, where);
        const auto check = [](QCalendarWidget* calendar) {
            calendar->setSelectedDate(QDate(2024, 3, 10));
            auto* month =
                calendar->findChild<QToolButton*>(QStringLiteral("qt_calendar_monthbutton"));
            QVERIFY(month);
            QVERIFY2(IsRussian(month->text()), qPrintable(month->text()));
            auto* days =
                calendar->findChild<QTableView*>(QStringLiteral("qt_calendar_calendarview"));
            QVERIFY(days);
            QStringList names;
            for (int column = 0; column < days->model()->columnCount(); ++column)
                names << days->model()->index(0, column).data().toString();
            QCOMPARE(names.size(), 7);
            for (const QString& n : names)
                QVERIFY2(IsRussian(n), qPrintable(n));
            QCOMPARE(names.first().toLower(), QStringLiteral("пн"));
            // The month menu of the navigation bar.
            if (QMenu* menu = month->menu())
                for (QAction* a : menu->actions())
                    QVERIFY2(IsRussian(a->text()), qPrintable(a->text()));
        };
        if (where == QLatin1String("settings")) {
            TfmSettings settings(*session);
            Ctl<QDateEdit>(settings, "edDate")->setDate(QDate(2024, 3, 10));
            check(Ctl<QDateEdit>(settings, "edDate")->calendarWidget());
            QCOMPARE(Ctl<QDateEdit>(settings, "edDate")->text(), QStringLiteral("10.03.2024"));
        } else {
            TfmPrihDocStr* ds = session->Shared<TfmPrihDocStr>();
            ds->show();
            QVERIFY(QTest::qWaitForWindowActive(ds));
            bool seen = false;
            WhenModal<QDialog>([&](QDialog* d) {
                seen = d->objectName() == QLatin1String("calSrokReal");
                if (auto* calendar = d->findChild<QCalendarWidget*>())
                    check(calendar);
                else
                    seen = false;
                d->reject();
            });
            ds->OpenCalendar();
            ds->hide();
            QVERIFY(seen);
        }
        QCOMPARE(QLocale().toString(1.5), QStringLiteral("1.5"));
    }

    void focusFrame_data() {
        QTest::addColumn<QString>("kind");
        for (const char* kind : {"push button", "check box", "tool button", "grid"})
            QTest::newRow(kind) << kind;
    }
    // A control that takes the focus shows it at once, without a key having
    // moved the focus first.
    void focusFrame() {
        QFETCH(QString, kind);
        TScreen screen(*session);
        screen.setFixedSize(240, 320);
        auto* other = new QPushButton(QStringLiteral("Другая"), &screen);
        other->setGeometry(10, 10, 100, 25);
        QStandardItemModel model(3, 1);
        for (int row = 0; row < 3; ++row)
            model.setItem(row, new QStandardItem(QStringLiteral("Строка %1").arg(row + 1)));
        QWidget* control = nullptr;
        if (kind == QLatin1String("push button")) {
            control = new QPushButton(QStringLiteral("Записать"), &screen);
        } else if (kind == QLatin1String("check box")) {
            control = new QCheckBox(QStringLiteral("Полноэкранный режим"), &screen);
        } else if (kind == QLatin1String("tool button")) {
            auto* b = new QToolButton(&screen);
            b->setText(QStringLiteral("Группа"));
            b->setFocusPolicy(Qt::StrongFocus);
            control = b;
        } else {
            QTableView* grid = MakeGrid(&screen, &model, 16, true);
            grid->selectRow(1);
            control = grid;
        }
        control->setGeometry(10, 60, 200, kind == QLatin1String("grid") ? 100 : 25);
        ApplyFontSize(&screen, screen.FontSize());
        screen.show();
        QVERIFY(QTest::qWaitForWindowActive(&screen));
        other->setFocus();
        QTRY_VERIFY(other->hasFocus());
        const QImage before = control->grab().toImage();
        control->setFocus();
        QTRY_VERIFY(control->hasFocus());
        const QImage after = control->grab().toImage();
        QCOMPARE(after.size(), before.size());
        // The same solid frame on every kind: pixels that turned to the
        // highlight colour (the text colour on a highlighted grid row), at
        // least a frame's sides, not a stray dot or a faint tint.
        const QRgb highlight =
            control->palette().color(QPalette::Active, QPalette::Highlight).rgb();
        const QRgb text = control->palette().color(QPalette::Active, QPalette::WindowText).rgb();
        int framed = 0;
        for (int y = 0; y < after.height(); ++y)
            for (int x = 0; x < after.width(); ++x) {
                const QRgb now = after.pixel(x, y);
                framed += now != before.pixel(x, y) && (now == highlight || now == text);
            }
        QVERIFY2(framed >= 2 * qMin(control->width(), control->height()),
                 qPrintable(QString::number(framed)));
    }
};

LOTBOOK_TEST_MAIN(TestRussian)
#include "tst_russian.moc"
