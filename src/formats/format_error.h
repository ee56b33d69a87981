// A file that cannot be read as cards: the line where reading stopped, and why.
#pragma once

#include <QString>
#include <stdexcept>
#include <string_view>

// Text of the file to quote in a message, made safe for a terminal: its first `limit` characters, read as
// UTF-8 (a broken sequence as U+FFFD), each control character (a carriage return, an escape, a
// direction override...) written as \xNN or \u{NNNN}, so that nothing of the file acts on the terminal.
QString VisibleText(std::string_view bytes, qsizetype limit = 40);

class FormatError : public std::runtime_error
{
public:
    FormatError(qint64 line, const QString& reason)
        : std::runtime_error(reason.toStdString()), m_line(line), m_reason(reason)
    {}
    qint64 line() const { return m_line; }
    const QString& reason() const { return m_reason; }
    // "line 12: reason", or the reason alone for the file as a whole (line 0).
    QString message() const
    {
        return m_line > 0 ? QStringLiteral("line %1: %2").arg(m_line).arg(m_reason) : m_reason;
    }

private:
    qint64 m_line;
    QString m_reason;
};
