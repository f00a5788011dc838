/*
 * Lets the operator pick one goods record when a barcode belongs to several. Choose fills the list
 * and m_records in step, runs the dialog modally and hands the picked record to the caller. The
 * keys, the buttons and a double click all end in accept() or reject(), whose result Choose reads.
 * The dialog outlives the call, so Choose empties both containers before it returns.
 */
#include "screens/SelectTovarScreen.h"

#include "app/Session.h"
#include "data/Tovar.h"
#include "platform/KeyCodes.h"
#include "screens/Layouts.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

TfmSelectTovar::TfmSelectTovar(TSession& session, QWidget* parent) : TScreen(session, parent) {
    setObjectName(QStringLiteral("fmSelectTovar"));
    setWindowTitle(QStringLiteral("Выбор товара"));
    setFixedSize(240, 320);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);
    Label1 = new QLabel(QStringLiteral("Штрихкод у нескольких товаров.\nВыберите товар:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setMinimumHeight(36);
    Label1->setWordWrap(true);
    layout->addWidget(Label1);
    listTovars = new QListWidget(this);
    listTovars->setObjectName(QStringLiteral("listTovars"));
    layout->addWidget(listTovars, 1);
    layout->addSpacing(4);
    btCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    btOk = new QPushButton(QStringLiteral("OK"), this);
    btOk->setObjectName(QStringLiteral("btOk"));
    for (QPushButton* b : {btCancel, btOk}) {
        b->setMinimumHeight(28);
        // Qt lets Enter press an auto-default button of a dialog; here Enter belongs to
        // FormKeyDown.
        b->setAutoDefault(false);
    }
    layout->addLayout(ButtonRow({btCancel, btOk}, 12));
    connect(btOk, &QPushButton::clicked, this, AtEdge(this, &TfmSelectTovar::btOkClick));
    connect(btCancel, &QPushButton::clicked, this, AtEdge(this, &TfmSelectTovar::btCancelClick));
    // The click has already made the line current, so btOkClick needs no item passed to it.
    connect(listTovars, &QListWidget::itemDoubleClicked, this,
            AtEdge(this, &TfmSelectTovar::btOkClick));
    ApplyFontSize(this, FontSize());
}

TfmSelectTovar::~TfmSelectTovar() = default;

TGoodsChooser TfmSelectTovar::ChooserOf(TSession& session) {
    // Holds the session by reference: the function must not be called once the session is gone.
    return [&session](TDBUnit& db, const QStringList& codes) { return Choose(session, db, codes); };
}

std::unique_ptr<TTovar> TfmSelectTovar::Choose(TSession& session, TDBUnit& db,
                                               const QStringList& codes) {
    TfmSelectTovar* dialog = session.Shared<TfmSelectTovar>();
    for (const QString& code : codes) {
        auto record = std::make_unique<TTovar>(db);
        record->FindByKod(code.toInt());
        // Line and record are added together, so row 2 of the list is m_records[2]. Adding one
        // without the other would return the wrong goods.
        dialog->listTovars->addItem(QString::number(record->Kod) + QLatin1Char(':') + record->Name);
        dialog->m_records.push_back(std::move(record));
    }
    // The first goods is current, so that Enter takes it at once.
    dialog->listTovars->setCurrentRow(0);
    dialog->listTovars->setFocus();
    std::unique_ptr<TTovar> chosen;
    if (dialog->ShowModal() == QDialog::Accepted) {
        // The row is -1 when `codes` was empty. Then, or when the current line has been
        // deselected, even an accepted dialog gives nullptr.
        const int row = dialog->listTovars->currentRow();
        if (row >= 0 && row < int(dialog->m_records.size()) &&
            dialog->listTovars->currentItem()->isSelected())
            chosen = std::move(dialog->m_records[size_t(row)]);
    }
    // The chosen record has been moved out by now, so only the others are destroyed here.
    dialog->listTovars->clear();
    dialog->m_records.clear();
    return chosen;
}

// Works whichever control has the focus. Zeroing `key` consumes it, so the focused control does
// not act on it too.
void TfmSelectTovar::FormKeyDown(int& key, Qt::KeyboardModifiers) {
    if (key == VK::Enter || key == VK::TermEnter) {
        key = 0;
        btOkClick();
    } else if (key == VK::Escape || key == VK::TermEscape) {
        key = 0;
        btCancelClick();
    }
}

// A scan is refused whole: the goods is chosen by hand only.
void TfmSelectTovar::CodeScanned(const QString& code) {
    RefuseScan(code, QString::fromUtf8(kScanCloseWindow));
}

void TfmSelectTovar::btOkClick() {
    accept();
}

void TfmSelectTovar::btCancelClick() {
    reject();
}
