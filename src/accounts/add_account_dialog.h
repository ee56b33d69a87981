// The add account dialog: a new user account with its password, question and answer.
#pragma once

#include <QWidget>

struct AppContext;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class Dialog : public QWidget
{
    Q_OBJECT

public:
    explicit Dialog(AppContext& app, QWidget* parent = nullptr);

private:
    void storeAccount();

    AppContext& m_app;

    QLabel* Label2;
    QLineEdit* Text1;
    QLabel* Label3;
    QLineEdit* Text2;
    QLabel* Label1;
    QComboBox* Combo1;
    QLabel* Label4;
    QLineEdit* Text3;
    QPushButton* OKButton;
    QPushButton* CancelButton;
};
