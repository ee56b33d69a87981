/*
 * Quotes bytes of a file in a message: they are decoded as UTF-8, cut to a number of characters,
 * and each code point that actsOnTerminal() picks out is spelled as an escape.
 */
#include "format_error.h"

#include <QList>
#include <algorithm>

namespace {

bool actsOnTerminal(char32_t c)
{
    return c < 0x20 || (c >= 0x7f && c < 0xa0) // C0, DEL and C1 (an escape sequence starts with one)
           || (c >= 0x200e && c <= 0x200f)     // direction marks
           || (c >= 0x2028 && c <= 0x202e)     // line and paragraph separators, direction embeddings
           || (c >= 0x2066 && c <= 0x2069);    // direction isolates
}

} // namespace

QString VisibleText(std::string_view bytes, qsizetype limit)
{
    // A UTF-8 character takes at most four bytes, so 4 * limit bytes hold the first `limit`
    // characters, however long the text is.
    const QString text =
        QString::fromUtf8(bytes.data(), qsizetype(std::min<std::size_t>(bytes.size(), 4 * limit)));
    QString shown;
    qsizetype characters = 0;
    for (const char32_t c : text.toUcs4()) {
        if (characters++ == limit) {
            shown += QStringLiteral("...");
            break;
        }
        if (!actsOnTerminal(c))
            shown += QString::fromUcs4(&c, 1);
        else if (c < 0x100)
            shown +=
                QStringLiteral("\\x") + QString::number(unsigned(c), 16).toUpper().rightJustified(2, u'0');
        else
            shown += QStringLiteral("\\u{") + QString::number(unsigned(c), 16).toUpper() + u'}';
    }
    return shown;
}
