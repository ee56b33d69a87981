// The frame around a window's option buttons, drawn as designed: a thin border with its caption set into
// the top line, so that the buttons at their designed places sit inside it.
#pragma once

#include <QString>

class QGroupBox;
class QWidget;

// A frame with `caption`, on a window whose background is white.
QGroupBox* MakeOptionFrame(const QString& caption, QWidget* parent);
