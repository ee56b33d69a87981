/*
 * Puts questions and a progress bar on stderr and takes answers from stdin; nothing here writes to
 * stdout. The functions that read all end in readLine(), and those for secrets hold an EchoOff
 * object around it. ProgressBar draws and wipes one line, keeping track of whether it is on the
 * screen and how wide it has been.
 */
#include "terminal.h"

#include <QLocale>
#include <algorithm>
#include <cstdio>
#include <string>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <termios.h>
#include <unistd.h>
#endif

namespace Terminal {

namespace {

bool isTerminal(FILE* file)
{
#ifdef Q_OS_WIN
    return _isatty(_fileno(file));
#else
    return isatty(fileno(file));
#endif
}

void prompt(const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
}

// Turns the terminal's echo off for as long as it lives.
class EchoOff
{
public:
    EchoOff()
    {
#ifdef Q_OS_WIN
        m_handle = GetStdHandle(STD_INPUT_HANDLE);
        // Active only if both calls succeed, so input that is no console leaves the destructor
        // nothing to restore.
        m_active = GetConsoleMode(m_handle, &m_mode) && SetConsoleMode(m_handle, m_mode & ~ENABLE_ECHO_INPUT);
#else
        if (tcgetattr(STDIN_FILENO, &m_saved) == 0) {
            termios quiet = m_saved;
            quiet.c_lflag &= ~tcflag_t(ECHO);
            // The Enter key still moves the cursor to the next line. Windows has no such mode, so
            // the destructor writes the line end there.
            quiet.c_lflag |= ECHONL;
            // TCSAFLUSH also discards what was typed before the echo went off.
            m_active = tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
        }
#endif
    }
    ~EchoOff()
    {
        if (!m_active)
            return;
#ifdef Q_OS_WIN
        SetConsoleMode(m_handle, m_mode);
        std::fputs("\n", stderr);
#else
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &m_saved);
#endif
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    bool m_active = false;
#ifdef Q_OS_WIN
    HANDLE m_handle;
    DWORD m_mode = 0;
#else
    termios m_saved{};
#endif
};

} // namespace

bool stdinIsTerminal()
{
    return isTerminal(stdin);
}

bool stderrIsTerminal()
{
    return isTerminal(stderr);
}

std::optional<QString> readLine()
{
    std::string line;
    int c;
    while ((c = std::fgetc(stdin)) != EOF && c != '\n')
        line += char(c);
    // A last line without a line end still counts: "abc" at the end of the input gives "abc", a
    // bare line end gives the empty text, and nothing at all gives none.
    if (c == EOF && line.empty())
        return std::nullopt;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return QString::fromStdString(line);
}

std::optional<QString> readSecretLine()
{
    if (!stdinIsTerminal())
        return readLine();
    EchoOff quiet;
    return readLine();
}

std::optional<QString> readSecret(const QString& text)
{
    prompt(text);
    EchoOff quiet;
    return readLine();
}

std::optional<QString> ask(const QString& text)
{
    prompt(text);
    return readLine();
}

} // namespace Terminal

ProgressBar::ProgressBar(const QString& label, qint64 total, const QString& unit)
    : m_shown(Terminal::stderrIsTerminal()), m_label(label), m_unit(unit), m_total(total)
{}

ProgressBar::~ProgressBar()
{
    clear();
}

void ProgressBar::setLabel(const QString& label, qint64 total, const QString& unit)
{
    // Wiping also resets m_drawn, so the next update() draws the new label at once, without the
    // 100 ms wait.
    clear();
    m_label = label;
    m_total = total;
    m_unit = unit;
}

void ProgressBar::update(qint64 done)
{
    if (!m_shown)
        return;
    // Skipped updates are lost, which does no harm: the next one carries the whole count, and
    // finish() wipes the bar anyway.
    if (m_drawn && m_sinceDraw.isValid() && m_sinceDraw.elapsed() < 100)
        return;
    draw(done);
}

void ProgressBar::finish()
{
    clear();
}

void ProgressBar::clear()
{
    if (!m_drawn)
        return;
    // Back to the line's start, blanks over the bar, and back again: the result (or a message) that
    // follows stands alone on the line, and nothing of the bar stays on the screen.
    const QByteArray blank = "\r" + QByteArray(m_drawnWidth, ' ') + "\r";
    std::fputs(blank.constData(), stderr);
    std::fflush(stderr);
    m_drawn = false;
}

void ProgressBar::draw(qint64 done)
{
    if (!m_shown)
        return;
    constexpr int Width = 30;
    // A total of zero counts as complete, which avoids the division, and the cap keeps the number
    // of dots from going negative. With 50 of 200, part is 0.25: 7 marks, 23 dots and 25%.
    const double part = m_total > 0 ? std::min(1.0, double(done) / double(m_total)) : 1.0;
    const int filled = int(part * Width);
    const QLocale locale = QLocale::system();
    const QString line = QStringLiteral("\r%1 [%2%3] %4%  %5 of %6 %7")
                             .arg(m_label, QString(filled, u'#'), QString(Width - filled, u'.'))
                             .arg(int(part * 100), 3)
                             .arg(locale.toString(done), locale.toString(m_total), m_unit);
    const QByteArray bytes = line.toLocal8Bit();
    std::fputs(bytes.constData(), stderr);
    std::fflush(stderr);
    // The widest line so far, less the leading return, so that wiping also covers the tail of a
    // longer earlier one.
    m_drawnWidth = std::max<qsizetype>(m_drawnWidth, line.size() - 1);
    m_drawn = true;
    m_sinceDraw.start();
}
