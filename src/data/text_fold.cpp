#include "text_fold.h"

#include <QChar>
#include <QList>

namespace {

// The code point of the UTF-8 sequence at `p` (before `end`), or false when the bytes there are no valid
// UTF-8; moves `p` past it.
bool Decode(const unsigned char*& p, const unsigned char* end, char32_t& code)
{
    const unsigned char c = *p;
    if (c < 0x80) {
        code = c;
        ++p;
        return true;
    }
    int more;
    char32_t min;
    if (c >= 0xC2 && c <= 0xDF) {
        more = 1;
        min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        more = 2;
        min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        more = 3;
        min = 0x10000;
    } else {
        return false;
    }
    if (end - p <= more)
        return false;
    code = c & (0x3F >> more);
    for (int k = 1; k <= more; ++k) {
        if ((p[k] & 0xC0) != 0x80)
            return false;
        code = (code << 6) | (p[k] & 0x3F);
    }
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return false;
    p += more + 1;
    return true;
}

// The folded code point of the UTF-8 sequence at `p` (before `end`), or false when the bytes there are no
// valid UTF-8; moves `p` past it.
bool DecodeFolded(const unsigned char*& p, const unsigned char* end, char32_t& code)
{
    if (*p < 0x80) {
        // ASCII folds by itself; only A-Z change.
        code = *p++;
        if (code >= U'A' && code <= U'Z')
            code += U'a' - U'A';
        return true;
    }
    if (!Decode(p, end, code))
        return false;
    code = QChar::toCaseFolded(code);
    return true;
}

} // namespace

bool CaseFreeMatch::foldStored(std::string_view stored, std::u32string& folded)
{
    if (stored.substr(0, 3) == "\xEF\xBB\xBF")
        return false;
    // At most one code point a byte: written in place, then cut to what was written.
    folded.resize(stored.size());
    char32_t* out = folded.data();
    const auto* p = reinterpret_cast<const unsigned char*>(stored.data());
    const auto* end = p + stored.size();
    while (p < end)
        if (!DecodeFolded(p, end, *out++))
            return false;
    folded.resize(std::size_t(out - folded.data()));
    return true;
}

CaseFreeMatch::CaseFreeMatch(const QString& sought) : m_sought(sought), m_byCodePoints(sought.isValidUtf16())
{
    if (!m_byCodePoints)
        return;
    for (const char32_t code : sought.toUcs4())
        m_folded.push_back(QChar::toCaseFolded(code));
}

bool CaseFreeMatch::compare(std::string_view stored) const
{
    const auto asQtReadsIt = [&] {
        return QString::fromUtf8(stored.data(), qsizetype(stored.size()))
                   .compare(m_sought, Qt::CaseInsensitive) == 0;
    };
    if (!m_byCodePoints)
        return asQtReadsIt();
    // Each code point takes one to four bytes: most stored texts are ruled out by their length alone.
    if (stored.size() < m_folded.size() || stored.size() > 4 * m_folded.size())
        return false;
    const auto* p = reinterpret_cast<const unsigned char*>(stored.data());
    const auto* end = p + stored.size();
    std::size_t k = 0;
    // ASCII first, inline: its only case folding is A-Z to a-z, and most names differ within it.
    while (p < end && *p < 0x80) {
        if (k == m_folded.size() || FoldedAscii(*p) != m_folded[k])
            return false;
        ++p;
        ++k;
    }
    while (p < end) {
        char32_t code;
        if (!DecodeFolded(p, end, code))
            return asQtReadsIt();
        if (k == m_folded.size() || code != m_folded[k])
            return false;
        ++k;
    }
    return k == m_folded.size();
}
