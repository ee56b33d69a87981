// The add account dialog: a new user account with its password, question and answer.
#pragma once

#include <QWidget>

struct AppContext;

class Dialog : public QWidget
{
    Q_OBJECT

public:
    explicit Dialog(AppContext& app, QWidget* parent = nullptr);

private:
    AppContext& m_app;
};
