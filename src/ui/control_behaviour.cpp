#include "control_behaviour.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

namespace {

const QString PlaceholderSpace = QStringLiteral(" ");

void SelectWhole(QWidget* box)
{
    if (auto* line = qobject_cast<QLineEdit*>(box))
        line->selectAll();
    else if (auto* text = qobject_cast<QPlainTextEdit*>(box))
        text->selectAll();
}

bool HoldsOnlyTheSpace(const QWidget* box)
{
    if (auto* line = qobject_cast<const QLineEdit*>(box))
        return line->text() == PlaceholderSpace;
    if (auto* text = qobject_cast<const QPlainTextEdit*>(box))
        return text->toPlainText() == PlaceholderSpace;
    return false;
}

// Watches the widget that takes the focus (an editable combo box takes it itself and hands its focus events
// straight to its edit line, past any filter there) and the one that takes the clicks (a multi-line box's
// viewport); selects in the editor.
class SelectAllOnFocusFilter : public QObject
{
public:
    SelectAllOnFocusFilter(QWidget* editor, QWidget* focusTaker)
        : QObject(editor), m_editor(editor), m_focusTaker(focusTaker)
    {}

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::FocusOut: {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            m_awayFromWindow = reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason;
            break;
        }
        case QEvent::FocusIn: {
            const bool returning = m_awayFromWindow;
            m_awayFromWindow = false;
            if (!returning)
                selectNowAndAfterTheClick();
            break;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            m_pressedInFocus = m_focusTaker->hasFocus();
            break;
        case QEvent::MouseButtonRelease:
            // A click into a box that already has the focus brings no focus event, but places the cursor
            // beside the space: the first key would not replace it.
            if (m_pressedInFocus && HoldsOnlyTheSpace(m_editor))
                selectNowAndAfterTheClick();
            m_pressedInFocus = false;
            break;
        default:
            break;
        }
        return false;
    }

private:
    void selectNowAndAfterTheClick()
    {
        SelectWhole(m_editor);
        // A click places the cursor after the focus has arrived, which drops the selection: select again
        // once the click has been handled.
        QTimer::singleShot(0, m_editor,
                           [editor = QPointer<QWidget>(m_editor), taker = QPointer<QWidget>(m_focusTaker)] {
                               if (editor && taker && taker->hasFocus())
                                   SelectWhole(editor);
                           });
    }

    QWidget* m_editor;
    QWidget* m_focusTaker;
    bool m_awayFromWindow = false;
    bool m_pressedInFocus = false;
};

} // namespace

void SelectAllOnFocus(QWidget* box)
{
    // The part that holds the text, the part that takes the focus, and the part that takes the clicks.
    QWidget* editor = box;
    QWidget* focusTaker = box;
    if (auto* combo = qobject_cast<QComboBox*>(box); combo && combo->lineEdit()) {
        editor = combo->lineEdit();
    } else if (box->focusProxy()) {
        editor = box->focusProxy();
        focusTaker = editor;
    }
    QWidget* clicked = editor;
    if (auto* text = qobject_cast<QPlainTextEdit*>(editor))
        clicked = text->viewport();
    auto* filter = new SelectAllOnFocusFilter(editor, focusTaker);
    focusTaker->installEventFilter(filter);
    if (clicked != focusTaker)
        clicked->installEventFilter(filter);
}

void MakePasswordBox(QLineEdit* box)
{
    box->setEchoMode(QLineEdit::Password);
    box->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
}

void WidenToText(QLabel* label)
{
    const int needed = label->sizeHint().width();
    if (needed > label->width())
        label->resize(needed, label->height());
}

namespace {

class EnterPressesButtons : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
            (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        auto* button = qobject_cast<QPushButton*>(watched);
        // A dialog's buttons (the message boxes) already take Enter as their own default.
        if (!button || !button->hasFocus() || !button->isEnabled() ||
            qobject_cast<QDialog*>(button->window()))
            return false;
        if (!key->isAutoRepeat())
            button->animateClick();
        return true;
    }
};

} // namespace

void PressFocusedButtonsWithEnter()
{
    static EnterPressesButtons* filter = [] {
        auto* made = new EnterPressesButtons(qApp);
        qApp->installEventFilter(made);
        return made;
    }();
    Q_UNUSED(filter);
}
