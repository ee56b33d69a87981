// A page the program writes, opened as an ordinary browser opens it (JavaScript on): values that hold
// markup and script are shown as text, and no script of theirs runs.
#include "pages/profile_page.h"

#include <QDir>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

Q_DECLARE_METATYPE(PageLayout)

namespace {

// Each script sets the title to a mark of its own; the title of the page is never one of them.
const QString NameScript = QStringLiteral("<script>document.title='X'</script>");
const QString AddressScript = QStringLiteral("<img src=x onerror=\"document.title='Y'\">");

PageValues hostileCard(const QString& programFolder)
{
    return {NameScript,
            QStringLiteral("a@b.org><script>document.title='Z'</script>\" onmouseover=\"document.title='V'"),
            QStringLiteral("<svg onload=\"document.title='A'\">"),
            AddressScript,
            QStringLiteral("<body onload=\"document.title='S'\">"),
            QStringLiteral("' onerror='document.title=\"P\"'"),
            programFolder};
}

QVariant evaluate(QWebEnginePage& page, const QString& script)
{
    QVariant result;
    bool done = false;
    page.runJavaScript(script, [&](const QVariant& value) {
        result = value;
        done = true;
    });
    if (!QTest::qWaitFor([&] { return done; }, 10000))
        return QStringLiteral("(no answer)");
    return result;
}

} // namespace

class TestSavedPageScripts : public QObject
{
    Q_OBJECT

private slots:
    void noScriptOfAValueRuns_data();
    void noScriptOfAValueRuns();
};

void TestSavedPageScripts::noScriptOfAValueRuns_data()
{
    QTest::addColumn<PageLayout>("layout");
    QTest::newRow("saved page") << PageLayout::SavedPageLayout;
    QTest::newRow("view page, Style1") << PageLayout::Style1Layout;
    QTest::newRow("view page, Style2") << PageLayout::Style2Layout;
}

void TestSavedPageScripts::noScriptOfAValueRuns()
{
    QFETCH(PageLayout, layout);
    QTemporaryDir programFolder;
    QVERIFY(QDir(programFolder.path()).mkdir(QStringLiteral("vitacard")));
    // A program folder whose name would end the picture's address and add an attribute of its own.
    const QString folder = programFolder.path() + QStringLiteral("/a onerror=document.title='F' b");
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/vitacard")));
    const QString path = layout == PageLayout::SavedPageLayout ? SavedPagePath(folder, QStringLiteral("card"))
                                                               : ViewPagePath(folder);
    WriteProfilePage(layout, hostileCard(folder), path);

    QWebEngineProfile profile; // off the record
    QWebEnginePage page(&profile);
    QVERIFY(page.settings()->testAttribute(QWebEngineSettings::JavascriptEnabled));
    QSignalSpy loaded(&page, &QWebEnginePage::loadFinished);
    page.load(QUrl::fromLocalFile(path));
    QVERIFY(loaded.wait(30000));
    QVERIFY(loaded.first().first().toBool());
    QTest::qWait(500); // an image's onerror would run after the load

    // Scripts run in this page: the check below would see what theirs did.
    QCOMPARE(evaluate(page, QStringLiteral("1 + 1")).toInt(), 2);
    QCOMPARE(evaluate(page, QStringLiteral("document.title")).toString(), QString());
    QCOMPARE(
        evaluate(page, QStringLiteral("document.querySelectorAll('script, svg, iframe').length")).toInt(), 0);
    QCOMPARE(evaluate(page, QStringLiteral("document.querySelectorAll('[onerror], [onload], [onmouseover]')"
                                           ".length"))
                 .toInt(),
             0);
    // The only pictures are those of the layout, and the values are there as text.
    QCOMPARE(evaluate(page, QStringLiteral("Array.from(document.images).map(i => i.getAttribute('src'))"
                                           ".filter(s => s != 'trans.gif').length"))
                 .toInt(),
             1);
    const QString text = evaluate(page, QStringLiteral("document.body.innerText")).toString();
    QVERIFY2(text.contains(NameScript), qPrintable(text));
    QVERIFY2(text.contains(AddressScript), qPrintable(text));
}

int main(int argc, char** argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QGuiApplication app(argc, argv);
    TestSavedPageScripts test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_saved_page_scripts.moc"
