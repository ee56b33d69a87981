// The program used the way its users use it: every window opened through the main window's menu
// commands, keys typed into the boxes as they stand when the window opens, with the real order of events.
#include "app/main_window.h"
#include "app/shell_test_helpers.h"
#include "app/signed_in_shell.h"
#include "app/window_registry.h"
#include "data/password_hash.h"
#include "data/record_set.h"
#include "support/test_program.h"
#include "support/window_bench.h"
#include "ui/simple_combo_box.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace {

struct Shell : SignedInShell
{
    Shell()
        : SignedInShell([](TestProgram& program) {
              program.addProfile(QStringLiteral("Zed"));
              program.addProfile(QStringLiteral("Ann"));
              program.addAccount(QStringLiteral("carol"), QStringLiteral("pw3"));
          })
    {}
    QWidget* focused() const { return QApplication::focusWidget(); }
    // Keys typed into whatever has the focus now.
    void type(const QString& text) { QTest::keyClicks(focused(), text); }
    void tab() { QTest::keyClick(focused(), Qt::Key_Tab); }
};

// The text and the entries of a name box, whichever kind of combo box it is.
QString boxText(QWidget* box)
{
    if (auto* simple = qobject_cast<SimpleComboBox*>(box))
        return simple->text();
    return static_cast<QComboBox*>(box)->currentText();
}

QStringList boxEntries(QWidget* box)
{
    if (auto* simple = qobject_cast<SimpleComboBox*>(box))
        return simple->names();
    auto* combo = static_cast<QComboBox*>(box);
    QStringList entries;
    for (int i = 0; i < combo->count(); ++i)
        entries << combo->itemText(i);
    return entries;
}

// The name of the control holding the focus: a part of a combo box counts as the box.
QString focusName()
{
    for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget()) {
        if (!w->objectName().isEmpty() && !w->objectName().startsWith(QLatin1String("qt_")))
            return w->objectName();
    }
    return {};
}

} // namespace

class TestMenuPaths : public QObject
{
    Q_OBJECT

private slots:
    void commandsFillTheirLists_data();
    void commandsFillTheirLists();
    void tabOrders_data();
    void tabOrders();
    void typedAccountSignsIn();
    void typedCardIsStoredAsTyped();
    void refusedCardKeepsTheWindowAsTyped();
    void deletionsOfRecordsGoneElsewhere_data();
    void deletionsOfRecordsGoneElsewhere();
    void passwordChangedElsewhere();
    void namesGoneSinceTheListWasFilled_data();
    void namesGoneSinceTheListWasFilled();
};

void TestMenuPaths::commandsFillTheirLists_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("window");
    QTest::addColumn<QStringList>("entries");
    const QStringList names{"Ann", "Zed"};
    const QStringList accounts{"alice", "carol"};
    QTest::newRow("Ctrl+S") << int(Qt::Key_S) << WindowName::Form2 << names;
    QTest::newRow("Ctrl+D") << int(Qt::Key_D) << WindowName::Form1 << names;
    QTest::newRow("Ctrl+L") << int(Qt::Key_L) << WindowName::Form4 << accounts;
    QTest::newRow("Ctrl+P") << int(Qt::Key_P) << WindowName::Dialog1 << accounts;
}

// The list is filled and the name box is empty, when the window opens and when it is opened again.
void TestMenuPaths::commandsFillTheirLists()
{
    QFETCH(int, key);
    QFETCH(QString, window);
    QFETCH(QStringList, entries);
    Shell shell;
    shell.press(Qt::Key(key));
    QWidget* box = shell.window(window)->findChild<QWidget*>(QStringLiteral("Combo1"));
    QVERIFY(box);
    QCOMPARE(boxEntries(box), entries);
    QCOMPARE(boxText(box), QString());

    // Typed into, left for the main window, opened again.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("car"));
    QVERIFY(Activate(shell.main));
    shell.press(Qt::Key(key));
    // The delete window is opened afresh, the others come forward as they are.
    box = shell.window(window)->findChild<QWidget*>(QStringLiteral("Combo1"));
    QCOMPARE(boxEntries(box), entries);
    QCOMPARE(boxText(box), QString());
    QVERIFY(shell.bench->user.messages.isEmpty());
}

void TestMenuPaths::tabOrders_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QStringList>("order"); // from the control that has the focus when the window opens
    QTest::newRow("add") << int(Qt::Key_A)
                         << QStringList{"Text1",   "Text2",    "Text3",    "Text4",    "Text5",
                                        "Option1", "Command1", "Command4", "Command2", "Text1"};
    QTest::newRow("search") << int(Qt::Key_S) << QStringList{"Combo1", "Option1", "Command1", "Combo1"};
    QTest::newRow("delete") << int(Qt::Key_D) << QStringList{"Combo1", "Command1", "Combo1"};
}

// The whole cycle of Tab through each record window. The two option buttons are one stop, as in every
// program of the platform: the arrow keys move between them.
void TestMenuPaths::tabOrders()
{
    QFETCH(int, key);
    QFETCH(QStringList, order);
    Shell shell;
    shell.press(Qt::Key(key));
    QStringList seen{focusName()};
    for (int i = 1; i < order.size(); ++i) {
        shell.tab();
        seen << focusName();
    }
    QCOMPARE(seen, order);
}

// An account typed into the add-account dialog as it opens (each box holding its starting space) is
// stored as typed, and its owner signs in with the password typed.
void TestMenuPaths::typedAccountSignsIn()
{
    Shell shell;
    shell.press(Qt::Key_R);
    QWidget* dialog = shell.window(WindowName::Dialog);
    QCOMPARE(focusName(), QStringLiteral("Text1"));
    shell.type(QStringLiteral("bob"));
    // The password box by a click, the question and the answer by Tab from there.
    auto* password = dialog->findChild<QLineEdit*>(QStringLiteral("Text2"));
    QTest::mouseClick(password, Qt::LeftButton, {}, QPoint(password->width() - 4, password->height() / 2));
    WindowBench::settle();
    shell.type(QStringLiteral("pw2"));
    auto* question = dialog->findChild<QComboBox*>(QStringLiteral("Combo1"));
    question->setFocus(Qt::TabFocusReason);
    WindowBench::settle();
    shell.type(QStringLiteral("Pet?"));
    shell.tab(); // to the password
    shell.tab(); // to the answer
    QCOMPARE(focusName(), QStringLiteral("Text3"));
    shell.type(QStringLiteral("Rex"));
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("OKButton")), Qt::LeftButton);
    WindowBench::settle();
    QVERIFY(shell.bench->user.messages.isEmpty());

    const Row stored = shell.program.rows(QStringLiteral("Login")).back();
    QCOMPARE(stored[0], Value(QStringLiteral("bob")));
    QVERIFY(PasswordHash::matches(stored[1], QStringLiteral("pw2")));
    QCOMPARE(stored[2], Value(QStringLiteral("Pet?")));
}

// A card typed into the add window as it opens is stored as typed: no leading space in any field.
void TestMenuPaths::typedCardIsStoredAsTyped()
{
    Shell shell;
    shell.press(Qt::Key_A);
    QCOMPARE(focusName(), QStringLiteral("Text1"));
    shell.type(QStringLiteral("Zo"));
    QTest::sendKeyEvent(QTest::Click, shell.focused(), Qt::Key_unknown, QStringLiteral("ë"), Qt::NoModifier);
    shell.type(QStringLiteral(" Muller"));
    for (const QString& text : {QStringLiteral("41"), QStringLiteral("1 Road"), QStringLiteral("0123"),
                                QStringLiteral("zoe@example.org")}) {
        shell.tab();
        shell.type(text);
    }
    shell.tab();
    QTest::keyClick(shell.focused(), Qt::Key_Space); // the first option button: "Male"
    QTest::mouseClick(shell.window(WindowName::Form3)->findChild<QPushButton*>(QStringLiteral("Command1")),
                      Qt::LeftButton);
    WindowBench::settle();
    QVERIFY(shell.bench->user.messages.isEmpty());

    const Row stored = shell.program.rows(QStringLiteral("vitacard")).back();
    const Row expected{QStringLiteral("Zoë Muller"),
                       QStringLiteral("41"),
                       QStringLiteral("1 Road"),
                       QStringLiteral("0123"),
                       QStringLiteral("zoe@example.org"),
                       QStringLiteral("Male"),
                       QStringLiteral("alice")};
    QCOMPARE(stored, expected);
    // The stored record cleared the window, the option buttons too.
    auto* male = shell.window(WindowName::Form3)->findChild<QRadioButton*>(QStringLiteral("Option1"));
    QVERIFY(!male->isChecked());
}

// The database refuses the new record: one message, every box keeps what was typed, nothing stored.
void TestMenuPaths::refusedCardKeepsTheWindowAsTyped()
{
    Shell shell;
    shell.program.execute(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON vitacard "
                                         "BEGIN SELECT RAISE(ABORT, 'no room for more cards'); END"));
    shell.press(Qt::Key_A);
    const QStringList typed{"Zoe", "41", "1 Road", "0123", "zoe@example.org"};
    shell.type(typed[0]);
    for (int i = 1; i < typed.size(); ++i) {
        shell.tab();
        shell.type(typed[i]);
    }
    shell.tab();
    QWidget* form = shell.window(WindowName::Form3);
    QTest::mouseClick(form->findChild<QPushButton*>(QStringLiteral("Command1")), Qt::LeftButton);
    WindowBench::settle();

    QCOMPARE(shell.bench->user.messages.size(), 1);
    QVERIFY2(shell.bench->user.messages[0].contains(QStringLiteral("not stored")),
             qPrintable(shell.bench->user.messages[0]));
    QCOMPARE(shell.program.rows(QStringLiteral("vitacard")).size(), size_t(2));
    QCOMPARE(shell.bench->db.ProfileRecords().RecordCount(), 2);
    for (int i = 0; i < typed.size(); ++i) {
        const QString name = QStringLiteral("Text%1").arg(i + 1);
        QWidget* box = form->findChild<QWidget*>(name);
        const QString text =
            i == 2 ? static_cast<QPlainTextEdit*>(box)->toPlainText() : static_cast<QLineEdit*>(box)->text();
        QCOMPARE(text, typed[i]);
    }
}

void TestMenuPaths::deletionsOfRecordsGoneElsewhere_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("elsewhere");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("listAfter");
    QTest::newRow("card deleted") << int(Qt::Key_D) << WindowName::Form1
                                  << "DELETE FROM vitacard WHERE Name = 'Ann'"
                                  << "The record was deleted by another program since it was read."
                                  << QStringList{"Zed"};
    QTest::newRow("card changed")
        << int(Qt::Key_D) << WindowName::Form1 << "UPDATE vitacard SET age = '31' WHERE Name = 'Ann'"
        << "The record was changed by another program since it was read; it was not "
           "deleted."
        << QStringList{"Ann", "Zed"};
    QTest::newRow("account deleted") << int(Qt::Key_L) << WindowName::Form4
                                     << "DELETE FROM Login WHERE User = 'carol'"
                                     << "The record was deleted by another program since it was read."
                                     << QStringList{"alice"};
}

// A second copy of the program on the same file deleted or changed the record meanwhile: the deletion is
// refused, the user is told, and the list is filled again.
void TestMenuPaths::deletionsOfRecordsGoneElsewhere()
{
    QFETCH(int, key);
    QFETCH(QString, window);
    QFETCH(QString, elsewhere);
    QFETCH(QString, message);
    QFETCH(QStringList, listAfter);
    Shell shell;
    shell.press(Qt::Key(key));
    QWidget* w = shell.window(window);
    auto* list = w->findChild<SimpleComboBox*>(QStringLiteral("Combo1"));
    const bool account = window == WindowName::Form4;
    shell.type(account ? QStringLiteral("carol") : QStringLiteral("Ann"));
    if (account) {
        shell.tab();
        shell.type(QStringLiteral("pw3"));
    }
    shell.program.execute(elsewhere);
    QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("Command1")), Qt::LeftButton);
    WindowBench::settle();

    QCOMPARE(shell.bench->user.questions.size(), 1);
    QCOMPARE(shell.bench->user.messages.size(), 2);
    QCOMPARE(shell.bench->user.messages.back(), message);
    QCOMPARE(list->names(), listAfter);
}

// The account's password was changed by another copy meanwhile: the change is refused and said so.
void TestMenuPaths::passwordChangedElsewhere()
{
    Shell shell;
    shell.press(Qt::Key_P);
    QWidget* dialog = shell.window(WindowName::Dialog1);
    shell.type(QStringLiteral("carol"));
    shell.tab();
    shell.type(QStringLiteral("pw3"));
    shell.tab();
    shell.type(QStringLiteral("new"));
    shell.program.execute(QStringLiteral("UPDATE Login SET Question = 'Town?' WHERE User = 'carol'"));
    QTest::keyClick(shell.focused(), Qt::Key_Return);
    WindowBench::settle();

    QCOMPARE(shell.bench->user.messages,
             (QStringList{"Change the Account's Password ?",
                          "The record was changed by another program since it was read; the change was not "
                          "stored."}));
    QVERIFY(
        PasswordHash::matches(shell.program.rows(QStringLiteral("Login")).back()[1], QStringLiteral("pw3")));
    QCOMPARE(boxEntries(dialog->findChild<QWidget*>(QStringLiteral("Combo1"))),
             (QStringList{"alice", "carol"}));
}

void TestMenuPaths::namesGoneSinceTheListWasFilled_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("listAfter");
    QTest::newRow("search") << int(Qt::Key_S) << WindowName::Form2 << "No record found."
                            << QStringList{"Zed"};
    QTest::newRow("delete account") << int(Qt::Key_L) << WindowName::Form4 << "No User found."
                                    << QStringList{"alice", "carol"};
}

// The name is still in the list, but its record has left the table since the list was filled (deleted
// through the shared record set, as another window does): the window's own not-found message.
void TestMenuPaths::namesGoneSinceTheListWasFilled()
{
    QFETCH(int, key);
    QFETCH(QString, window);
    QFETCH(QString, message);
    QFETCH(QStringList, listAfter);
    Shell shell;
    shell.program.addAccount(QStringLiteral("dave"), QStringLiteral("pw4"));
    shell.bench = std::make_unique<WindowBench>(shell.program);
    shell.bench->db.CurrentUser = QStringLiteral("alice");
    shell.main = shell.bench->show<MDIForm1>(WindowName::MDIForm1);
    shell.press(Qt::Key(key));
    QWidget* w = shell.window(window);
    auto* list = w->findChild<SimpleComboBox*>(QStringLiteral("Combo1"));
    const bool account = window == WindowName::Form4;
    const QString name = account ? QStringLiteral("dave") : QStringLiteral("Ann");
    RecordSet& records = account ? shell.bench->db.AccountRecords() : shell.bench->db.ProfileRecords();
    records.MoveFirst();
    records.Find(account ? QStringLiteral("User") : QStringLiteral("Name"), name);
    records.Delete();

    QVERIFY(list->names().contains(name));
    shell.type(name);
    if (account) {
        shell.tab();
        shell.type(QStringLiteral("pw4"));
    }
    QTest::keyClick(shell.focused(), Qt::Key_Return);
    WindowBench::settle();
    QCOMPARE(shell.bench->user.messages.back(), message);
    QCOMPARE(list->names(), listAfter);
}

QTEST_MAIN(TestMenuPaths)
#include "test_menu_paths.moc"
