// The whole program on a generated program folder, driven as the user drives it: what the program's
// benchmarks and its memory measurement share.
#pragma once

#include "accounts/sign_in_window.h"
#include "app/main_window.h"
#include "app/program.h"
#include "app/splash_window.h"
#include "app/window_registry.h"
#include "bench_support.h"
#include "support/scripted_interaction.h"
#include "ui/simple_combo_box.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QString>
#include <QTest>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <map>

namespace BenchProgram {

// The account of the generated program folder (Bench::makeProgramFolder).
inline const QString& UserName = Bench::AccountName;
inline const QString& UserPassword = Bench::AccountPassword;

int sizeOf(const benchmark::State& state);

// Runs the posted events, deferred deletions included, until they have settled.
void settle();

// A program folder per size, made once per run: the setting, the pictures, the page folder and a database
// with `count` generated profiles and one account.
std::map<int, QString>& madeFolders();

QString programFolderWith(int count);
QString databaseOf(int count);

// The whole program on one folder, driven as the user drives it.
class Run
{
public:
    explicit Run(int count) : m_program(m_user, programFolderWith(count)) {}

    Program& program() { return m_program; }
    ScriptedInteraction& user() { return m_user; }
    template <class W> W* window(const QString& name) { return m_program.windows().find<W>(name); }

    // Up to the sign-in window: start, then the splash's 49 ticks at once.
    void start()
    {
        m_program.start();
        QTimer* timer = window<frmSplash>(WindowName::frmSplash)->Timer1;
        timer->stop();
        for (int i = 0; i < 49; ++i)
            QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection);
    }
    bool signInShown() { return m_program.windows().isVisible(WindowName::frmLogin); }

    void typePassword()
    {
        frmLogin* login = window<frmLogin>(WindowName::frmLogin);
        login->TxtUserName->setEditText(UserName);
        login->txtPassword->setText(UserPassword);
    }
    void pressEnterToSignIn()
    {
        QTest::keyClick(window<frmLogin>(WindowName::frmLogin)->txtPassword, Qt::Key_Return);
    }
    MDIForm1* mainWindow() { return window<MDIForm1>(WindowName::MDIForm1); }

    // Signed in, with the main window active so that its shortcuts work.
    void startAndSignIn()
    {
        start();
        typePassword();
        pressEnterToSignIn();
        MDIForm1* main = mainWindow();
        if (!main || !main->isVisible())
            throw DatabaseError(QStringLiteral("the sign-in failed"));
        main->activateWindow();
        QApplication::setActiveWindow(main);
        if (!QTest::qWaitForWindowActive(main))
            throw DatabaseError(QStringLiteral("the main window did not become active"));
        settle();
    }

    void pressShortcut(Qt::Key key) { QTest::keyClick(mainWindow(), key, Qt::ControlModifier); }

    QWidget* searchWindow() { return m_program.windows().window(WindowName::Form2); }
    SimpleComboBox* nameList(const QString& window)
    {
        QWidget* w = m_program.windows().window(window);
        return w ? w->findChild<SimpleComboBox*>(QStringLiteral("Combo1")) : nullptr;
    }

private:
    ScriptedInteraction m_user;
    Program m_program;
};

// Makes `window` the active one, or throws.
void activate(QWidget* window);

} // namespace BenchProgram
