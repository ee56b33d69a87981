// Lets the menu shortcuts win over a focused text box: a QLineEdit claims Ctrl+A (select all) and other
// standard keys before the shortcut system sees them.
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QAction;

// Watches the whole application once constructed. A key that is the shortcut of a guarded, enabled
// action goes to that action, whichever widget has the focus; other keys are left alone.
class MenuShortcutGuard : public QObject
{
    Q_OBJECT
public:
    explicit MenuShortcutGuard(QObject* parent = nullptr);
    ~MenuShortcutGuard() override;

    void guard(QAction* action);
    void guard(const QList<QAction*>& actions);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QList<QPointer<QAction>> m_actions;
};
