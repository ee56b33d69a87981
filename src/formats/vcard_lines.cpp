#include "vcard_lines.h"

#include "format_error.h"

#include <QByteArray>
#include <QString>

namespace VCard {

namespace {

bool isQuotedPrintable(std::string_view line)
{
    const std::size_t colon = line.find(':');
    const QByteArray head =
        QByteArray(line.data(), qsizetype(colon == std::string_view::npos ? line.size() : colon)).toUpper();
    return head.contains("QUOTED-PRINTABLE");
}

} // namespace

bool ContentLines::next(std::string_view& logical, qint64& number, bool& utf8)
{
    std::string_view line;
    if (m_havePeek) {
        line = m_peek;
        utf8 = m_peekUtf8;
    } else if (!m_lines.next(line)) {
        return false;
    } else {
        utf8 = m_lines.lastLineUtf8();
    }
    m_havePeek = false;
    line = WithoutLineEnd(line);
    number = m_lines.lineNumber();
    // Whether the property is quoted-printable is looked for once for each property: looked for in
    // the joined line after each line joined, it would cost the length of the line over again each
    // time (a long value without a ":" took time that grew with the square of its length).
    enum
    {
        Unknown,
        Yes,
        No
    } quotedPrintable = Unknown;
    const auto softBreak = [&quotedPrintable](std::string_view text) {
        if (text.empty() || text.back() != '=')
            return false;
        if (quotedPrintable == Unknown)
            quotedPrintable = isQuotedPrintable(text) ? Yes : No;
        return quotedPrintable == Yes;
    };
    if (!softBreak(line)) {
        const int following = m_lines.peekByte();
        if (following != ' ' && following != '\t' && following != InputLines::NotRead) {
            logical = line;
            return true;
        }
    }
    m_logical.assign(line);
    for (;;) {
        const bool soft = softBreak(m_logical);
        if (!m_lines.next(m_peek))
            break;
        const bool nextUtf8 = m_lines.lastLineUtf8();
        const std::string_view next = WithoutLineEnd(m_peek);
        if (soft) {
            m_logical.pop_back();
            m_logical.append(next);
        } else if (!next.empty() && (next[0] == ' ' || next[0] == '\t')) {
            m_logical.append(next.substr(1));
        } else {
            m_havePeek = true;
            m_peekUtf8 = nextUtf8;
            break;
        }
        utf8 &= nextUtf8;
        if (qsizetype(m_logical.size()) > InputLines::DefaultLimit)
            throw FormatError(number, QStringLiteral("the property begun on this line is longer than "
                                                     "%1 MiB")
                                          .arg(InputLines::DefaultLimit >> 20));
    }
    // A character cut by the fold is whole again once its parts are joined.
    if (!utf8)
        utf8 = IsUtf8(m_logical);
    logical = m_logical;
    return true;
}

} // namespace VCard
