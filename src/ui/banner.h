// The banner of the add and search windows: "VITACARD" in large yellow-to-red letters on black.
#pragma once

#include <QPixmap>

class QLabel;
class QWidget;

// 360 x 72 pixels, painted by the program.
QPixmap VitacardBanner();

// A label showing the banner at its own size.
QLabel* MakeBannerLabel(QWidget* parent);
