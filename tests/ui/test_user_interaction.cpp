// The user seam: the scripted answers tests rely on, and the real message boxes and busy cursor.
#include "support/scripted_interaction.h"
#include "ui/user_interaction.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <functional>

// Checks both sides of the user seam: the scripted one by reading back what it recorded, the
// desktop one by driving real message boxes. A desktop box blocks its caller until it is closed,
// so each box test first schedules a check through OnMessageBox and only then calls report or ask;
// the check runs inside the box's own event loop, inspects the box and closes it. Findings come
// back through captured locals or through the answer of ask. The busy cursor test needs no box and
// looks at the application's override cursor instead.
class TestUserInteraction : public QObject
{
    Q_OBJECT
private slots:
    void scriptedRecordsAndAnswersFromItsQueue();
    void desktopReportIsAPlainOkBox();
    void desktopQuestionAnswers_data();
    void desktopQuestionAnswers();
    void desktopBusyCursorIsBalanced();
    void desktopBoxShowsItsTitleOverTheAskingWindow_data();
    void desktopBoxShowsItsTitleOverTheAskingWindow();
    void desktopMessageLinesUnderEveryStyle_data();
    void desktopMessageLinesUnderEveryStyle();
};

namespace {

// Runs `check` on the message box once it is open; the check must close it.
void OnMessageBox(std::function<void(QMessageBox*)> check)
{
    // The zero timer fires only once an event loop runs, here the loop of the box opened next, so
    // this must be called before report or ask. The lambda copies the check because this function
    // has returned by then.
    QTimer::singleShot(0, [check] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // A failure here leaves only the lambda, not the test function, so callers keep their own
        // evidence that the check ran.
        QVERIFY(box);
        check(box);
    });
}

} // namespace

void TestUserInteraction::scriptedRecordsAndAnswersFromItsQueue()
{
    ScriptedInteraction user;
    user.queueAnswer(false);
    user.queueAnswer(true);

    user.report("first");
    QCOMPARE(user.ask("q1"), false);
    QCOMPARE(user.ask("q2"), true);
    QCOMPARE(user.ask("q3"), true); // an empty queue answers Yes
    user.beep();
    user.setBusyCursor(true);
    user.endProcess();

    // Reports and questions share one list in call order, while the next list holds the questions
    // alone: one report and three asks give four entries and three.
    QCOMPARE(user.messages, QStringList({"first", "q1", "q2", "q3"}));
    QCOMPARE(user.questions, QStringList({"q1", "q2", "q3"}));
    QVERIFY(user.answers.empty());
    QCOMPARE(user.beeps, 1);
    QVERIFY(user.busyCursor);
    QCOMPARE(user.processEnds, 1);
}

void TestUserInteraction::desktopReportIsAPlainOkBox()
{
    DesktopInteraction user;
    bool seen = false;
    OnMessageBox([&seen](QMessageBox* box) {
        // Set before the comparisons, because a failing one leaves the lambda at once and would
        // otherwise also look like a box that never opened.
        seen = true;
        QCOMPARE(box->windowTitle(), QStringLiteral("Vitacard"));
        QCOMPARE(box->text(), QStringLiteral("No record found."));
        QCOMPARE(box->icon(), QMessageBox::NoIcon);
        QCOMPARE(box->buttons().size(), 1);
        QCOMPARE(box->standardButton(box->buttons().first()), QMessageBox::Ok);
        QTest::keyClick(box, Qt::Key_Return);
    });
    user.report("No record found.");
    QVERIFY(seen);
}

void TestUserInteraction::desktopBoxShowsItsTitleOverTheAskingWindow_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("question");
    QTest::newRow("short report") << "Incomplete Data" << false;
    QTest::newRow("shortest report") << "OK" << false;
    QTest::newRow("question") << "Delete the Record ?" << true;
    // Holds both a tag and an entity, so a label left to detect the format by itself would take it
    // for rich text.
    QTest::newRow("text that looks like markup") << "No user <b>Bo</b> &amp; more" << false;
}

// A short message is still wide enough for a window manager to show the whole title "Vitacard" beside
// its buttons, stands centred over the window that asked, and shows its text as written (a name that
// looks like markup is not rendered as markup).
void TestUserInteraction::desktopBoxShowsItsTitleOverTheAskingWindow()
{
    QFETCH(QString, text);
    QFETCH(bool, question);
    QWidget asker;
    asker.setGeometry(200, 150, 600, 400);
    asker.show();
    asker.activateWindow();
    QApplication::setActiveWindow(&asker);
    // Activation arrives asynchronously. The calls below pass only a text, so the box can find its
    // parent only from the application's state, and the asker must be active first.
    QVERIFY(QTest::qWaitForWindowActive(&asker));

    DesktopInteraction user;
    bool seen = false;
    OnMessageBox([&](QMessageBox* box) {
        seen = true;
        // Without this, a failed comparison would return with the box still open, and report or
        // ask would never come back.
        const auto close = qScopeGuard([box] { box->done(0); }); // also when a check fails
        QCOMPARE(box->parentWidget(), &asker);
        // The timer can fire before the box is on screen, and its geometry means nothing until
        // then.
        QTRY_VERIFY(box->isVisible());
        // The title in a bold title-bar font, with room for a window menu and three buttons.
        QFont titleFont = QApplication::font();
        titleFont.setBold(true);
        // Four places of 32 pixels add 128 to the title: a title 70 pixels wide needs a box of at
        // least 198.
        const int titleNeeds = QFontMetrics(titleFont).horizontalAdvance(box->windowTitle()) + 4 * 32;
        QVERIFY2(box->width() >= titleNeeds,
                 qPrintable(QString("%1 < %2").arg(box->width()).arg(titleNeeds)));
        const QPoint offset = box->geometry().center() - asker.geometry().center();
        // The horizontal and vertical distances are added: an offset of 2,-2 gives 4 and passes,
        // 3,2 gives 5 and fails.
        QVERIFY2(offset.manhattanLength() <= 4, qPrintable(QString("%1,%2").arg(offset.x()).arg(offset.y())));
        auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        QVERIFY(label);
        QCOMPARE(label->textFormat(), Qt::PlainText);
    });
    if (question)
        user.ask(text);
    else
        user.report(text);
    QVERIFY(seen);
}

void TestUserInteraction::desktopQuestionAnswers_data()
{
    QTest::addColumn<int>("key"); // 0: click No
    QTest::addColumn<bool>("yes");
    QTest::newRow("Enter takes the default, Yes") << int(Qt::Key_Return) << true;
    QTest::newRow("Escape is No") << int(Qt::Key_Escape) << false;
    QTest::newRow("the No button") << 0 << false;
}

void TestUserInteraction::desktopQuestionAnswers()
{
    QFETCH(int, key);
    QFETCH(bool, yes);
    DesktopInteraction user;
    OnMessageBox([key](QMessageBox* box) {
        QCOMPARE(box->windowTitle(), QStringLiteral("Vitacard"));
        QCOMPARE(box->icon(), QMessageBox::NoIcon);
        QCOMPARE(box->buttons().size(), 2);
        QCOMPARE(box->defaultButton(), box->button(QMessageBox::Yes));
        // No Qt key has the value 0, so 0 is free to mean a click on the button.
        if (key)
            QTest::keyClick(box, Qt::Key(key));
        else
            box->button(QMessageBox::No)->click();
    });
    QCOMPARE(user.ask("Delete it?"), yes);
}

void TestUserInteraction::desktopBusyCursorIsBalanced()
{
    DesktopInteraction user;
    user.setBusyCursor(true);
    // Override cursors form a stack, so a second push here would leave one behind after the single
    // restore below.
    user.setBusyCursor(true);
    QVERIFY(QApplication::overrideCursor());
    QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    user.setBusyCursor(false);
    QVERIFY(!QApplication::overrideCursor());
    user.setBusyCursor(false); // restoring again leaves others' cursors alone
    QApplication::setOverrideCursor(Qt::CrossCursor);
    user.setBusyCursor(false);
    QVERIFY(QApplication::overrideCursor());
    // Removes the test's own cross cursor, so the stack is empty for the tests that follow.
    QApplication::restoreOverrideCursor();
}

void TestUserInteraction::desktopMessageLinesUnderEveryStyle_data()
{
    QTest::addColumn<QString>("style");
    QTest::addColumn<QString>("text");
    for (const char* style : {"fusion", "windows"}) {
        QTest::addRow("%s, CR", style)
            << QString::fromLatin1(style) << QStringLiteral("There is one Record only.\rSo");
        QTest::addRow("%s, CR LF", style)
            << QString::fromLatin1(style) << QStringLiteral("There is one Record only.\r\nSo");
        QTest::addRow("%s, LF", style)
            << QString::fromLatin1(style) << QStringLiteral("There is one Record only.\nSo");
    }
}

// Two lines, however they are joined, show as two lines.
void TestUserInteraction::desktopMessageLinesUnderEveryStyle()
{
    QFETCH(QString, style);
    QFETCH(QString, text);
    // The style applies to the whole application and has to be set before the box is built, so
    // that the label is measured under it.
    QApplication::setStyle(style);
    DesktopInteraction user;
    // Stays 0 if the check never runs, so the final comparison fails in that case too.
    int lines = 0;
    OnMessageBox([&lines](QMessageBox* box) {
        auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        QVERIFY(label);
        // Rounding absorbs small margins: a height of 36 at a line spacing of 17 gives 2.1, so 2.
        // A CR LF shown as two breaks would come out as 3.
        lines = qRound(double(label->sizeHint().height()) / label->fontMetrics().lineSpacing());
        QTest::keyClick(box, Qt::Key_Return);
    });
    user.report(text);
    QCOMPARE(lines, 2);
}

QTEST_MAIN(TestUserInteraction)
#include "test_user_interaction.moc"
