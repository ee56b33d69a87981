// The delete profile window: a person's card is removed by name.
#pragma once

#include <QWidget>

struct AppContext;
class QLabel;
class QPushButton;
class SimpleComboBox;

class Form1 : public QWidget
{
    Q_OBJECT

public:
    explicit Form1(AppContext& app, QWidget* parent = nullptr);
    // Refills the name list from the table.
    void FillNameList();

private:
    // The deletion of Command1, of a double click or Enter in Combo1.
    void Delete();

    AppContext& m_app;

    QLabel* Label1;
    SimpleComboBox* Combo1;
    QPushButton* Command1;
    QLabel* Label2;
};
