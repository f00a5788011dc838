#pragma once

#include "data/Tovar.h"
#include "screens/Screen.h"

#include <memory>
#include <vector>

class QLabel;
class QListWidget;
class QPushButton;
class TDBUnit;
class TTovar;

// The choice among goods that share one barcode.
class TfmSelectTovar : public TScreen {
    Q_OBJECT
public:
    explicit TfmSelectTovar(TSession& session, QWidget* parent = nullptr);
    ~TfmSelectTovar() override;

    // Shows the dialog (the session's, made on first use) with one
    // line per code; the chosen goods record, or nullptr.
    static std::unique_ptr<TTovar> Choose(TSession& session, TDBUnit& db, const QStringList& codes);
    // The choice above on `session`, as the goods records of its screens take it.
    static TGoodsChooser ChooserOf(TSession& session);

protected:
    void FormKeyDown(int& key, Qt::KeyboardModifiers shift) override;
    void CodeScanned(const QString& code) override;

private:
    void btOkClick();
    void btCancelClick();

    std::vector<std::unique_ptr<TTovar>> m_records; // one per line of listTovars

    // The screen's controls; each has the object name of its member.
    QLabel* Label1 = nullptr;
    QListWidget* listTovars = nullptr;
    QPushButton* btOk = nullptr;
    QPushButton* btCancel = nullptr;
};
