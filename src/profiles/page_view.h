// The search window's page view, behind a seam: the web engine (with Qt Quick and QML under it) is a
// fifth of a second of library loading and tens of MiB, so the program does not link it. The view lives
// in a library of its own beside the program (vitacard-pageview), loaded when the first page is shown, or
// ahead of that in the background once the sign-in window is up.
#pragma once

#include <QString>
#include <QtPlugin>

class QWidget;

// What the search window asks of the view. The widget is the view itself: it is placed, shown and
// deleted as any child widget, and the interface goes with it.
class PageView
{
public:
    virtual ~PageView() = default;
    virtual QWidget* widget() = 0;
    // Shows the page file at `path` (native or '/' separators), reading it afresh.
    virtual void showFile(const QString& path) = 0;
    // Shows the empty page.
    virtual void clear() = 0;
};

// The page-view library's one entry point.
class PageViewMaker
{
public:
    virtual ~PageViewMaker() = default;
    // A view that shows the page folder of `programFolder` and nothing else, a child of `parent`.
    virtual PageView* makePageView(const QString& programFolder, QWidget* parent) = 0;
};

#define VITACARD_PAGE_VIEW_MAKER_IID "example.tavrel.Vitacard.PageViewMaker/1"
Q_DECLARE_INTERFACE(PageViewMaker, VITACARD_PAGE_VIEW_MAKER_IID)

// The library's base name: vitacard-pageview.so (or .dll) beside the executable.
inline const QString PageViewLibraryName = QStringLiteral("vitacard-pageview");

// Starts loading the library on a thread of its own, so that the first page needs no loading; does
// nothing after the first call. Loading is only the dynamic linking: the engine itself starts with the
// first view, on the main thread.
void PreloadPageViewLibrary();

// A new page view, the library loaded first if need be (waiting for a preload under way). Throws
// std::runtime_error, saying what is wrong, when the library cannot be loaded.
PageView* MakePageView(const QString& programFolder, QWidget* parent);
