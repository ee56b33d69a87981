#include "user_interaction.h"

#include "data/process_end.h"

#include <QApplication>
#include <QGridLayout>
#include <QMessageBox>
#include <QPointer>
#include <QSpacerItem>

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

// A message box as every message of the program shows it: over the window that asked (which centres it
// there), its text as written (a name in it is never read as markup), and wide enough that a window manager
// shows the whole title beside the window menu and its buttons; a short message alone would give a box so
// narrow that the title is cut to "V...".
void PrepareBox(QMessageBox& box)
{
    box.setTextFormat(Qt::PlainText);
    QFont titleFont = QApplication::font();
    titleFont.setBold(true);
    constexpr int TitleBarControls = 4 * 32;
    const int width = QFontMetrics(titleFont).horizontalAdvance(box.windowTitle()) + TitleBarControls;
    // The box sizes itself from its layout when it shows: a spacer across it holds the width.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(),
                      0, 1, grid->columnCount());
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
        PrepareBox(box);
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
        PrepareBox(box);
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
    // An orderly end: the folder is free for the next start, on this computer or another.
    ProcessEnd::run();
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    std::_Exit(0);
}
