#pragma once

#include "screens/Screen.h"

#include <QDate>

class QCheckBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QPushButton;
class QSpinBox;
class TBat_Timer;

// The terminal's settings for the rest of the run: date and time of the
// system clock, the full-screen flag, the two battery-check values, and the
// compaction of the database. Nothing is written to Settings.xml.
class TfmSettings : public TScreen {
    Q_OBJECT
public:
    // `battery`: the run's battery monitor, told when its interval changes.
    explicit TfmSettings(TSession& session, QWidget* parent = nullptr,
                         TBat_Timer* battery = nullptr);
    ~TfmSettings() override;

    // BatteryCheckInterval in whole minutes as the field shows it: the
    // nearest whole number, a half to the even neighbour.
    static int IntervalMinutes(int ms);

    // Whether the date or the time was changed since the last activation.
    bool DateTimeChanged() const { return m_dateTimeChanged; }

    void btOkClick();
    void btCancelClick();
    void btShrinkClick();

protected:
    void FormShow() override;
    void FormActivate() override;
    void FormKeyDown(int& key, Qt::KeyboardModifiers shift) override;
    void Scaner_TimerTimer() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TBat_Timer* m_battery;
    // The calendar of edDate: headings, day names, and the buttons OK and Cancel.
    void AddCalendarButtons();
    // Opens the calendar of edDate as a click on its drop-down button would.
    void OpenCalendar();
    // Closes the calendar and puts back the date the field had when it opened.
    void CancelCalendar();
    void FocusIfPossible(QWidget* w);
    // True when `w` or the edit inside it has the focus.
    bool HasFocus(const QWidget* w) const;

    bool m_dateTimeChanged = false;
    // The field's date and the changed flag when the calendar opened.
    QDate m_dateAtCalendar;
    bool m_changedAtCalendar = false;

    // The screen's controls; each has the object name of its member.
    QPushButton* btShrink = nullptr;
    QGroupBox* grDate = nullptr;
    QLabel* lbDate = nullptr;
    QDateEdit* edDate = nullptr;
    QLabel* lbHH = nullptr;
    QSpinBox* edHH = nullptr;
    QLabel* lbMM = nullptr;
    QSpinBox* edMM = nullptr;
    QCheckBox* chFullScreen = nullptr;
    QLabel* Label1 = nullptr;
    QSpinBox* BatteryCheckInterval = nullptr;
    QLabel* Label2 = nullptr;
    QSpinBox* LimitCharge = nullptr;
    QPushButton* btOk = nullptr;
    QPushButton* btCancel = nullptr;
};
