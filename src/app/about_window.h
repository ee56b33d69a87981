// The About window: the program's name, version and maker, and where its data lives. F1 on the main
// window opens it.
#pragma once

#include <QWidget>

struct AppContext;
class QLabel;
class QPushButton;

class AboutWindow : public QWidget
{
    Q_OBJECT

public:
    explicit AboutWindow(AppContext& app, QWidget* parent = nullptr);

    QLabel* lblIcon;
    QLabel* lblProduct;
    QLabel* lblVersion;
    QLabel* lblCompany;
    QLabel* lblWeb;
    QLabel* lblDataTitle;
    QLabel* lblFolder;
    QLabel* lblDatabase;
    QLabel* lblPages;
    QLabel* lblSetting;
    QLabel* lblKey;
    QPushButton* cmdOK;

private:
    void closeWindow();

    AppContext& m_app;
};
