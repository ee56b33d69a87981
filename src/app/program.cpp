#include "program.h"

#include "app/quit_application.h"
#include "app/window_registry.h"
#include "ui/user_interaction.h"

#include <QWidget>

Program::Program(UserInteraction& user, const QString& programFolder)
    : m_app{m_db, user, m_windows, programFolder, [this] { QuitApplication(m_app); }}
{
    // Closing the database ends the process through the user seam, so that tests can watch the end.
    m_db.setEndProcessHook([this] { m_app.user.endProcess(); });
    RegisterWindows(m_app);
}

Program::~Program() = default;

void Program::start()
{
    m_windows.show(WindowName::frmSplash);
}

void Program::bringForward()
{
    for (const QString& name :
         {WindowName::MDIForm1, WindowName::frmLogin, WindowName::FirstAccount, WindowName::frmSplash}) {
        if (!m_windows.isVisible(name))
            continue;
        RestoreWindow(m_windows.window(name));
        return;
    }
}
