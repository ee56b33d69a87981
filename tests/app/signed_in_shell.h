// The main window up and active with its menus, on a program folder that a test fills first, signed in
// as "alice": the place from which tests give the menu commands as a user does.
#pragma once

#include "app/main_window.h"
#include "app/shell_test_helpers.h"
#include "support/test_program.h"
#include "support/window_bench.h"
#include "ui/window_names.h"

#include <QTest>
#include <functional>
#include <memory>

struct SignedInShell
{
    // The first account is "alice" (password "pw"); `fill` then puts further records and accounts into the
    // database before it is opened.
    explicit SignedInShell(const std::function<void(TestProgram&)>& fill)
    {
        program.addAccount(QStringLiteral("alice"), QStringLiteral("pw"));
        fill(program);
        bench = std::make_unique<WindowBench>(program);
        bench->db.CurrentUser = QStringLiteral("alice");
        main = bench->show<MDIForm1>(WindowName::MDIForm1);
    }
    // A Ctrl+key press on the main window, as the user gives it, then every event it leads to.
    void press(Qt::Key key)
    {
        QVERIFY(Activate(main));
        QTest::keyClick(main, key, Qt::ControlModifier);
        WindowBench::settle();
    }
    bool visible(const QString& name) const { return bench->windows.isVisible(name); }
    bool loaded(const QString& name) const { return bench->windows.isLoaded(name); }
    QWidget* window(const QString& name) const { return bench->windows.window(name); }

    TestProgram program;
    std::unique_ptr<WindowBench> bench;
    MDIForm1* main = nullptr;
};
