// Boxes that select their whole content when they take the focus: by Tab, by a click, from code and when
// their window opens, so that the first key typed replaces what the box holds. Coming back to the window
// from a message box or another program leaves the selection as the user left it.
#pragma once

class QWidget;

// For a line edit, an editable combo box (its edit line), a widget whose focus goes to an edit line, or a
// multi-line text box.
void SelectAllOnFocus(QWidget* box);
