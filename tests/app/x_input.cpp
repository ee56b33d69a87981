/*
 * Runs xdotool as a child process with its own time limits, and builds key presses, typed text and
 * clicks on that one call.
 */
#include "x_input.h"

#include <QProcess>
#include <QTest>
#include <QWidget>

bool Xdo(const QStringList& args)
{
    QProcess xdo;
    xdo.start(QStringLiteral("xdotool"), args);
    if (!xdo.waitForStarted(5000))
        return false;
    // waitForFinished would block the event loop; here this process's windows go on handling the
    // input while xdotool runs.
    return QTest::qWaitFor([&] { return xdo.state() == QProcess::NotRunning; }, 15000) &&
           xdo.exitStatus() == QProcess::NormalExit && xdo.exitCode() == 0;
}

bool PressKeys(const QString& keys)
{
    return Xdo({"key", "--delay", "30", keys});
}

bool TypeText(const QString& text)
{
    return Xdo({"type", "--delay", "30", text});
}

bool ClickOn(QWidget* w)
{
    const QPoint at = w->mapToGlobal(w->rect().center());
    // (--sync would wait for ever when the pointer is already there.)
    return Xdo({"mousemove", QString::number(at.x()), QString::number(at.y())}) && Xdo({"click", "1"});
}
