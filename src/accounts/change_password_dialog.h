// The change password dialog: an account's password is replaced after the old one is given.
#pragma once

#include <QWidget>

struct AppContext;

class Dialog1 : public QWidget
{
    Q_OBJECT

public:
    explicit Dialog1(AppContext& app, QWidget* parent = nullptr);
    // Refills the name list from the table.
    void FillNameList();

private:
    AppContext& m_app;
};
