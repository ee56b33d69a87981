#include "window_set.h"

#include "accessible_names.h"
#include "control_behaviour.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <stdexcept>

namespace {

[[noreturn]] void ProgrammingError(const char* what, const QString& name)
{
    const std::string message = std::string(what) + ": " + name.toStdString();
    Q_ASSERT_X(false, "WindowSet", message.c_str());
    throw std::logic_error(message);
}

// Qt clears WA_DeleteOnClose on a window it has closed and scheduled for deletion; such a window is gone
// for the set even though the object lives until the event loop deletes it.
bool Closing(const QWidget* w)
{
    return !w->testAttribute(Qt::WA_DeleteOnClose);
}

} // namespace

WindowSet::~WindowSet()
{
    for (auto& e : m_entries) {
        if (e.frame)
            delete e.frame.data();
        else if (e.widget && e.placement == Placement::TopLevel)
            delete e.widget.data();
    }
}

void WindowSet::add(const QString& name, Placement placement, Factory factory)
{
    Entry& e = m_entries[name];
    e.placement = placement;
    e.factory = std::move(factory);
}

WindowSet::Entry& WindowSet::entry(const QString& name)
{
    auto it = m_entries.find(name);
    if (it == m_entries.end())
        ProgrammingError("unknown window", name);
    return *it;
}

const WindowSet::Entry* WindowSet::findEntry(const QString& name) const
{
    auto it = m_entries.constFind(name);
    return it == m_entries.cend() ? nullptr : &*it;
}

const WindowSet::Entry* WindowSet::loadedEntry(const QString& name) const
{
    const Entry* e = findEntry(name);
    if (!e || !e->widget)
        return nullptr;
    if (e->placement == Placement::TopLevel)
        return Closing(e->widget) ? nullptr : e;
    return e->frame && !Closing(e->frame) ? e : nullptr;
}

void WindowSet::forget(const QString& name)
{
    Entry& e = entry(name);
    e.widget.clear();
    e.frame.clear();
}

WindowSet::WindowSet()
{
    // Before any window is made: a screen reader meets the separate windows as dialogs.
    UseDialogRoleForWindows();
    PressFocusedButtonsWithEnter();
}

QWidget* WindowSet::load(const QString& name)
{
    Entry& e = entry(name);
    if (loadedEntry(name))
        return e.widget;
    forget(name);

    const Placement placement = e.placement;
    QMdiArea* area = m_workArea;
    if (placement != Placement::TopLevel && !area)
        ProgrammingError("no work area for the sub-window", name);

    // The factory is the window's load step; it may itself use the set, so look the entry up again after.
    QWidget* w = e.factory();
    Entry& loaded = entry(name);
    loaded.widget = w;
    if (placement == Placement::TopLevel) {
        w->setAttribute(Qt::WA_DeleteOnClose);
        NameUntitledWindow(w, QGuiApplication::applicationDisplayName());
        return w;
    }

    const QSize designed = w->size();
    QMdiSubWindow* frame = area->addSubWindow(w);
    frame->setAttribute(Qt::WA_DeleteOnClose);
    frame->resize(designed.grownBy(frame->contentsMargins()));
    loaded.frame = frame;
    return w;
}

void RestoreWindow(QWidget* window)
{
    // showNormal() would also drop a maximised state that the window had under its minimised one.
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}

QWidget* WindowSet::show(const QString& name)
{
    QWidget* w = load(name);
    const Entry& e = entry(name);
    if (e.placement == Placement::TopLevel) {
        RestoreWindow(w);
        // Showing makes the window the active one before the caller goes on, as the platform's own show
        // does: its activation runs now, not after whatever the command does next. The system's later
        // word that the window is active changes nothing then.
        QApplication::setActiveWindow(w);
        return w;
    }
    QMdiSubWindow* frame = e.frame;
    if (e.placement == Placement::MaximisedSubWindow)
        frame->showMaximized();
    else
        frame->show();
    frame->raise();
    if (QMdiArea* area = frame->mdiArea())
        area->setActiveSubWindow(frame);
    return w;
}

void WindowSet::hide(const QString& name)
{
    entry(name);
    const Entry* e = loadedEntry(name);
    if (!e)
        return;
    if (e->frame)
        e->frame->hide();
    else
        e->widget->hide();
}

void WindowSet::unload(const QString& name)
{
    entry(name);
    const Entry* e = loadedEntry(name);
    if (!e)
        return;
    const QPointer<QWidget> w = e->widget;
    const QPointer<QMdiSubWindow> frame = e->frame;

    // close() runs the window's closeEvent (a frame passes it on to its widget) even when it is hidden,
    // and with WA_DeleteOnClose schedules the deletion; the window may be running one of its own handlers.
    QWidget* closing = frame ? static_cast<QWidget*>(frame.data()) : w.data();
    if (!closing->close())
        return;

    // The closeEvent may have loaded the window afresh; forget only the one that closed.
    Entry& after = entry(name);
    if (after.widget == w) {
        after.widget.clear();
        after.frame.clear();
    }
    if (frame)
        frame->deleteLater();
    else if (w)
        w->deleteLater();
}

bool WindowSet::isLoaded(const QString& name) const
{
    return loadedEntry(name) != nullptr;
}

bool WindowSet::isVisible(const QString& name) const
{
    const Entry* e = loadedEntry(name);
    if (!e)
        return false;
    // Shown by the program: a sub-window counts as visible even while the work area itself is hidden.
    return e->frame ? !e->frame->isHidden() : !e->widget->isHidden();
}

QWidget* WindowSet::window(const QString& name) const
{
    const Entry* e = loadedEntry(name);
    return e ? e->widget.data() : nullptr;
}

QMdiSubWindow* WindowSet::subWindow(const QString& name) const
{
    const Entry* e = loadedEntry(name);
    return e ? e->frame.data() : nullptr;
}
