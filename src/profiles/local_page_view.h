// The page view of the search window: shows a page file of this machine, runs no script and loads
// nothing from the network.
#pragma once

#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

class QWebEngineProfile;

// Lets through only requests for file: URLs; everything else (http, https, ftp, ws, data, ...) is blocked
// before it leaves the program. The pages hold names and addresses exactly as typed, so a page could
// name any address.
class LocalFilesOnly : public QWebEngineUrlRequestInterceptor
{
    Q_OBJECT
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo& info) override;
};

// A web view on a private, off-the-record profile of its own (nothing is kept on disk), with
// JavaScript off, local pages barred from remote addresses, and the interceptor above.
class LocalPageView : public QWebEngineView
{
    Q_OBJECT
public:
    explicit LocalPageView(QWidget* parent = nullptr);
    ~LocalPageView() override;

    // Shows the page file at `path` (native or '/' separators), reading it afresh.
    void showFile(const QString& path);

protected:
    // The part that shows the page, made by the engine once a page loads, takes the view's name.
    void childEvent(QChildEvent* event) override;

private:
    QWebEngineProfile* m_profile;
};
