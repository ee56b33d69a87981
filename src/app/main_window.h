// The main window: the work area for the record windows and the two menus.
#pragma once

#include <QWidget>

struct AppContext;

class MDIForm1 : public QWidget
{
    Q_OBJECT

public:
    explicit MDIForm1(AppContext& app, QWidget* parent = nullptr);

private:
    AppContext& m_app;
};
