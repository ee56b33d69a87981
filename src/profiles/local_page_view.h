// The page view of the search window: shows the view page of the page folder, runs no script and loads
// nothing but the page folder's files and the program's banner picture. Part of the page-view library,
// which the program loads when it first needs it (profiles/page_view.h).
#pragma once

#include "profiles/page_view.h"

#include <QWebEnginePage>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

class QWebEngineProfile;

// The addresses a page in the view may reach: file: URLs without a host whose file, with "." and ".."
// and symbolic links resolved, is a file inside the page folder, or the program's img100.gif. Nothing
// else: not the settings file or the database beside the program, not a network share (file://host/...),
// not http:, data: or any other scheme. A page holds names and addresses as typed, and a page written by
// an earlier version may hold them as markup.
class LocalPageRule
{
public:
    explicit LocalPageRule(const QString& programFolder);
    bool allows(const QUrl& url) const;

private:
    QString m_programFolder;
};

// Blocks every request the rule refuses before it is made: subresources, frames and navigations.
class LocalFilesOnly : public QWebEngineUrlRequestInterceptor
{
    Q_OBJECT
public:
    LocalFilesOnly(const LocalPageRule& rule, QObject* parent);
    void interceptRequest(QWebEngineUrlRequestInfo& info) override;

private:
    LocalPageRule m_rule;
};

// Refuses every navigation the rule refuses (links, frames, dropped files, addresses that never reach the
// interceptor such as data:), apart from the empty page.
class LocalPage : public QWebEnginePage
{
    Q_OBJECT
public:
    LocalPage(const LocalPageRule& rule, QWebEngineProfile* profile, QObject* parent);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;

private:
    LocalPageRule m_rule;
};

// A web view on a private, off-the-record profile of its own (nothing is kept on disk), with
// JavaScript off and the rule above for every request and navigation.
class LocalPageView : public QWebEngineView, public PageView
{
    Q_OBJECT
public:
    explicit LocalPageView(const QString& programFolder, QWidget* parent = nullptr);
    ~LocalPageView() override;

    QWidget* widget() override { return this; }
    // Shows the page file at `path` (native or '/' separators), reading it afresh.
    void showFile(const QString& path) override;
    // Shows the empty page.
    void clear() override;

protected:
    // The part that shows the page, made by the engine once a page loads, takes the view's name.
    void childEvent(QChildEvent* event) override;

private:
    QWebEngineProfile* m_profile;
};

// The library's entry point, which the program finds with QPluginLoader.
class LocalPageViewMaker : public QObject, public PageViewMaker
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID VITACARD_PAGE_VIEW_MAKER_IID)
    Q_INTERFACES(PageViewMaker)
public:
    PageView* makePageView(const QString& programFolder, QWidget* parent) override;
};
