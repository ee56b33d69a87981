// Letter case on UTF-8 text without making strings, for the record sets' Find: simple Unicode case
// folding, code point by code point, as QString compares without regard to case.
#pragma once

#include <QString>

#include <string>
#include <string_view>

// A text sought without regard to letter case: folded once, then compared with stored UTF-8 texts as
// QString::compare(..., Qt::CaseInsensitive) compares them, stored bytes that are not UTF-8 included
// (those are read as QString::fromUtf8 reads them).
class CaseFreeMatch
{
public:
    explicit CaseFreeMatch(const QString& sought);
    // The sought text folded code point by code point, or null when it is not valid UTF-16 (it is then
    // compared through Qt alone).
    const std::u32string* folded() const { return m_byCodePoints ? &m_folded : nullptr; }
    // Folds a stored text into `folded` as matches() folds it, for texts where matches() comes down to
    // comparing the two folded texts: false (and `folded` unspecified) for bytes that are not valid UTF-8
    // and for a leading byte order mark, which are left to matches() itself.
    static bool foldStored(std::string_view stored, std::u32string& folded);
    bool matches(std::string_view stored) const
    {
        // Inline, what tells most texts apart at once: every code point read takes one to four bytes (and a
        // leading byte order mark, which the reading drops, three more), so a text of another length in
        // code points cannot match; nor one whose first character is ASCII and folds to another.
        if (m_byCodePoints) {
            if (stored.size() < m_folded.size() || stored.size() > 4 * m_folded.size() + 3)
                return false;
            if (!stored.empty() && !m_folded.empty()) {
                const auto first = static_cast<unsigned char>(stored.front());
                if (first < 0x80 && FoldedAscii(first) != m_folded.front())
                    return false;
            }
        }
        return compare(stored);
    }

private:
    // ASCII's only case folding: A-Z to a-z.
    static char32_t FoldedAscii(unsigned char c) { return c >= 'A' && c <= 'Z' ? char32_t(c | 0x20) : c; }
    bool compare(std::string_view stored) const;

    QString m_sought;
    std::u32string m_folded; // empty and unused when the sought text is not valid UTF-16
    bool m_byCodePoints;
};
