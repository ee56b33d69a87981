// The first-run window: on a database without any account, the user makes the first account here and
// then signs in with it.
#pragma once

#include <QWidget>

struct AppContext;
class QLabel;
class QLineEdit;
class QPushButton;
class RecordSet;

// Whether some account has a user name of at least one character, so that the sign-in can accept it.
// Leaves the record set on its first record.
bool HasSignInAccount(RecordSet& accounts);

class FirstAccountWindow : public QWidget
{
    Q_OBJECT

public:
    explicit FirstAccountWindow(AppContext& app, QWidget* parent = nullptr);

    QLabel* lblWelcome;
    QLabel* lblUserName;
    QLabel* lblPassword;
    QLabel* lblRepeat;
    QLineEdit* txtUserName;
    QLineEdit* txtPassword;
    QLineEdit* txtRepeat;
    QPushButton* cmdCreate;
    QPushButton* cmdCancel;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void createAccount();
    void cancel();
    // Shows `text`, then puts the focus on `box` with its content selected.
    void refuse(const QString& text, QLineEdit* box);

    AppContext& m_app;
};
