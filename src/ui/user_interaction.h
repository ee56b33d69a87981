// The one seam for everything a test cannot click through: message boxes, the beep, the application-wide
// busy cursor and ending the process. Windows never call QMessageBox or QApplication for these directly.
#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <deque>
#include <functional>

// The text as a message box shows it: a line break written as CR, or CR LF, becomes a line feed.
QString DisplayedMessageText(const QString& text);

class UserInteraction
{
public:
    virtual ~UserInteraction() = default;
    // A report: the text, one OK button, the title "Vitacard", no icon. Returns once it is dismissed.
    virtual void report(const QString& text) = 0;
    // A question with Yes and No (Yes the default); true only for Yes.
    virtual bool ask(const QString& text) = 0;
    virtual void beep() = 0;
    // The hourglass for every window of the program, or the default pointer again.
    virtual void setBusyCursor(bool busy) = 0;
    // Ends the process at once; the real one never returns.
    virtual void endProcess() = 0;
};

// The real thing: modal QMessageBox, QApplication::beep, override cursor, _Exit.
class DesktopInteraction : public UserInteraction
{
public:
    void report(const QString& text) override;
    bool ask(const QString& text) override;
    void beep() override;
    void setBusyCursor(bool busy) override;
    void endProcess() override;

private:
    // The window a message is shown over and gives the input back to.
    QWidget* askingWindow();

    bool m_busy = false;
    QPointer<QWidget> m_lastAsker;
};
