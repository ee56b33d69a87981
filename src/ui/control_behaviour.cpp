#include "control_behaviour.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>

namespace {

void SelectWhole(QWidget* box)
{
    if (auto* line = qobject_cast<QLineEdit*>(box))
        line->selectAll();
    else if (auto* text = qobject_cast<QPlainTextEdit*>(box))
        text->selectAll();
}

class SelectAllOnFocusFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* box = static_cast<QWidget*>(watched);
        if (event->type() == QEvent::FocusOut) {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            m_awayFromWindow = reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason;
        } else if (event->type() == QEvent::FocusIn) {
            const bool returning = m_awayFromWindow;
            m_awayFromWindow = false;
            if (!returning) {
                SelectWhole(box);
                // A click places the cursor after the focus has arrived, which drops the selection: select
                // again once the click has been handled.
                QTimer::singleShot(0, box, [box = QPointer<QWidget>(box)] {
                    if (box && box->hasFocus())
                        SelectWhole(box);
                });
            }
        }
        return false;
    }

private:
    bool m_awayFromWindow = false;
};

} // namespace

void SelectAllOnFocus(QWidget* box)
{
    // The part that takes the focus: the edit line of a combo box, or of a widget made of several parts.
    if (auto* combo = qobject_cast<QComboBox*>(box); combo && combo->lineEdit())
        box = combo->lineEdit();
    else if (box->focusProxy())
        box = box->focusProxy();
    box->installEventFilter(new SelectAllOnFocusFilter(box));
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
