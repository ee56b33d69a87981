// The delete account window: an account is removed after its password is given.
#pragma once

#include <QWidget>

struct AppContext;
class QLabel;
class QLineEdit;
class QPushButton;
class SimpleComboBox;

class Form4 : public QWidget
{
    Q_OBJECT

public:
    explicit Form4(AppContext& app, QWidget* parent = nullptr);
    // Refills the name list from the accounts table; the name box is left empty. A failing record set
    // operation keeps the names read so far and throws on to the caller.
    void FillNameList();

private:
    void deleteAccount();

    AppContext& m_app;

    QLabel* Label1;
    SimpleComboBox* Combo1;
    QLabel* Label2;
    QLineEdit* Text1;
    QLabel* Label3;
    QPushButton* Command1;
};
