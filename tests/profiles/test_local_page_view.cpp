// The search window's page view: which addresses it may load (the page folder's files and the program's
// picture, nothing else), and a page whose markup reaches for other files or schemes showing none of them.
#include "pages/profile_page.h"
#include "profiles/local_page_view.h"
#include "support/test_program.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineFindTextResult>
#include <QWebEnginePage>

namespace {

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// How often the view shows `text`, in the page and in its frames.
int matchesShown(QWebEnginePage* page, const QString& text)
{
    int matches = -1;
    page->findText(
        text, {}, [&matches](const QWebEngineFindTextResult& result) { matches = result.numberOfMatches(); });
    if (!QTest::qWaitFor([&] { return matches >= 0; }, 10000))
        return -1;
    page->findText(QString()); // ends the search
    return matches;
}

} // namespace

class TestLocalPageView : public QObject
{
    Q_OBJECT

private slots:
    void rule_data();
    void rule();
    void pageShowsNothingBeyondThePageFolder();
    void pageIsReadAsWindows1252();
    void mailLinksGoToTheMailProgram_data();
    void mailLinksGoToTheMailProgram();
};

// Stands for the desktop's programs that QDesktopServices hands addresses to.
class DesktopPrograms : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened.append(url); }
};

void TestLocalPageView::rule_data()
{
    QTest::addColumn<QString>("address"); // {program} and {pages} stand for the two folders' paths
    QTest::addColumn<bool>("allowed");

    QTest::newRow("view page") << "file://{pages}/VitacardFile.htm" << true;
    QTest::newRow("saved page") << "file://{pages}/Ann%20Lee.htm" << true;
    QTest::newRow("picture of the page folder") << "file://{pages}/trans.gif" << true;
    QTest::newRow("program's banner picture") << "file://{program}/img100.gif" << true;
    QTest::newRow("view page with a query and a fragment") << "file://{pages}/VitacardFile.htm?a#b" << true;
    QTest::newRow("link inside the page folder to a page there") << "file://{pages}/same.htm" << true;

    QTest::newRow("settings file") << "file://{program}/vitacard.ini" << false;
    QTest::newRow("database") << "file://{program}/vitacard.db" << false;
    QTest::newRow("settings file through ..") << "file://{pages}/../vitacard.ini" << false;
    QTest::newRow("link in the page folder to the settings file") << "file://{pages}/ini.htm" << false;
    QTest::newRow("folder beside the page folder") << "file://{program}/vitacard2/x.htm" << false;
    QTest::newRow("page folder itself") << "file://{pages}" << false;
    QTest::newRow("page folder with a slash") << "file://{pages}/" << false;
    QTest::newRow("missing page") << "file://{pages}/missing.htm" << false;
    QTest::newRow("system file") << "file:///etc/passwd" << false;
    QTest::newRow("network share") << "file://host/share/VitacardFile.htm" << false;
    QTest::newRow("local host named") << "file://localhost{pages}/VitacardFile.htm" << false;
    QTest::newRow("http") << "http://127.0.0.1/x" << false;
    QTest::newRow("https") << "https://example.org/" << false;
    QTest::newRow("data") << "data:text/html,<b>x</b>" << false;
    QTest::newRow("javascript") << "javascript:alert(1)" << false;
    QTest::newRow("ftp") << "ftp://example.org/x" << false;
    QTest::newRow("empty page") << "about:blank" << false;
    QTest::newRow("no scheme") << "{pages}/VitacardFile.htm" << false;
}

void TestLocalPageView::rule()
{
    QFETCH(QString, address);
    QFETCH(bool, allowed);
    TestProgram program;
    const QString pages = program.pageFolder();
    QVERIFY(writeFile(pages + "/VitacardFile.htm", "<html>view</html>"));
    QVERIFY(writeFile(pages + "/Ann Lee.htm", "<html>saved</html>"));
    QVERIFY(QFile::link(pages + "/VitacardFile.htm", pages + "/same.htm"));
    QVERIFY(QFile::link(program.filePath("vitacard.ini"), pages + "/ini.htm"));
    QVERIFY(QDir(program.folder()).mkdir("vitacard2"));
    QVERIFY(writeFile(program.filePath("vitacard2/x.htm"), "<html>beside</html>"));

    address.replace("{program}", program.folder()).replace("{pages}", pages);
    QCOMPARE(LocalPageRule(program.folder()).allows(QUrl(address)), allowed);
}

// A page in the view (say one written by an earlier version, which put values into the page as markup)
// whose frames reach for the settings file, a link to it, data: and a network share: only the frame of
// the page folder shows, and no script runs.
void TestLocalPageView::pageShowsNothingBeyondThePageFolder()
{
    TestProgram program;
    const QString pages = program.pageFolder();
    const QString ini = program.filePath("vitacard.ini");
    QVERIFY(QFile::link(ini, pages + "/ini.txt"));
    QVERIFY(writeFile(pages + "/inner.htm", "<html><body>inner frame shown</body></html>"));
    const QByteArray page = "<html><body><h1>VITACARD</h1>"
                            "<iframe src=file://" +
                            QFile::encodeName(ini) +
                            "></iframe>"
                            "<iframe src=ini.txt></iframe>"
                            "<iframe src=../vitacard.ini></iframe>"
                            "<iframe src=\"data:text/html,<p>data frame shown</p>\"></iframe>"
                            "<iframe src=file://host/share/x.txt></iframe>"
                            "<iframe src=inner.htm></iframe>"
                            "<script>document.title='script ran'</script>"
                            "</body></html>\r\n";
    QVERIFY(writeFile(ViewPagePath(program.folder()), page));

    LocalPageView view(program.folder());
    view.resize(800, 600);
    view.show();
    QSignalSpy loaded(&view, &QWebEngineView::loadFinished);
    view.showFile(ViewPagePath(program.folder()));
    QVERIFY(loaded.wait(30000));
    QVERIFY(loaded.first().first().toBool());
    QTest::qWait(500); // the frames load after the page

    // The frame of the page folder shows: the search below sees into frames.
    QTRY_COMPARE(matchesShown(view.page(), "inner frame shown"), 1);
    QCOMPARE(matchesShown(view.page(), "[database]"), 0);
    QCOMPARE(matchesShown(view.page(), "password="), 0);
    QCOMPARE(matchesShown(view.page(), "data frame shown"), 0);
    QVERIFY(view.title() != "script ran");
}

// A page as the program writes it (windows-1252, no charset in the page) shows its accented letters as
// typed whatever the locale's own default page encoding is; CTest runs this once more under ru_RU.
void TestLocalPageView::pageIsReadAsWindows1252()
{
    TestProgram program;
    PageValues values;
    values.name = QStringLiteral("Zo\u00eb");
    values.address = QStringLiteral("Stra\u00dfe 5");
    values.email = QStringLiteral("z@example.org");
    values.age = values.sex = values.phone = QStringLiteral("x");
    values.appfolder = QDir::toNativeSeparators(program.folder());
    WriteProfilePage(PageLayout::Style2Layout, values, ViewPagePath(program.folder()));

    LocalPageView view(program.folder());
    view.resize(800, 600);
    view.show();
    QSignalSpy loaded(&view, &QWebEngineView::loadFinished);
    view.showFile(ViewPagePath(program.folder()));
    QVERIFY(loaded.wait(30000));
    QVERIFY(loaded.first().first().toBool());
    QString text;
    view.page()->toPlainText([&text](const QString& shown) { text = shown; });
    QVERIFY(QTest::qWaitFor([&] { return !text.isEmpty(); }, 10000));
    QVERIFY2(text.contains(QStringLiteral("Zo\u00eb")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("Stra\u00dfe 5")), qPrintable(text));
}

void TestLocalPageView::mailLinksGoToTheMailProgram_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("handedOver");
    QTest::newRow("mailto") << "mailto:zoe%40example.org" << true;
    QTest::newRow("http") << "http://127.0.0.1:9/x" << false;
    QTest::newRow("ftp") << "ftp://127.0.0.1:9/x" << false;
}

// A click on the e-mail link of a card opens the desktop's mail program with that address; no other kind
// of link leaves the view.
void TestLocalPageView::mailLinksGoToTheMailProgram()
{
    QFETCH(QString, link);
    QFETCH(bool, handedOver);
    DesktopPrograms desktop;
    for (const char* scheme : {"mailto", "http", "ftp"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &desktop, "open");
    const auto unset = qScopeGuard([] {
        for (const char* scheme : {"mailto", "http", "ftp"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    });
    TestProgram program;
    QVERIFY(writeFile(ViewPagePath(program.folder()),
                      "<html><body style='margin:0'><a href=\"" + link.toLatin1() +
                          "\" style='display:block;width:600px;height:400px'>mail</a></body></html>\r\n"));
    LocalPageView view(program.folder());
    view.resize(800, 600);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QSignalSpy loaded(&view, &QWebEngineView::loadFinished);
    view.showFile(ViewPagePath(program.folder()));
    QVERIFY(loaded.wait(30000));
    QTRY_VERIFY(view.focusProxy());
    QTest::qWait(300); // the page is laid out
    QTest::mouseClick(view.focusProxy(), Qt::LeftButton, {}, QPoint(100, 100));
    if (handedOver) {
        QTRY_COMPARE(desktop.opened.size(), 1);
        QCOMPARE(desktop.opened.first(), QUrl(link));
    } else {
        QTest::qWait(1000);
        QCOMPARE(desktop.opened.size(), 0);
    }
    QCOMPARE(view.url(), QUrl::fromLocalFile(ViewPagePath(program.folder())));
}

QTEST_MAIN(TestLocalPageView)
#include "test_local_page_view.moc"
