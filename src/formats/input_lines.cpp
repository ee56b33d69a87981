/*
 * Cuts lines out of one buffer that is filled from the device a chunk at a time. next() looks for
 * a line feed and calls fill() while the buffer holds none; checkAhead() then tests many whole
 * lines at once, and only lines of a stretch that failed, or a last line without a line feed, are
 * tested singly. The lines handed out are views into the buffer, which fill() shifts and resizes,
 * so a line holds only until the next call of next().
 */
#include "input_lines.h"

#include "format_error.h"

#include <QByteArrayView>
#include <algorithm>
#include <cstring>

namespace {
constexpr qsizetype ChunkSize = 1024 * 1024;
}

bool IsUtf8(std::string_view bytes)
{
    return QByteArrayView(bytes.data(), qsizetype(bytes.size())).isValidUtf8();
}

InputLines::InputLines(QIODevice& device, qsizetype limit, NonUtf8 nonUtf8)
    : m_device(device), m_limit(limit), m_nonUtf8(nonUtf8)
{}

bool InputLines::fill()
{
    if (m_atEnd)
        return false;
    // The lines already handed out are dropped first, and the offsets into the buffer move back
    // with it. The min keeps the unsigned marks from wrapping: with m_start 100, a mark at 80
    // becomes 0 and one at 150 becomes 50.
    if (m_start > 0) {
        m_buffer.erase(0, m_start);
        m_checked -= std::min(m_checked, m_start);
        m_unchecked -= std::min(m_unchecked, m_start);
        m_start = 0;
    }
    const std::size_t old = m_buffer.size();
    m_buffer.resize(old + ChunkSize);
    const qint64 got = m_device.read(m_buffer.data() + old, ChunkSize);
    if (got < 0)
        throw FormatError(0, QStringLiteral("the file cannot be read: %1").arg(m_device.errorString()));
    m_buffer.resize(old + std::size_t(got));
    if (got == 0)
        m_atEnd = true;
    return got > 0;
}

// Tests from `from` to the last line feed in the buffer, since what follows may end inside a
// character. A failed stretch is marked too, so that it is not tested as a whole again for each of
// its lines.
void InputLines::checkAhead(std::size_t from)
{
    const std::string_view rest = std::string_view(m_buffer).substr(from);
    const std::size_t last = rest.rfind('\n');
    if (last == std::string_view::npos)
        return;
    const std::string_view lines = rest.substr(0, last + 1);
    if (lines.find('\0') == std::string_view::npos && IsUtf8(lines))
        m_checked = from + lines.size();
    else
        m_unchecked = from + lines.size();
}

bool InputLines::next(std::string_view& line)
{
    std::size_t scanned = 0; // bytes after m_start searched already (fill() moves m_start, not this)
    for (;;) {
        const char* begin = m_buffer.data() + m_start + scanned;
        const auto* newline =
            static_cast<const char*>(std::memchr(begin, '\n', m_buffer.size() - m_start - scanned));
        if (newline) {
            const std::size_t end = std::size_t(newline - m_buffer.data()) + 1;
            line = std::string_view(m_buffer.data() + m_start, end - m_start);
            m_start = end;
            break;
        }
        // The next search begins at the new bytes, so a long line is not searched from its start
        // again after each chunk.
        scanned = m_buffer.size() - m_start;
        // The two bytes above the limit leave room for CR LF.
        if (qsizetype(scanned) > m_limit + 2)
            throw FormatError(m_lineNumber + 1,
                              QStringLiteral("the line is longer than %1 MiB").arg(m_limit / (1024 * 1024)));
        if (!fill()) {
            if (m_start == m_buffer.size())
                return false;
            line = std::string_view(m_buffer.data() + m_start, m_buffer.size() - m_start);
            m_start = m_buffer.size();
            break;
        }
    }
    const std::size_t lineStart = std::size_t(line.data() - m_buffer.data());
    // Past both marks, this line begins a stretch not tested yet.
    if (m_start > m_checked && m_start > m_unchecked)
        checkAhead(lineStart);
    const bool checked = m_start <= m_checked;
    ++m_lineNumber;
    m_consumed += qint64(line.size());
    // A line whose end came with the latest chunk has not met the limit in the loop.
    if (qsizetype(line.size()) > m_limit + 2)
        throw FormatError(m_lineNumber,
                          QStringLiteral("the line is longer than %1 MiB").arg(m_limit / (1024 * 1024)));
    if (m_first) {
        m_first = false;
        if (line.substr(0, 3) == "\xEF\xBB\xBF") // a byte-order mark before the first line
            line.remove_prefix(3);
    }
    m_lastUtf8 = true;
    if (checked) // a valid UTF-8 line without its byte-order mark is one still
        return true;
    if (line.find('\0') != std::string_view::npos)
        throw FormatError(m_lineNumber, QStringLiteral("the line holds binary data (a NUL byte): this is "
                                                       "not a text file"));
    m_lastUtf8 = IsUtf8(line);
    if (!m_lastUtf8 && m_nonUtf8 == NonUtf8::Refuse)
        throw FormatError(m_lineNumber,
                          QStringLiteral("the line is not UTF-8 text: if the file is in another "
                                         "character set, name it with --encoding (such as "
                                         "--encoding windows-1252)"));
    return true;
}
