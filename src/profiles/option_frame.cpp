#include "option_frame.h"

#include <QGroupBox>
#include <QRadioButton>

QGroupBox* MakeOptionFrame(const QString& caption, QWidget* parent)
{
    auto* frame = new QGroupBox(caption, parent);
    // The style's own group box puts its caption above the border and its border lower than the designed
    // places of the buttons expect; this one keeps the caption on the top line.
    frame->setStyleSheet(
        QStringLiteral("QGroupBox { border: 1px solid #a0a0a0; border-radius: 2px; margin-top: 7px; }"
                       "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left;"
                       " left: 8px; padding: 0 2px; background-color: white; }"));
    return frame;
}

void ClearOptions(std::initializer_list<QRadioButton*> options)
{
    for (QRadioButton* option : options) {
        option->setAutoExclusive(false);
        option->setChecked(false);
        option->setAutoExclusive(true);
    }
}
