// Small helpers for the tests of the application shell and the sign-in window.
#pragma once

#include <QApplication>
#include <QCloseEvent>
#include <QLineEdit>
#include <QMetaObject>
#include <QSpontaneKeyEvent>
#include <QTest>
#include <QTimer>
#include <QWidget>

// Runs `count` ticks of a window's timer at once, after stopping it so that only these ticks count.
inline void Tick(QTimer* timer, int count)
{
    timer->stop();
    for (int i = 0; i < count; ++i)
        QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection);
}

// What the window system sends when the user presses a window's close button.
inline void PressCloseButton(QWidget* window)
{
    QCloseEvent event;
    QSpontaneKeyEvent::setSpontaneous(&event);
    // sendEvent() would mark the event as coming from the program; notify() delivers it as it is.
    QCoreApplication::instance()->notify(window, &event);
}

// Makes `window` the active window, so that its shortcuts and focus work.
inline bool Activate(QWidget* window)
{
    window->activateWindow();
    QApplication::setActiveWindow(window);
    return QTest::qWaitForWindowActive(window);
}

// Replaces the text of a box by typing, as the user does.
inline void Retype(QLineEdit* box, const QString& text)
{
    box->setFocus();
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Delete);
    QTest::keyClicks(box, text);
}
