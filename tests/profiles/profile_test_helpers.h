// Driving the record windows the way a user does (the window made active, boxes retyped through the
// keyboard, the focus moved with Tab), and the stored rows as readable text.
#pragma once

#include "support/test_program.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

namespace Driving {

// Makes the top-level window holding `w` active, so that focus changes and focus events happen.
inline bool activate(QWidget* w)
{
    QWidget* top = w->window();
    top->activateWindow();
    QApplication::setActiveWindow(top);
    return QTest::qWaitForWindowActive(top);
}

// Gives `box` the focus, as a click into it would.
inline void focus(QWidget* box)
{
    box->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
}

// Types `text` into `box` key by key; a character beyond ASCII arrives as the text of a key, as an
// input method or a keyboard layout delivers it.
inline void type(QWidget* box, const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.unicode() >= 0x20 && c.unicode() < 0x7F) {
            QTest::keyClick(box, char(c.unicode()));
        } else {
            const qsizetype n = c.isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
            QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, text.mid(i, n), Qt::NoModifier);
            i += n - 1;
        }
    }
}

// Selects the whole text of the box and types `text` over it (nothing typed: the box is emptied).
inline void retype(QWidget* box, const QString& text)
{
    focus(box);
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_Backspace);
    type(box, text);
}

// Clicks an option button on its round indicator (a click beyond its caption's text misses it).
inline void clickOption(QWidget* option)
{
    QTest::mouseClick(option, Qt::LeftButton, {}, QPoint(6, option->height() / 2));
}

// Tab from the widget that has the focus.
inline void tab()
{
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QApplication::processEvents();
}

// Rows as text, one line a row, "|" between fields, Null as "(null)": readable when a comparison fails.
inline QStringList rowsText(const std::vector<Row>& rows)
{
    QStringList lines;
    for (const Row& row : rows) {
        QStringList fields;
        for (const Value& v : row)
            fields << (v ? QString(*v).replace(u'\n', QStringLiteral("\\n")) : QStringLiteral("(null)"));
        lines << fields.join(u'|');
    }
    return lines;
}

} // namespace Driving
