/*
 * Turns designed measures, fonts, colours and frames into Qt settings on the widgets passed in.
 * Positions and sizes go through the twips conversion, while caption widths are measured in the
 * fonts actually in use, so widening a column belongs after its controls have been placed and
 * given their captions and fonts.
 */
#include "design_helpers.h"

#include "twips.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>

#include <algorithm>

void PlaceTwips(QWidget* control, int left, int top, int width, int height)
{
    control->setGeometry(TwipsRect(left, top, width, height));
}

int CaptionWidth(const QWidget* control)
{
    if (const auto* button = qobject_cast<const QPushButton*>(control)) {
        if (button->text().isEmpty())
            return 0;
        // The caption with the style's margins; the option carries no text, so that the style adds no
        // minimum width of its own for short captions.
        QStyleOptionButton option;
        option.initFrom(button);
        option.features = QStyleOptionButton::None;
        // TextShowMnemonic leaves the access-key mark out of the width: "&Save" is measured as
        // "Save".
        const QSize text = button->fontMetrics().size(Qt::TextShowMnemonic, button->text());
        return button->style()->sizeFromContents(QStyle::CT_PushButton, &option, text, button).width();
    }
    // Reached by check boxes and radio buttons; push buttons, which are abstract buttons too, have
    // returned above.
    if (const auto* button = qobject_cast<const QAbstractButton*>(control))
        return button->text().isEmpty() ? 0 : button->sizeHint().width();
    if (const auto* label = qobject_cast<const QLabel*>(control))
        return label->text().isEmpty() || label->wordWrap() ? 0 : label->sizeHint().width();
    return 0;
}

void WidenToCaptions(std::initializer_list<QWidget*> column)
{
    // The widest need is found before any control is resized. Needs of 80 and 120 on controls 100
    // wide make both 120; a control already 130 wide keeps its width.
    int needed = 0;
    for (const QWidget* control : column)
        needed = std::max(needed, CaptionWidth(control));
    for (QWidget* control : column) {
        if (needed > control->width())
            control->resize(needed, control->height());
    }
}

QFont DesignFont(const QString& family, double points, bool bold)
{
    // The designed families are Windows fonts. Left to the machine's font matching, "Comic Sans MS" with a
    // cursive hint comes out as a calligraphic script (URW Chancery), hard to read in a name: each one gets
    // the free font of the same spirit, and failing those a plain font of its kind.
    static const bool substituted = [] {
        // Substitutions hold for the whole application, so the static initialiser adds them once,
        // on the first call.
        QFont::insertSubstitutions(QStringLiteral("Comic Sans MS"),
                                   {QStringLiteral("Comic Neue"), QStringLiteral("Comic Relief")});
        QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                                   {QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")});
        QFont::insertSubstitutions(QStringLiteral("Times New Roman"),
                                   {QStringLiteral("Liberation Serif"), QStringLiteral("DejaVu Serif")});
        return true;
    }();
    Q_UNUSED(substituted);
    QFont font(family);
    font.setStyleHint(family.contains(QLatin1String("Times"), Qt::CaseInsensitive) ? QFont::Serif
                                                                                   : QFont::SansSerif);
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

QColor ColourFromBgr(quint32 bgr)
{
    // The lowest byte is red: 0x00FF8000 gives red 0, green 128, blue 255.
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

void SetBackground(QWidget* widget, const QColor& colour)
{
    QPalette palette = widget->palette();
    // Different widgets paint their background from different roles: plain windows from Window,
    // text boxes from Base, buttons from Button.
    for (QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button})
        palette.setColor(role, colour);
    widget->setPalette(palette);
    // Without this a child widget such as a label leaves its background unpainted and the parent
    // shows through.
    widget->setAutoFillBackground(true);
}

void SetTextColour(QWidget* widget, const QColor& colour)
{
    QPalette palette = widget->palette();
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(role, colour);
    widget->setPalette(palette);
}

Qt::WindowFlags BorderlessWindowFlags(TaskBar taskBar)
{
    // A Qt::Tool window gets no task bar button on Windows.
    return (taskBar == TaskBar::Hidden ? Qt::Tool : Qt::Window) | Qt::FramelessWindowHint;
}

Qt::WindowFlags FixedDialogFlags(TaskBar taskBar)
{
    // CustomizeWindowHint turns off the default title bar hints, so just the ones listed here
    // appear.
    return (taskBar == TaskBar::Hidden ? Qt::Tool : Qt::Dialog) | Qt::CustomizeWindowHint |
           Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
}

void FixClientSizeTwips(QWidget* window, int width, int height)
{
    window->setFixedSize(TwipsSize(width, height));
}

void CentreOnScreen(QWidget* window)
{
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The frame, title bar included, is centred in the area the task bar leaves free; move() also
    // takes the frame's corner.
    QRect frame = window->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
}
