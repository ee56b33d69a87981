// Menu shortcuts against a focused text box, which claims Ctrl+A for itself.
#include "ui/menu_shortcut_guard.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>

// Runs one key sequence under three conditions, so the guard's effect can be told from what Qt
// does without it.
class TestMenuShortcutGuard : public QObject
{
    Q_OBJECT
private slots:
    void shortcutWinsOverTheTextBox_data();
    void shortcutWinsOverTheTextBox();
};

void TestMenuShortcutGuard::shortcutWinsOverTheTextBox_data()
{
    QTest::addColumn<bool>("guarded");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("guarded") << true << true;
    // A disabled action can't be triggered, so taking the key away from the text box would lose it
    // altogether.
    QTest::newRow("guarded but disabled: the text box keeps the key") << true << false;
    QTest::newRow("unguarded: the text box takes the key") << false << true;
}

void TestMenuShortcutGuard::shortcutWinsOverTheTextBox()
{
    QFETCH(bool, guarded);
    QFETCH(bool, enabled);
    QMainWindow window;
    QAction* add = window.menuBar()->addMenu("&Info")->addAction("&Add Vitacard");
    // Ctrl+A is also the line edit's own key for selecting everything, so the two compete for it.
    add->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
    add->setEnabled(enabled);
    QAction* search = window.menuBar()->addMenu("&More")->addAction("&Search");
    search->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    auto* edit = new QLineEdit("some text");
    window.setCentralWidget(edit);

    MenuShortcutGuard guard;
    // Without this call the guard exists but knows no actions, which is the unguarded row.
    if (guarded)
        guard.guard({add, search});

    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    edit->setFocus();
    QVERIFY(edit->hasFocus());

    QSignalSpy triggered(add, &QAction::triggered);
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    // One side must win outright: either the action fires once and nothing is selected, or it
    // stays silent and the whole text is selected.
    const bool actionWins = guarded && enabled;
    QCOMPARE(triggered.count(), actionWins ? 1 : 0);
    QCOMPARE(edit->selectedText(), actionWins ? QString() : QStringLiteral("some text"));

    // Keys that are no guarded shortcut still reach the text box.
    QTest::keyClick(edit, Qt::Key_End);
    // End has cleared the selection the text box may have made, so the letter is appended;
    // otherwise it would replace the text and leave just "x".
    QTest::keyClick(edit, Qt::Key_X);
    QCOMPARE(edit->text(), QStringLiteral("some textx"));
}

QTEST_MAIN(TestMenuShortcutGuard)
#include "test_menu_shortcut_guard.moc"
