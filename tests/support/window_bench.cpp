/*
 * Builds a working application context around a test's program folder and takes it down again. The
 * context refers to the bench's own database, user and window set, so the windows must be gone
 * before those members are.
 */
#include "window_bench.h"

#include "app/quit_application.h"
#include "app/window_registry.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTest>

WindowBench::WindowBench(TestProgram& testProgram, UserInteraction* seam)
    : program(testProgram), app{db, seam ? *seam : user, windows, testProgram.folder(),
                                [this] { QuitApplication(app); }}
{
    // Set before the database is opened, so an end of the process is reported to the scripted user
    // from the start.
    db.setEndProcessHook([this] { user.endProcess(); });
    program.openDatabase(db);
    RegisterWindows(app);
    m_frame = std::make_unique<QMainWindow>();
    auto* area = new QMdiArea;
    m_frame->setCentralWidget(area);
    m_frame->resize(1100, 800);
    windows.setWorkArea(area);
    m_frame->show();
}

WindowBench::~WindowBench()
{
    // Unloading may leave deferred deletes behind; settle() runs them while the members the
    // windows use still exist.
    for (const QString& name : {WindowName::frmSplash, WindowName::frmLogin, WindowName::frmSplash1,
                                WindowName::Form1, WindowName::Form2, WindowName::Form3, WindowName::Form4,
                                WindowName::Dialog, WindowName::Dialog1, WindowName::MDIForm1})
        windows.unload(name);
    settle();
}

void WindowBench::settle()
{
    // Handling one event can post others, hence several rounds. Deferred deletes are sent
    // explicitly because processEvents() does not deliver them outside a running event loop.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}
