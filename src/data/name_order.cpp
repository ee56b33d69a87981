#include "name_order.h"

#include <QtEndian>
#include <unicode/ucol.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

// QCollator keeps its ICU collator to itself, and each of its sort keys in an allocation of its own,
// reached through a pointer on every compare. The sort keeps all keys in one buffer instead, so it opens
// the collator itself, exactly as QCollator opens one for `locale` with letter case ignored: the locale's
// collation, normalisation on, secondary strength (accents count, case does not), digits as characters,
// punctuation not ignored.
UCollator* OpenCollator(const QLocale& locale)
{
    // The C locale (a system with no language set) has no alphabet, and QCollator would then compare code
    // units: use the common order of the Unicode collation, which English takes unchanged.
    const QLocale used = locale.language() == QLocale::C ? QLocale(QLocale::English) : locale;
    const QByteArray name = used.bcp47Name().replace(u'-', u'_').toLatin1();
    UErrorCode status = U_ZERO_ERROR;
    UCollator* collator = ucol_open(name.constData(), &status);
    if (U_FAILURE(status)) {
        qWarning("No collation for the locale %s (ICU error %d): names are ordered by their characters.",
                 name.constData(), int(status));
        return nullptr;
    }
    ucol_setAttribute(collator, UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
    ucol_setAttribute(collator, UCOL_STRENGTH, UCOL_SECONDARY, &status);
    ucol_setAttribute(collator, UCOL_NUMERIC_COLLATION, UCOL_OFF, &status);
    ucol_setAttribute(collator, UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &status);
    if (U_FAILURE(status)) {
        qWarning("The collation for the locale %s cannot be set up (ICU error %d): names are ordered by "
                 "their characters.",
                 name.constData(), int(status));
        ucol_close(collator);
        return nullptr;
    }
    return collator;
}

const UChar* Utf16(const QString& text)
{
    return reinterpret_cast<const UChar*>(text.utf16());
}

// The one comparison of the order: by the collation, then by the exact text.
bool Before(int collated, const QString& a, const QString& b)
{
    return collated != 0 ? collated < 0 : a < b;
}

// A name in the sort: eight bytes of its sort key from some depth on, read as one number that compares as
// the bytes do, where its key starts in the buffer (in words), and where the name stands in the list given.
// Sixteen bytes, so that the sort moves little.
struct Entry
{
    std::uint64_t word;
    std::uint32_t key;
    std::uint32_t name;
};

// How many names ahead of the one being collated the next name's characters are asked for. The names of a
// long list lie wherever the allocator put them, which after lists were filled and freed before is in no
// order at all: fetched one after another they missed the cache on every name, and the sort took up to
// twice as long depending on what was freed before.
constexpr qsizetype PrefetchAhead = 16;

void Prefetch(const QString& name)
{
#if defined(__GNUC__)
    const auto* bytes = reinterpret_cast<const char*>(name.constData());
    __builtin_prefetch(bytes);
    __builtin_prefetch(bytes + 64);
#else
    Q_UNUSED(name);
#endif
}

// Sort keys end with their only zero byte; the buffer pads each with zeros to whole words.
constexpr std::size_t WordSize = sizeof(std::uint64_t);

std::uint64_t WordAt(const std::vector<std::uint8_t>& keys, std::size_t at)
{
    return qFromBigEndian<std::uint64_t>(keys.data() + at);
}

bool EndsKey(std::uint64_t word)
{
    for (std::size_t byte = 0; byte < WordSize; ++byte)
        if (((word >> (8 * byte)) & 0xff) == 0)
            return true;
    return false;
}

// Appends the sort key of `name` to `keys`, padded with zeros to whole words, and returns where it starts.
std::size_t AppendKey(const UCollator* collator, const QString& name, std::vector<std::uint8_t>& keys)
{
    const std::size_t at = keys.size();
    const auto length = std::int32_t(name.size());
    std::int32_t room = 16 + 2 * length;
    keys.resize(at + std::size_t(room));
    std::int32_t size = ucol_getSortKey(collator, Utf16(name), length, keys.data() + at, room);
    if (size > room) {
        room = size;
        keys.resize(at + std::size_t(room));
        size = ucol_getSortKey(collator, Utf16(name), length, keys.data() + at, room);
    }
    // 0 only on an ICU error: the empty key then.
    keys.resize(at + std::size_t(std::min(size, room)));
    keys.resize(at + (std::size_t(std::max(size, 1)) + WordSize - 1) / WordSize * WordSize);
    return at;
}

} // namespace

void NameOrder::CloseCollator::operator()(UCollator* collator) const
{
    ucol_close(collator);
}

NameOrder::NameOrder(const QLocale& locale) : m_collator(OpenCollator(locale)) {}

NameOrder::~NameOrder() = default;

bool NameOrder::lessThan(const QString& a, const QString& b) const
{
    const int collated = m_collator ? ucol_strcoll(m_collator.get(), Utf16(a), std::int32_t(a.size()),
                                                   Utf16(b), std::int32_t(b.size()))
                                    : a.compare(b, Qt::CaseInsensitive);
    return Before(collated, a, b);
}

void NameOrder::sort(QStringList& names) const
{
    const auto sortByComparing = [&] {
        std::sort(names.begin(), names.end(),
                  [this](const QString& a, const QString& b) { return lessThan(a, b); });
    };
    // The entries number the names and the key words in 32 bits, far more than an address book holds.
    constexpr std::size_t Most = std::numeric_limits<std::uint32_t>::max();
    if (!m_collator || std::size_t(names.size()) > Most) {
        sortByComparing();
        return;
    }
    // Sort keys compare, byte by byte, as the collator compares the texts themselves. Sorting whole keys
    // with std::sort reaches each key through a pointer on every compare, which at a million names misses
    // the cache nearly every time. No sort in Qt, ICU or the standard library sorts byte strings a piece at
    // a time, so: std::sort by the first eight key bytes, held in the array itself, then each run of names
    // whose keys agree so far again by the next eight bytes, until the keys end. Names whose keys are the
    // same collate alike and go by their exact text.
    std::vector<std::uint8_t> keys;
    keys.reserve(std::size_t(names.size()) * 8 * WordSize); // what a name of about thirty letters takes
    std::vector<Entry> entries;
    entries.reserve(std::size_t(names.size()));
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (i + PrefetchAhead < names.size())
            Prefetch(names.at(i + PrefetchAhead));
        const std::size_t key = AppendKey(m_collator.get(), names.at(i), keys);
        if (key / WordSize > Most) {
            sortByComparing();
            return;
        }
        entries.push_back({WordAt(keys, key), std::uint32_t(key / WordSize), std::uint32_t(i)});
    }
    struct Run
    {
        std::size_t first, last, depth; // the entries [first, last) agree on their keys' first depth bytes
    };
    std::vector<Run> runs{{0, entries.size(), 0}};
    while (!runs.empty()) {
        const Run run = runs.back();
        runs.pop_back();
        const auto first = entries.begin() + std::ptrdiff_t(run.first);
        const auto last = entries.begin() + std::ptrdiff_t(run.last);
        if (run.depth > 0)
            for (auto e = first; e != last; ++e)
                e->word = WordAt(keys, e->key * WordSize + run.depth);
        std::sort(first, last, [](const Entry& x, const Entry& y) { return x.word < y.word; });
        for (auto same = first; same != last;) {
            const auto end =
                std::find_if(same + 1, last, [&](const Entry& e) { return e.word != same->word; });
            if (end - same > 1) {
                if (EndsKey(same->word))
                    std::sort(same, end, [&](const Entry& x, const Entry& y) {
                        return names.at(x.name) < names.at(y.name);
                    });
                else
                    runs.push_back({std::size_t(same - entries.begin()), std::size_t(end - entries.begin()),
                                    run.depth + WordSize});
            }
            same = end;
        }
    }
    keys = {};
    // Each name is moved to its place in the order given: at a million names, reading the list in order
    // and writing at random is much cheaper than reading it at random in the sorted order.
    std::vector<std::uint32_t> place(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i)
        place[entries[i].name] = std::uint32_t(i);
    entries = {};
    QStringList sorted(names.size());
    QString* to = sorted.data();
    if (names.isDetached()) {
        QString* from = names.data();
        for (std::size_t i = 0; i < place.size(); ++i)
            to[place[i]] = std::move(from[i]);
    } else {
        // A list shared with another one (a copy the caller keeps) is read, not copied first.
        // Each copy counts a reference in the name's allocation, just before its characters: asked for
        // ahead, as above (a prefetch never faults, whatever the address).
        const QString* from = names.constData();
        for (std::size_t i = 0; i < place.size(); ++i) {
#if defined(__GNUC__)
            if (i + PrefetchAhead < place.size())
                __builtin_prefetch(
                    reinterpret_cast<const void*>(
                        reinterpret_cast<std::uintptr_t>(from[i + PrefetchAhead].constData()) - 16),
                    1);
#endif
            to[place[i]] = from[i];
        }
    }
    names = std::move(sorted);
}
