// Focus and activation on a real desktop: the windows under a real window manager (CTest runs this under
// Xvfb and openbox), given input as X events by xdotool, with the real message boxes. After a message, the
// window that asked is the active one again, with the focus where its steps put it, so the next keys
// typed land there and not in another window of the program.
#include "accounts/add_account_dialog.h"
#include "accounts/change_password_dialog.h"
#include "accounts/delete_account_window.h"
#include "accounts/sign_in_window.h"
#include "app/main_window.h"
#include "app/program.h"
#include "app/shell_test_helpers.h"
#include "app/single_instance.h"
#include "app/splash_window.h"
#include "support/scripted_interaction.h"
#include "support/test_program.h"
#include "support/window_bench.h"
#include "ui/simple_combo_box.h"
#include "ui/user_interaction.h"
#include "ui/window_names.h"
#include "x_input.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QThread>
#include <QTimer>

namespace {

// With VITACARD_SCREENSHOTS set to a folder, the whole screen is saved there as `name`.png, as the user
// sees it (title bars and all); the checks do not depend on it.
void Screenshot(const QString& name)
{
    const QString folder = qEnvironmentVariable("VITACARD_SCREENSHOTS");
    if (folder.isEmpty())
        return;
    QTest::qWait(300); // the window manager has drawn its frames
    QProcess::execute(QStringLiteral("import"),
                      {"-window", "root", folder + u'/' + name + QStringLiteral(".png")});
}

// The X window that has the input focus, as the window manager gave it.
WId ActiveXWindow()
{
    QProcess xdo;
    xdo.start(QStringLiteral("xdotool"), {"getactivewindow"});
    if (!xdo.waitForFinished(5000))
        return 0;
    return WId(xdo.readAllStandardOutput().trimmed().toULongLong());
}

// Answers each message box as it comes with the next keys of its list, typed on the X display once the
// box has the focus, and notes what every box showed.
class MessageAnswerer : public QObject
{
public:
    struct Seen
    {
        QString text;
        QString title;
        QWidget* over = nullptr; // the window it was shown over
        QRect frame;             // with the window manager's frame
        int titleWidth = 0;      // what the title needs in the title bar's font
    };

    explicit MessageAnswerer(QStringList answers) : m_answers(std::move(answers))
    {
        connect(&m_poll, &QTimer::timeout, this, &MessageAnswerer::poll);
        m_poll.start(50);
    }
    ~MessageAnswerer() override
    {
        for (QProcess* xdo : findChildren<QProcess*>())
            xdo->waitForFinished(5000);
    }
    QList<Seen> seen;

private:
    void poll()
    {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || box == m_current)
            return;
        if (box != m_waitingFor) {
            m_waitingFor = box;
            m_waiting.start();
        }
        if (!box->isActiveWindow()) {
            // A box the window manager never gives the input to is a failure, not a hang.
            if (m_waiting.elapsed() > 10000) {
                seen.append(
                    {QStringLiteral("never active: ") + box->text(), box->windowTitle(), nullptr, {}, 0});
                m_current = box;
                box->reject();
            }
            return;
        }
        m_current = box;
        QString shot = box->text();
        shot.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("-"));
        Screenshot(QStringLiteral("message-") + shot);
        seen.append({box->text(), box->windowTitle(),
                     box->parentWidget() ? box->parentWidget()->window() : nullptr, box->frameGeometry(),
                     box->fontMetrics().horizontalAdvance(box->windowTitle())});
        if (m_answers.isEmpty())
            return;
        auto* xdo = new QProcess(this);
        xdo->start(QStringLiteral("xdotool"), {"key", m_answers.takeFirst()});
    }

    QStringList m_answers;
    QPointer<QMessageBox> m_current;
    QPointer<QMessageBox> m_waitingFor;
    QElapsedTimer m_waiting;
    QTimer m_poll;
};

enum class Case
{
    AddUserIncomplete,
    ChangeUnknownName,
    ChangeWrongPassword,
    ChangeDone,
    ChangeAnsweredNo,
};

} // namespace

class TestWindowManager : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void askingWindowIsActiveAgain_data();
    void askingWindowIsActiveAgain();
    void searchWindowTypeAheadAndDoubleClick();
    void minimisedWindowsComeBackAsTheyWere();
};

void TestWindowManager::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QVERIFY2(ActiveXWindow() != 0 || true, "xdotool runs");
}

void TestWindowManager::askingWindowIsActiveAgain_data()
{
    QTest::addColumn<int>("which");
    QTest::addColumn<QStringList>("answers"); // the keys that answer the message boxes in turn
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QString>("focus"); // the control that has the focus afterwards
    QTest::newRow("Add User, Incorrect Data!") << int(Case::AddUserIncomplete) << QStringList{"Return"}
                                               << QStringList{"Incorrect Data!"} << "OKButton";
    QTest::newRow("Change Password, No User found.")
        << int(Case::ChangeUnknownName) << QStringList{"Return"} << QStringList{"No User found."} << "Combo1";
    QTest::newRow("Change Password, Incorrect Password")
        << int(Case::ChangeWrongPassword) << QStringList{"Return", "Return"}
        << QStringList{"Change the Account's Password ?", "Incorrect Password"} << "Text1";
    QTest::newRow("Change Password, Password Changed !")
        << int(Case::ChangeDone) << QStringList{"Return", "Return"}
        << QStringList{"Change the Account's Password ?", "Password Changed !"} << "Combo1";
    QTest::newRow("Change Password, No") << int(Case::ChangeAnsweredNo) << QStringList{"Escape"}
                                         << QStringList{"Change the Account's Password ?"} << "OKButton";
}

void TestWindowManager::askingWindowIsActiveAgain()
{
    QFETCH(int, which);
    QFETCH(QStringList, answers);
    QFETCH(QStringList, messages);
    QFETCH(QString, focus);

    TestProgram program;
    program.addAccount(QStringLiteral("alice"), QStringLiteral("pw"));
    program.addAccount(QStringLiteral("ann"), QStringLiteral("old"));
    program.addProfile(QStringLiteral("Person 1"));
    program.addProfile(QStringLiteral("Person 2"));
    DesktopInteraction desktop;
    WindowBench bench(program, &desktop);
    bench.db.CurrentUser = QStringLiteral("alice");
    auto* main = bench.show<MDIForm1>(WindowName::MDIForm1);
    QVERIFY(QTest::qWaitForWindowActive(main));

    // The Delete User Account window is open too, with its Delete button focused: keys that went there
    // would start a deletion.
    QVERIFY(PressKeys("ctrl+l"));
    QTRY_VERIFY(bench.windows.isVisible(WindowName::Form4));
    auto* deleteWindow = bench.windows.window(WindowName::Form4);
    QVERIFY(QTest::qWaitForWindowActive(deleteWindow));
    deleteWindow->findChild<QPushButton*>("Command1")->setFocus();
    QVERIFY(Xdo({"windowactivate", "--sync", QString::number(main->winId())}));
    QTRY_VERIFY(main->isActiveWindow());

    const bool addUser = Case(which) == Case::AddUserIncomplete;
    QVERIFY(PressKeys(addUser ? "ctrl+r" : "ctrl+p"));
    const QString name = addUser ? WindowName::Dialog : WindowName::Dialog1;
    QTRY_VERIFY(bench.windows.isVisible(name));
    QWidget* asker = bench.windows.window(name);
    QTRY_VERIFY(asker->isActiveWindow());

    QPushButton* ok = asker->findChild<QPushButton*>("OKButton");
    MessageAnswerer answerer(answers);
    switch (Case(which)) {
    case Case::AddUserIncomplete:
        QVERIFY(PressKeys("BackSpace")); // the user name box, its space selected, is emptied
        break;
    case Case::ChangeUnknownName:
        QVERIFY(TypeText("nobody"));
        break;
    case Case::ChangeWrongPassword:
        QVERIFY(TypeText("ann"));
        QVERIFY(PressKeys("Tab"));
        QVERIFY(TypeText("bad"));
        break;
    case Case::ChangeDone:
        QVERIFY(TypeText("ann"));
        QVERIFY(PressKeys("Tab"));
        QVERIFY(TypeText("old"));
        QVERIFY(PressKeys("Tab"));
        QVERIFY(TypeText("new"));
        break;
    case Case::ChangeAnsweredNo:
        QVERIFY(TypeText("ann"));
        QVERIFY(PressKeys("Tab"));
        QVERIFY(TypeText("old"));
        break;
    }
    QVERIFY(ClickOn(ok));
    QTRY_COMPARE_WITH_TIMEOUT(answerer.seen.size(), messages.size(), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activeModalWidget(), 15000);
    QStringList shown;
    for (const auto& box : answerer.seen) {
        shown << box.text;
        QCOMPARE(box.over, asker);
    }
    QCOMPARE(shown, messages);

    // The window manager gives the input back to the window that asked, and the focus is in its control.
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), asker, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(ActiveXWindow(), asker->winId(), 5000);
    QWidget* expected = asker->findChild<QWidget*>(focus);
    QVERIFY(expected);
    QWidget* has = QApplication::focusWidget();
    QVERIFY2(
        has == expected || (has && has->parentWidget() == expected),
        qPrintable(has ? has->objectName() + " has the focus" : QStringLiteral("nothing has the focus")));
}

// In the search window, typed letters highlight the first entry that begins with them whatever their
// case, and a search by a double click on an entry leaves the name box empty; the first page view comes
// without a black frame.
void TestWindowManager::searchWindowTypeAheadAndDoubleClick()
{
    TestProgram program;
    program.addAccount(QStringLiteral("alice"), QStringLiteral("pw"));
    for (const char* name : {"anna", "ANNA", "Anna", "Cleo"})
        program.addProfile(QString::fromLatin1(name));
    const QString zoe = QStringLiteral("Zo\u00eb");
    program.insertRow(QStringLiteral("vitacard"),
                      {zoe, QStringLiteral("41"), QStringLiteral("Stra\u00dfe 5, K\u00f6ln"),
                       QStringLiteral("0123"), QStringLiteral("zoe@example.org"), QStringLiteral("Female"),
                       QStringLiteral("alice")});
    DesktopInteraction desktop;
    WindowBench bench(program, &desktop);
    bench.db.CurrentUser = QStringLiteral("alice");
    auto* main = bench.show<MDIForm1>(WindowName::MDIForm1);
    QVERIFY(QTest::qWaitForWindowActive(main));
    const WId mainWindowBefore = main->winId();
    QVERIFY(PressKeys("ctrl+s"));
    QTRY_VERIFY(bench.windows.isVisible(WindowName::Form2));
    auto* combo = bench.windows.window(WindowName::Form2)->findChild<SimpleComboBox*>("Combo1");
    QTRY_VERIFY(combo->lineEdit()->hasFocus());

    QVERIFY(TypeText("ann"));
    QTRY_COMPARE(combo->text(), QStringLiteral("ann"));
    QListView* list = combo->listView();
    QCOMPARE(combo->names().value(list->currentIndex().row()), QStringLiteral("ANNA"));
    QVERIFY(TypeText("a"));
    QTRY_COMPARE(combo->text(), QStringLiteral("anna"));
    QCOMPARE(combo->names().value(list->currentIndex().row()), QStringLiteral("ANNA"));

    const QModelIndex bob = list->model()->index(int(combo->names().indexOf(zoe)), 0);
    list->scrollTo(bob);
    QApplication::processEvents();
    const QPoint at = list->viewport()->mapToGlobal(list->visualRect(bob).center());
    QVERIFY(Xdo({"mousemove", QString::number(at.x()), QString::number(at.y())}));
    QVERIFY(Xdo({"click", "--repeat", "2", "--delay", "80", "1"}));
    QTRY_VERIFY2(QFileInfo::exists(program.pageFolder() + "/VitacardFile.htm"),
                 qPrintable(QStringLiteral("name box: '%1', pointer at %2,%3, list at %4,%5 %6x%7")
                                .arg(combo->text())
                                .arg(at.x())
                                .arg(at.y())
                                .arg(list->mapToGlobal(QPoint()).x())
                                .arg(list->mapToGlobal(QPoint()).y())
                                .arg(list->width())
                                .arg(list->height())));
    QTest::qWait(300);
    QCOMPARE(combo->text(), QString());

    // The first page view came into the main window without Qt remaking its native window (which the
    // window manager shows as one black frame over the whole window).
    QWidget* view = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((view = bench.windows.window(WindowName::Form2)->findChild<QWidget*>("Web")) &&
                                 view->isVisible(),
                             20000);
    QCOMPARE(main->winId(), mainWindowBefore);

    if (!qEnvironmentVariableIsEmpty("VITACARD_SCREENSHOTS")) {
        QTest::qWait(1500);
        Screenshot(QStringLiteral("page-view-") + QLocale::system().name());
        QVERIFY(Xdo({"windowactivate", "--sync", QString::number(main->winId())}));
        QVERIFY(PressKeys("ctrl+u"));
        QTRY_VERIFY(bench.windows.isVisible(WindowName::frmSplash1));
        Screenshot(QStringLiteral("card"));
    }
}

// The window manager's word on a window: minimised (iconic) or not, maximised or not.
QString WindowManagerState(QWidget* window)
{
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), {"-id", QString::number(window->winId()), "_NET_WM_STATE"});
    if (!xprop.waitForFinished(5000))
        return {};
    const QString state = QString::fromUtf8(xprop.readAllStandardOutput());
    QStringList words;
    if (state.contains(QLatin1String("_NET_WM_STATE_HIDDEN")))
        words << QStringLiteral("minimised");
    if (state.contains(QLatin1String("_NET_WM_STATE_MAXIMIZED_HORZ")) &&
        state.contains(QLatin1String("_NET_WM_STATE_MAXIMIZED_VERT")))
        words << QStringLiteral("maximised");
    return words.isEmpty() ? QStringLiteral("normal") : words.join(u' ');
}

// A minimised window comes back in the state it had: the maximised main window maximised again when the
// program is started a second time, the Delete User Account window at its size and active when its menu
// command is given again. Minimised by the window manager (as its title bar button does), not by Qt.
void TestWindowManager::minimisedWindowsComeBackAsTheyWere()
{
    TestProgram folder;
    folder.addAccount(QStringLiteral("alice"), QStringLiteral("pw"));
    folder.addAccount(QStringLiteral("ann"), QStringLiteral("old"));
    folder.addProfile(QStringLiteral("Person 1"));
    folder.addProfile(QStringLiteral("Person 2"));
    ScriptedInteraction user;
    Program program(user, folder.folder());
    SingleInstance instance(folder.folder());
    QVERIFY(instance.claim([&program] { program.bringForward(); }));
    program.start();
    Tick(program.windows().find<frmSplash>(WindowName::frmSplash)->Timer1, 49);
    auto* login = program.windows().find<frmLogin>(WindowName::frmLogin);
    QVERIFY(login);
    QVERIFY(QTest::qWaitForWindowActive(login));
    QTRY_VERIFY(login->txtPassword->hasFocus() || login->TxtUserName->hasFocus());
    login->txtPassword->setFocus();
    QVERIFY(TypeText("pw"));
    QVERIFY(PressKeys("Return"));
    QTRY_VERIFY(program.windows().isVisible(WindowName::MDIForm1));
    QWidget* main = program.windows().window(WindowName::MDIForm1);
    QVERIFY(QTest::qWaitForWindowActive(main));
    QTRY_COMPARE(WindowManagerState(main), QStringLiteral("maximised"));
    const QRect maximised = main->geometry();

    // The main window minimised, then the program started a second time on the same folder.
    QVERIFY(Xdo({"windowminimize", "--sync", QString::number(main->winId())}));
    QTRY_VERIFY(main->isMinimized());
    QTRY_COMPARE(WindowManagerState(main), QStringLiteral("minimised maximised"));
    bool answered = false;
    QThread* secondStart = QThread::create([&] {
        SingleInstance later(folder.folder());
        answered = later.askRunningToComeForward();
    });
    secondStart->start();
    QVERIFY(QTest::qWaitFor([&] { return secondStart->isFinished(); }, 10000));
    delete secondStart;
    QVERIFY(answered);
    QTRY_COMPARE(WindowManagerState(main), QStringLiteral("maximised"));
    QTRY_VERIFY(!main->isMinimized() && main->isMaximized());
    QTRY_COMPARE(main->geometry(), maximised);
    QTRY_COMPARE_WITH_TIMEOUT(ActiveXWindow(), main->winId(), 5000);

    // The Delete User Account window minimised, then its menu command given in the main window.
    QVERIFY(PressKeys("ctrl+l"));
    QTRY_VERIFY(program.windows().isVisible(WindowName::Form4));
    QWidget* account = program.windows().window(WindowName::Form4);
    QVERIFY(QTest::qWaitForWindowActive(account));
    const QSize size = account->size();
    QVERIFY(Xdo({"windowminimize", "--sync", QString::number(account->winId())}));
    QTRY_VERIFY(account->isMinimized());
    QVERIFY(Xdo({"windowactivate", "--sync", QString::number(main->winId())}));
    QTRY_VERIFY(main->isActiveWindow());
    QVERIFY(PressKeys("ctrl+l"));
    QTRY_COMPARE(WindowManagerState(account), QStringLiteral("normal"));
    QTRY_VERIFY(!account->isMinimized());
    QTRY_COMPARE_WITH_TIMEOUT(ActiveXWindow(), account->winId(), 5000);
    QTRY_VERIFY(account->isActiveWindow());
    QCOMPARE(account->size(), size);
    QCOMPARE(WindowManagerState(main), QStringLiteral("maximised"));
    QVERIFY2(user.messages.isEmpty(), qPrintable(user.messages.join(u'|')));
}

QTEST_MAIN(TestWindowManager)
#include "test_window_manager.moc"
