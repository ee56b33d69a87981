// The window set: knows every window of the program by name, creates each at most once, and gives
// load, show, hide and unload their meanings:
//   load   - create the window (its constructor is its load step) unless it is loaded;
//   show   - load if needed, make visible, bring forward;
//   hide   - make invisible, keep loaded;
//   unload - run its unload step (its closeEvent) and destroy it, if it is loaded; nothing otherwise.
// Record windows live in the main window's work area as sub-windows; the others are top-level windows.
// A window the user closes with its close button is unloaded the same way.
// A window whose closeEvent refuses to close stays loaded.
#pragma once

#include <QHash>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

// Shows a minimised window again in the state it had before (a maximised one maximised), in front.
void RestoreWindow(QWidget* window);

class WindowSet
{
public:
    enum class Placement
    {
        TopLevel,
        SubWindow,          // a sub-window of the work area, at its own size
        MaximisedSubWindow, // a sub-window of the work area, maximised when shown
    };
    using Factory = std::function<QWidget*()>;

    WindowSet();
    WindowSet(const WindowSet&) = delete;
    WindowSet& operator=(const WindowSet&) = delete;
    // Destroys the windows still loaded, without running their unload steps.
    ~WindowSet();

    void add(const QString& name, Placement placement, Factory factory);
    // The work area that holds the sub-windows; set once the main window exists.
    void setWorkArea(QMdiArea* area) { m_workArea = area; }
    QMdiArea* workArea() const { return m_workArea; }

    QWidget* load(const QString& name);
    QWidget* show(const QString& name);
    void hide(const QString& name);
    void unload(const QString& name);

    bool isLoaded(const QString& name) const;
    // Loaded and visible (for a sub-window: its frame is visible).
    bool isVisible(const QString& name) const;
    // The loaded window, or nullptr.
    QWidget* window(const QString& name) const;
    // The frame of a loaded sub-window, or nullptr.
    QMdiSubWindow* subWindow(const QString& name) const;
    template <class T> T* find(const QString& name) const { return qobject_cast<T*>(window(name)); }

private:
    struct Entry
    {
        Placement placement = Placement::TopLevel;
        Factory factory;
        QPointer<QWidget> widget;
        QPointer<QMdiSubWindow> frame;
    };
    Entry& entry(const QString& name);
    const Entry* findEntry(const QString& name) const;
    // The entry of a loaded window that is neither destroyed nor closing, or nullptr.
    const Entry* loadedEntry(const QString& name) const;
    void forget(const QString& name);

    QHash<QString, Entry> m_entries;
    QPointer<QMdiArea> m_workArea;
};
