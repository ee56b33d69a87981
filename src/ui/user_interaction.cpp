#include "user_interaction.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>

#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace {

const QString kTitle = QStringLiteral("Vitacard");

// When a message box closes, the window manager gives the input to a window of its choosing: often the main
// window rather than the dialog that asked (most managers pass over utility windows), so that the next
// keys typed land in another window. The window that asked takes it back.
void GiveBackTheInput(const QPointer<QWidget>& asker)
{
    if (!asker || !asker->isVisible())
        return;
    asker->raise();
    asker->activateWindow();
}

} // namespace

QString DisplayedMessageText(const QString& text)
{
    // Some styles draw a lone carriage return as nothing; every style breaks the line at a line feed.
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return shown;
}

void DesktopInteraction::report(const QString& text)
{
    const QPointer<QWidget> asker = askingWindow();
    {
        QMessageBox box(QMessageBox::NoIcon, kTitle, DisplayedMessageText(text), QMessageBox::Ok, asker);
        box.setDefaultButton(QMessageBox::Ok);
        box.exec();
    }
    GiveBackTheInput(asker);
}

bool DesktopInteraction::ask(const QString& text)
{
    const QPointer<QWidget> asker = askingWindow();
    bool yes = false;
    {
        QMessageBox box(QMessageBox::NoIcon, kTitle, DisplayedMessageText(text),
                        QMessageBox::Yes | QMessageBox::No, asker);
        box.setDefaultButton(QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::No);
        yes = box.exec() == QMessageBox::Yes;
    }
    GiveBackTheInput(asker);
    return yes;
}

QWidget* DesktopInteraction::askingWindow()
{
    // Right after a message, before the window manager has answered, no window is active: the next message
    // of the same step belongs to the window that asked the last one.
    QWidget* active = QApplication::activeWindow();
    if (active && !qobject_cast<QMessageBox*>(active))
        m_lastAsker = active;
    return m_lastAsker;
}

void DesktopInteraction::beep()
{
    QApplication::beep();
}

void DesktopInteraction::setBusyCursor(bool busy)
{
    // The override cursor is a stack; keep at most one entry of ours on it.
    if (busy == m_busy)
        return;
    m_busy = busy;
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void DesktopInteraction::endProcess()
{
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    std::_Exit(0);
}

void ScriptedInteraction::report(const QString& text)
{
    messages.append(text);
    if (whileShown)
        whileShown(text);
}

bool ScriptedInteraction::ask(const QString& text)
{
    messages.append(text);
    questions.append(text);
    if (whileShown)
        whileShown(text);
    if (answers.empty())
        return true;
    const bool yes = answers.front();
    answers.pop_front();
    return yes;
}
