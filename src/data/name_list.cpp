#include "name_list.h"

#include "record_set.h"
#include "text_fold.h"

#include <QChar>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace {

inline void Prefetch(const void* address)
{
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(address);
#else
    (void)address;
#endif
}

std::string Utf8Of(const QString& text)
{
    return text.toStdString();
}

} // namespace

// Sorts names in the program's order, eight folded bytes at a time: the keys are ordered by the next
// eight bytes of the folded texts with a radix sort (which needs no comparisons, and costs the same
// however many names repeat), and each group that agrees so far goes on with the next eight. Small
// groups, and the names that end within a group, are finished by comparing. The folded bytes are made
// from the text when needed (at once for plain ASCII text).
class NameSorter
{
public:
    struct Key
    {
        std::uint64_t chunk; // the folded bytes at the current depth, big-endian, zero after the end
        std::uint32_t entry; // the name in the list
        std::uint32_t text;  // its copy in m_texts; the top bit: the folded text ends within the chunk
    };

    // The texts are copied side by side for the sort: a list that shares a record set's storage has its
    // names spread all over it, and the sort reaches for each name several times.
    explicit NameSorter(const NameList& names)
    {
        m_keys.reserve(names.m_entries.size());
        for (const std::uint32_t entry : names.m_entries) {
            const std::size_t offset = m_texts.size();
            PackedRows::AddText(PackedRows::TextAt(names.place(entry)), m_texts);
            if (m_texts.size() >= EndsHere)
                throw std::length_error("The name list is too long to sort.");
            m_keys.push_back({0, entry, std::uint32_t(offset)});
        }
    }
    void sort()
    {
        m_spare.resize(m_keys.size());
        sortFrom(0, m_keys.size(), 0);
        m_spare = {};
        m_texts = {};
    }
    std::size_t size() const { return m_keys.size(); }
    const Key& key(std::size_t i) const { return m_keys[i]; }

private:
    static constexpr std::size_t SmallGroup = 48;
    static constexpr std::size_t RadixGroup = 4096;

    static constexpr std::uint32_t EndsHere = 0x80000000u;
    const char* placeOf(const Key& k) const { return m_texts.data() + (k.text & ~EndsHere); }
    std::string_view textOf(const Key& k) const { return PackedRows::TextAt(placeOf(k)); }
    bool less(const Key& x, const Key& y) const { return CompareNames(textOf(x), textOf(y)) < 0; }

    // Sets the key's chunk to the folded bytes [depth, depth + 8) of its text, and whether the folded text
    // ends within them.
    void loadChunk(Key& k, std::size_t depth)
    {
        const std::string_view text = textOf(k);
        const std::size_t upTo = std::min(text.size(), depth + 8);
        const bool ascii = std::all_of(text.begin(), text.begin() + upTo,
                                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        std::string_view folded = text; // plain ASCII folds byte for byte, in place
        if (!ascii) {
            m_folded.clear();
            AppendFolded(text, m_folded);
            folded = m_folded;
        }
        std::uint64_t chunk = 0;
        for (std::size_t b = depth; b < depth + 8; ++b) {
            unsigned char c = b < folded.size() ? static_cast<unsigned char>(folded[b]) : 0;
            if (ascii && c >= 'A' && c <= 'Z')
                c += 'a' - 'A';
            chunk = (chunk << 8) | c;
        }
        k.chunk = chunk;
        // Past an ASCII beginning every character folds to at least one byte, so the folded text is as
        // long as the text there.
        k.text = (k.text & ~EndsHere) | (folded.size() <= depth + 8 ? EndsHere : 0);
    }

    void sortFrom(std::size_t first, std::size_t last, std::size_t depth)
    {
        if (last - first < 2)
            return;
        Key* keys = m_keys.data();
        if (last - first <= SmallGroup) {
            std::sort(keys + first, keys + last, [this](const Key& x, const Key& y) { return less(x, y); });
            return;
        }
        // Past the first eight bytes the texts are read in sorted order, all over the memory: ask for
        // them a few keys ahead.
        constexpr std::size_t Ahead = 16;
        for (std::size_t i = first; i < last; ++i) {
            if (i + Ahead < last)
                Prefetch(placeOf(keys[i + Ahead]) + depth);
            loadChunk(keys[i], depth);
        }
        if (last - first <= RadixGroup)
            std::sort(keys + first, keys + last,
                      [](const Key& x, const Key& y) { return x.chunk < y.chunk; });
        else
            radixSort(first, last);
        // Each group of equal chunks: the names that end here first (their folded texts are no longer than
        // the others'), then the longer ones, on from the next eight bytes.
        for (std::size_t group = first; group < last;) {
            std::size_t end = group + 1;
            while (end < last && keys[end].chunk == keys[group].chunk)
                ++end;
            Key* longer = std::partition(keys + group, keys + end,
                                         [](const Key& k) { return (k.text & EndsHere) != 0; });
            std::sort(keys + group, longer, [this](const Key& x, const Key& y) { return less(x, y); });
            sortFrom(std::size_t(longer - keys), end, depth + 8);
            group = end;
        }
    }

    // A least-significant-digit radix sort of keys[first, last) by their chunks, sixteen bits at a time; a
    // digit on which all keys agree costs one counting pass and no moving.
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

    std::string m_texts;
    std::vector<Key> m_keys;
    std::vector<Key> m_spare;
    std::vector<std::uint32_t> m_counts;
    std::string m_folded; // the folded form of one text that is not plain ASCII
};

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
    if (m_own.use_count() > 1)
        m_own = std::make_shared<std::string>(*m_own);
    if (m_own->size() + utf8.size() + 10 >= Own)
        throw std::length_error("The name list is too long.");
    m_sorted = false;
    m_entries.push_back(std::uint32_t(m_own->size()) | Own);
    PackedRows::AddText(utf8, *m_own);
}

void NameList::append(const std::shared_ptr<const PackedRows::Blocks>& rows, PackedRows::Place place)
{
    const std::string_view text = PackedRows::TextAt(rows->at(place));
    // One list shares the storage of one record set; a name that must be shown otherwise than it is
    // stored is kept by the list.
    if ((m_rows && m_rows != rows) || !IsValidUtf8(text)) {
        append(text);
        return;
    }
    if (!m_rows)
        m_rows = rows;
    m_sorted = false;
    m_entries.push_back(place);
}

void NameList::removeAt(qsizetype i)
{
    m_entries.erase(m_entries.begin() + i);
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
    for (std::size_t i = 0; i < a.m_entries.size(); ++i) {
        const std::uint32_t entry = a.m_entries[i];
        // The same place in the same storage is the same text (a refill from an unchanged record set).
        if (entry == b.m_entries[i] && a.sameStore(b, entry))
            continue;
        if (PackedRows::TextAt(a.place(entry)) != PackedRows::TextAt(b.place(b.m_entries[i])))
            return false;
    }
    return true;
}

qsizetype NameList::lowerBound(const QString& text) const
{
    const std::string sought = Utf8Of(text);
    qsizetype first = 0, count = size();
    while (count > 0) {
        const qsizetype half = count / 2;
        if (CompareNames(utf8(first + half), sought) < 0) {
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
    if (entries.isSorted()) {
        // Equal names stand together in the sorted order, so an equal entry is where the text would go.
        const qsizetype at = entries.lowerBound(text);
        return at < entries.size() && entries.utf8(at) == sought;
    }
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
        const int shown = records.FieldIndex(shownField);
        names.reserve(records.RecordCount());
        const std::shared_ptr<const PackedRows::Blocks>& rows = records.SharedRows();
        std::string scratch;
        // A field's text, shared with the record set where it can be, read where it cannot.
        const auto text = [&](int field,
                              std::optional<PackedRows::Place>& place) -> std::optional<std::string_view> {
            place = records.FieldPlace(field);
            if (!place)
                return std::nullopt;
            if (*place != PackedRows::Unplaced)
                return PackedRows::TextAt(rows->at(*place));
            return records.FieldUtf8(field, scratch);
        };
        std::optional<PackedRows::Place> testedPlace, shownPlace;
        records.MoveFirst();
        while (!records.AtEOF()) {
            const std::optional<std::string_view> value = text(tested, testedPlace);
            if (value && !value->empty()) {
                std::optional<std::string_view> shownValue = value;
                shownPlace = testedPlace;
                if (shown != tested)
                    shownValue = text(shown, shownPlace);
                if (shownPlace && *shownPlace != PackedRows::Unplaced)
                    names.append(rows, *shownPlace);
                else
                    names.append(shownValue.value_or(std::string_view()));
            }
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
    // Equal bytes fold alike: start at the code point where the texts first differ.
    std::size_t start = std::size_t(std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin());
    if (start == a.size() && start == b.size())
        return 0;
    while (start > 0 && (static_cast<unsigned char>(a[start]) & 0xC0) == 0x80)
        --start;
    const auto* p = reinterpret_cast<const unsigned char*>(a.data()) + start;
    const auto* q = reinterpret_cast<const unsigned char*>(b.data()) + start;
    const auto* endP = reinterpret_cast<const unsigned char*>(a.data()) + a.size();
    const auto* endQ = reinterpret_cast<const unsigned char*>(b.data()) + b.size();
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
    return CompareNames(Utf8Of(a), Utf8Of(b)) < 0;
}

void SortNames(NameList& names)
{
    if (names.size() < 2) {
        names.m_sorted = true;
        return;
    }
    NameSorter sorter(names);
    // The keys hold the entries while they are sorted.
    std::vector<std::uint32_t>().swap(names.m_entries);
    sorter.sort();
    names.m_entries.reserve(sorter.size());
    for (std::size_t i = 0; i < sorter.size(); ++i)
        names.m_entries.push_back(sorter.key(i).entry);
    names.m_sorted = true;
}
