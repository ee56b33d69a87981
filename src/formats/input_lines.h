// Reads a file line by line, each line with its own line end, with the line's number, and refuses a
// line longer than a limit before it has read it whole (a file of one 100 MB line costs no more than the
// limit). Shared by the vCard and CSV readers.
#pragma once

#include <QIODevice>
#include <string>
#include <string_view>

class InputLines
{
public:
    static constexpr qsizetype DefaultLimit = 16 * 1024 * 1024;

    // Whether a line that is not UTF-8 is refused, or handed on with lastLineUtf8() false (for a reader
    // that must first join lines, or decode them from a character set the file names).
    enum class NonUtf8
    {
        Refuse,
        HandOn
    };

    explicit InputLines(QIODevice& device, qsizetype limit = DefaultLimit, NonUtf8 nonUtf8 = NonUtf8::Refuse);

    // The next line with its line end ("\n" or "\r\n"; none on a last line without one); false at the end.
    // Throws FormatError for a line over the limit, a NUL byte or (unless handed on) text that is not UTF-8.
    bool next(std::string_view& line);
    // The line next() returned last is UTF-8 text.
    bool lastLineUtf8() const { return m_lastUtf8; }
    // The first byte of the next line when it has been read already (the line next() returned stays
    // valid); AtEnd at the end of the file, NotRead when the file must be read on to know it.
    static constexpr int AtEnd = -1;
    static constexpr int NotRead = -2;
    int peekByte() const
    {
        if (m_start < m_buffer.size())
            return static_cast<unsigned char>(m_buffer[m_start]);
        return m_atEnd ? AtEnd : NotRead;
    }
    // The number of the line that next() returned last (the first is 1).
    qint64 lineNumber() const { return m_lineNumber; }
    // How far the reading has come, in bytes.
    qint64 position() const { return m_consumed; }

private:
    bool fill();
    void checkAhead(std::size_t from);

    QIODevice& m_device;
    qsizetype m_limit;
    NonUtf8 m_nonUtf8;
    bool m_lastUtf8 = true;
    std::string m_buffer;
    std::size_t m_start = 0;
    // The buffer up to here holds whole lines known to be UTF-8 without a NUL byte (checked many lines at
    // a time); from m_checked to m_unchecked it holds a fault, and each line there is checked on its own.
    std::size_t m_checked = 0;
    std::size_t m_unchecked = 0;
    qint64 m_lineNumber = 0;
    qint64 m_consumed = 0;
    bool m_atEnd = false;
    bool m_first = true;
};

// Removes the line end ("\n" or "\r\n") from a line.
inline std::string_view WithoutLineEnd(std::string_view line)
{
    if (!line.empty() && line.back() == '\n')
        line.remove_suffix(1);
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return line;
}

// The text is UTF-8 (Qt's check; the readers refuse anything else).
bool IsUtf8(std::string_view bytes);
