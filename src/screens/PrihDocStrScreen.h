#pragma once

#include "data/Orders.h"
#include "data/ReceiptLines.h"
#include "screens/LineEntryScreen.h"

#include <QDate>
#include <memory>
#include <optional>

class ELotbookError;
class QLabel;
class QLineEdit;
class QPushButton;
class TTovar;
struct TReceiptLine;
enum class TReceiptField;

// The line entry of receipts: a scanned or typed code (the supplier's own
// code first) identifies the goods, the supplier's order for it is shown, and
// the operator gives the quantity, the supplier's invoice line number, the
// price and the expiry date. OK tests the line against the receipt rules of
// the settings; only a line that passes all of them is accepted. The receipt
// screen stores it. The session keeps one (TSession::PrihDocStr).
class TfmPrihDocStr : public TLineEntryScreen {
    Q_OBJECT
public:
    explicit TfmPrihDocStr(TSession& session, QWidget* parent = nullptr);
    ~TfmPrihDocStr() override;

    void InitStr(int startKod, int postKod, int idDoc);
    void InitEditStr(int postKod, int idDoc, const QString& comment, const QString& findKey,
                     const QDate& dateReal, double price, double kvo, int numStrPrih, int tov);

    // The values of the edits. GetKvo and GetNumStrNakl throw ELotbookError
    // for a text that is no number (an empty text is 0); GetSrokReal gives a
    // null date when the edit is empty or holds no date (the latter is logged).
    double GetKvo() const;
    int GetNumStrNakl() const;
    double GetPrice() const;
    QDate GetSrokReal() const;
    // The line as entered, for the receipt to store (reads the edits as above).
    TReceiptLineData Line() const;
    void SetKvo(double kvo);
    void SetPrice(double price);
    void SetSrokReal(const QDate& date);

    void btFindInZakClick(); // the supplier's orders
    void btSprClick();       // the goods catalogue
    void btOKClick();
    // Opens the expiry date's calendar.
    void OpenCalendar();

    // The goods' shelf life in days (0: none), and whether a stored line is
    // being changed.
    int SrokDays() const { return m_srokDays; }
    bool EditMode() const { return m_editMode; }

protected:
    void FormShow() override;
    void OtherKey(int& key, QWidget* focused) override;
    void LookUpCode() override { edShtrCodeKeyDown(); }
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString m_comment; // the goods record's comment, stored with the line
    double m_koef = 1;
    int m_srokDays = 0;
    bool m_editMode = false;
    int m_postKod = 0; // the receipt's supplier
    int m_idDoc = 0;   // the receipt
    int m_startKod = 0;
    std::unique_ptr<TTovar> m_tovar;
    int m_timesShown = 0;     // how often a goods has been shown, for the lookup after a pick
    void edShtrCodeKeyDown(); // the code entered: look it up
    void ShowTovar();
    void ShowTovInfo(const QString& comment);
    void SetKoef(double k);
    void CheckKodPostav();
    void TakePicked(int kod);
    void edSrokRealExit();
    bool Refuse(const QString& message, QWidget* focus);
    bool CheckSupplierLine(double kvo, int numStrPrih);
    // The line for the receipt rules; the error of a line number or price
    // that is no number is kept for when the rules come to it.
    TReceiptLine LineForRules(double kvo, std::optional<ELotbookError>& numError,
                              std::optional<ELotbookError>& priceError) const;
    QWidget* FieldWidget(TReceiptField field) const;
    // Goods and quantity of the line being edited.
    int m_editTov = 0;
    double m_editKvo = 0;
    // What the screen shows of the goods, as the receipt rules read it: the
    // supplier's order line (its price to the kopeck, as shown) and the
    // earliest expiry date taken in; the labels are drawn from these.
    std::optional<TOrderLine> m_order;
    QDate m_minSrokReal;

    // The screen's controls; each has the object name of its member.
    QLabel* lbShtrKode_Capt = nullptr;
    QPushButton* btFindInZak = nullptr;
    QPushButton* btSpr = nullptr;
    QLabel* lbTov = nullptr;
    QLabel* lbEdUch_lb = nullptr;
    QLabel* lbEdUch_val = nullptr;
    QLabel* lbKoef_Val = nullptr;
    QLabel* lbKvoZakaz_Capt = nullptr;
    QLabel* lbKvoZak = nullptr;
    QLabel* lbNeZakaz = nullptr;
    QLabel* lbKvoOprih_capt = nullptr;
    QLabel* lbKvoOprih_val = nullptr;
    QLabel* lbKvoInp_capt = nullptr;
    QLineEdit* edKvo = nullptr;
    QLabel* lbNumStrNakl = nullptr;
    QLineEdit* edNumStrNakl = nullptr;
    QLabel* lbNPriceZak_capt = nullptr;
    QLabel* lbPriceZak = nullptr;
    QLabel* lbPricePost_capt = nullptr;
    QLineEdit* edPricePost = nullptr;
    QLabel* lbMinSrokReal_Capt = nullptr;
    QLabel* lbMinSrokReal = nullptr;
    QLabel* lbSrokReal_Capt = nullptr;
    QLineEdit* edSrokReal = nullptr;
    QPushButton* btCancel = nullptr;
    QPushButton* btOK = nullptr;
};

// The expiry dates as the line entry shows and reads them: day, month, year.
QString FormatExpiryDate(const QDate& date);
QDate ParseExpiryDate(const QString& text);
