// Behaviour some controls need beyond Qt's defaults: password boxes, boxes that select their content on
// focus, and labels widened to their caption.
#pragma once

class QLabel;
class QLineEdit;
class QWidget;

// The box selects its whole content when it takes the focus: by Tab, by a click, from code and when its
// window opens, so that the first key typed replaces what the box holds (a box that starts with a space
// loses the space). Coming back to the window from a message box or another program leaves the selection
// as the user left it. For a line edit, an editable combo box (its edit line), a widget whose focus goes
// to an edit line, or a multi-line text box.
void SelectAllOnFocus(QWidget* box);

// A password box: every character is shown as "*", whatever the style's own password character.
void MakePasswordBox(QLineEdit* box);

// Widens a label whose caption does not fit its designed width in this machine's font (its place stays).
void WidenToText(QLabel* label);

// From now on Enter (Return or the keypad's) on a push button that has the focus presses it, as Space does
// and as on the platform the windows were designed for; Enter in a box keeps its own meaning. Installed
// once for the whole program.
void PressFocusedButtonsWithEnter();
