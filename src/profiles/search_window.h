// The search and view window: a person is looked up by name and the card shown as a page.
#pragma once

#include <QPointer>
#include <QWidget>

struct AppContext;
class PageView;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTimer;
class SimpleComboBox;

class Form2 : public QWidget
{
    Q_OBJECT

public:
    explicit Form2(AppContext& app, QWidget* parent = nullptr);
    ~Form2() override;
    // Refills the name list from the table.
    void FillNameList();

protected:
    void closeEvent(QCloseEvent* event) override;
    // The page view keeps to the window, which the main window may make smaller than its design.
    void resizeEvent(QResizeEvent* event) override;

private:
    // The search of Command1, of a double click or Enter in Combo1.
    void Search();
    void NoRecordFound();
    // The view page could not be written: the animation stops, the view is emptied, the user is told.
    void PageNotWritten(const QString& reason);
    // One step of the progress animation.
    void Timer1_Timer();
    // Points the page view at the view page, making the view the first time.
    void ShowPage(const QString& path);
    // The page view at its designed place, cut to the window so that its own scroll bars reach every row.
    void FitViewToWindow();

    AppContext& m_app;

    QLabel* Label2;
    QLabel* Label3;
    SimpleComboBox* Combo1;
    QGroupBox* Frame1;
    QRadioButton* Option1;
    QRadioButton* Option2;
    QPushButton* Command1;
    QProgressBar* P1;
    // Made when the first page is shown: the web engine costs time and memory when it starts. `WebView`
    // is the same object seen as a page view, valid while Web is.
    QPointer<QWidget> Web;
    PageView* WebView = nullptr;
    QTimer* Timer1;
    QLabel* Image1;
    QLabel* Label1;
};
