// The current-user card: shows who is signed in.
#pragma once

#include <QWidget>

struct AppContext;

class frmSplash1 : public QWidget
{
    Q_OBJECT

public:
    explicit frmSplash1(AppContext& app, QWidget* parent = nullptr);

private:
    AppContext& m_app;
};
