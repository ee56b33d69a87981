// vCard content lines, unfolded, for the reader.
#pragma once

#include "input_lines.h"

#include <QIODevice>
#include <string>
#include <string_view>

namespace VCard {

// Content lines, unfolded: a line that starts with a space or a tab continues the one before; in
// quoted-printable values (vCard 2.1) a line ending in "=" goes on in the next line. A line that is not
// continued is handed on as it stands in the file; only a folded one is copied to be unfolded. Lines are
// joined before they are taken as UTF-8 (a writer may fold inside a character), and a line that is not
// UTF-8 is handed on marked so, to be decoded from the character set it names or refused.
class ContentLines
{
public:
    explicit ContentLines(QIODevice& device)
        : m_lines(device, InputLines::DefaultLimit, InputLines::NonUtf8::HandOn)
    {}

    // The next logical line, valid until the next call; `utf8` tells whether all of it is UTF-8.
    bool next(std::string_view& logical, qint64& number, bool& utf8);

    qint64 position() const { return m_lines.position(); }

private:
    InputLines m_lines;
    std::string m_logical; // a folded line, unfolded
    std::string_view m_peek;
    bool m_peekUtf8 = true;
    bool m_havePeek = false;
};

} // namespace VCard
