// Every window as a screen reader meets it: each control that takes the focus has a name, each label that
// names a box is its buddy and gives it its name, buttons say their captions, pictures are described,
// and the record windows' captions carry no access keys. And as a large screen shows it: no caption is
// cut. The windows are reached as the user reaches them: the start of the program, the sign-in, the main
// window's commands.
#include "accounts/sign_in_window.h"
#include "app/main_window.h"
#include "app/program.h"
#include "app/shell_test_helpers.h"
#include "app/splash_window.h"
#include "app/window_registry.h"
#include "support/scripted_interaction.h"
#include "support/test_program.h"
#include "support/window_bench.h"
#include "ui/design_helpers.h"
#include "ui/simple_combo_box.h"
#include "ui/user_interaction.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QTest>
#include <QTimer>

namespace {

// A control's place in its window by object names ("Combo1/QLineEdit"), for the failure messages.
QString PathOf(const QWidget* control, const QWidget* window)
{
    QStringList parts;
    for (const QWidget* w = control; w && w != window; w = w->parentWidget())
        parts.prepend(w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                                : w->objectName());
    return parts.join(u'/');
}

QString AccessibleText(QObject* object, QAccessible::Text kind)
{
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(object);
    return face ? face->text(kind) : QString();
}

// The labels a screen reader finds for a control (its buddies).
QList<QObject*> LabelsOf(QObject* control)
{
    QList<QObject*> labels;
    if (QAccessibleInterface* face = QAccessible::queryAccessibleInterface(control)) {
        for (const auto& [label, relation] : face->relations(QAccessible::Label))
            labels.append(label->object());
    }
    return labels;
}

// What a screen reader says a control is: its name, or for a combo box, whose name on some platforms is
// its text, the label it is labelled by.
bool HasName(QObject* control)
{
    if (!AccessibleText(control, QAccessible::Name).trimmed().isEmpty())
        return true;
    for (QObject* label : LabelsOf(control)) {
        if (!AccessibleText(label, QAccessible::Name).trimmed().isEmpty())
            return true;
    }
    return false;
}

// The program from its start with two cards and the account "alice", or with no account at all.
struct Session
{
    explicit Session(bool withAccount)
    {
        if (withAccount) {
            folder.addAccount(QStringLiteral("alice"), QStringLiteral("secret"));
            folder.addProfile(QStringLiteral("Ada Lovelace"));
            folder.addProfile(QStringLiteral("Alan Turing"));
        }
        program.start();
    }
    void passSplash() { Tick(program.windows().find<frmSplash>(WindowName::frmSplash)->Timer1, 49); }
    MDIForm1* signIn()
    {
        passSplash();
        auto* login = program.windows().find<frmLogin>(WindowName::frmLogin);
        if (!login)
            return nullptr;
        QTest::keyClicks(login->txtPassword, QStringLiteral("secret"));
        QTest::keyClick(login->txtPassword, Qt::Key_Return);
        WindowBench::settle();
        return program.windows().find<MDIForm1>(WindowName::MDIForm1);
    }

    // Reaches `window` as the user does (see the "reach" column of the tables) and gives it in `form`.
    void open(const QString& window, const QString& reach, QWidget** form)
    {
        if (reach == QLatin1String("splash")) {
            passSplash();
        } else if (reach != QLatin1String("start")) {
            MDIForm1* main = signIn();
            QVERIFY(main);
            if (reach != QLatin1String("sign-in")) {
                const QString command = reach.section(u'+', 0, 0);
                auto* action = main->findChild<QAction*>(command);
                QVERIFY2(action, qPrintable(command));
                action->trigger();
                WindowBench::settle();
            }
            if (reach.endsWith(QLatin1String("+page"))) {
                QWidget* search = program.windows().window(WindowName::Form2);
                QLineEdit* name = search->findChild<SimpleComboBox*>(QStringLiteral("Combo1"))->lineEdit();
                name->selectAll();
                QTest::keyClicks(name, QStringLiteral("Ada Lovelace"));
                QTest::keyClick(name, Qt::Key_Return);
                Tick(search->findChild<QTimer*>(QStringLiteral("Timer1")), 10);
                auto* page = search->findChild<QWidget*>(QStringLiteral("Web"));
                QVERIFY(page && page->isVisible());
            }
        }
        QVERIFY(user.messages.isEmpty());
        *form = program.windows().window(window);
        QVERIFY2(*form && program.windows().isVisible(window), qPrintable(window));
    }

    TestProgram folder;
    ScriptedInteraction user;
    Program program{user, folder.folder()};
};

} // namespace

class TestAccessibility : public QObject
{
    Q_OBJECT

private slots:
    void everyControlIsNamed_data();
    void everyControlIsNamed();
    void captionsFit_data() { everyControlIsNamed_data(); }
    void captionsFit();
    void windowsAreDialogsOrFrames_data() { everyControlIsNamed_data(); }
    void windowsAreDialogsOrFrames();
};

void TestAccessibility::everyControlIsNamed_data()
{
    QTest::addColumn<QString>("window");
    // How the window is reached: "start", "splash" (its ticks), "sign-in" (with the password), or the
    // object name of the main window's command that opens it.
    QTest::addColumn<QString>("reach");
    // Each "label|box|name": the label is the box's buddy and the box is called by that name.
    QTest::addColumn<QStringList>("labelled");
    // The record windows' captions show no access keys.
    QTest::addColumn<bool>("accessKeys");

    QTest::newRow("splash") << WindowName::frmSplash << "start" << QStringList() << true;
    QTest::newRow("first account") << WindowName::FirstAccount << "splash"
                                   << QStringList{"lblUserName|txtUserName|User Name",
                                                  "lblPassword|txtPassword|Password",
                                                  "lblRepeat|txtRepeat|Password again"}
                                   << true;
    QTest::newRow("sign-in") << WindowName::frmLogin << "splash"
                             << QStringList{"lblLabels(0)|TxtUserName|User Name",
                                            "lblLabels(1)|txtPassword|Password"}
                             << true;
    QTest::newRow("main window") << WindowName::MDIForm1 << "sign-in" << QStringList() << true;
    QTest::newRow("add") << WindowName::Form3 << "AB"
                         << QStringList{"Label1|Text1|Name", "Label2|Text2|Age", "Label3|Text3|Address",
                                        "Label4|Text4|Phone", "Label5|Text5|Email"}
                         << false;
    QTest::newRow("search") << WindowName::Form2 << "Sb" << QStringList{"Label3|Combo1|Name"} << false;
    QTest::newRow("search with a page")
        << WindowName::Form2 << "Sb+page" << QStringList{"Label3|Combo1|Name"} << false;
    QTest::newRow("delete") << WindowName::Form1 << "Dvita" << QStringList{"Label1|Combo1|Name"} << false;
    QTest::newRow("add account") << WindowName::Dialog << "AU"
                                 << QStringList{"Label2|Text1|UserName", "Label3|Text2|Password",
                                                "Label1|Combo1|Your Question", "Label4|Text3|Your Answer"}
                                 << true;
    QTest::newRow("change password") << WindowName::Dialog1 << "CP"
                                     << QStringList{"Label1|Combo1|UserName", "Label2|Text1|Old Password",
                                                    "Label3|Text2|New Password"}
                                     << true;
    QTest::newRow("delete account") << WindowName::Form4 << "DU"
                                    << QStringList{"Label1|Combo1|UserName", "Label2|Text1|Password"} << true;
    QTest::newRow("current user") << WindowName::frmSplash1 << "CUU" << QStringList() << true;
    QTest::newRow("about") << WindowName::About << "actAbout" << QStringList() << true;
}

void TestAccessibility::everyControlIsNamed()
{
    QFETCH(QString, window);
    QFETCH(QString, reach);
    QFETCH(QStringList, labelled);
    QFETCH(bool, accessKeys);

    Session session(window != WindowName::FirstAccount);
    QWidget* form = nullptr;
    session.open(window, reach, &form);
    if (QTest::currentTestFailed())
        return;
    QWidget* root = session.program.windows().subWindow(window);
    if (!root)
        root = form;

    QList<QWidget*> controls = root->findChildren<QWidget*>();
    controls.prepend(root);
    for (QWidget* control : std::as_const(controls)) {
        if (control->focusPolicy() == Qt::NoFocus || !control->isVisibleTo(root))
            continue;
        const QString where = window + QStringLiteral(": ") + PathOf(control, root);
        QVERIFY2(QAccessible::queryAccessibleInterface(control), qPrintable(where));
        QVERIFY2(HasName(control), qPrintable(where + QStringLiteral(" takes the focus and has no name")));
    }

    for (const QString& entry : std::as_const(labelled)) {
        const QStringList parts = entry.split(u'|');
        auto* label = form->findChild<QLabel*>(parts[0]);
        auto* box = form->findChild<QWidget*>(parts[1]);
        QVERIFY2(label && box, qPrintable(entry));
        QVERIFY2(label->buddy() == box, qPrintable(entry + QStringLiteral(": not the buddy")));
        QVERIFY2(LabelsOf(box).contains(label), qPrintable(entry + QStringLiteral(": not labelled")));
        QCOMPARE(box->accessibleName(), parts[2]);
        // What a screen reader says for the box itself: its label, never the text in it (which is what Qt
        // gives a drop-down box on Linux), which stays its value.
        QCOMPARE(AccessibleText(box, QAccessible::Name), parts[2]);
        if (auto* drop = qobject_cast<QComboBox*>(box))
            QCOMPARE(AccessibleText(box, QAccessible::Value), drop->currentText());
        // The parts of a composite box that take the focus say the same name.
        for (QWidget* part : box->findChildren<QWidget*>()) {
            if (part->focusPolicy() != Qt::NoFocus)
                QCOMPARE(AccessibleText(part, QAccessible::Name), parts[2]);
        }
    }

    for (QAbstractButton* button : form->findChildren<QAbstractButton*>()) {
        QString caption = button->text();
        caption.remove(u'&');
        QCOMPARE(AccessibleText(button, QAccessible::Name), caption);
    }
    for (QLabel* label : form->findChildren<QLabel*>()) {
        if (!label->pixmap().isNull())
            QVERIFY2(!AccessibleText(label, QAccessible::Description).isEmpty(),
                     qPrintable(window + QStringLiteral(": picture ") + label->objectName()));
    }
    if (!accessKeys) {
        for (QWidget* control : form->findChildren<QWidget*>()) {
            QString caption;
            if (auto* label = qobject_cast<QLabel*>(control))
                caption = label->text();
            else if (auto* button = qobject_cast<QAbstractButton*>(control))
                caption = button->text();
            else if (auto* frame = qobject_cast<QGroupBox*>(control))
                caption = frame->title();
            QVERIFY2(!caption.contains(u'&'), qPrintable(window + QStringLiteral(": ") + caption));
        }
    }
}

// Every caption fits its control as designed, so that no caption is cut: the widths the fonts need are the
// same at every screen scale (QT_SCALE_FACTOR multiplies both).
void TestAccessibility::captionsFit()
{
    QFETCH(QString, window);
    QFETCH(QString, reach);
    Session session(window != WindowName::FirstAccount);
    QWidget* form = nullptr;
    session.open(window, reach, &form);
    if (QTest::currentTestFailed())
        return;

    for (QWidget* control : form->findChildren<QWidget*>()) {
        if (!control->isVisibleTo(form))
            continue;
        const int needed = CaptionWidth(control);
        QVERIFY2(needed <= control->width(), qPrintable(QStringLiteral("%1: %2 needs %3 pixels, has %4")
                                                            .arg(window, PathOf(control, form))
                                                            .arg(needed)
                                                            .arg(control->width())));
    }
}

// A screen reader meets each separate window as a dialog or a frame with its title or purpose as its
// name, not as an unnamed filler; the record windows are parts of the main window's frame.
void TestAccessibility::windowsAreDialogsOrFrames()
{
    QFETCH(QString, window);
    QFETCH(QString, reach);
    Session session(window != WindowName::FirstAccount);
    QWidget* form = nullptr;
    session.open(window, reach, &form);
    if (QTest::currentTestFailed() || session.program.windows().subWindow(window))
        return;
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(form);
    QVERIFY(face);
    QVERIFY2(face->role() == QAccessible::Dialog || face->role() == QAccessible::Window,
             qPrintable(window + QStringLiteral(" has the role %1").arg(int(face->role()))));
    QVERIFY2(!face->text(QAccessible::Name).trimmed().isEmpty(), qPrintable(window + " has no name"));
    if (window == WindowName::frmSplash1)
        QCOMPARE(face->text(QAccessible::Name), QStringLiteral("Current User: alice"));
}

QTEST_MAIN(TestAccessibility)
#include "test_accessibility.moc"
