#include "accessible_names.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QVariant>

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

constexpr char RoleProperty[] = "vitacardAccessibleRole";

QAccessibleInterface* WindowRoleFactory(const QString&, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget)
        return nullptr;
    const QVariant role = widget->property(RoleProperty);
    if (!role.isValid())
        return nullptr;
    return new QAccessibleWidget(widget, QAccessible::Role(role.toInt()));
}

} // namespace

void MakeAccessibleDialog(QWidget* window, const QString& name)
{
    static const bool installed = [] {
        QAccessible::installFactory(WindowRoleFactory);
        return true;
    }();
    Q_UNUSED(installed);
    if (!name.isEmpty() && window->windowTitle().isEmpty() && window->accessibleName().isEmpty())
        window->setAccessibleName(name);
    window->setProperty(RoleProperty, int(QAccessible::Dialog));
    // An interface made before (while a screen reader listened to the window being built) has the old role.
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(window);
        made && made->role() != QAccessible::Dialog)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

void AnnounceStatus(QLabel* status, const QString& text)
{
    status->setText(text);
    QAccessibleEvent changed(status, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&changed);
    QAccessibleEvent alert(status, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}
