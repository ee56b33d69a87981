// The main window's menu commands, the current-user card, switching the user and quitting, through the real
// windows around one database.
#include "accounts/sign_in_window.h"
#include "app/current_user_card.h"
#include "app/main_window.h"
#include "app/shell_test_helpers.h"
#include "app/signed_in_shell.h"
#include "app/window_registry.h"
#include "support/test_program.h"
#include "support/window_bench.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTest>

namespace {

// Runs the main window through real key presses and mouse clicks and checks the result from
// outside: which windows are loaded or visible, which messages were shown, who the current user is
// and whether the process end was requested. Each test builds its own Shell, so no open window or
// message carries over to the next one. Loaded and visible are checked separately, because a
// hidden window stays loaded. Object identity is checked as well, by comparing pointers, to tell a
// window that was brought forward from one that was built again.
const QString SearchRefused =
    QStringLiteral("There is one or nothing record to search.Therefore Add some Records");
const QString DeleteRefused =
    QStringLiteral("There is one or nothing record to delete.Therefore Add some Records");

// A bench with `profiles` named records, signed in as "alice", the main window shown and active.
struct Shell : SignedInShell
{
    // The count decides which commands are accepted: with 2 the records "Person 1" and "Person 2"
    // exist, with 0 none is added. The lambda holds its own copy of the count, so it does not
    // depend on the constructor's argument staying alive.
    explicit Shell(int profiles)
        : SignedInShell([profiles](TestProgram& program) {
              for (int i = 0; i < profiles; ++i)
                  program.addProfile(QStringLiteral("Person %1").arg(i + 1));
          })
    {}
};

} // namespace

// Qt Test calls the private slots as tests; a slot whose name ends in _data supplies rows, and its
// partner runs once for each row. A failed QCOMPARE or QVERIFY returns from the slot at once, so
// checks placed first can guard the lines after them.
class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void designedMenus();
    void recordCommands_data();
    void recordCommands();
    void deleteWithOneRecordClosesTheAddWindowFirst();
    void searchAgainKeepsTheSearchWindow();
    void accountCommandsOpenTheirWindows_data();
    void accountCommandsOpenTheirWindows();
    void shortcutsWinOverAFocusedTextBox();
    void ctrlF4ClosesTheActiveRecordWindow_data();
    void ctrlF4ClosesTheActiveRecordWindow();
    void switchUserClosesWindowsAndSignsInAfresh();
    void cardKeepsItsNameUntilReopened();
    void cardShowsTheNameAsWritten();
    void cardClosesOnBackgroundAndLabel3Only_data();
    void cardClosesOnBackgroundAndLabel3Only();
    void closingTheMainWindowQuits();
};

void TestMainWindow::designedMenus()
{
    Shell shell(0);
    QCOMPARE(shell.main->windowTitle(), QStringLiteral("Tavrel"));
    // Tests a single bit, because the state can also carry the active flag and would then not
    // equal WindowMaximized.
    QVERIFY(shell.main->windowState() & Qt::WindowMaximized);
    QVERIFY(!shell.main->windowIcon().pixmap(32, 32).toImage().isNull());
    QCOMPARE(shell.main->windowIcon().availableSizes().size(), 7);
    QCOMPARE(shell.main->workArea()->background().color(), QColor(128, 128, 128));
    // A comparison of pointers: the registry must use the main window's own work area, not another
    // one that looks the same.
    QCOMPARE(shell.bench->windows.workArea(), shell.main->workArea());

    const QList<QAction*> menus = shell.main->menuBar()->actions();
    // Must stay ahead of the indexing below, which relies on there being two entries.
    QCOMPARE(menus.size(), 2);
    QCOMPARE(menus[0]->text(), QStringLiteral("&Info"));
    QCOMPARE(menus[0]->menu()->objectName(), QStringLiteral("Inf"));
    QCOMPARE(menus[1]->text(), QStringLiteral("&User"));
    QCOMPARE(menus[1]->menu()->objectName(), QStringLiteral("use"));

    using Item = std::tuple<QString, QString, QString>;
    // Each item is the object name, the text and the shortcut, in menu order. The letter after the
    // ampersand is the same as the shortcut's letter, for example "S&witch User" with Ctrl+W, so a
    // changed command needs both adjusted.
    const QList<Item> info = {Item{"AB", "&Add Vitacard", "Ctrl+A"}, Item{"Sb", "&Search Vitacard", "Ctrl+S"},
                              Item{"Dvita", "&Delete Vitacard", "Ctrl+D"}};
    const QList<Item> users = {Item{"CU", "S&witch User", "Ctrl+W"}, Item{"AU", "Add Use&r", "Ctrl+R"},
                               Item{"DU", "De&lete User", "Ctrl+L"}, Item{"CUU", "C&urrent User", "Ctrl+U"},
                               Item{"CP", "Change &Password", "Ctrl+P"}};
    for (const auto& [menu, items] :
         {std::pair{menus[0]->menu(), info}, std::pair{menus[1]->menu(), users}}) {
        const QList<QAction*> actions = menu->actions();
        QCOMPARE(actions.size(), items.size());
        for (int i = 0; i < items.size(); ++i) {
            QCOMPARE(actions[i]->objectName(), std::get<0>(items[i]));
            QCOMPARE(actions[i]->text(), std::get<1>(items[i]));
            QCOMPARE(actions[i]->shortcut(), QKeySequence(std::get<2>(items[i])));
        }
    }
}

void TestMainWindow::recordCommands_data()
{
    QTest::addColumn<int>("profiles");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("opened"); // empty: nothing opens
    QTest::addColumn<QString>("message");
    // Two is the smallest count that search and delete accept, so 0, 1 and 2 cover both sides of
    // the limit. With 1, Ctrl+S expects no window and the search refusal; with 2 it expects Form2
    // and no message. Ctrl+A has no minimum and opens Form3 in all three cases.
    for (int profiles : {0, 1, 2}) {
        const QByteArray n = QByteArray::number(profiles);
        QTest::newRow("Ctrl+A, " + n) << profiles << int(Qt::Key_A) << WindowName::Form3 << QString();
        QTest::newRow("Ctrl+S, " + n) << profiles << int(Qt::Key_S) << (profiles > 1 ? WindowName::Form2 : "")
                                      << (profiles > 1 ? QString() : SearchRefused);
        QTest::newRow("Ctrl+D, " + n) << profiles << int(Qt::Key_D) << (profiles > 1 ? WindowName::Form1 : "")
                                      << (profiles > 1 ? QString() : DeleteRefused);
    }
}

// Each record command leaves at most the record window it asked for; a refused count opens nothing.
void TestMainWindow::recordCommands()
{
    QFETCH(int, profiles);
    QFETCH(int, key);
    QFETCH(QString, opened);
    QFETCH(QString, message);
    Shell shell(profiles);
    shell.press(Qt::Key(key));

    // Compares the whole list, so a repeated or additional message fails as well as a wrong one.
    QCOMPARE(shell.bench->user.messages, message.isEmpty() ? QStringList() : QStringList{message});
    for (const QString& name : {WindowName::Form1, WindowName::Form2, WindowName::Form3}) {
        // When nothing should open, the expected name is empty and equals none of the three, so
        // each of them must be absent.
        QCOMPARE(shell.loaded(name), name == opened);
        QCOMPARE(shell.visible(name), name == opened);
    }
    QVERIFY(shell.visible(WindowName::MDIForm1));
}

// A refused command still has an effect: the open add window goes away although no delete window
// takes its place. One record is enough to open Form3 and too few for the other two commands.
void TestMainWindow::deleteWithOneRecordClosesTheAddWindowFirst()
{
    Shell shell(1);
    shell.press(Qt::Key_A);
    QVERIFY(shell.visible(WindowName::Form3));
    shell.press(Qt::Key_D);
    QVERIFY(!shell.loaded(WindowName::Form3));
    QCOMPARE(shell.bench->user.messages, QStringList{DeleteRefused});

    // The search refusal closes the add and delete windows too.
    shell.press(Qt::Key_A);
    shell.press(Qt::Key_S);
    QVERIFY(!shell.loaded(WindowName::Form3));
    // Looks at the last message only, since the delete refusal from the first half is still in the
    // list.
    QCOMPARE(shell.bench->user.messages.last(), SearchRefused);
}

void TestMainWindow::searchAgainKeepsTheSearchWindow()
{
    Shell shell(2);
    shell.press(Qt::Key_S);
    // A QPointer turns null when its widget is destroyed. That lets the test show first that the
    // same window survived a second Ctrl+S, and later that it was really deleted.
    const QPointer<QWidget> search = shell.bench->windows.window(WindowName::Form2);
    QVERIFY(search);
    shell.press(Qt::Key_S);
    QCOMPARE(shell.bench->windows.window(WindowName::Form2), search.data());
    QVERIFY(shell.visible(WindowName::Form2));

    // Switching to the delete window closes the search window.
    shell.press(Qt::Key_D);
    // Closing a widget and destroying it are separate steps in Qt, and only destruction clears the
    // pointer, so events are settled before it is checked.
    WindowBench::settle();
    QVERIFY(!search);
    QVERIFY(shell.visible(WindowName::Form1));
}

void TestMainWindow::accountCommandsOpenTheirWindows_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("opened");
    QTest::newRow("Ctrl+R add account") << int(Qt::Key_R) << WindowName::Dialog;
    QTest::newRow("Ctrl+L delete account") << int(Qt::Key_L) << WindowName::Form4;
    QTest::newRow("Ctrl+U current user") << int(Qt::Key_U) << WindowName::frmSplash1;
    QTest::newRow("Ctrl+P change password") << int(Qt::Key_P) << WindowName::Dialog1;
}

void TestMainWindow::accountCommandsOpenTheirWindows()
{
    QFETCH(int, key);
    QFETCH(QString, opened);
    Shell shell(2);
    // Opens a record window first, so that there is something the account command could wrongly
    // close.
    shell.press(Qt::Key_A);
    shell.press(Qt::Key(key));
    QVERIFY(shell.visible(opened));
    // The separate windows leave the record windows alone, and a second press opens no second window.
    QVERIFY(shell.visible(WindowName::Form3));
    const QPointer<QWidget> first = shell.bench->windows.window(opened);
    shell.press(Qt::Key(key));
    QCOMPARE(shell.bench->windows.window(opened), first.data());
    QVERIFY(shell.bench->user.messages.isEmpty());
}

// A QLineEdit normally takes Ctrl+A for itself as "select all". The test holds that the menu
// command wins: Form3 opens, while the box has nothing selected and its text is unchanged.
void TestMainWindow::shortcutsWinOverAFocusedTextBox()
{
    Shell shell(2);
    auto* box = new QLineEdit(QStringLiteral("typed text"));
    shell.main->workArea()->addSubWindow(box)->show();
    // The order matters: a widget gets the keyboard focus only in the active window, so the main
    // window is activated before setFocus().
    QVERIFY(Activate(shell.main));
    box->setFocus();
    QApplication::processEvents();
    QVERIFY(box->hasFocus());

    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    WindowBench::settle();
    QVERIFY(shell.visible(WindowName::Form3));
    QCOMPARE(box->selectedText(), QString());
    QCOMPARE(box->text(), QStringLiteral("typed text"));
}

void TestMainWindow::ctrlF4ClosesTheActiveRecordWindow_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("opened");
    QTest::newRow("add") << int(Qt::Key_A) << WindowName::Form3;
    QTest::newRow("search") << int(Qt::Key_S) << WindowName::Form2;
    QTest::newRow("delete") << int(Qt::Key_D) << WindowName::Form1;
}

// Ctrl+F4 closes the active record window, as in any multiple-document program, from the box that has the
// focus; with no record window open it does nothing.
void TestMainWindow::ctrlF4ClosesTheActiveRecordWindow()
{
    QFETCH(int, key);
    QFETCH(QString, opened);
    Shell shell(2);
    shell.press(Qt::Key(key));
    const QPointer<QWidget> record = shell.bench->windows.window(opened);
    QVERIFY(record && shell.visible(opened));
    // The key goes to the control inside the record window rather than to the main window, because
    // that is where it arrives when a user is typing. The ancestor check makes sure that the focus
    // really is in there.
    QWidget* focused = QApplication::focusWidget();
    QVERIFY(focused && record->isAncestorOf(focused));

    QTest::keyClick(focused, Qt::Key_F4, Qt::ControlModifier);
    WindowBench::settle();
    // Three separate traces must be gone: the registry's entry, the window object and the frame
    // that held it in the work area.
    QVERIFY(!shell.loaded(opened));
    QVERIFY(!record);
    QVERIFY(shell.main->workArea()->subWindowList().isEmpty());

    // No record window is left now, so the same key must neither close the main window nor end the
    // process.
    shell.press(Qt::Key_F4);
    QVERIFY(shell.visible(WindowName::MDIForm1));
    QVERIFY(shell.bench->user.messages.isEmpty());
    QCOMPARE(shell.bench->user.processEnds, 0);
}

void TestMainWindow::switchUserClosesWindowsAndSignsInAfresh()
{
    Shell shell(2);
    shell.press(Qt::Key_A);
    for (Qt::Key key : {Qt::Key_R, Qt::Key_L, Qt::Key_P, Qt::Key_U})
        shell.press(key);
    // Leaves an old sign-in window loaded but hidden. Its pointer must be null after the switch,
    // which proves that the sign-in window shown then is a new one.
    const QPointer<QWidget> before = shell.bench->windows.show(WindowName::frmLogin);
    shell.bench->windows.hide(WindowName::frmLogin);
    shell.press(Qt::Key_W);

    for (const QString& name : {WindowName::Form1, WindowName::Form2, WindowName::Form3, WindowName::Dialog,
                                WindowName::Form4, WindowName::Dialog1, WindowName::frmSplash1})
        QVERIFY2(!shell.loaded(name), qPrintable(name));
    // The main window is only hidden during the switch, and hiding it must not count as quitting;
    // the same object comes back after the sign-in.
    QVERIFY(shell.loaded(WindowName::MDIForm1));
    QVERIFY(!shell.visible(WindowName::MDIForm1));
    QVERIFY(!before);
    auto* login = shell.bench->windows.find<frmLogin>(WindowName::frmLogin);
    QVERIFY(login && login->isVisible());
    QCOMPARE(login->TxtUserName->currentText(), QStringLiteral("alice"));
    QCOMPARE(shell.bench->db.CurrentUser, QStringLiteral("alice"));
    QCOMPARE(shell.bench->user.processEnds, 0);

    // An accepted sign-in brings the same main window back.
    QTest::keyClicks(login->txtPassword, QStringLiteral("pw"));
    QTest::keyClick(login->txtPassword, Qt::Key_Return);
    QCOMPARE(shell.bench->windows.find<MDIForm1>(WindowName::MDIForm1), shell.main);
    QVERIFY(shell.visible(WindowName::MDIForm1));
    QVERIFY(!login->isVisible());
    QVERIFY(shell.bench->user.messages.isEmpty());
}

// A name that looks like markup is shown as typed, tags and all, never rendered as markup.
void TestMainWindow::cardShowsTheNameAsWritten()
{
    Shell shell(2);
    shell.bench->db.CurrentUser = QStringLiteral("<b>Bo</b>");
    shell.press(Qt::Key_U);
    auto* card = shell.bench->windows.find<frmSplash1>(WindowName::frmSplash1);
    QVERIFY(card);
    // text() returns the string as it was set, however the label draws it, so this check alone
    // cannot rule out markup. The width measured next can.
    QCOMPARE(card->Label3->text(), QStringLiteral("<b>Bo</b>"));
    // As wide as the whole text with its tags (rendered as markup, only "Bo" would show).
    const int shown = card->Label3->sizeHint().width() - card->Label3->contentsMargins().left() -
                      card->Label3->contentsMargins().right();
    QVERIFY(qAbs(shown - card->Label3->fontMetrics().horizontalAdvance(QStringLiteral("<b>Bo</b>"))) <= 2);
}

// The card takes the name when it is opened. A second Ctrl+U with the card still open finds the
// same card, still showing "alice" although the current user is "bob"; only closing and reopening
// it shows the new name.
void TestMainWindow::cardKeepsItsNameUntilReopened()
{
    Shell shell(2);
    shell.press(Qt::Key_U);
    auto* card = shell.bench->windows.find<frmSplash1>(WindowName::frmSplash1);
    QVERIFY(card);
    QCOMPARE(card->Label3->text(), QStringLiteral("alice"));

    // A sign-in attempt whose name matches changes the current user, even with a wrong password.
    shell.bench->db.AccountRecords().AddNew();
    shell.bench->db.AccountRecords().SetField(QStringLiteral("User"), QStringLiteral("bob"));
    shell.bench->db.AccountRecords().Update();
    auto* login = shell.bench->show<frmLogin>(WindowName::frmLogin);
    login->TxtUserName->setEditText(QStringLiteral("bob"));
    QTest::mouseClick(login->CmdOK, Qt::LeftButton);
    QCOMPARE(shell.bench->db.CurrentUser, QStringLiteral("bob"));
    shell.bench->windows.hide(WindowName::frmLogin);

    shell.press(Qt::Key_U);
    QCOMPARE(shell.bench->windows.find<frmSplash1>(WindowName::frmSplash1), card);
    QCOMPARE(card->Label3->text(), QStringLiteral("alice"));

    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(20, card->height() - 10));
    WindowBench::settle();
    QVERIFY(!shell.loaded(WindowName::frmSplash1));
    shell.press(Qt::Key_U);
    // Looked up again because the earlier pointer belongs to the card that was just closed.
    card = shell.bench->windows.find<frmSplash1>(WindowName::frmSplash1);
    QCOMPARE(card->Label3->text(), QStringLiteral("bob"));
}

void TestMainWindow::cardClosesOnBackgroundAndLabel3Only_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("gesture");
    QTest::addColumn<bool>("closes");
    // An empty target stands for the card itself. The rows show that closing takes a left press
    // and a release on the same spot: a press alone, or a release outside, leaves the card open.
    for (const char* target : {"", "Label3"}) {
        const QString on = QString::fromLatin1(target);
        const char* where = *target ? target : "background";
        QTest::addRow("%s, click", where) << on << "click" << true;
        QTest::addRow("%s, double click", where) << on << "double click" << true;
        QTest::addRow("%s, press only", where) << on << "press" << false;
        QTest::addRow("%s, released outside", where) << on << "release outside" << false;
        QTest::addRow("%s, right click", where) << on << "right click" << false;
        QTest::addRow("%s, middle click", where) << on << "middle click" << false;
    }
    QTest::newRow("Label1, click") << "Label1"
                                   << "click" << false;
    QTest::newRow("Label1, double click") << "Label1"
                                          << "double click" << false;
    QTest::newRow("Label2, click") << "Label2"
                                   << "click" << false;
    QTest::newRow("Label2, double click") << "Label2"
                                          << "double click" << false;
    QTest::newRow("Escape") << ""
                            << "Escape" << true;
}

void TestMainWindow::cardClosesOnBackgroundAndLabel3Only()
{
    QFETCH(QString, target);
    QFETCH(QString, gesture);
    QFETCH(bool, closes);
    Shell shell(0);
    shell.press(Qt::Key_U);
    auto* card = shell.bench->windows.find<frmSplash1>(WindowName::frmSplash1);
    QVERIFY(card && card->isVisible());
    QCOMPARE(card->size(), QSize(344 + 6, 172 + 6));
    QVERIFY(card->windowFlags() & Qt::FramelessWindowHint);

    // The cast gives both branches a common type, since a card pointer and a label pointer do not
    // convert to each other.
    QWidget* clicked = target.isEmpty() ? static_cast<QWidget*>(card) : card->findChild<QLabel*>(target);
    QVERIFY(clicked);
    // Positions are relative to the clicked widget. The card is 178 high, so its background is
    // clicked at (20, 168); a label is clicked near its top left corner.
    const QPoint at = target.isEmpty() ? QPoint(20, card->height() - 10) : QPoint(3, 3);
    if (gesture == "click") {
        QTest::mouseClick(clicked, Qt::LeftButton, {}, at);
    } else if (gesture == "double click") {
        // The press and release that begin a double click already close the card; what follows goes
        // nowhere.
        QTest::mouseDClick(clicked, Qt::LeftButton, {}, at);
    } else if (gesture == "press") {
        QTest::mousePress(clicked, Qt::LeftButton, {}, at);
    } else if (gesture == "release outside") {
        QTest::mousePress(clicked, Qt::LeftButton, {}, at);
        // Negative coordinates lie outside the widget that was pressed.
        QTest::mouseRelease(clicked, Qt::LeftButton, {}, QPoint(-5, -5));
    } else if (gesture == "right click") {
        QTest::mouseClick(clicked, Qt::RightButton, {}, at);
        QTest::mouseDClick(clicked, Qt::RightButton, {}, at);
    } else if (gesture == "middle click") {
        QTest::mouseClick(clicked, Qt::MiddleButton, {}, at);
    } else if (gesture == "Escape") {
        QTest::keyClick(card, Qt::Key_Escape);
    }
    WindowBench::settle();
    QCOMPARE(!shell.loaded(WindowName::frmSplash1), closes);
}

void TestMainWindow::closingTheMainWindowQuits()
{
    Shell shell(2);
    shell.press(Qt::Key_A);
    shell.press(Qt::Key_P);
    shell.press(Qt::Key_U);
    // Loaded but never shown, so that the quit meets a hidden window too.
    shell.bench->windows.load(WindowName::frmLogin);
    // Makes the later check meaningful: the database was open until the main window closed.
    QVERIFY(shell.bench->db.isOpen());

    QVERIFY(shell.main->close());
    WindowBench::settle();
    QVERIFY(!shell.loaded(WindowName::Form3));
    QVERIFY(!shell.loaded(WindowName::Dialog1));
    QVERIFY(!shell.loaded(WindowName::frmSplash1));
    QVERIFY(!shell.loaded(WindowName::MDIForm1));
    QVERIFY(!shell.bench->db.isOpen());
    // Exactly one request to end the process, although several windows close along the way.
    QCOMPARE(shell.bench->user.processEnds, 1);
    // The hidden sign-in window ends with the process, without its unload step.
    QVERIFY(shell.loaded(WindowName::frmLogin));
}

QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
