// Letter case on UTF-8 text without making strings: the one rule that the name lists' order and the
// record sets' Find share. Simple Unicode case folding, code point by code point, as QString compares
// without regard to case.
#pragma once

#include <QChar>
#include <QList>
#include <QString>

#include <string>
#include <string_view>

bool IsValidUtf8(std::string_view text);

// The next code point of valid UTF-8 at `p`, case-folded; moves `p` past it.
inline char32_t NextFolded(const unsigned char*& p)
{
    const unsigned char c = *p;
    if (c < 0x80) {
        ++p;
        return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
    }
    const int more = c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
    char32_t code = c & (0x3F >> more);
    for (int k = 1; k <= more; ++k)
        code = (code << 6) | (p[k] & 0x3F);
    p += more + 1;
    return QChar::toCaseFolded(code);
}

// Appends the case-folded form of `utf8` (valid UTF-8) to `out`, as UTF-8: comparing two folded forms
// byte by byte compares them code point by code point.
void AppendFolded(std::string_view utf8, std::string& out);

// A text sought without regard to letter case: folded once, then compared with stored UTF-8 texts as
// QString::compare(..., Qt::CaseInsensitive) compares them, stored bytes that are not UTF-8 included
// (those are read as QString::fromUtf8 reads them).
class CaseFreeMatch
{
public:
    explicit CaseFreeMatch(const QString& sought);
    bool matches(std::string_view stored) const;

private:
    QString m_sought;
    std::u32string m_folded; // empty and unused when the sought text is not valid UTF-16
    bool m_byCodePoints;
};
