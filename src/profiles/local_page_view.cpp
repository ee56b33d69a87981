#include "local_page_view.h"

#include "pages/profile_page.h"

#include <QChildEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>

namespace {

const QUrl EmptyPage(QStringLiteral("about:blank"));

constexpr Qt::CaseSensitivity PathCase =
#ifdef Q_OS_WIN
    Qt::CaseInsensitive;
#else
    Qt::CaseSensitive;
#endif

// The path with every "." and ".." and symbolic link resolved; empty when nothing is there.
QString canonical(const QString& path)
{
    return QFileInfo(path).canonicalFilePath();
}

// A page that names no charset is read in the encoding the engine guesses from its bytes, and the guess
// leans on the user interface language: under ru_RU a windows-1252 page comes out as windows-1257 ("Zo\u0117"
// for "Zo\u00eb"). The engine takes its language once, as it starts, from this variable or the locale; the
// windows speak English, so the pages are read as an English user's would be. A language the user set
// for the engine stays.
void ReadPagesAsEnglish()
{
    static const bool set = [] {
        QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
        if (!flags.contains("--lang=") && !flags.contains("--lang ")) {
            flags += flags.isEmpty() ? "--lang=en-US" : " --lang=en-US";
            qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
        }
        return true;
    }();
    Q_UNUSED(set);
}

QWidget* BeforeTheEngineStarts(QWidget* parent)
{
    ReadPagesAsEnglish();
    return parent;
}

} // namespace

LocalPageRule::LocalPageRule(const QString& programFolder) : m_programFolder(programFolder) {}

bool LocalPageRule::allows(const QUrl& url) const
{
    if (!url.isLocalFile() || !url.host().isEmpty())
        return false;
    // Resolved at every request: a link placed in the page folder since leads where it leads now.
    const QString file = canonical(url.toLocalFile());
    if (file.isEmpty() || !QFileInfo(file).isFile())
        return false;
    const QString picture = canonical(QDir(m_programFolder).filePath(QStringLiteral("img100.gif")));
    if (!picture.isEmpty() && file.compare(picture, PathCase) == 0)
        return true;
    const QString pageFolder = canonical(PageFolderPath(m_programFolder));
    return !pageFolder.isEmpty() && file.startsWith(pageFolder + u'/', PathCase);
}

LocalFilesOnly::LocalFilesOnly(const LocalPageRule& rule, QObject* parent)
    : QWebEngineUrlRequestInterceptor(parent), m_rule(rule)
{}

void LocalFilesOnly::interceptRequest(QWebEngineUrlRequestInfo& info)
{
    if (!m_rule.allows(info.requestUrl()))
        info.block(true);
}

LocalPage::LocalPage(const LocalPageRule& rule, QWebEngineProfile* profile, QObject* parent)
    : QWebEnginePage(profile, parent), m_rule(rule)
{}

bool LocalPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame)
{
    // The card's e-mail address is a mailto: link: a click on it opens the desktop's mail program, as a
    // browser does. Nothing else leaves the view, and the view itself stays on the card.
    if (url.scheme() == QLatin1String("mailto")) {
        if (type == NavigationTypeLinkClicked && isMainFrame)
            QDesktopServices::openUrl(url);
        return false;
    }
    return url == EmptyPage || m_rule.allows(url);
}

LocalPageView::LocalPageView(const QString& programFolder, QWidget* parent)
    : QWebEngineView(BeforeTheEngineStarts(parent)),
      m_profile(new QWebEngineProfile(this)) // no name: off the record
{
    const LocalPageRule rule(programFolder);
    m_profile->setUrlRequestInterceptor(new LocalFilesOnly(rule, m_profile));
    m_profile->setHttpCacheType(QWebEngineProfile::NoCache);
    m_profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);

    auto* page = new LocalPage(rule, m_profile, this);
    QWebEngineSettings* settings = page->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    settings->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
    settings->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
    // Pages are written in windows-1252 and name no charset: what the engine cannot guess is read so.
    settings->setDefaultTextEncoding(QStringLiteral("windows-1252"));
    setPage(page);
    setAccessibleName(QStringLiteral("Profile page"));
}

void LocalPageView::childEvent(QChildEvent* event)
{
    if (event->type() == QEvent::ChildPolished && event->child()->isWidgetType()) {
        auto* part = static_cast<QWidget*>(event->child());
        if (part->accessibleName().isEmpty())
            part->setAccessibleName(accessibleName());
    }
    QWebEngineView::childEvent(event);
}

LocalPageView::~LocalPageView()
{
    // The page goes before its profile (both are children of the view, the profile the elder).
    delete page();
}

void LocalPageView::showFile(const QString& path)
{
    // Refresh the page shown, then go to the file: the view shows the file's current content.
    if (!url().isEmpty() && url() != EmptyPage)
        reload();
    load(QUrl::fromLocalFile(path));
}

void LocalPageView::clear()
{
    load(EmptyPage);
}

PageView* LocalPageViewMaker::makePageView(const QString& programFolder, QWidget* parent)
{
    return new LocalPageView(programFolder, parent);
}
