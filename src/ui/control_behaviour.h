// Behaviour some controls need beyond Qt's defaults: password boxes, boxes that select their content on
// focus, and labels widened to their caption.
#pragma once

class QLabel;
class QLineEdit;

// The box selects its whole content whenever it gets the focus: by the keyboard, by a click or from code.
void SelectAllOnFocus(QLineEdit* box);

// A password box: every character is shown as "*", whatever the style's own password character.
void MakePasswordBox(QLineEdit* box);

// Widens a label whose caption does not fit its designed width in this machine's font (its place stays).
void WidenToText(QLabel* label);
