#include "user_interaction.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace {

const QString kTitle = QStringLiteral("Vitacard");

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
    QMessageBox box(QMessageBox::NoIcon, kTitle, DisplayedMessageText(text), QMessageBox::Ok,
                    QApplication::activeWindow());
    box.setDefaultButton(QMessageBox::Ok);
    box.exec();
}

bool DesktopInteraction::ask(const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, kTitle, DisplayedMessageText(text),
                    QMessageBox::Yes | QMessageBox::No, QApplication::activeWindow());
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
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
