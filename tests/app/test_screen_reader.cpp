// The windows as a screen reader meets them over AT-SPI. CTest runs this on a private D-Bus session whose
// accessibility bus says a screen reader runs (with_screen_reader.sh), under Xvfb and openbox, with the
// input as X events (xdotool); what a screen reader finds and hears is read by pyatspi
// (screen_reader_probe.py), an AT-SPI client in a process of its own.
#include "app/main_window.h"
#include "support/test_program.h"
#include "support/window_bench.h"
#include "ui/simple_combo_box.h"
#include "ui/window_names.h"
#include "x_input.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>

namespace {

QString ProbeScript()
{
    return qEnvironmentVariable("VITACARD_SOURCE_DIR") + QStringLiteral("/tests/app/screen_reader_probe.py");
}

QString OwnProcess()
{
    return QString::number(QCoreApplication::applicationPid());
}

// Starts the probe with `args` (Debian's own Python, which has pyatspi). The caller waits with the event
// loop running: the probe's questions are answered by this process's AT-SPI bridge.
void StartProbe(QProcess& probe, const QStringList& args)
{
    probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    probe.start(QStringLiteral("/usr/bin/python3"), QStringList{ProbeScript()} + args);
}

QJsonObject Tree()
{
    QProcess probe;
    StartProbe(probe, {"tree", OwnProcess()});
    if (!QTest::qWaitFor([&] { return probe.state() == QProcess::NotRunning; }, 30000))
        probe.kill();
    return QJsonDocument::fromJson(probe.readAllStandardOutput()).object();
}

// Two accounts and two cards, stored before the database is opened.
struct Stored
{
    Stored()
    {
        program.addAccount(QStringLiteral("alice"), QStringLiteral("pw"));
        program.addAccount(QStringLiteral("ann"), QStringLiteral("old"));
        program.addProfile(QStringLiteral("Person 1"));
        program.addProfile(QStringLiteral("Person 2"));
    }
    TestProgram program;
};

// The program signed in as "alice", its main window shown, as a screen reader user meets it.
struct Desktop : Stored
{
    Desktop()
    {
        bench.db.CurrentUser = QStringLiteral("alice");
        main = bench.show<MDIForm1>(WindowName::MDIForm1);
    }
    WindowBench bench{program};
    MDIForm1* main = nullptr;
};

} // namespace

class TestScreenReader : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void windowsAndComboBoxes_data();
    void windowsAndComboBoxes();
    void deletionIsSpoken_data();
    void deletionIsSpoken();
};

void TestScreenReader::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    // Qt serves AT-SPI once it has found the accessibility bus and its "screen reader runs" flag.
    QTRY_VERIFY_WITH_TIMEOUT(QAccessible::isActive(), 10000);
}

void TestScreenReader::windowsAndComboBoxes_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("keys");  // the main window's command that opens it; none: shown directly
    QTest::addColumn<QString>("typed"); // typed into the window's first box once it is open
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("comboBoxes"); // the names of its drop-down boxes, in order
    QTest::newRow("main window") << WindowName::MDIForm1 << ""
                                 << ""
                                 << "frame"
                                 << "" << QStringList();
    QTest::newRow("sign-in") << WindowName::frmLogin << ""
                             << ""
                             << "dialog"
                             << "Login" << QStringList{"User Name"};
    QTest::newRow("add account") << WindowName::Dialog << "ctrl+r"
                                 << ""
                                 << "dialog"
                                 << "Add User Accounts" << QStringList{"Your Question"};
    QTest::newRow("change password") << WindowName::Dialog1 << "ctrl+p"
                                     << "ann"
                                     << "dialog"
                                     << "Change Password" << QStringList{"UserName"};
    QTest::newRow("delete account") << WindowName::Form4 << "ctrl+l"
                                    << "ann"
                                    << "dialog"
                                    << "Delete User Account" << QStringList();
    QTest::newRow("current user") << WindowName::frmSplash1 << "ctrl+u"
                                  << ""
                                  << "dialog"
                                  << "Current User: alice" << QStringList();
}

// Each separate window is a dialog or a frame named by its title or purpose, never a nameless filler; a
// drop-down box is named by its label (not by the text in it), and its edit line says the same.
void TestScreenReader::windowsAndComboBoxes()
{
    QFETCH(QString, window);
    QFETCH(QString, keys);
    QFETCH(QString, typed);
    QFETCH(QString, role);
    QFETCH(QString, name);
    QFETCH(QStringList, comboBoxes);

    Desktop desktop;
    QVERIFY(QTest::qWaitForWindowActive(desktop.main));
    QWidget* form = nullptr;
    if (keys.isEmpty()) {
        form = desktop.bench.windows.show(window);
    } else {
        QVERIFY(PressKeys(keys));
        QTRY_VERIFY(desktop.bench.windows.isVisible(window));
        form = desktop.bench.windows.window(window);
    }
    QVERIFY(QTest::qWaitForWindowActive(form));
    if (!typed.isEmpty())
        QVERIFY(TypeText(typed));
    if (name.isEmpty())
        name = form->windowTitle();

    const QJsonObject tree = Tree();
    QVERIFY2(tree.contains("windows"), QJsonDocument(tree).toJson().constData());
    QJsonObject found;
    for (const QJsonValue w : tree.value("windows").toArray()) {
        if (w["name"].toString() == name && w["showing"].toBool())
            found = w.toObject();
    }
    QVERIFY2(!found.isEmpty(), qPrintable(name + QStringLiteral(" not among ") +
                                          QJsonDocument(tree.value("windows").toArray()).toJson()));
    QCOMPARE(found["role"].toString(), role);

    QStringList names;
    for (const QJsonValue box : found["comboBoxes"].toArray()) {
        names << box["name"].toString();
        QVERIFY2(box["labels"].toArray().size() == 1,
                 qPrintable(box["name"].toString() + QStringLiteral(": no label")));
        QCOMPARE(box["editName"].toString(), box["name"].toString());
    }
    QCOMPARE(names, comboBoxes);
    // The text stays the box's value: what the edit line holds.
    for (QComboBox* box : form->findChildren<QComboBox*>()) {
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(box);
        QVERIFY(face);
        QCOMPARE(face->text(QAccessible::Value), box->currentText());
    }
}

void TestScreenReader::deletionIsSpoken_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QStringList>("typed"); // typed in turn, with a Tab between them
    QTest::addColumn<QString>("status");
    QTest::newRow("account") << WindowName::Form4 << "ctrl+l" << QStringList{"ann", "old"}
                             << "The Account deleted!";
    QTest::newRow("record") << WindowName::Form1 << "ctrl+d" << QStringList{"Person 2"}
                            << "The Record deleted!";
}

// The status line that says a deletion is done is spoken at once: it appears as a notification, the
// event Orca speaks wherever the focus is (a name change of a label it only speaks when focused).
void TestScreenReader::deletionIsSpoken()
{
    QFETCH(QString, window);
    QFETCH(QString, keys);
    QFETCH(QStringList, typed);
    QFETCH(QString, status);

    Desktop desktop;
    QVERIFY(QTest::qWaitForWindowActive(desktop.main));
    QVERIFY(PressKeys(keys));
    QTRY_VERIFY2(desktop.bench.windows.isVisible(window), qPrintable(desktop.bench.user.messages.join(u'|')));
    QWidget* form = desktop.bench.windows.window(window);
    QTRY_VERIFY(form->findChild<SimpleComboBox*>("Combo1")->lineEdit()->hasFocus());

    QProcess listener;
    StartProbe(listener, {"listen", OwnProcess(), "60"});
    QVERIFY(QTest::qWaitFor([&] { return listener.canReadLine(); }, 15000));
    QCOMPARE(listener.readLine().trimmed(), QByteArray("listening"));

    for (qsizetype i = 0; i < typed.size(); ++i) {
        if (i > 0)
            QVERIFY(PressKeys("Tab"));
        QVERIFY(TypeText(typed[i]));
    }
    // The question "Delete ... ?" is answered Yes by the scripted user.
    QVERIFY(ClickOn(form->findChild<QPushButton*>("Command1")));
    QTRY_VERIFY(desktop.bench.user.messages.size() == 1);

    QStringList heard;
    bool spoken = false;
    (void)QTest::qWaitFor(
        [&] {
            while (listener.canReadLine()) {
                const QByteArray line = listener.readLine().trimmed();
                heard << QString::fromUtf8(line);
                const QJsonObject event = QJsonDocument::fromJson(line).object();
                spoken = spoken ||
                         (event["type"] == QStringLiteral("object:state-changed:showing") &&
                          event["detail1"].toInt() == 1 && event["role"] == QStringLiteral("notification") &&
                          event["name"].toString() == status);
            }
            return spoken;
        },
        10000);
    listener.closeWriteChannel();
    QVERIFY(QTest::qWaitFor([&] { return listener.state() == QProcess::NotRunning; }, 10000));
    QVERIFY2(spoken, qPrintable(QStringLiteral("heard: ") + heard.join(u'\n')));
    QCOMPARE(desktop.bench.user.messages,
             QStringList{typed.size() > 1 ? "Delete the Account ?" : "Delete the Record ?"});
}

QTEST_MAIN(TestScreenReader)
#include "test_screen_reader.moc"
