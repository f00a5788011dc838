// screens: starts the real main menu offscreen on a run folder and saves a
// 240 × 320 picture of each screen it reaches, for the README's gallery.
//
//   screens RUNDIR OUTDIR
//
// RUNDIR is a run folder as tools/run.sh lays it out (demo files in In).

#include "Controls.h"
#include "app/Application.h"
#include "app/RunServices.h"
#include "app/ScanInput.h"
#include "app/Session.h"
#include "core/Gs1Code.h"
#include "core/Messages.h"
#include "data/DbUnit.h"
#include "data/Tovar.h"
#include "platform/KeyCodes.h"
#include "screens/DocScreen.h"
#include "screens/DocStringScreen.h"
#include "screens/GoodsScreen.h"
#include "screens/InpValScreen.h"
#include "screens/InputTovarScreen.h"
#include "screens/JornScreen.h"
#include "screens/MainScreen.h"
#include "screens/PostScreen.h"
#include "screens/PrihDocStrScreen.h"
#include "screens/PrihodDocScreen.h"
#include "screens/SettingsScreen.h"
#include "screens/ZakaziScreen.h"

#include <QAbstractButton>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <functional>

namespace {

bool Save(QWidget* w, const QString& file) {
    // The offscreen display has no window manager: the screen is made the
    // active window as the terminal's would, so that its focus shows.
    QApplication::setActiveWindow(w->window());
    QCoreApplication::processEvents();
    // A palette of at most 256 colours keeps each picture at a few kilobytes.
    const QImage image =
        w->grab().toImage().convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
    const bool ok = image.save(file, "PNG", 0);
    std::printf("%s %s\n", ok ? "saved" : "FAILED", qPrintable(file));
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    // An offscreen display of the terminal's size, so that dialogs size
    // themselves as they do there.
    QTemporaryDir config;
    QFile screen(config.filePath("screen.json"));
    if (screen.open(QIODevice::WriteOnly))
        screen.write(
            R"({"screens": [{"name": "terminal", "x": 0, "y": 0, "width": 240, "height": 320,)"
            R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    screen.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(screen.fileName()));
    TApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: screens RUNDIR OUTDIR\n");
        return 2;
    }
    const QString runDir = QString::fromLocal8Bit(argv[1]);
    const QDir out(QString::fromLocal8Bit(argv[2]));
    QDir().mkpath(out.path());

    TRunServices fmMainServices(app, runDir);
    if (!fmMainServices.DatabaseError().isEmpty()) return 1;
    TfmMain fmMain(fmMainServices);
    TSession& session = fmMainServices.RunSession();
    TScanInput& input = session.Input();
    fmMain.show();
    int failures = 0;
    // Waits for a modal message box, saves it and closes it.
    const auto saveBoxThen = [&](const QString& file, std::function<void()> next) {
        auto* poll = new QTimer(&app);
        int tries = 0;
        QObject::connect(poll, &QTimer::timeout, [&, poll, file, next, tries]() mutable {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box && ++tries < 100) return;
            poll->deleteLater();
            if (box) {
                failures += !Save(box, out.filePath(file));
                // A question is answered No: the picture changes nothing.
                if (QAbstractButton* no = box->button(QMessageBox::No))
                    no->click();
                else
                    box->accept();
            } else {
                ++failures;
                std::printf("FAILED %s: no message\n", qPrintable(file));
            }
            next();
        });
        poll->start(50);
    };
    // Runs `act` on the modal screen of type T once it is up, then `next`.
    const auto onModal = [&](auto* typeTag, std::function<void(QWidget*)> act) {
        using T = std::remove_pointer_t<decltype(typeTag)>;
        auto* poll = new QTimer(&app);
        QObject::connect(poll, &QTimer::timeout, [poll, act]() {
            if (auto* w = qobject_cast<T*>(QApplication::activeModalWidget())) {
                poll->deleteLater();
                act(w);
            }
        });
        poll->start(50);
    };
    // A code as the scanner sends it: a burst of keys to the screen's window,
    // capitals with Shift, the group separator as Ctrl+], then Enter.
    const auto scan = [](QWidget* screen, const QString& code) {
        QWindow* window = screen->windowHandle();
        for (QChar c : code) {
            bool shift = false;
            const bool gs = c == QChar(kGroupSeparator);
            const int k = gs ? int(VK::OemCloseBracket) : KeyOfChar(c, &shift);
            const Qt::KeyboardModifiers mods =
                gs ? Qt::ControlModifier : (shift ? Qt::ShiftModifier : Qt::NoModifier);
            SendWinKey(window, k, mods, QString(c));
        }
        SendWinKey(window, VK::Enter, Qt::NoModifier, QStringLiteral("\r"));
    };
    // The settings screen, then the end.
    std::function<void()> settings;
    // A scan into the goods-not-found dialog and into a message: refused,
    // and each says why; then the settings.
    const auto refusals = [&] {
        const QString code = QStringLiteral("4607001001010");
        onModal(static_cast<TfmInputTovar*>(nullptr), [&, code](QWidget* w) {
            DeliverScan(input, code);
            QTimer::singleShot(100, [&, w] {
                failures += !Save(w, out.filePath("scan-refused.png"));
                static_cast<TfmInputTovar*>(w)->reject();
                QTimer::singleShot(100, [&] {
                    auto* poll = new QTimer(&app);
                    QObject::connect(poll, &QTimer::timeout, [&, poll] {
                        if (!qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) return;
                        poll->deleteLater();
                        DeliverScan(input, QStringLiteral("4607001001027"));
                        saveBoxThen("message-refused.png", settings);
                    });
                    poll->start(50);
                    ShowMessage(QStringLiteral("Заполните форму"));
                });
            });
        });
        TTovar tovar(session.Db());
        TfmInputTovar::Execute(session, tovar, QStringLiteral("4600000000000"), 2);
    };
    settings = [&] {
        onModal(static_cast<TfmSettings*>(nullptr), [&](QWidget* w) {
            QTimer::singleShot(100, [&, w] {
                failures += !Save(w, out.filePath("settings.png"));
                static_cast<TfmSettings*>(w)->reject();
                QTimer::singleShot(0, &app, &QCoreApplication::quit);
            });
        });
        fmMain.btSettingsClick();
    };
    // A receipt: the supplier with orders, a scanned goods of its order shown
    // with what is still to come, then the receipt with that line.
    const auto receipts = [&] {
        QSqlQuery q(fmMainServices.Db()->Connection());
        fmMainServices.Db()->Exec(
            q,
            {QStringLiteral("SELECT Z.PostKod, S.ShtrCode FROM Zakazi Z JOIN ShtrCodes S ON "
                            "S.Kod=Z.TovKod WHERE Z.Kvo>1 ORDER BY Z.PostKod, Z.TovKod LIMIT 1")});
        const int post = q.next() ? q.value(0).toInt() : 0;
        const QString barcode = q.value(1).toString();
        q.finish();
        const auto key = [](QWidget* w, int k) {
            SendWinKey(w->focusWidget() ? w->focusWidget() : w, k);
        };
        onModal(static_cast<TfmJorn*>(nullptr), [&, key, post, barcode](QWidget* jorn) {
            onModal(static_cast<TfmPrihodDoc*>(nullptr), [&, key, post, barcode](QWidget* w) {
                auto* doc = static_cast<TfmPrihodDoc*>(w);
                onModal(static_cast<TfmPost*>(nullptr), [post](QWidget* p) {
                    static_cast<TfmPost*>(p)->LocateBy(QStringLiteral("Kod"), post);
                    static_cast<TfmPost*>(p)->btOKClick();
                });
                doc->edPostButtonClick();
                Ctl<QLineEdit>(doc, "edComment")->setText(QStringLiteral("1024"));
                onModal(static_cast<TfmPrihDocStr*>(nullptr), [&, key, doc, barcode](QWidget* ds) {
                    // A GS1-128 carton label of the goods when its barcode is
                    // an EAN-13: (01) GTIN (17) expiry (10) lot GS (37) count.
                    const QString label = barcode.size() == 13 && Gs1CheckDigitOk(barcode)
                                              ? QStringLiteral("]C1010") + barcode +
                                                    QStringLiteral("1730063010Lt-4") +
                                                    QChar(kGroupSeparator) + QStringLiteral("372")
                                              : barcode;
                    scan(ds, label);
                    Ctl<QLineEdit>(ds, "edNumStrNakl")->setText(QStringLiteral("1"));
                    QTimer::singleShot(100, [&, key, ds, doc] {
                        failures += !Save(ds, out.filePath("receipt-line.png"));
                        // The expiry date's calendar, over the line entry.
                        onModal(static_cast<QDialog*>(nullptr), [&](QWidget* calendar) {
                            QTimer::singleShot(100, [&, calendar] {
                                failures += !Save(calendar, out.filePath("calendar.png"));
                                static_cast<QDialog*>(calendar)->reject();
                            });
                        });
                        static_cast<TfmPrihDocStr*>(ds)->OpenCalendar();
                        onModal(static_cast<TfmPrihDocStr*>(nullptr), [&, key, doc](QWidget* next) {
                            key(next, VK::Escape);
                            QTimer::singleShot(100, [&, key, doc] {
                                failures += !Save(doc, out.filePath("receipt.png"));
                                key(doc, VK::Escape);
                                QTimer::singleShot(100, [&, key] {
                                    if (auto* j = QApplication::activeModalWidget())
                                        key(j, VK::Escape);
                                    QTimer::singleShot(100, refusals);
                                });
                            });
                        });
                        static_cast<TfmPrihDocStr*>(ds)->btOKClick();
                    });
                });
                doc->btInsClick();
            });
            key(jorn, VK::Insert);
        });
        Ctl<QMenu>(fmMain, "pmKidDocs")->actions().at(0)->trigger();
    };
    // A transfer: the journal, the line entry with a scanned barcode, the document.
    const auto documents = [&] {
        QSqlQuery q(fmMainServices.Db()->Connection());
        fmMainServices.Db()->Exec(
            q,
            {QStringLiteral(
                "SELECT ShtrCode FROM ShtrCodes GROUP BY ShtrCode HAVING count(*) = 1 LIMIT 1")});
        const QString barcode = q.next() ? q.value(0).toString() : QString();
        q.finish();
        const auto key = [](QWidget* w, int k) {
            SendWinKey(w->focusWidget() ? w->focusWidget() : w, k);
        };
        onModal(static_cast<TfmJorn*>(nullptr), [&, key, barcode](QWidget* jorn) {
            onModal(static_cast<TfmDoc*>(nullptr), [&, key, barcode](QWidget* doc) {
                onModal(static_cast<TfmDocString*>(nullptr), [&, key, barcode](QWidget* ds) {
                    scan(ds, barcode);
                    QTimer::singleShot(100, [&, key, ds, doc] {
                        failures += !Save(ds, out.filePath("line-entry.png"));
                        key(ds, VK::Enter);
                        onModal(static_cast<TfmDocString*>(nullptr), [&, key, doc](QWidget* next) {
                            key(next, VK::Escape);
                            QTimer::singleShot(100, [&, key, doc] {
                                failures += !Save(doc, out.filePath("transfer.png"));
                                // The question before a line is deleted, then the journal.
                                saveBoxThen("question.png", [&, key, doc] {
                                    QTimer::singleShot(100, [&, key, doc] {
                                        key(doc, VK::Escape);
                                        QTimer::singleShot(100, [&, key] {
                                            if (auto* j = QApplication::activeModalWidget()) {
                                                failures += !Save(j, out.filePath("journal.png"));
                                                key(j, VK::Escape);
                                            }
                                            QTimer::singleShot(100, receipts);
                                        });
                                    });
                                });
                                static_cast<TfmDoc*>(doc)->btDeleteClick();
                            });
                        });
                    });
                });
                key(doc, VK::Insert);
            });
            key(jorn, VK::Insert);
        });
        Ctl<QMenu>(fmMain, "pmKidDocs")->actions().at(1)->trigger();
    };
    const auto browsers = [&] {
        // The goods browser, two levels down, and a goods card.
        onModal(static_cast<TfmGoods*>(nullptr), [&](QWidget* w) {
            auto* goods = static_cast<TfmGoods*>(w);
            // Down to a level that holds goods items (and groups beside them, if any).
            for (int level = 0; level < 4; ++level)
                goods->grDblClick();
            QTimer::singleShot(100, [&, goods] {
                failures += !Save(goods, out.filePath("goods.png"));
                // The code prompt, then the card of the first goods item of the level.
                onModal(static_cast<TfmInpVal*>(nullptr), [&](QWidget* d) {
                    failures += !Save(d, out.filePath("code-prompt.png"));
                    static_cast<TfmInpVal*>(d)->reject();
                });
                goods->btFindKodeClick();
                for (int row = 0; row < goods->RowCount(); ++row) {
                    Ctl<QTableView>(goods, "gr")->selectRow(row);
                    if (goods->CurrentKod() && goods->PathCodes().size() > 0) {
                        QSqlQuery q(fmMainServices.Db()->Connection());
                        fmMainServices.Db()->Exec(
                            q, {QStringLiteral("SELECT IsElem FROM goods WHERE Kod=") +
                                QString::number(goods->CurrentKod())});
                        if (q.next() && q.value(0).toInt() != 0) break;
                    }
                }
                saveBoxThen("goods-card.png", [goods] { goods->reject(); });
                goods->grDblClick();
            });
        });
        fmMain.miViewTovClick();
        onModal(static_cast<TfmPost*>(nullptr), [&](QWidget* w) {
            QTimer::singleShot(100, [&, w] {
                failures += !Save(w, out.filePath("suppliers.png"));
                static_cast<TfmPost*>(w)->reject();
            });
        });
        fmMain.miViewPostClick();
        // The orders of the first supplier that has any.
        QSqlQuery q(fmMainServices.Db()->Connection());
        fmMainServices.Db()->Exec(q, {QStringLiteral("SELECT min(PostKod) FROM Zakazi")});
        const int post = q.next() ? q.value(0).toInt() : 0;
        q.finish();
        onModal(static_cast<TfmZakazi*>(nullptr),
                [](QWidget* w) { static_cast<TfmZakazi*>(w)->reject(); });
        fmMain.miViewZakaziClick();
        fmMain.Zakazi()->RefreshOrders(0, post);
        onModal(static_cast<TfmZakazi*>(nullptr), [&](QWidget* w) {
            QTimer::singleShot(100, [&, w] {
                failures += !Save(w, out.filePath("orders.png"));
                static_cast<TfmZakazi*>(w)->reject();
            });
        });
        fmMain.Zakazi()->ShowModal();
        QTimer::singleShot(0, documents);
    };
    QTimer::singleShot(100, [&] {
        failures += !Save(&fmMain, out.filePath("main.png"));
        // Key 3: the load and its summary, then the browsers.
        saveBoxThen("load-summary.png", [&] { QTimer::singleShot(0, browsers); });
        // Through the main menu's window, as the keyboard sends it.
        SendWinKey(fmMain.windowHandle(), 51);
    });
    app.exec();
    return failures;
}
