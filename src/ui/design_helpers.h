// Building a window from its design: controls placed in twips, the designed fonts and colours, and the
// window frames the program uses.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>
#include <initializer_list>

// Names a control (its objectName) and places it at its designed place and size in twips, relative to
// its parent; returns it, so a window writes `Text1 = Placed(new QLineEdit(this), "Text1", ...)`.
void PlaceTwips(QWidget* control, int left, int top, int width, int height);
template <class W> W* Placed(W* control, const QString& objectName, int left, int top, int width, int height)
{
    control->setObjectName(objectName);
    PlaceTwips(control, left, top, width, height);
    return control;
}

// The width a control's caption needs in this machine's fonts: a label's text (0 for an empty or a
// word-wrapped label), a button's caption with the style's margins around it (without the style's
// minimum width for buttons); 0 for other controls. Widths are in the program's pixels, the same at
// every screen scale.
int CaptionWidth(const QWidget* control);
// Widens controls whose captions do not fit their designed width, keeping their places: each one of
// `column` gets the width the widest caption among them needs, so that a column of buttons stays even.
// Controls wide enough stay as designed.
void WidenToCaptions(std::initializer_list<QWidget*> column);

// A font by its designed name, point size and weight; a family this machine lacks falls back to one of
// the same kind.
QFont DesignFont(const QString& family, double points, bool bold = true);

// A colour written as &H00BBGGRR (blue in the high byte, red in the low byte).
QColor ColourFromBgr(quint32 bgr);
// The background of a window or control (its own, not only the parent's showing through).
void SetBackground(QWidget* widget, const QColor& colour);
void SetTextColour(QWidget* widget, const QColor& colour);

// Whether a top-level window has its own button in the task bar.
enum class TaskBar
{
    Shown,
    Hidden,
};
// No title bar (and so no close box); the window draws its own border if it has one.
Qt::WindowFlags BorderlessWindowFlags(TaskBar taskBar);
// A fixed dialog border: title and close box, no minimise or maximise button.
Qt::WindowFlags FixedDialogFlags(TaskBar taskBar);
// The client area at its designed size in twips, not resizable by the user.
void FixClientSizeTwips(QWidget* window, int width, int height);
// Centres a top-level window on the screen it is on (or the primary screen).
void CentreOnScreen(QWidget* window);
