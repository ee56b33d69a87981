// Names for screen readers: every control a user can reach says what it is.
#pragma once

#include <QString>

class QLabel;
class QWidget;

// The name a screen reader speaks for a caption: the access-key marks taken out ("&&" stays one "&"),
// line breaks as spaces, and no colon or spaces at its end ("&User Name:" is "User Name").
QString SpokenCaption(const QString& caption);

// `label` names `box`: it becomes the label's buddy (a caption with an access key then moves the focus
// to the box) and the box, with the parts of it that take the focus (the edit line of an editable combo
// box, the list of a list-always-shown box), gets the label's spoken caption as its accessible name.
// The label's caption is final when this is called.
void NameByLabel(QLabel* label, QWidget* box);

// A box whose label beside it is a hint rather than a name: the hint stays its buddy and becomes its
// accessible description; the box and its parts are called `name`.
void NameWithHint(QWidget* box, const QString& name, QLabel* hint);

// From now on, every separate window made directly on QWidget is a dialog to a screen reader (rather than
// the unnamed filler a plain widget window is), and a drop-down combo box is named by its label (rather
// than by its current text), its text being its value. Call before such windows are made.
void UseDialogRoleForWindows();
// A window without a title (and no name of its own) is called `name` by a screen reader.
void NameUntitledWindow(QWidget* window, const QString& name);

// A new label showing `text` that a screen reader meets as a status line (a notification), once the
// windows' roles are in use (UseDialogRoleForWindows).
QLabel* NewStatusLine(const QString& text, QWidget* parent);
// Shows `text` in a status line and has screen readers speak it at once, wherever the focus is.
void AnnounceStatus(QLabel* status, const QString& text);
