// A test bench for the windows: a program folder with its database opened, the scripted user seam, the
// window set with every window of the program registered, and a work area for the record windows.
// Nothing here ends the process: CloseDatabase only counts as an end in `user.processEnds`.
#pragma once

#include "data/database.h"
#include "support/scripted_interaction.h"
#include "support/test_program.h"
#include "ui/app_context.h"
#include "ui/user_interaction.h"
#include "ui/window_set.h"

#include <QMainWindow>
#include <QMdiArea>
#include <memory>

class WindowBench
{
public:
    // Opens the database of `program` (which the test fills first) and registers every window. A main
    // window stand-in holds the work area unless the test shows the real main window.
    // With `seam`, the windows talk to it (say the real message boxes) instead of `user`.
    explicit WindowBench(TestProgram& program, UserInteraction* seam = nullptr);
    ~WindowBench();

    TestProgram& program;
    ScriptedInteraction user;
    Database db;
    WindowSet windows;
    AppContext app;

    // Shows the named window and returns it as W, waiting until it is exposed.
    template <class W> W* show(const QString& name)
    {
        W* w = qobject_cast<W*>(windows.show(name));
        settle();
        return w;
    }
    // Lets queued events (deferred deletes, focus changes) run.
    static void settle();

private:
    std::unique_ptr<QMainWindow> m_frame;
};
