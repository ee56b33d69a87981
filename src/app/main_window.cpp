/*
 * Builds the main window, its work area and two menus, and turns each command into loads, shows
 * and unloads on the shared window set. Windows are looked up by name there, not held here, so a
 * command can unload one that may not be open. The commands that open a record window first unload
 * the other record windows, while the account commands leave them alone. Commands run inside
 * RunReported; closing runs inside RunSilently and ends in QuitApplication.
 */
#include "main_window.h"

#include "accounts/change_password_dialog.h"
#include "accounts/delete_account_window.h"
#include "app/program_icon.h"
#include "app/quit_application.h"
#include "app/window_registry.h"
#include "data/database.h"
#include "profiles/delete_profile_window.h"
#include "profiles/search_window.h"
#include "ui/app_context.h"
#include "ui/failure_policy.h"
#include "ui/menu_shortcut_guard.h"
#include "ui/texture_surface.h"
#include "ui/user_interaction.h"
#include "ui/window_set.h"

#include <QAction>
#include <QCloseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>

// The nine actions with a Ctrl shortcut must exist before the guard and the event filter are set
// up, since both work on the action pointers. Each Ctrl letter is used once across the two menus.
MDIForm1::MDIForm1(AppContext& app, QWidget* parent) : QMainWindow(parent), m_app(app)
{
    setObjectName(QStringLiteral("MDIForm1"));
    setWindowTitle(QStringLiteral("Tavrel"));
    setWindowIcon(ProgramIcon());

    m_workArea = new QMdiArea(this);
    m_workArea->setObjectName(QStringLiteral("workArea"));
    m_workArea->setBackground(QColor(128, 128, 128));
    setCentralWidget(m_workArea);
    m_app.windows.setWorkArea(m_workArea);

    Inf = menuBar()->addMenu(QStringLiteral("&Info"));
    Inf->setObjectName(QStringLiteral("Inf"));
    AB = addItem(Inf, QStringLiteral("AB"), QStringLiteral("&Add Vitacard"), Qt::Key_A, &MDIForm1::AB_Click);
    Sb = addItem(Inf, QStringLiteral("Sb"), QStringLiteral("&Search Vitacard"), Qt::Key_S,
                 &MDIForm1::Sb_Click);
    Dvita = addItem(Inf, QStringLiteral("Dvita"), QStringLiteral("&Delete Vitacard"), Qt::Key_D,
                    &MDIForm1::Dvita_Click);

    use = menuBar()->addMenu(QStringLiteral("&User"));
    use->setObjectName(QStringLiteral("use"));
    CU = addItem(use, QStringLiteral("CU"), QStringLiteral("S&witch User"), Qt::Key_W, &MDIForm1::CU_Click);
    AU = addItem(use, QStringLiteral("AU"), QStringLiteral("Add Use&r"), Qt::Key_R, &MDIForm1::AU_Click);
    DU = addItem(use, QStringLiteral("DU"), QStringLiteral("De&lete User"), Qt::Key_L, &MDIForm1::DU_Click);
    CUU =
        addItem(use, QStringLiteral("CUU"), QStringLiteral("C&urrent User"), Qt::Key_U, &MDIForm1::CUU_Click);
    CP = addItem(use, QStringLiteral("CP"), QStringLiteral("Change &Password"), Qt::Key_P,
                 &MDIForm1::CP_Click);

    actAbout = new QAction(QStringLiteral("About Vitacard"), this);
    actAbout->setObjectName(QStringLiteral("actAbout"));
    actAbout->setShortcut(QKeySequence(Qt::Key_F1));
    // F1 answers in every window of the program while the main window is up, also in the dialogs that
    // stand beside it.
    actAbout->setShortcutContext(Qt::ApplicationShortcut);
    // An action in no menu must be added to a widget, or its shortcut never fires.
    addAction(actAbout);
    connect(actAbout, &QAction::triggered, this, &MDIForm1::showAbout);

    actCloseWindow = new QAction(QStringLiteral("Close Window"), this);
    actCloseWindow->setObjectName(QStringLiteral("actCloseWindow"));
    actCloseWindow->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F4));
    addAction(actCloseWindow);
    connect(actCloseWindow, &QAction::triggered, this, &MDIForm1::closeActiveWindow);

    // A text box in a record window would otherwise take Ctrl+A and the like for itself.
    m_shortcutGuard = new MenuShortcutGuard(this);
    // The same nine actions are listed in eventFilter; a new item with a shortcut belongs in both
    // lists.
    m_shortcutGuard->guard({AB, Sb, Dvita, CU, AU, DU, CUU, CP, actCloseWindow});
    // Each sub-window's own menu claims Ctrl+W and Ctrl+F4 for closing it; the main window's shortcuts
    // are the only ones.
    m_workArea->viewport()->installEventFilter(this);

    // The search window's page view goes into the work area: no black frame when it first comes.
    MakeReadyForTextureViews(this);
    // The size the window returns to when the user leaves the maximized state set next.
    resize(1024, 720);
    setWindowState(Qt::WindowMaximized);
}

// Strips clashing shortcuts from a sub-window's system menu once the sub-window is in the work
// area. The event is only observed and goes on to the base class.
bool MDIForm1::eventFilter(QObject* watched, QEvent* event)
{
    // ChildAdded would be too early: the child may still be under construction then, and the cast
    // to QMdiSubWindow would fail.
    if (watched == m_workArea->viewport() && event->type() == QEvent::ChildPolished) {
        auto* frame = qobject_cast<QMdiSubWindow*>(static_cast<QChildEvent*>(event)->child());
        if (frame && frame->systemMenu()) {
            const QList<QAction*> ours = {AB, Sb, Dvita, CU, AU, DU, CUU, CP, actCloseWindow};
            for (QAction* own : frame->systemMenu()->actions()) {
                for (const QAction* item : ours) {
                    // One match clears the whole list: a Close action with Ctrl+W and Ctrl+F4
                    // loses both as soon as Ctrl+W matches CU. Two enabled actions on one key
                    // would be ambiguous, and Qt would trigger neither.
                    if (own->shortcuts().contains(item->shortcut()))
                        own->setShortcuts({});
                }
            }
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

QAction* MDIForm1::addItem(QMenu* menu, const QString& name, const QString& caption, Qt::Key shortcut,
                           void (MDIForm1::*command)())
{
    QAction* action = menu->addAction(caption);
    action->setObjectName(name);
    // Callers pass the bare letter: Qt::Key_A becomes Ctrl+A.
    action->setShortcut(QKeySequence(Qt::CTRL | shortcut));
    connect(action, &QAction::triggered, this, command);
    return action;
}

void MDIForm1::AB_Click()
{
    RunReported(m_app.user, [&] {
        m_app.windows.unload(WindowName::Form2);
        m_app.windows.unload(WindowName::Form1);
        m_app.windows.show(WindowName::Form3);
    });
}

// The other record windows go even when the search is then refused. Form2 is not unloaded, so
// choosing the command again only shows it and refills its list.
void MDIForm1::Sb_Click()
{
    RunReported(m_app.user, [&] {
        m_app.windows.unload(WindowName::Form1);
        m_app.windows.unload(WindowName::Form3);
        // Two records are the least that open the window: a count of 0 or 1 gets the message, 2
        // goes on.
        if (m_app.db.ProfileRecords().RecordCount() > 1) {
            m_app.windows.show(WindowName::Form2);
            m_app.windows.find<Form2>(WindowName::Form2)->FillNameList();
        } else {
            m_app.user.report(
                QStringLiteral("There is one or nothing record to search.Therefore Add some Records"));
        }
    });
}

// Unlike Sb_Click, this also unloads its own window, Form1, before the count is checked, so after
// a refusal no record window is left open.
void MDIForm1::Dvita_Click()
{
    RunReported(m_app.user, [&] {
        m_app.windows.unload(WindowName::Form1);
        m_app.windows.unload(WindowName::Form2);
        m_app.windows.unload(WindowName::Form3);
        if (m_app.db.ProfileRecords().RecordCount() > 1) {
            m_app.windows.show(WindowName::Form1);
            m_app.windows.find<Form1>(WindowName::Form1)->FillNameList();
        } else {
            m_app.user.report(
                QStringLiteral("There is one or nothing record to delete.Therefore Add some Records"));
        }
    });
}

void MDIForm1::CU_Click()
{
    RunReported(m_app.user, [&] {
        m_app.windows.unload(WindowName::Form1);
        m_app.windows.unload(WindowName::Form2);
        m_app.windows.unload(WindowName::Form3);
        // While nobody is signed in, no window that changes accounts stays open, nor the card.
        m_app.windows.unload(WindowName::Dialog);
        m_app.windows.unload(WindowName::Form4);
        m_app.windows.unload(WindowName::Dialog1);
        m_app.windows.unload(WindowName::frmSplash1);
        // Hidden, not unloaded: closing this window runs closeEvent, which ends the program
        // instead of switching the user.
        m_app.windows.hide(WindowName::MDIForm1);
        // Any earlier sign-in window is dropped first, so that nothing typed there carries over to
        // the next user.
        m_app.windows.unload(WindowName::frmLogin);
        m_app.windows.load(WindowName::frmLogin);
        m_app.windows.show(WindowName::frmLogin);
    });
}

void MDIForm1::AU_Click()
{
    RunReported(m_app.user, [&] {
        m_app.windows.load(WindowName::Dialog);
        m_app.windows.show(WindowName::Dialog);
    });
}

void MDIForm1::DU_Click()
{
    RunReported(m_app.user, [&] {
        m_app.windows.load(WindowName::Form4);
        m_app.windows.show(WindowName::Form4);
        // The window must be loaded before this, because the result of find is used at once.
        m_app.windows.find<Form4>(WindowName::Form4)->FillNameList();
    });
}

void MDIForm1::CUU_Click()
{
    RunReported(m_app.user, [&] {
        m_app.windows.load(WindowName::frmSplash1);
        m_app.windows.show(WindowName::frmSplash1);
    });
}

void MDIForm1::CP_Click()
{
    RunReported(m_app.user, [&] {
        m_app.windows.load(WindowName::Dialog1);
        m_app.windows.show(WindowName::Dialog1);
        m_app.windows.find<Dialog1>(WindowName::Dialog1)->FillNameList();
    });
}

void MDIForm1::showAbout()
{
    RunReported(m_app.user, [&] { m_app.windows.show(WindowName::About); });
}

void MDIForm1::closeActiveWindow()
{
    // The record window is unloaded as the menu commands unload it, with its own unload step.
    RunReported(m_app.user, [&] {
        const QMdiSubWindow* active = m_workArea->activeSubWindow();
        if (!active)
            return;
        // The active sub-window is matched by pointer against the three record windows, to get the
        // name that unload needs. If it is none of them, nothing happens.
        for (const QString& name : {WindowName::Form1, WindowName::Form2, WindowName::Form3}) {
            if (m_app.windows.subWindow(name) == active)
                return m_app.windows.unload(name);
        }
    });
}

void MDIForm1::closeEvent(QCloseEvent* event)
{
    // The record windows close first, each with its own unload step; then the program ends.
    RunSilently([&] {
        m_app.windows.unload(WindowName::Form3);
        m_app.windows.unload(WindowName::Form2);
        m_app.windows.unload(WindowName::Form1);
    });
    // Accepted before quitting, because QuitApplication closes the database, which ends the
    // process, so code after it may not run.
    event->accept();
    // A step apart from the unloads, so that a failure caught there cannot skip the quitting.
    RunSilently([&] { QuitApplication(m_app); });
}
