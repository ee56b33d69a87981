// The add profile window: a new person's card is typed in and stored, optionally saved as a page.
#pragma once

#include <QWidget>

struct AppContext;

class Form3 : public QWidget
{
    Q_OBJECT

public:
    explicit Form3(AppContext& app, QWidget* parent = nullptr);

private:
    AppContext& m_app;
};
