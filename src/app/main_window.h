// The main window: the work area for the record windows and the two menus.
#pragma once

#include <QMainWindow>

struct AppContext;
class MenuShortcutGuard;
class QAction;
class QMdiArea;
class QMenu;

class MDIForm1 : public QMainWindow
{
    Q_OBJECT

public:
    explicit MDIForm1(AppContext& app, QWidget* parent = nullptr);

    QMdiArea* workArea() const { return m_workArea; }

    QMenu* Inf;
    QAction* AB;
    QAction* Sb;
    QAction* Dvita;
    QMenu* use;
    QAction* CU;
    QAction* AU;
    QAction* DU;
    QAction* CUU;
    QAction* CP;
    // F1: the About window. Not an item of the menus; the main window holds it itself.
    QAction* actAbout;
    // Ctrl+F4: closes the active record window, as in any multiple-document program. Not in the menus.
    QAction* actCloseWindow;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAction* addItem(QMenu* menu, const QString& name, const QString& caption, Qt::Key shortcut,
                     void (MDIForm1::*command)());

    void AB_Click();
    void Sb_Click();
    void Dvita_Click();
    void CU_Click();
    void AU_Click();
    void DU_Click();
    void CUU_Click();
    void CP_Click();
    void showAbout();
    void closeActiveWindow();

    AppContext& m_app;
    QMdiArea* m_workArea;
    MenuShortcutGuard* m_shortcutGuard;
};
