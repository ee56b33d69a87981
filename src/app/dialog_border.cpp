#include "dialog_border.h"

#include "ui/twips.h"

#include <QPainter>
#include <QWidget>
#include <qdrawutil.h>

void FitClientInsideBorder(QWidget* window, int clientWidthTwips, int clientHeightTwips)
{
    const QSize client = TwipsSize(clientWidthTwips, clientHeightTwips);
    window->setFixedSize(
        client.grownBy(QMargins(DialogBorderWidth, DialogBorderWidth, DialogBorderWidth, DialogBorderWidth)));
    // A control that reaches past the client area in the design is cut at its edge, not drawn over the
    // border.
    const QRect clientArea(QPoint(DialogBorderWidth, DialogBorderWidth), client);
    const QPoint offset(DialogBorderWidth, DialogBorderWidth);
    for (QWidget* control : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        control->setGeometry(control->geometry().translated(offset).intersected(clientArea));
}

void PaintDialogBorder(QWidget* window)
{
    QPainter painter(window);
    const QRect outer = window->rect();
    // A Windows-style raised panel: light and dark edges twice, then the face colour.
    qDrawWinPanel(&painter, outer, window->palette(), false);
    painter.setPen(QPen(window->palette().color(QPalette::Button), 1));
    painter.drawRect(outer.adjusted(2, 2, -3, -3));
}
