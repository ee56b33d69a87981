// The fixed dialog border of the two windows without a title bar (the splash and the current-user card):
// Qt gives a frameless window no border of its own, so the window draws it around its client area.
#pragma once

class QWidget;

// Width of the border in pixels on each side.
constexpr int DialogBorderWidth = 3;

// Sizes `window` to its client area in twips plus the border, not resizable, and moves the controls
// already placed (relative to the client area) inside the border.
void FitClientInsideBorder(QWidget* window, int clientWidthTwips, int clientHeightTwips);
// Draws the raised border; call from the window's paintEvent.
void PaintDialogBorder(QWidget* window);
