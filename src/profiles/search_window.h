// The search and view window: a person is looked up by name and the card shown as a page.
#pragma once

#include <QWidget>

struct AppContext;

class Form2 : public QWidget
{
    Q_OBJECT

public:
    explicit Form2(AppContext& app, QWidget* parent = nullptr);
    // Refills the name list from the table.
    void FillNameList();

private:
    AppContext& m_app;
};
