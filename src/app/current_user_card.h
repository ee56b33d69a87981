// The current-user card: shows who is signed in.
#pragma once

#include <QWidget>

struct AppContext;
class QLabel;

class frmSplash1 : public QWidget
{
    Q_OBJECT

public:
    explicit frmSplash1(AppContext& app, QWidget* parent = nullptr);

    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label1;

protected:
    // Watches Label3 alone. It consumes that label's presses and releases, so they do not travel
    // on to the window's own mouse handlers and ask for the card to be unloaded a second time.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void unloadCard();

    AppContext& m_app;
};
