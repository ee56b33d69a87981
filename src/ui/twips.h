// Places and sizes are designed in twips; the screen takes pixels at 15 twips a pixel (96 dpi).
#pragma once

#include <QRect>
#include <QSize>

constexpr int Twips(int twips)
{
    return (twips + 7) / 15;
}
inline QRect TwipsRect(int left, int top, int width, int height)
{
    return QRect(Twips(left), Twips(top), Twips(width), Twips(height));
}
inline QSize TwipsSize(int width, int height)
{
    return QSize(Twips(width), Twips(height));
}
