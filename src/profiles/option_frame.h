// The frame around a window's option buttons, drawn as designed: a thin border with its caption set into
// the top line, so that the buttons at their designed places sit inside it.
#pragma once

#include <QString>

#include <initializer_list>

class QGroupBox;
class QRadioButton;
class QWidget;

// A frame with `caption`, on a window whose background is white.
QGroupBox* MakeOptionFrame(const QString& caption, QWidget* parent);
// Leaves none of the frame's option buttons chosen (Qt keeps one chosen in a group once one was).
void ClearOptions(std::initializer_list<QRadioButton*> options);
