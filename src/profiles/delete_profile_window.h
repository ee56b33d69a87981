// The delete profile window: a person's card is removed by name.
#pragma once

#include <QWidget>

struct AppContext;

class Form1 : public QWidget
{
    Q_OBJECT

public:
    explicit Form1(AppContext& app, QWidget* parent = nullptr);
    // Refills the name list from the table.
    void FillNameList();

private:
    AppContext& m_app;
};
