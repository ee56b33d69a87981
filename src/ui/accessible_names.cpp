#include "accessible_names.h"

#include <QAccessible>
#include <QAccessibleWidget>

#include <QAbstractItemView>
#include <QComboBox>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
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

// A drop-down combo box as Qt presents it on Linux is named by its current text (its label only being a
// relation), so a screen reader says " " or the last name picked instead of what the box is for; and its
// class there is private. This one is named as every other box is (its accessible name, else its buddy's
// caption) and gives its text as its value, with the parts, states and actions of Qt's own: the list as
// its first part, the edit line of an editable box as its second, and the list opened by its action.
class LabelledComboBox : public QAccessibleWidget
{
public:
    explicit LabelledComboBox(QComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

    QString text(QAccessible::Text kind) const override
    {
        switch (kind) {
        case QAccessible::Value:
            return box()->isEditable() && box()->lineEdit() ? box()->lineEdit()->text()
                                                            : box()->currentText();
        case QAccessible::Accelerator:
            return QKeySequence(Qt::Key_Down).toString(QKeySequence::NativeText);
        default:
            return QAccessibleWidget::text(kind);
        }
    }

    int childCount() const override { return editLine() ? 2 : 1; }
    QAccessibleInterface* child(int index) const override
    {
        if (index == 0)
            return QAccessible::queryAccessibleInterface(box()->view());
        if (index == 1 && editLine())
            return QAccessible::queryAccessibleInterface(editLine());
        return nullptr;
    }
    int indexOfChild(const QAccessibleInterface* part) const override
    {
        if (!part)
            return -1;
        if (part->object() == box()->view())
            return 0;
        if (editLine() && part->object() == editLine())
            return 1;
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        if (editLine() && editLine()->isVisible() &&
            editLine()->rect().contains(editLine()->mapFromGlobal(QPoint(x, y))))
            return child(1);
        return nullptr;
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.expandable = true;
        s.expanded = box()->view()->isVisible();
        s.editable = box()->isEditable();
        return s;
    }

    QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }
    QString localizedActionDescription(const QString& action) const override
    {
        if (action == showMenuAction() || action == pressAction())
            return QStringLiteral("Open the list");
        return QString();
    }
    void doAction(const QString& action) override
    {
        if (action != showMenuAction() && action != pressAction())
            return;
        if (box()->view()->isVisible())
            box()->hidePopup();
        else
            box()->showPopup();
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QComboBox* box() const { return static_cast<QComboBox*>(widget()); }
    QLineEdit* editLine() const { return box()->isEditable() ? box()->lineEdit() : nullptr; }
};

// The property that marks a label as a status line.
constexpr char StatusLineProperty[] = "vitacardStatusLine";

// A status line is a notification to a screen reader, named by what it says.
class StatusLine : public QAccessibleWidget
{
public:
    explicit StatusLine(QLabel* label) : QAccessibleWidget(label, QAccessible::Notification) {}
    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name)
            return static_cast<QLabel*>(widget())->text();
        return QAccessibleWidget::text(kind);
    }
};

QAccessibleInterface* StatusLineFactory(const QString& className, QObject* object)
{
    auto* label = qobject_cast<QLabel*>(object);
    if (!label || className != QLatin1String("QLabel") || !label->property(StatusLineProperty).toBool())
        return nullptr;
    return new StatusLine(label);
}

QAccessibleInterface* ComboBoxFactory(const QString& className, QObject* object)
{
    auto* box = qobject_cast<QComboBox*>(object);
    if (!box || className != QLatin1String("QComboBox"))
        return nullptr;
    return new LabelledComboBox(box);
}

} // namespace

void UseDialogRoleForWindows()
{
    static const bool installed = [] {
        QAccessible::installFactory(WindowRoleFactory);
        QAccessible::installFactory(ComboBoxFactory);
        QAccessible::installFactory(StatusLineFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

void NameUntitledWindow(QWidget* window, const QString& name)
{
    if (!name.isEmpty() && window->windowTitle().isEmpty() && window->accessibleName().isEmpty())
        window->setAccessibleName(name);
}

QLabel* NewStatusLine(const QString& text, QWidget* parent)
{
    // Marked before its text is set: setting it tells a screen reader, which then meets the label.
    auto* status = new QLabel(parent);
    status->setProperty(StatusLineProperty, true);
    status->setText(text);
    return status;
}

void AnnounceStatus(QLabel* status, const QString& text)
{
    status->setText(text);
    if (text.trimmed().isEmpty() || !status->isVisible())
        return;
    // A status line appearing is what Orca speaks (a notification becoming showing); Windows' readers
    // speak an alert.
    QAccessibleEvent shown(status, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
    QAccessibleEvent alert(status, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}
