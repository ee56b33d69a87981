#include "program_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// Drawn on a 256 x 256 grid and scaled to each size; the same picture as assets/vitacard.svg.
QPixmap PaintIcon(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / 256.0, size / 256.0);

    painter.setPen(QPen(QColor(0xf0, 0x8a, 0x1c), 8));
    painter.setBrush(QColor(0x14, 0x14, 0x14));
    painter.drawRoundedRect(QRectF(16, 40, 224, 176), 22, 22);

    const QColor yellow(0xff, 0xd2, 0x3a);
    painter.setPen(Qt::NoPen);
    painter.setBrush(yellow);
    painter.drawEllipse(QPointF(78, 110), 26, 26);
    QPainterPath body;
    body.moveTo(38, 186);
    body.quadTo(78, 126, 118, 186);
    body.closeSubpath();
    painter.drawPath(body);

    painter.setBrush(QColor(0xf2, 0xf2, 0xf2));
    painter.drawRoundedRect(QRectF(136, 92, 80, 12), 6, 6);
    painter.setBrush(QColor(0xbd, 0xbd, 0xbd));
    painter.drawRoundedRect(QRectF(136, 120, 64, 12), 6, 6);
    painter.drawRoundedRect(QRectF(136, 148, 72, 12), 6, 6);

    QPen tick(QColor(0xe0, 0x30, 0x1b), 10, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(tick);
    painter.setBrush(Qt::NoBrush);
    painter.drawPolyline(QPolygonF({QPointF(152, 168), QPointF(170, 196), QPointF(188, 168)}));
    return pixmap;
}

} // namespace

QIcon ProgramIcon()
{
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(PaintIcon(size));
    return icon;
}
