#include "name_list.h"

#include "record_set.h"

#include <QChar>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace {

bool IsValidUtf8(std::string_view text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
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
        char32_t code = c & (0x3F >> more);
        for (int k = 1; k <= more; ++k) {
            if ((p[k] & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (p[k] & 0x3F);
        }
        if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        p += more + 1;
    }
    return true;
}

inline void AppendUtf8(char32_t code, std::string& out)
{
    if (code < 0x80) {
        out.push_back(char(code));
    } else if (code < 0x800) {
        out.push_back(char(0xC0 | (code >> 6)));
        out.push_back(char(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(char(0xE0 | (code >> 12)));
        out.push_back(char(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(char(0x80 | (code & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (code >> 18)));
        out.push_back(char(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(char(0x80 | (code & 0x3F)));
    }
}

// Appends the case-folded form of `utf8` (valid UTF-8) to `out`, as UTF-8: comparing two folded forms
// byte by byte compares them code point by code point.
// The next code point of valid UTF-8 at `p`, case-folded; moves `p` past it.
char32_t NextFolded(const unsigned char*& p)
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

void AppendFolded(std::string_view utf8, std::string& out)
{
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* end = p + utf8.size();
    while (p < end)
        AppendUtf8(NextFolded(p), out);
}

std::string Folded(std::string_view utf8)
{
    std::string folded;
    folded.reserve(utf8.size());
    AppendFolded(utf8, folded);
    return folded;
}

// The order itself, on the folded forms and the texts.
bool Before(std::string_view foldedA, std::string_view a, std::string_view foldedB, std::string_view b)
{
    const int c = foldedA.compare(foldedB);
    return c != 0 ? c < 0 : a < b;
}

std::string Utf8Of(const QString& text)
{
    return text.toStdString();
}

// Sorts names in the program's order. Each name is folded once; the folded texts are then sorted eight
// bytes at a time: the keys are ordered by the next eight folded bytes with a radix sort (which needs no
// comparisons, and costs the same however many names repeat), and each group that agrees so far goes on
// with the next eight. Small groups are finished by comparing.
class NameSorter
{
public:
    struct Key
    {
        std::uint64_t chunk;  // the folded bytes at the current depth, big-endian, zero after the end
        std::uint32_t offset; // the name in the text
        std::uint32_t size;
        std::uint32_t folded; // its folded form in m_folded
        std::uint32_t foldedSize;
    };

    NameSorter(const std::string& text, std::size_t count) : m_text(text)
    {
        m_folded.reserve(text.size());
        m_keys.reserve(count);
    }
    void add(std::uint32_t offset, std::uint32_t size)
    {
        const std::size_t start = m_folded.size();
        AppendFolded({m_text.data() + offset, size}, m_folded);
        if (m_folded.size() > UINT32_MAX)
            throw std::length_error("The name list is too long.");
        m_keys.push_back({0, offset, size, std::uint32_t(start), std::uint32_t(m_folded.size() - start)});
    }
    void sort()
    {
        m_spare.resize(m_keys.size());
        sortFrom(0, m_keys.size(), 0);
    }
    const Key& key(std::size_t i) const { return m_keys[i]; }

private:
    static constexpr std::size_t SmallGroup = 48;
    static constexpr std::size_t RadixGroup = 4096;

    std::string_view foldedOf(const Key& k, std::size_t depth) const
    {
        return std::string_view(m_folded.data() + k.folded, k.foldedSize)
            .substr(std::min<std::size_t>(depth, k.foldedSize));
    }
    std::string_view textOf(const Key& k) const { return {m_text.data() + k.offset, k.size}; }
    bool ends(const Key& k, std::size_t depth) const { return k.foldedSize <= depth + 8; }

    void sortFrom(std::size_t first, std::size_t last, std::size_t depth)
    {
        if (last - first < 2)
            return;
        Key* keys = m_keys.data();
        if (last - first <= SmallGroup) {
            std::sort(keys + first, keys + last, [&](const Key& x, const Key& y) {
                return Before(foldedOf(x, depth), textOf(x), foldedOf(y, depth), textOf(y));
            });
            return;
        }
        for (std::size_t i = first; i < last; ++i) {
            std::uint64_t chunk = 0;
            const std::string_view rest = foldedOf(keys[i], depth);
            for (std::size_t b = 0; b < 8; ++b)
                chunk = (chunk << 8) | (b < rest.size() ? std::uint8_t(rest[b]) : 0);
            keys[i].chunk = chunk;
        }
        if (last - first <= RadixGroup)
            std::sort(keys + first, keys + last,
                      [](const Key& x, const Key& y) { return x.chunk < y.chunk; });
        else
            radixSort(first, last);
        // Each group of equal chunks: the names that end here first (a shorter folded text comes first,
        // then the texts themselves decide), then the longer ones, on from the next eight bytes.
        for (std::size_t group = first; group < last;) {
            std::size_t end = group + 1;
            while (end < last && keys[end].chunk == keys[group].chunk)
                ++end;
            Key* ending =
                std::stable_partition(keys + group, keys + end, [&](const Key& k) { return ends(k, depth); });
            std::sort(keys + group, ending, [&](const Key& x, const Key& y) {
                return x.foldedSize != y.foldedSize ? x.foldedSize < y.foldedSize : textOf(x) < textOf(y);
            });
            sortFrom(std::size_t(ending - keys), end, depth + 8);
            group = end;
        }
    }

    // A least-significant-digit radix sort of keys[first, last) by their chunks, sixteen bits at a
    // time; a digit on which all keys agree costs one counting pass and no moving.
    void radixSort(std::size_t first, std::size_t last)
    {
        Key* from = m_keys.data() + first;
        Key* to = m_spare.data() + first;
        const std::size_t n = last - first;
        std::vector<std::uint32_t>& counts = m_counts;
        counts.resize(65536);
        for (int shift = 0; shift < 64; shift += 16) {
            std::fill(counts.begin(), counts.end(), 0);
            for (std::size_t i = 0; i < n; ++i)
                ++counts[(from[i].chunk >> shift) & 0xFFFF];
            if (counts[(from[0].chunk >> shift) & 0xFFFF] == n)
                continue;
            std::uint32_t sum = 0;
            for (std::uint32_t& c : counts)
                sum += std::exchange(c, sum);
            for (std::size_t i = 0; i < n; ++i)
                to[counts[(from[i].chunk >> shift) & 0xFFFF]++] = from[i];
            std::swap(from, to);
        }
        if (from != m_keys.data() + first)
            std::copy(from, from + n, m_keys.data() + first);
    }

    const std::string& m_text;
    std::string m_folded;
    std::vector<Key> m_keys;
    std::vector<Key> m_spare;
    std::vector<std::uint32_t> m_counts;
};

} // namespace

NameList::NameList(const QStringList& names)
{
    for (const QString& name : names)
        append(name);
}

QString NameList::at(qsizetype i) const
{
    const std::string_view text = utf8(i);
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

std::string& NameList::writableText()
{
    if (m_text.use_count() > 1)
        m_text = std::make_shared<std::string>(*m_text);
    return *m_text;
}

void NameList::append(const QString& name)
{
    const std::string utf8 = Utf8Of(name);
    append(std::string_view(utf8));
}

void NameList::append(std::string_view utf8)
{
    if (!IsValidUtf8(utf8)) {
        // Kept as it is shown, so that a name picked from the list matches its entry.
        const std::string shown = QString::fromUtf8(utf8.data(), qsizetype(utf8.size())).toStdString();
        append(std::string_view(shown));
        return;
    }
    std::string& text = writableText();
    if (text.size() + utf8.size() > UINT32_MAX)
        throw std::length_error("The name list is too long.");
    m_entries.push_back({std::uint32_t(text.size()), std::uint32_t(utf8.size())});
    text.append(utf8);
}

void NameList::removeAt(qsizetype i)
{
    m_entries.erase(m_entries.begin() + i);
}

void NameList::reserve(qsizetype names, std::size_t bytes)
{
    m_entries.reserve(std::size_t(names));
    writableText().reserve(bytes);
}

QStringList NameList::toStringList() const
{
    QStringList names;
    names.reserve(size());
    for (qsizetype i = 0; i < size(); ++i)
        names.append(at(i));
    return names;
}

bool operator==(const NameList& a, const NameList& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a.utf8(i) != b.utf8(i))
            return false;
    return true;
}

qsizetype NameList::lowerBound(const QString& text) const
{
    const std::string sought = Utf8Of(text);
    const std::string foldedSought = Folded(sought);
    std::string folded;
    qsizetype first = 0, count = size();
    while (count > 0) {
        const qsizetype half = count / 2;
        folded.clear();
        AppendFolded(utf8(first + half), folded);
        if (Before(folded, utf8(first + half), foldedSought, sought)) {
            first += half + 1;
            count -= half + 1;
        } else {
            count = half;
        }
    }
    return first;
}

bool ExactMatch(const QString& text, const NameList& entries)
{
    // A text with a lone surrogate has no exact UTF-8 form, and stored names are always whole.
    if (!text.isValidUtf16())
        return false;
    const std::string sought = Utf8Of(text);
    for (qsizetype i = 0; i < entries.size(); ++i)
        if (entries.utf8(i) == sought)
            return true;
    return false;
}

bool ExactMatch(const QString& text, const QStringList& entries)
{
    // QString equality compares length and UTF-16 code units: exact, case and spaces included.
    return std::find(entries.cbegin(), entries.cend(), text) != entries.cend();
}

void FillNameList(RecordSet& records, const QString& testedField, const QString& shownField,
                  NameListSink& sink)
{
    sink.clear();
    NameList names;
    try {
        const int tested = records.FieldIndex(testedField);
        // Field names match without regard to letter case: "Name" and "name" are one field, read once.
        const int shown = records.FieldIndex(shownField);
        names.reserve(records.RecordCount(), 0);
        std::string testedScratch, shownScratch;
        records.MoveFirst();
        while (!records.AtEOF()) {
            const auto value = records.FieldUtf8(tested, testedScratch);
            if (value && !value->empty())
                names.append(shown == tested
                                 ? *value
                                 : records.FieldUtf8(shown, shownScratch).value_or(std::string_view()));
            records.MoveNext();
        }
    } catch (...) {
        sink.setEntries(std::move(names));
        throw;
    }
    sink.setEntries(std::move(names));
}

int CompareNames(std::string_view a, std::string_view b)
{
    const auto* p = reinterpret_cast<const unsigned char*>(a.data());
    const auto* q = reinterpret_cast<const unsigned char*>(b.data());
    const auto* endP = p + a.size();
    const auto* endQ = q + b.size();
    while (p < endP && q < endQ) {
        const char32_t x = NextFolded(p), y = NextFolded(q);
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (p < endP || q < endQ)
        return p < endP ? 1 : -1;
    const int c = a.compare(b);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

bool NameLessThan(const QString& a, const QString& b)
{
    const std::string utf8A = Utf8Of(a), utf8B = Utf8Of(b);
    return Before(Folded(utf8A), utf8A, Folded(utf8B), utf8B);
}

void SortNames(NameList& names)
{
    const std::size_t n = names.m_entries.size();
    if (n < 2)
        return;
    NameSorter sorter(*names.m_text, n);
    for (const NameList::Entry entry : names.m_entries)
        sorter.add(entry.offset, entry.size);
    sorter.sort();
    for (std::size_t i = 0; i < n; ++i)
        names.m_entries[i] = {sorter.key(i).offset, sorter.key(i).size};
}
