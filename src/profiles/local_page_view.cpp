#include "local_page_view.h"

#include <QChildEvent>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>

void LocalFilesOnly::interceptRequest(QWebEngineUrlRequestInfo& info)
{
    if (!info.requestUrl().isLocalFile())
        info.block(true);
}

LocalPageView::LocalPageView(QWidget* parent)
    : QWebEngineView(parent), m_profile(new QWebEngineProfile(this)) // no name: off the record
{
    m_profile->setUrlRequestInterceptor(new LocalFilesOnly(m_profile));
    m_profile->setHttpCacheType(QWebEngineProfile::NoCache);
    m_profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);

    auto* page = new QWebEnginePage(m_profile, this);
    QWebEngineSettings* settings = page->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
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
    if (!url().isEmpty())
        reload();
    load(QUrl::fromLocalFile(path));
}
