// The terminal: questions on stderr, answers from stdin (a password without echo), and a progress bar
// for long work.
#pragma once

#include <QElapsedTimer>
#include <QString>
#include <optional>

namespace Terminal {

bool stdinIsTerminal();
bool stderrIsTerminal();

// One line of stdin without its line end; none at the end of the input.
std::optional<QString> readLine();
// One line of stdin, with the terminal's echo off while stdin is one (a secret typed or pasted there).
std::optional<QString> readSecretLine();
// Asks `prompt` on stderr and reads one line of the terminal with its echo off.
std::optional<QString> readSecret(const QString& prompt);
// Asks `prompt` on stderr and reads one line.
std::optional<QString> ask(const QString& prompt);

} // namespace Terminal

// A bar on stderr while it is a terminal ("Exporting [#####.....]  52%  52,000 of 100,000 cards");
// nothing at all otherwise. Redrawn at most ten times a second, and wiped when the work ends (or fails),
// so that only the result stays on the screen.
class ProgressBar
{
public:
    ProgressBar(const QString& label, qint64 total, const QString& unit);
    ~ProgressBar();
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    void setLabel(const QString& label, qint64 total, const QString& unit);
    void update(qint64 done);
    // The work is done: the bar is wiped from the screen.
    void finish();

private:
    void draw(qint64 done);
    void clear();

    bool m_shown;
    bool m_drawn = false;
    qsizetype m_drawnWidth = 0;
    QString m_label;
    QString m_unit;
    qint64 m_total;
    QElapsedTimer m_sinceDraw;
};
