// The sign-in window: an account name and its password open the main window.
#pragma once

#include "ui/simple_combo_box.h"

#include <QWidget>
#include <array>

struct AppContext;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTimer;

class frmLogin : public QWidget
{
    Q_OBJECT

public:
    explicit frmLogin(AppContext& app, QWidget* parent = nullptr);

    // Puts `name` into the name box, which keeps the focus (after the first account is made).
    void SelectUserName(const QString& name);

    bool LoginSucceeded = false;

    std::array<QLabel*, 2> lblLabels;
    QComboBox* TxtUserName;
    QLineEdit* txtPassword;
    QPushButton* CmdOK;
    QPushButton* cmdCancel;
    QListWidget* List1;
    QLabel* Label1;
    QTimer* Timer1;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void Form_Load();
    // Adds every account name of at least one character to List1 (and to `names`), in record set order.
    void FillCheckList(QStringList* names);
    void CmdOK_Click();
    void cmdCancel_Click();

    AppContext& m_app;
    ComboBoxNameList m_nameList;
    // A sign-in runs (its message may be open) or has been accepted: further presses of Login, queued
    // behind the first, would run against the emptied password box.
    bool m_attemptRunning = false;
    bool m_signedIn = false;
    int m_currentX = 0; // the label colour rule's current x position
};
