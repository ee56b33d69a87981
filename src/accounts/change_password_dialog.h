// The change password dialog: an account's password is replaced after the old one is given.
#pragma once

#include "ui/simple_combo_box.h"

#include <QWidget>

struct AppContext;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class Dialog1 : public QWidget
{
    Q_OBJECT

public:
    explicit Dialog1(AppContext& app, QWidget* parent = nullptr);
    // Refills the name list from the accounts table; the name box is left empty. A failing record set
    // operation keeps the names read so far and throws on to the caller.
    void FillNameList();

protected:
    bool event(QEvent* event) override;

private:
    void changePassword();
    void showFirstName();

    AppContext& m_app;
    // True while the dialog has lost the activation to a message box of its own program, or to another
    // program: coming back from either is not an activation of the dialog.
    bool m_keepNameOnReturn = false;

    QLabel* Label1;
    QComboBox* Combo1;
    QLabel* Label2;
    QLineEdit* Text1;
    QLabel* Label3;
    QLineEdit* Text2;
    QPushButton* OKButton;
    QPushButton* CancelButton;
    QLabel* Label4;
    ComboBoxNameList m_names;
};
