// The delete account window: an account is removed after its password is given.
#pragma once

#include <QWidget>

struct AppContext;

class Form4 : public QWidget
{
    Q_OBJECT

public:
    explicit Form4(AppContext& app, QWidget* parent = nullptr);
    // Refills the name list from the table.
    void FillNameList();

private:
    AppContext& m_app;
};
