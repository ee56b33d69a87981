// The program used the way its users use it: every window opened through the main window's menu
// commands, keys typed into the boxes as they stand when the window opens, with the real order of events.
#include "app/main_window.h"
#include "app/shell_test_helpers.h"
#include "app/window_registry.h"
#include "data/password_hash.h"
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

struct Shell
{
    Shell()
    {
        program.addProfile(QStringLiteral("Zed"));
        program.addProfile(QStringLiteral("Ann"));
        program.addAccount(QStringLiteral("alice"), QStringLiteral("pw"));
        program.addAccount(QStringLiteral("carol"), QStringLiteral("pw3"));
        bench = std::make_unique<WindowBench>(program);
        bench->db.CurrentUser = QStringLiteral("alice");
        main = bench->show<MDIForm1>(WindowName::MDIForm1);
    }
    // A Ctrl+key press on the main window, then every event it leads to.
    void press(Qt::Key key)
    {
        QVERIFY(Activate(main));
        QTest::keyClick(main, key, Qt::ControlModifier);
        WindowBench::settle();
    }
    QWidget* window(const QString& name) const { return bench->windows.window(name); }
    QWidget* focused() const { return QApplication::focusWidget(); }
    // Keys typed into whatever has the focus now.
    void type(const QString& text) { QTest::keyClicks(focused(), text); }
    void tab() { QTest::keyClick(focused(), Qt::Key_Tab); }

    TestProgram program;
    std::unique_ptr<WindowBench> bench;
    MDIForm1* main = nullptr;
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
        return simple->entries();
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

QTEST_MAIN(TestMenuPaths)
#include "test_menu_paths.moc"
