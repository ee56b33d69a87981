// The About window through the real main window: F1 opens it with the program's version, maker and the
// places of its data; OK and Escape close it; it exists once.
#include "app/about_window.h"
#include "app/main_window.h"
#include "app/program_identity.h"
#include "app/shell_test_helpers.h"
#include "app/window_registry.h"
#include "profiles/add_profile_window.h"
#include "support/test_program.h"
#include "support/window_bench.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// Signed in as "alice" with the main window shown and active.
struct Shell
{
    Shell()
    {
        program.addAccount(QStringLiteral("alice"), QStringLiteral("pw"));
        bench = std::make_unique<WindowBench>(program);
        bench->db.CurrentUser = QStringLiteral("alice");
        main = bench->show<MDIForm1>(WindowName::MDIForm1);
    }
    AboutWindow* pressF1(QWidget* target)
    {
        QTest::keyClick(target, Qt::Key_F1);
        WindowBench::settle();
        return bench->windows.find<AboutWindow>(WindowName::About);
    }
    QString text(AboutWindow* about, const char* label) const
    {
        auto* found = about->findChild<QLabel*>(QString::fromLatin1(label));
        return found ? found->text() : QStringLiteral("<no label %1>").arg(QString::fromLatin1(label));
    }

    TestProgram program;
    std::unique_ptr<WindowBench> bench;
    MDIForm1* main = nullptr;
};

} // namespace

class TestAboutWindow : public QObject
{
    Q_OBJECT

private slots:
    // main() sets the metadata the window reads; the test runs the same step.
    void initTestCase() { SetProgramIdentity(); }
    void f1ShowsVersionMakerAndDataFolder_data();
    void f1ShowsVersionMakerAndDataFolder();
    void closesWithOKOrEscapeAndOpensOnce_data();
    void closesWithOKOrEscapeAndOpensOnce();
};

void TestAboutWindow::f1ShowsVersionMakerAndDataFolder_data()
{
    // Where F1 is pressed: the main window, or a text box of a window opened from it (none for the main
    // window itself).
    QTest::addColumn<QString>("window");
    QTest::newRow("main window") << QString();
    // A text box of a record window has the focus: F1 still reaches the main window.
    QTest::newRow("text box of the add window") << WindowName::Form3;
    // The add-account dialog is a window of its own beside the main window.
    QTest::newRow("text box of the add-account dialog") << WindowName::Dialog;
}

void TestAboutWindow::f1ShowsVersionMakerAndDataFolder()
{
    QFETCH(QString, window);
    Shell shell;
    QVERIFY(Activate(shell.main));
    QWidget* target = shell.main;
    if (!window.isEmpty()) {
        (window == WindowName::Form3 ? shell.main->AB : shell.main->AU)->trigger();
        WindowBench::settle();
        QWidget* opened = shell.bench->windows.window(window);
        QVERIFY(opened);
        QVERIFY(Activate(opened->window()));
        auto* name = opened->findChild<QLineEdit*>(QStringLiteral("Text1"));
        QVERIFY(name);
        name->setFocus();
        WindowBench::settle();
        QVERIFY(name->hasFocus());
        target = name;
    }
    QVERIFY(!shell.bench->windows.isLoaded(WindowName::About));

    AboutWindow* about = shell.pressF1(target);
    QVERIFY(about);
    QVERIFY(shell.bench->windows.isVisible(WindowName::About));
    QVERIFY(about->isWindow());
    QCOMPARE(about->windowTitle(), QStringLiteral("About Vitacard"));
    QCOMPARE(shell.text(about, "lblProduct"), QStringLiteral("Vitacard"));
    QCOMPARE(shell.text(about, "lblVersion"), QStringLiteral("Version 1.00"));
    QCOMPARE(shell.text(about, "lblCompany"), QStringLiteral("TAVREL"));
    QCOMPARE(shell.text(about, "lblWeb"), QStringLiteral("www.tavrel.example"));

    const QDir folder(shell.program.folder());
    QCOMPARE(shell.text(about, "lblFolder"), QDir::toNativeSeparators(folder.path()));
    QCOMPARE(shell.text(about, "lblDatabase"), QDir::toNativeSeparators(shell.program.databasePath()));
    QVERIFY(shell.text(about, "lblDatabase").endsWith(QStringLiteral("vitacard.db")));
    QCOMPARE(shell.text(about, "lblPages"), QDir::toNativeSeparators(shell.program.pageFolder()));
    QCOMPARE(shell.text(about, "lblSetting"), QDir::toNativeSeparators(folder.filePath("vitacard.ini")));
    // Where the key is, and who can read the files.
    const QString key = shell.text(about, "lblKey");
    QVERIFY2(key.contains(QStringLiteral("password in vitacard.ini, a random one made for this folder")),
             qPrintable(key));
    QVERIFY2(key.contains(QStringLiteral("Only you can read these files")), qPrintable(key));
    // Opening it touched nothing: no message, the other window (if any) still open.
    QVERIFY(shell.bench->user.messages.isEmpty());
    if (!window.isEmpty())
        QVERIFY(shell.bench->windows.isVisible(window));
}

void TestAboutWindow::closesWithOKOrEscapeAndOpensOnce_data()
{
    QTest::addColumn<bool>("escape");
    QTest::newRow("OK") << false;
    QTest::newRow("Escape") << true;
}

void TestAboutWindow::closesWithOKOrEscapeAndOpensOnce()
{
    QFETCH(bool, escape);
    Shell shell;
    QVERIFY(Activate(shell.main));
    AboutWindow* about = shell.pressF1(shell.main);
    QVERIFY(about);
    QVERIFY(Activate(shell.main));
    QCOMPARE(shell.pressF1(shell.main), about); // brought forward, not a second one

    QVERIFY(Activate(about));
    if (escape)
        QTest::keyClick(about, Qt::Key_Escape);
    else
        QTest::mouseClick(about->cmdOK, Qt::LeftButton);
    WindowBench::settle();
    QVERIFY(!shell.bench->windows.isLoaded(WindowName::About));
    // The main window goes on, and F1 opens the window afresh.
    QVERIFY(shell.main->isVisible());
    QVERIFY(Activate(shell.main));
    QVERIFY(shell.pressF1(shell.main));
}

QTEST_MAIN(TestAboutWindow)
#include "test_about_window.moc"
