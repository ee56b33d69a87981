#include "current_user_card.h"

#include "app/dialog_border.h"
#include "app/window_registry.h"
#include "data/database.h"
#include "ui/app_context.h"
#include "ui/design_helpers.h"
#include "ui/failure_policy.h"
#include "ui/window_set.h"

#include <QLabel>
#include <QMouseEvent>
#include <QShortcut>

frmSplash1::frmSplash1(AppContext& app, QWidget* parent)
    : QWidget(parent, BorderlessWindowFlags(TaskBar::Hidden)), m_app(app)
{
    setObjectName(QStringLiteral("frmSplash1"));
    const QColor white(255, 255, 255);
    SetBackground(this, white);

    Label2 = Placed(new QLabel(QStringLiteral("Current User:"), this), QStringLiteral("Label2"), 120, 120,
                    2055, 495);
    Label2->setFont(DesignFont(QStringLiteral("Comic Sans MS"), 8.25, true));

    Label3 = Placed(new QLabel(QStringLiteral(" "), this), QStringLiteral("Label3"), 360, 720, 4455, 975);
    Label3->setFont(DesignFont(QStringLiteral("Comic Sans MS"), 15.75, true));
    Label3->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    SetTextColour(Label3, QColor(128, 128, 255));

    Label1 = Placed(new QLabel(QStringLiteral("TAVREL Info Line"), this), QStringLiteral("Label1"), 3240,
                    2160, 1815, 495);
    Label1->setFont(DesignFont(QStringLiteral("Comic Sans MS"), 9.75, true));
    Label1->setAlignment(Qt::AlignRight | Qt::AlignTop);
    SetTextColour(Label1, QColor(0, 0, 255));
    WidenToCaptions({Label1});

    for (QLabel* label : {Label2, Label3, Label1})
        SetBackground(label, white);
    // A click on Label3 closes the card like one on the background; clicks on Label1 and Label2 do nothing.
    Label3->installEventFilter(this);
    Label1->setAttribute(Qt::WA_NoMousePropagation);
    Label2->setAttribute(Qt::WA_NoMousePropagation);

    // The keyboard closes it too.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &frmSplash1::unloadCard);

    FitClientInsideBorder(this, 5160, 2580);
    CentreOnScreen(this);

    // Load: the name signed in now; it stays until the card is opened again.
    // The name as stored: a name such as "<b>Bo</b>" is shown as written, not read as markup.
    Label3->setTextFormat(Qt::PlainText);
    Label3->setText(m_app.db.CurrentUser);
    // The card has no title bar: a screen reader calls it by what it shows.
    setAccessibleName(QStringLiteral("Current User: ") + m_app.db.CurrentUser);
}

namespace {

// A click: the primary button released over the widget it was pressed on.
bool IsClick(const QWidget* widget, const QMouseEvent* event)
{
    return event->button() == Qt::LeftButton && widget->rect().contains(event->position().toPoint());
}

} // namespace

bool frmSplash1::eventFilter(QObject* watched, QEvent* event)
{
    // A click on Label3 closes the card like one on the background; Label3 takes its own presses.
    if (watched == Label3) {
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
            if (event->type() == QEvent::MouseButtonDblClick &&
                IsClick(Label3, static_cast<QMouseEvent*>(event)))
                unloadCard();
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease) {
            if (IsClick(Label3, static_cast<QMouseEvent*>(event)))
                unloadCard();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void frmSplash1::mousePressEvent(QMouseEvent* event)
{
    // The press only starts a click; the card closes when the button is released over it.
    event->accept();
}

void frmSplash1::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (IsClick(this, event))
        unloadCard();
}

void frmSplash1::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
    if (IsClick(this, event))
        unloadCard();
}

void frmSplash1::unloadCard()
{
    RunReported(m_app.user, [&] { m_app.windows.unload(WindowName::frmSplash1); });
}

void frmSplash1::paintEvent(QPaintEvent*)
{
    PaintDialogBorder(this);
}
