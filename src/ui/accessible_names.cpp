#include "accessible_names.h"

#include <QAccessible>
#include <QAccessibleWidget>

#include <QLabel>
#include <QWidget>

namespace {

void NameControl(QWidget* box, const QString& name)
{
    box->setAccessibleName(name);
    for (QWidget* part : box->findChildren<QWidget*>()) {
        if (part->focusPolicy() != Qt::NoFocus && part->accessibleName().isEmpty())
            part->setAccessibleName(name);
    }
}

} // namespace

QString SpokenCaption(const QString& caption)
{
    QString spoken;
    spoken.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        QChar c = caption.at(i);
        if (c == u'&') {
            if (i + 1 >= caption.size())
                break;
            c = caption.at(++i); // "&x" is x with an access key; "&&" is "&"
        }
        spoken.append(c == u'\n' || c == u'\r' ? QChar(u' ') : c);
    }
    spoken = spoken.simplified();
    while (spoken.endsWith(u':'))
        spoken = spoken.chopped(1).trimmed();
    return spoken;
}

void NameByLabel(QLabel* label, QWidget* box)
{
    label->setBuddy(box);
    NameControl(box, SpokenCaption(label->text()));
}

void NameWithHint(QWidget* box, const QString& name, QLabel* hint)
{
    hint->setBuddy(box);
    NameControl(box, name);
    box->setAccessibleDescription(SpokenCaption(hint->text()));
}

namespace {

// A window made directly on QWidget is a nameless "client" (AT-SPI's filler) to a screen reader; the
// program's separate windows are dialogs. Asked only at the level of the window's own class; main windows,
// dialogs, menus and popups keep the interfaces Qt gives them.
QAccessibleInterface* WindowRoleFactory(const QString& className, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget || !widget->isWindow() || className != QLatin1String(widget->metaObject()->className()) ||
        widget->metaObject()->superClass() != &QWidget::staticMetaObject)
        return nullptr;
    const Qt::WindowType type = widget->windowType();
    if (type != Qt::Window && type != Qt::Dialog && type != Qt::Tool)
        return nullptr;
    return new QAccessibleWidget(widget, QAccessible::Dialog);
}

} // namespace

void UseDialogRoleForWindows()
{
    static const bool installed = [] {
        QAccessible::installFactory(WindowRoleFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

void NameUntitledWindow(QWidget* window, const QString& name)
{
    if (!name.isEmpty() && window->windowTitle().isEmpty() && window->accessibleName().isEmpty())
        window->setAccessibleName(name);
}

void AnnounceStatus(QLabel* status, const QString& text)
{
    status->setText(text);
    QAccessibleEvent changed(status, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&changed);
    QAccessibleEvent alert(status, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}
