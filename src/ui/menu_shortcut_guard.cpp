/*
 * Filters the application's ShortcutOverride events and keeps the focused widget from claiming a
 * key that belongs to an enabled guarded action. Shortcuts and enabled states are read at each
 * event, so later changes to them count at once.
 */
#include "menu_shortcut_guard.h"

#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QKeySequence>

MenuShortcutGuard::MenuShortcutGuard(QObject* parent) : QObject(parent)
{
    QCoreApplication::instance()->installEventFilter(this);
}

MenuShortcutGuard::~MenuShortcutGuard()
{
    // The application object may already be gone when the guard is destroyed.
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

void MenuShortcutGuard::guard(QAction* action)
{
    m_actions.append(action);
}

void MenuShortcutGuard::guard(const QList<QAction*>& actions)
{
    for (QAction* action : actions)
        guard(action);
}

bool MenuShortcutGuard::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::ShortcutOverride)
        return QObject::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    // Without the keypad flag, Ctrl+5 on the number pad matches a shortcut set as Ctrl+5.
    const QKeySequence pressed(QKeyCombination(key->modifiers() & ~Qt::KeypadModifier, Qt::Key(key->key())));
    for (const QPointer<QAction>& action : std::as_const(m_actions)) {
        // A deleted action leaves a null pointer here.
        if (!action || !action->isEnabled())
            continue;
        if (action->shortcuts().contains(pressed)) {
            // An override left unaccepted means the shortcut system gets the key before the widget does.
            event->ignore();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
