// The sign-in window: an account name and its password open the main window.
#pragma once

#include <QWidget>

struct AppContext;

class frmLogin : public QWidget
{
    Q_OBJECT

public:
    explicit frmLogin(AppContext& app, QWidget* parent = nullptr);

private:
    AppContext& m_app;
};
