// The splash window: opens the database at start-up, then hands over to the sign-in window.
#pragma once

#include <QWidget>

struct AppContext;

class frmSplash : public QWidget
{
    Q_OBJECT

public:
    explicit frmSplash(AppContext& app, QWidget* parent = nullptr);

private:
    AppContext& m_app;
};
