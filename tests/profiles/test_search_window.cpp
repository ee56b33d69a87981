// The search and view window, driven through its name list and buttons: which names are found, the
// page written for the record found, the progress animation and the page view.
#include "data/database.h"
#include "pages/profile_page.h"
#include "profile_test_helpers.h"
#include "profiles/search_window.h"
#include "support/test_program.h"
#include "support/window_bench.h"
#include "ui/simple_combo_box.h"
#include "ui/twips.h"

#include "app/window_registry.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <QWebEngineFindTextResult>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <csignal>
#include <sys/resource.h>

using namespace Driving;

namespace {

Row profile(const Value& name, const Value& age = QStringLiteral("30"),
            const Value& sex = QStringLiteral("Male"))
{
    return {name,
            age,
            QStringLiteral("1 Road\nTown"),
            QStringLiteral("0123"),
            QStringLiteral(" a@example.org"),
            sex,
            QStringLiteral("alice")};
}

PageValues pageOf(const Row& row, const QString& programFolder)
{
    return PageValues{.name = row[0],
                      .email = row[4],
                      .age = row[1],
                      .address = row[2],
                      .sex = row[5],
                      .phone = row[3],
                      .appfolder = QDir::toNativeSeparators(programFolder)};
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

enum class Trigger
{
    Enter,
    ShiftEnter,
    CtrlEnter,
    Button,
    DoubleClick,
};

struct SearchWindow
{
    TestProgram program;
    std::unique_ptr<WindowBench> bench;
    Form2* form = nullptr;

    explicit SearchWindow(const std::vector<Row>& rows)
    {
        for (const Row& row : rows)
            program.insertRow("vitacard", row);
        bench = std::make_unique<WindowBench>(program);
        // As the main window opens it: show, then fill the list.
        form = bench->show<Form2>(WindowName::Form2);
        form->FillNameList();
    }
    template <class W = QWidget> W* child(const QString& name) const { return form->findChild<W*>(name); }
    SimpleComboBox* combo() const { return child<SimpleComboBox>("Combo1"); }
    QProgressBar* bar() const { return child<QProgressBar>("P1"); }
    QTimer* timer() const { return child<QTimer>("Timer1"); }
    QWebEngineView* web() const { return child<QWebEngineView>("Web"); }
    bool webShown() const { return web() && web()->isVisible(); }
    QString viewPage() const { return program.pageFolder() + "/VitacardFile.htm"; }
    QStringList& messages() const { return bench->user.messages; }

    void search(const QString& text, Trigger how = Trigger::Enter) const
    {
        QLineEdit* edit = combo()->lineEdit();
        if (how == Trigger::DoubleClick) {
            const int row = combo()->names().indexOf(text);
            QListView* list = combo()->listView();
            const QModelIndex index = list->model()->index(row, 0);
            list->scrollTo(index);
            // As the platform delivers a double click: press, release, press and double click, release.
            const QPoint at = list->visualRect(index).center();
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
            QTest::mousePress(list->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, at);
            return;
        }
        retype(edit, text);
        switch (how) {
        case Trigger::Enter:
            QTest::keyClick(edit, Qt::Key_Return);
            break;
        case Trigger::ShiftEnter:
            QTest::keyClick(edit, Qt::Key_Return, Qt::ShiftModifier);
            break;
        case Trigger::CtrlEnter:
            QTest::keyClick(edit, Qt::Key_Enter, Qt::ControlModifier);
            break;
        case Trigger::Button:
            QTest::mouseClick(child<QPushButton>("Command1"), Qt::LeftButton);
            break;
        case Trigger::DoubleClick:
            break;
        }
    }
    // One tick of the animation, as the timer gives it.
    void tick() const { QMetaObject::invokeMethod(timer(), "timeout", Qt::DirectConnection); }
    void ticks(int n) const
    {
        for (int i = 0; i < n; ++i)
            tick();
    }
};

} // namespace

class TestSearchWindow : public QObject
{
    Q_OBJECT

private slots:
    void openingState();
    void namesNotExactlyListedAreRefused_data();
    void namesNotExactlyListedAreRefused();
    void pageOfTheRecordFound_data();
    void pageOfTheRecordFound();
    void firstOfEqualNames_data();
    void firstOfEqualNames();
    void animationShowsTheBrowserOnTheTenthTick();
    void secondSearchDuringTheAnimation();
    void closingDuringTheAnimationRestoresThePointer();
    void viewKeepsToASmallScreen();
    void listIsRefilledAfterASearch_data();
    void listIsRefilledAfterASearch();
    void nameDeletedSinceTheListWasFilled();
    void theViewRunsNoScriptAndLoadsNothingRemote();
    void aCardCannotShowTheSettingsFile();
    void viewPageThatCannotBeWritten();
};

void TestSearchWindow::openingState()
{
    SearchWindow w({profile("Cy"), profile("Ann"), profile("bob")});
    QCOMPARE(w.form->windowTitle(), QStringLiteral("Search Vitacard"));
    QVERIFY(w.bench->windows.subWindow(WindowName::Form2)->isMaximized());
    QCOMPARE(w.child<QPushButton>("Command1")->text(), QStringLiteral("Search "));
    QCOMPARE(w.child<QRadioButton>("Option1")->text(), QStringLiteral("Style1"));
    QCOMPARE(w.child<QRadioButton>("Option2")->text(), QStringLiteral("Style2"));
    QVERIFY(!w.child<QRadioButton>("Option1")->isChecked());
    QVERIFY(!w.child<QRadioButton>("Option2")->isChecked());
    QVERIFY(!w.bar()->isVisible());
    QCOMPARE(w.bar()->value(), 0);
    QVERIFY(!w.timer()->isActive());
    QCOMPARE(w.timer()->interval(), 33);
    // The web view is made when the first page is shown, not before.
    QVERIFY(!w.web());
    QCOMPARE(w.combo()->names(), (QStringList{"Ann", "bob", "Cy"}));
    QCOMPARE(w.combo()->text(), QString());
}

void TestSearchWindow::namesNotExactlyListedAreRefused_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << "";
    QTest::newRow("single space") << " ";
    QTest::newRow("other capitals") << "ann lee";
    QTest::newRow("trailing space") << "Ann Lee ";
    QTest::newRow("leading space") << " Ann Lee";
    QTest::newRow("part of a name") << "Ann";
}

void TestSearchWindow::namesNotExactlyListedAreRefused()
{
    QFETCH(QString, text);
    SearchWindow w({profile("Ann Lee"), profile("Bob")});
    QVERIFY(activate(w.form));
    // A page shown before stays.
    w.search("Bob");
    w.ticks(10);
    const QByteArray shown = fileBytes(w.viewPage());
    w.messages().clear();

    w.search(text);
    QCOMPARE(w.messages(), QStringList{"No record found."});
    QCOMPARE(QApplication::focusWidget(), w.combo()->lineEdit());
    QCOMPARE(fileBytes(w.viewPage()), shown);
    QVERIFY(!w.bar()->isVisible());
    QVERIFY(!w.timer()->isActive());
    QVERIFY(w.webShown());
    QCOMPARE(w.combo()->text(), text);
}

void TestSearchWindow::pageOfTheRecordFound_data()
{
    QTest::addColumn<QString>("style");
    QTest::addColumn<int>("trigger");
    QTest::addColumn<Row>("row");
    QTest::addColumn<int>("layout");

    const int style1 = int(PageLayout::Style1Layout);
    const int style2 = int(PageLayout::Style2Layout);
    QTest::newRow("Style1, Enter") << "Option1" << int(Trigger::Enter) << profile("Ann Lee") << style1;
    QTest::newRow("Style2, Enter") << "Option2" << int(Trigger::Enter) << profile("Ann Lee") << style2;
    QTest::newRow("neither, Enter") << "" << int(Trigger::Enter) << profile("Ann Lee") << style1;
    QTest::newRow("Style2, Shift+Enter")
        << "Option2" << int(Trigger::ShiftEnter) << profile("Ann Lee") << style2;
    QTest::newRow("Style1, Ctrl+Enter")
        << "Option1" << int(Trigger::CtrlEnter) << profile("Ann Lee") << style1;
    QTest::newRow("Style2, button") << "Option2" << int(Trigger::Button) << profile("Ann Lee") << style2;
    QTest::newRow("neither, double click") << "" << int(Trigger::DoubleClick) << profile("Ann Lee") << style1;
    QTest::newRow("apostrophe") << "Option2" << int(Trigger::Enter) << profile("O'Brien") << style2;
    QTest::newRow("apostrophes, double click")
        << "" << int(Trigger::DoubleClick) << profile("'a''b'") << style1;
    QTest::newRow("no sex") << "Option2" << int(Trigger::Enter) << profile("Ann Lee", "3", "") << style2;
    QTest::newRow("null age and sex, Style2")
        << "Option2" << int(Trigger::Enter) << profile("Ann Lee", Null, Null) << style2;
    QTest::newRow("null age and sex, Style1")
        << "Option1" << int(Trigger::Button) << profile("Ann Lee", Null, Null) << style1;
    QTest::newRow("other scripts") << "" << int(Trigger::Enter) << profile(QString::fromUtf8("Zoë 山田 😀"))
                                   << style1;
}

void TestSearchWindow::pageOfTheRecordFound()
{
    QFETCH(QString, style);
    QFETCH(int, trigger);
    QFETCH(Row, row);
    QFETCH(int, layout);
    SearchWindow w({profile("Aaron"), row, profile("Zed")});
    QVERIFY(activate(w.form));
    if (!style.isEmpty())
        clickOption(w.child<QRadioButton>(style));

    w.search(*row[0], Trigger(trigger));

    QCOMPARE(w.messages(), QStringList());
    QCOMPARE(fileBytes(w.viewPage()), RenderProfilePage(PageLayout(layout), pageOf(row, w.program.folder())));
    QVERIFY(w.bar()->isVisible());
    QVERIFY(w.timer()->isActive());
}

void TestSearchWindow::firstOfEqualNames_data()
{
    QTest::addColumn<QStringList>("names"); // stored in this order, after "Ann"
    QTest::addColumn<QString>("searched");
    QTest::addColumn<int>("shown"); // which of them the card shows
    QTest::newRow("same name, the first") << QStringList{"Sam", "Sam"} << "Sam" << 0;
    QTest::newRow("differing in case, the exact one later") << QStringList{"sam", "SAM"} << "SAM" << 1;
    QTest::newRow("differing in case, the exact one first") << QStringList{"SAM", "sam"} << "SAM" << 0;
    QTest::newRow("three in case, the last") << QStringList{"anna", "Anna", "ANNA"} << "ANNA" << 2;
    QTest::newRow("three in case, the middle") << QStringList{"anna", "Anna", "ANNA"} << "Anna" << 1;
    QTest::newRow("accented capital, the exact one later")
        << QStringList{QStringLiteral("\u00c9mile"), QStringLiteral("\u00e9mile")}
        << QStringLiteral("\u00e9mile") << 1;
}

// The card of the record whose name is exactly the one picked; of equal names, the first.
void TestSearchWindow::firstOfEqualNames()
{
    QFETCH(QStringList, names);
    QFETCH(QString, searched);
    QFETCH(int, shown);
    std::vector<Row> rows{profile("Ann")};
    for (int i = 0; i < names.size(); ++i)
        rows.push_back(profile(names[i], QString::number(11 * (i + 1))));
    SearchWindow w(rows);
    QVERIFY(activate(w.form));
    w.search(searched);
    QCOMPARE(w.messages(), QStringList());
    QCOMPARE(fileBytes(w.viewPage()),
             RenderProfilePage(PageLayout::Style1Layout, pageOf(rows[shown + 1], w.program.folder())));
}

void TestSearchWindow::animationShowsTheBrowserOnTheTenthTick()
{
    SearchWindow w({profile("Ann"), profile("Bob")});
    QVERIFY(activate(w.form));
    w.timer()->stop(); // the test gives the ticks itself
    w.search("Ann");
    QVERIFY(w.bar()->isVisible());
    QVERIFY(!w.webShown());
    w.timer()->stop();

    for (int i = 1; i <= 9; ++i) {
        w.tick();
        QCOMPARE(w.bar()->value(), 10 * i);
        QVERIFY(w.bench->user.busyCursor);
        QVERIFY(!w.webShown());
    }
    w.tick();
    QVERIFY(!w.bar()->isVisible());
    QCOMPARE(w.bar()->value(), 0);
    QVERIFY(w.webShown());
    QVERIFY(!w.bench->user.busyCursor);
    QVERIFY(!w.timer()->isActive());
    QTRY_COMPARE(w.web()->url(), QUrl::fromLocalFile(QDir::toNativeSeparators(w.viewPage())));

    // The next search hides the browser again until its animation ends; the real timer drives it.
    w.search("Bob");
    QVERIFY(!w.webShown());
    QVERIFY(w.timer()->isActive());
    QTRY_VERIFY(w.webShown());
    QVERIFY(!w.bar()->isVisible());
    QVERIFY(!w.bench->user.busyCursor);
}

void TestSearchWindow::secondSearchDuringTheAnimation()
{
    const Row bob = profile("Bob", "52");
    SearchWindow w({profile("Ann"), bob});
    QVERIFY(activate(w.form));
    w.child<QRadioButton>("Option2")->click();
    w.search("Ann");
    w.timer()->stop();
    w.ticks(5);
    w.timer()->start(); // running, as it would be

    w.search("Bob");
    // The bar goes on from where it stands, with the timer still running.
    QCOMPARE(w.bar()->value(), 50);
    QVERIFY(w.timer()->isActive());
    w.timer()->stop();
    w.ticks(4);
    QVERIFY(!w.webShown());
    w.tick();
    QVERIFY(w.webShown());
    QCOMPARE(fileBytes(w.viewPage()),
             RenderProfilePage(PageLayout::Style2Layout, pageOf(bob, w.program.folder())));
}

void TestSearchWindow::closingDuringTheAnimationRestoresThePointer()
{
    SearchWindow w({profile("Ann"), profile("Bob")});
    QVERIFY(activate(w.form));
    w.search("Ann");
    w.tick();
    QVERIFY(w.bench->user.busyCursor);
    w.bench->windows.unload(WindowName::Form2);
    WindowBench::settle();
    QVERIFY(!w.bench->user.busyCursor);
    QVERIFY(!w.bench->windows.isLoaded(WindowName::Form2));
}

// On a 1024x600 screen the main window is smaller than the search window's design: the page view ends
// inside the window, so that its own scroll bar reaches the last rows of the card.
void TestSearchWindow::viewKeepsToASmallScreen()
{
    SearchWindow w({profile("Ann"), profile("Bob")});
    w.form->window()->resize(1024, 600);
    QVERIFY(activate(w.form));
    w.search("Ann");
    w.ticks(10);
    QVERIFY(w.webShown());
    QApplication::processEvents();
    const QRect view = w.web()->geometry();
    QVERIFY2(view.bottom() < w.form->height() && view.right() < w.form->width(),
             qPrintable(QString("view %1,%2 %3x%4 in %5x%6")
                            .arg(view.x())
                            .arg(view.y())
                            .arg(view.width())
                            .arg(view.height())
                            .arg(w.form->width())
                            .arg(w.form->height())));
    // Made large again, the view has its designed size.
    w.form->window()->resize(1400, 1000);
    QApplication::processEvents();
    QTRY_COMPARE(w.web()->size(), TwipsRect(480, 2160, 13695, 8295).size());
}

void TestSearchWindow::listIsRefilledAfterASearch_data()
{
    QTest::addColumn<int>("trigger");
    QTest::newRow("Enter") << int(Trigger::Enter);
    QTest::newRow("button") << int(Trigger::Button);
    QTest::newRow("double click") << int(Trigger::DoubleClick);
}

// Whichever way the search is given, the refilled list leaves the name box empty: the release that ends
// a double click does not put the name back.
void TestSearchWindow::listIsRefilledAfterASearch()
{
    QFETCH(int, trigger);
    SearchWindow w({profile("Bob"), profile("Ann")});
    QVERIFY(activate(w.form));
    // A record added since the list was filled.
    RecordSet& records = w.bench->db.ProfileRecords();
    records.AddNew();
    records.SetField("name", QStringLiteral("Abe"));
    records.Update();
    QCOMPARE(w.combo()->names(), (QStringList{"Ann", "Bob"}));

    w.search("Bob", Trigger(trigger));
    QApplication::processEvents();
    QCOMPARE(w.messages(), QStringList());
    QCOMPARE(w.combo()->names(), (QStringList{"Abe", "Ann", "Bob"}));
    QCOMPARE(w.combo()->text(), QString());
    // And with the list unchanged since the last fill.
    w.search("Ann", Trigger(trigger));
    QApplication::processEvents();
    QCOMPARE(w.combo()->text(), QString());
}

void TestSearchWindow::nameDeletedSinceTheListWasFilled()
{
    SearchWindow w({profile("Ann"), profile("Bob")});
    QVERIFY(activate(w.form));
    RecordSet& records = w.bench->db.ProfileRecords();
    records.MoveFirst();
    records.Find("name", QStringLiteral("Bob"));
    records.Delete();

    w.search("Bob");
    QCOMPARE(w.messages(), QStringList{"No record found."});
    QVERIFY(!QFile::exists(w.viewPage()));
    QVERIFY(!w.bar()->isVisible());
    QVERIFY(!w.timer()->isActive());
    QCOMPARE(QApplication::focusWidget(), w.combo()->lineEdit());
}

void TestSearchWindow::theViewRunsNoScriptAndLoadsNothingRemote()
{
    // A server on this machine stands for any remote address a name could point the page at.
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    const QString remote = QStringLiteral("http://127.0.0.1:%1/").arg(server.serverPort());
    const QString name = QStringLiteral("<script>document.title='script ran'</script><img src=%1a.gif>"
                                        "<link rel=stylesheet href=%1b.css><iframe src=%1c></iframe>")
                             .arg(remote);
    SearchWindow w({profile("Ann"), profile(name)});
    QVERIFY(activate(w.form));
    w.search(name);
    QVERIFY(w.web());
    const QWebEngineSettings* settings = w.web()->page()->settings();
    QVERIFY(!settings->testAttribute(QWebEngineSettings::JavascriptEnabled));
    QVERIFY(!settings->testAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls));

    QSignalSpy loaded(w.web(), &QWebEngineView::loadFinished);
    // A request let through would reach the server before the page finished (it never answers).
    QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty() || server.hasPendingConnections(), 30000);
    QVERIFY(!server.hasPendingConnections());
    if (loaded.isEmpty())
        QSKIP("the web engine did not load a page on this platform");
    QVERIFY(loaded.first().first().toBool());
    QTRY_VERIFY(w.webShown());
    // The page itself is shown ...
    QString text;
    w.web()->page()->toPlainText([&text](const QString& shown) { text = shown; });
    QTRY_VERIFY(text.contains(QStringLiteral("VITACARD")));
    QTest::qWait(300);
    // ... but its script did not run and nothing reached the server.
    QVERIFY(w.web()->title() != QStringLiteral("script ran"));
    QVERIFY(!server.hasPendingConnections());
}

// A card whose address holds a frame of the settings file beside the program shows the address as text,
// and nothing of the file.
void TestSearchWindow::aCardCannotShowTheSettingsFile()
{
    SearchWindow w({profile("Bob")});
    const QString ini = w.program.filePath("vitacard.ini");
    RecordSet& records = w.bench->db.ProfileRecords();
    records.AddNew();
    records.SetField("name", QStringLiteral("Eve"));
    records.SetField(
        "address",
        QStringLiteral("<iframe src=file://%1></iframe><iframe src=../vitacard.ini></iframe>").arg(ini));
    records.Update();
    w.form->FillNameList();
    QVERIFY(activate(w.form));
    w.search("Eve");
    QCOMPARE(w.messages(), QStringList());
    QVERIFY(w.web());
    QSignalSpy loaded(w.web(), &QWebEngineView::loadFinished);
    QVERIFY(loaded.wait(30000));
    QTRY_VERIFY(w.webShown());
    QTest::qWait(500); // frames load after the page

    const auto shown = [&](const QString& text) {
        int matches = -1;
        w.web()->page()->findText(text, {}, [&matches](const QWebEngineFindTextResult& result) {
            matches = result.numberOfMatches();
        });
        if (!QTest::qWaitFor([&] { return matches >= 0; }, 10000))
            return -1;
        w.web()->page()->findText(QString());
        return matches;
    };
    QCOMPARE(shown(QStringLiteral("[database]")), 0);
    QCOMPARE(shown(QStringLiteral("password=")), 0);
    QCOMPARE(shown(QStringLiteral("<iframe src=file://")), 1); // the address, as text
}

// A view page that cannot be written (here the file size limit, as a full disk would): one message, and the
// view does not go on to show the previous person's card as the result.
void TestSearchWindow::viewPageThatCannotBeWritten()
{
    SearchWindow w({profile("Ann"), profile("Bob")});
    QVERIFY(activate(w.form));
    w.search("Ann");
    QSignalSpy loaded(w.web(), &QWebEngineView::loadFinished);
    QTRY_VERIFY(w.webShown());
    QVERIFY(loaded.count() > 0 || loaded.wait(30000));
    const QByteArray annPage = fileBytes(w.viewPage());
    QVERIFY(annPage.contains("Ann"));

    // Writes beyond 100 bytes fail with EFBIG (the signal that would end the process is ignored).
    struct rlimit limit = {};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &limit), 0);
    const struct rlimit before = limit;
    limit.rlim_cur = 100;
    const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &limit), 0);
    w.search("Bob");
    setrlimit(RLIMIT_FSIZE, &before);
    signal(SIGXFSZ, oldHandler);

    QCOMPARE(w.messages().size(), 1);
    QVERIFY2(w.messages().first().contains(QDir::toNativeSeparators(w.viewPage())),
             qPrintable(w.messages().first()));
    QCOMPARE(fileBytes(w.viewPage()), annPage); // the old page is whole
    QVERIFY(!w.timer()->isActive());
    QVERIFY(!w.bar()->isVisible());
    QVERIFY(!w.bench->user.busyCursor);
    QTest::qWait(600); // an animation left running would reveal the view by now
    QVERIFY(!w.webShown());
    QTRY_COMPARE(w.web()->url(), QUrl(QStringLiteral("about:blank")));
    QString text = QStringLiteral("(not read)");
    w.web()->page()->toPlainText([&text](const QString& shown) { text = shown; });
    QTRY_VERIFY(text != QStringLiteral("(not read)"));
    QVERIFY2(!text.contains(QStringLiteral("Ann")), qPrintable(text));

    // The next search that can write its page shows it.
    w.search("Bob");
    QCOMPARE(w.messages().size(), 1);
    QTRY_VERIFY(w.webShown());
    QTRY_COMPARE(w.web()->url(), QUrl::fromLocalFile(QDir::toNativeSeparators(w.viewPage())));
}

QTEST_MAIN(TestSearchWindow)
#include "test_search_window.moc"
