#include "design_helpers.h"

#include "twips.h"

#include <QGuiApplication>
#include <QPalette>
#include <QScreen>

void PlaceTwips(QWidget* control, int left, int top, int width, int height)
{
    control->setGeometry(TwipsRect(left, top, width, height));
}

QFont DesignFont(const QString& family, double points, bool bold)
{
    QFont font(family);
    font.setStyleHint(family.contains(QLatin1String("Comic"), Qt::CaseInsensitive) ? QFont::Cursive
                                                                                   : QFont::SansSerif);
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

QColor ColourFromBgr(quint32 bgr)
{
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

void SetBackground(QWidget* widget, const QColor& colour)
{
    QPalette palette = widget->palette();
    for (QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button})
        palette.setColor(role, colour);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

void SetTextColour(QWidget* widget, const QColor& colour)
{
    QPalette palette = widget->palette();
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(role, colour);
    widget->setPalette(palette);
}

Qt::WindowFlags BorderlessWindowFlags(TaskBar taskBar)
{
    return (taskBar == TaskBar::Hidden ? Qt::Tool : Qt::Window) | Qt::FramelessWindowHint;
}

Qt::WindowFlags FixedDialogFlags(TaskBar taskBar)
{
    return (taskBar == TaskBar::Hidden ? Qt::Tool : Qt::Dialog) | Qt::CustomizeWindowHint |
           Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
}

void FixClientSizeTwips(QWidget* window, int width, int height)
{
    window->setFixedSize(TwipsSize(width, height));
}

void CentreOnScreen(QWidget* window)
{
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect frame = window->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
}
