#pragma once

#include "screens/Panels.h"
#include "screens/Screen.h"

#include <QPixmap>
#include <array>
#include <memory>

class QLabel;
class QMenu;
class QPushButton;
class QStatusBar;
class QAction;
class TRunServices;
class TfmGoods;
class TfmPost;
class TfmZakazi;

// The main menu: five numbered commands and the exit, the terminal's number,
// the exchange indicator and the status bar for progress texts.
class TfmMain : public TScreen {
    Q_OBJECT
public:
    // The main menu of the run that `services` holds (built before it, and
    // ending after it). The run must have its database.
    explicit TfmMain(TRunServices& services);
    ~TfmMain() override;

    // The picture Image1 shows: 1 when OutDir exists, 0 when not.
    int ImageIndex() const { return m_imageIndex; }
    QString StatusText() const;

    std::array<QPixmap, 2> ImageList1;

    void btJornClick();
    void btViewClick();
    void btLoadInClick();
    void btLoadOutClick();
    void btSettingsClick();
    void btQuitClick();

    // The reference browsers, created on first use and kept for the run.
    // Goods and orders are the same browsers that the line entries use as pickers.
    TfmGoods* Goods() const;
    TfmPost* Post() const { return m_post; }
    TfmZakazi* Zakazi() const;
    void miViewTovClick();
    void miViewPostClick();
    void miViewZakaziClick();

    // Draws the two pictures of the exchange indicator.
    static std::array<QPixmap, 2> DrawExchangePictures();

public slots:
    void reject() override; // Escape never leaves the main menu

protected:
    void FormActivate() override;
    void FormKeyDown(int& key, Qt::KeyboardModifiers shift) override;
    void Scaner_TimerTimer() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QPushButton* AddButton(const char* name, const QString& caption);
    void BuildMenus();
    void PopupUnder(QMenu* menu, QPushButton* button);
    void miClick(QAction* item);
    // Asks for the password when one is set; true when the command may proceed.
    bool PasswordAccepted(const QString& prompt);
    void btEnter(QPushButton* button);
    void btExit(QPushButton* button);
    void UpdateExchangeIndicator();

    TRunServices& m_services;
    QString m_appDir;
    TWholeTextLabel* m_statusText = nullptr;
    int m_imageIndex = 0;
    bool m_firstActivation = true;
    bool m_quitting = false;
    TfmPost* m_post = nullptr;

    // The screen's controls; each has the object name of its member.
    QLabel* lbPdaNum = nullptr;
    QLabel* Image1 = nullptr;
    QPushButton* btJorn = nullptr;
    QPushButton* btView = nullptr;
    QPushButton* btLoadIn = nullptr;
    QPushButton* btLoadOut = nullptr;
    QPushButton* btSettings = nullptr;
    QPushButton* btQuit = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    QMenu* pmKidDocs = nullptr;
    QMenu* pmVew = nullptr;
    QMenu* pmWiFi = nullptr;
    QAction* miViewTov = nullptr;
    QAction* miViewPost = nullptr;
    QAction* miViewZakazi = nullptr;
    QAction* miZakaz = nullptr;
    QAction* miNomenkl = nullptr;
};
