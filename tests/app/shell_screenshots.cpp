// Takes screenshots of every window on the running X display (scripts/screenshots runs it under Xvfb):
// the splash, the first-run window, the sign-in window, the main window with each menu open, the add,
// search (its name list, then a card's page) and delete windows, the account windows, the current-user
// card and the About window. Each picture is cut to its window. Usage: vitacard-shell-screenshots
// OUTPUT-FOLDER
#include "accounts/change_password_dialog.h"
#include "accounts/delete_account_window.h"
#include "accounts/sign_in_window.h"
#include "app/about_window.h"
#include "app/first_account_window.h"
#include "app/main_window.h"
#include "app/program.h"
#include "app/program_icon.h"
#include "app/program_identity.h"
#include "app/shell_test_helpers.h"
#include "app/splash_window.h"
#include "app/window_registry.h"
#include "profiles/add_profile_window.h"
#include "profiles/delete_profile_window.h"
#include "profiles/search_window.h"
#include "support/scripted_interaction.h"
#include "support/test_program.h"
#include "ui/simple_combo_box.h"
#include "ui/user_interaction.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <cstdio>

namespace {

// Drives the real Program in-process and copies the X screen after each step. main() stores the
// folder and then calls FirstRun(), which uses a program folder without accounts, and Run(), which
// uses a filled one. Both bring up windows through the program's registry and actions and pass a
// window or a rectangle to Shot(). Run() is one continuous session, so each step relies on the
// sign-in and the window state left by the steps before it. A failed picture only raises
// g_failures, which becomes the exit status at the end.
QString g_folder;
int g_failures = 0;

// Saves the part of the screen that `area` covers (a window with its pop-ups, in the program's pixels;
// with QT_SCALE_FACTOR the screen has that many more).
void Shot(const QString& name, const QRect& area, int wait = 400)
{
    // Waits with the event loop running, so that windows paint and timers go on; the picture comes
    // from the screen, not from the widget.
    QTest::qWait(wait);
    const QString path = QDir(g_folder).filePath(name + QStringLiteral(".png"));
    // Qt geometry is in scaled units, while the capture counts real screen pixels: at a ratio of
    // 2, the area 1024x720 at (0, 0) becomes 2048x1440.
    const qreal scale = QGuiApplication::primaryScreen()->devicePixelRatio();
    const QRect pixels(qRound(area.x() * scale), qRound(area.y() * scale), qRound(area.width() * scale),
                       qRound(area.height() * scale));
    const QString crop = QStringLiteral("%1x%2+%3+%4")
                             .arg(pixels.width())
                             .arg(pixels.height())
                             .arg(pixels.x())
                             .arg(pixels.y());
    // execute() blocks until the tool has ended, so the next step cannot change the screen under
    // it. It returns a negative number if the tool cannot start or crashes, so that counts as a
    // failure too. +repage drops the crop offset from the saved picture.
    if (QProcess::execute(QStringLiteral("import"),
                          {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("-crop"), crop,
                           QStringLiteral("+repage"), path}) != 0) {
        std::fprintf(stderr, "could not take %s\n", qPrintable(path));
        ++g_failures;
    } else {
        std::printf("%s\n", qPrintable(path));
    }
}

// Waits before it reads the geometry, so that a window still moving or resizing is cut where it
// ends up, then passes 0 to avoid a second wait. A child widget gives its whole top-level window;
// `window` must not be null.
void Shot(const QString& name, QWidget* window, int wait = 400)
{
    QTest::qWait(wait);
    Shot(name, window->window()->frameGeometry(), 0);
}

void FirstRun()
{
    TestProgram folder(false);
    ScriptedInteraction user;
    Program program(user, folder.folder());
    program.start();
    // Tick() delivers the 49 timeouts directly, without real time passing, so the next window can
    // be looked up on the following line.
    Tick(program.windows().find<frmSplash>(WindowName::frmSplash)->Timer1, 49);
    auto* first = program.windows().find<FirstAccountWindow>(WindowName::FirstAccount);
    QTest::keyClicks(first->txtUserName, QStringLiteral("alice"));
    QTest::keyClicks(first->txtPassword, QStringLiteral("secret"));
    QTest::keyClicks(first->txtRepeat, QStringLiteral("secret"));
    first->txtRepeat->setFocus();
    Shot(QStringLiteral("first-run"), first);
}

void Run()
{
    TestProgram folder;
    folder.addAccount(QStringLiteral("alice"), QStringLiteral("secret"));
    folder.addAccount(QStringLiteral("bob"), QStringLiteral("other"));
    folder.insertRow(QStringLiteral("vitacard"),
                     Row{QStringLiteral("Ada Lovelace"), QStringLiteral("36"),
                         QStringLiteral("12 St James's Square, London"), QStringLiteral("555-0100"),
                         QStringLiteral("ada@example.org"), QStringLiteral("Female"),
                         QStringLiteral("alice")});
    folder.insertRow(QStringLiteral("vitacard"),
                     Row{QStringLiteral("Alan Turing"), QStringLiteral("41"),
                         QStringLiteral("Hollymeade, Wilmslow"), QStringLiteral("555-0101"),
                         QStringLiteral("alan@example.org"), QStringLiteral("Male"),
                         QStringLiteral("alice")});
    folder.addProfile(QStringLiteral("Grace Hopper"));
    // Names from many alphabets, for the picture of the list in the locale's order.
    for (const char* name : {"Zoe", "Élodie", "Øberg", "Łukasz", "Ångström", "Ärger", "Ñandú", "Греция",
                             "東京", "Émile", "anna", "Ωmega", "Obrien", "O'Brien"})
        folder.addProfile(QString::fromUtf8(name));
    ScriptedInteraction user;
    Program program(user, folder.folder());
    program.start();
    auto* splash = program.windows().find<frmSplash>(WindowName::frmSplash);
    // Without this the timer would go on during the wait inside Shot() and the splash could move
    // on before its picture. Tick() below supplies the ticks instead.
    splash->Timer1->stop();
    Shot(QStringLiteral("splash"), splash);

    Tick(splash->Timer1, 49);
    auto* login = program.windows().find<frmLogin>(WindowName::frmLogin);
    QTest::keyClicks(login->txtPassword, QStringLiteral("secret"));
    login->txtPassword->setFocus();
    Shot(QStringLiteral("sign-in"), login);

    QTest::keyClick(login->txtPassword, Qt::Key_Return);
    auto* main = program.windows().find<MDIForm1>(WindowName::MDIForm1);
    // No window manager runs under Xvfb to maximise the window: a usual size in the screen's corner.
    main->setWindowState(Qt::WindowNoState);
    main->setGeometry(0, 0, 1024, 720);
    // Must match the geometry set above. Menus and record windows lie inside this area, so the
    // pictures of them reuse it.
    const QRect screenArea(0, 0, 1024, 720);
    Shot(QStringLiteral("main"), screenArea, 600);

    for (QMenu* menu : {main->Inf, main->use}) {
        // Opens the menu as a pop-up without blocking, so the code carries on to the picture while
        // the menu is up.
        main->menuBar()->setActiveAction(menu->menuAction());
        Shot(QStringLiteral("main-menu-") + menu->objectName().toLower(), screenArea);
        menu->hide();
        // Gives the screen time to lose the closed menu before the next one is pictured.
        QTest::qWait(100);
    }

    main->AB->trigger();
    auto* add = program.windows().find<Form3>(WindowName::Form3);
    const QList<std::pair<const char*, QString>> typed = {{"Text1", QStringLiteral("Grace Hopper")},
                                                          {"Text2", QStringLiteral("85")},
                                                          {"Text4", QStringLiteral("555-0102")},
                                                          {"Text5", QStringLiteral("grace@example.org")}};
    for (const auto& [box, text] : typed) {
        // Boxes are found by object name; one that is not found is left as it is, without counting
        // as a failure.
        if (auto* edit = add->findChild<QLineEdit*>(QString::fromLatin1(box))) {
            // Typing then replaces whatever the box already holds instead of adding to it.
            edit->selectAll();
            QTest::keyClicks(edit, text);
        }
    }
    if (auto* address = add->findChild<QWidget*>(QStringLiteral("Text3")))
        QTest::keyClicks(address, QStringLiteral("Arlington, Virginia"));
    Shot(QStringLiteral("add"), screenArea);

    main->Sb->trigger();
    auto* search = program.windows().find<Form2>(WindowName::Form2);
    auto* names = search->findChild<SimpleComboBox*>(QStringLiteral("Combo1"));
    {
        // The list as filled, made tall enough for this picture to show every name.
        const QRect designed = names->geometry();
        names->resize(designed.width(), 420);
        // Keeps sibling controls from covering the enlarged list.
        names->raise();
        // geometry() is relative to the parent, but Shot() needs screen coordinates. With the box
        // at (20, 30) in its parent and (220, 130) on the screen, the shift is (200, 100), which
        // puts the area at (220, 130) with its size unchanged.
        Shot(QStringLiteral("search-order"),
             names->geometry().translated(names->mapToGlobal(QPoint(0, 0)) - names->geometry().topLeft()));
        // Restores the layout, since the later search picture shows the same window.
        names->setGeometry(designed);
    }
    QLineEdit* name = names->lineEdit();
    name->selectAll();
    QTest::keyClicks(name, QStringLiteral("Ada Lovelace"));
    QTest::keyClick(name, Qt::Key_Return);
    // The progress animation, then the page view starts and shows the card's page.
    Shot(QStringLiteral("search"), screenArea, 5000);

    main->Dvita->trigger();
    Shot(QStringLiteral("delete"), screenArea);

    main->AU->trigger();
    Shot(QStringLiteral("add-account"), program.windows().window(WindowName::Dialog));
    // Shot() copies whatever is on the screen, so a window left open could cover the next one.
    program.windows().unload(WindowName::Dialog);
    main->CP->trigger();
    Shot(QStringLiteral("change-password"), program.windows().window(WindowName::Dialog1));
    program.windows().unload(WindowName::Dialog1);
    main->DU->trigger();
    Shot(QStringLiteral("delete-account"), program.windows().window(WindowName::Form4));
    program.windows().unload(WindowName::Form4);

    main->CUU->trigger();
    Shot(QStringLiteral("card"), program.windows().window(WindowName::frmSplash1));
    program.windows().unload(WindowName::frmSplash1);

    program.windows().show(WindowName::About);
    Shot(QStringLiteral("about"), program.windows().window(WindowName::About));
}

} // namespace

int main(int argc, char* argv[])
{
    // Qt requires this attribute to be set before the QApplication is created.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    SetProgramIdentity();
    QApplication application(argc, argv);
    QApplication::setWindowIcon(ProgramIcon());
    // Windows close between pictures; closing the last visible one must not make the application
    // quit early.
    QApplication::setQuitOnLastWindowClosed(false);
    // QApplication has already removed its own options from argc and argv, so "-platform xcb"
    // alone still ends here with status 2.
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT-FOLDER\n", argv[0]);
        return 2;
    }
    g_folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(g_folder);
    FirstRun();
    // Lets the first program's windows leave the screen before Run() pictures the splash.
    QTest::qWait(200);
    Run();
    // Reduced to 0 or 1 because an exit status keeps only its low eight bits: 256 failures would
    // read as success.
    return g_failures == 0 ? 0 : 1;
}
