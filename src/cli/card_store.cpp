#include "card_store.h"

#include "data/configured_database.h"
#include "data/engine.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace CardStore {

void forEachCard(Engine& engine, const std::function<void(const CardView&)>& visit,
                 const std::function<void(qint64)>& total)
{
    static_assert(CardField::Count == 7, "the card's fields are the profile table's columns");
    // The count first, for the progress bar; the rows are then handed on as the engine reads them.
    if (total)
        total(qint64(engine.countRows(ProfileTable())));
    CardView card;
    engine.visitRows(ProfileTable(), [&](std::span<const StoredValue> values) {
        for (int i = 0; i < CardField::Count; ++i)
            card.fields[std::size_t(i)] = values[std::size_t(i)];
        visit(card);
    });
}

namespace {
// A slot: 14 bits of the key's hash (most keys that are not the one sought are told apart without a
// look at their bytes), 28 of the block, 22 of the place in the block.
constexpr int PlaceBits = 22;
constexpr int BlockBits = 28;
constexpr std::uint64_t PlaceMask = (std::uint64_t(1) << PlaceBits) - 1;
constexpr std::uint64_t BlockMask = (std::uint64_t(1) << BlockBits) - 1;

std::uint64_t tagOf(std::size_t hash)
{
    return (std::uint64_t(hash) >> 50) | 1; // never 0, so that no filled slot is 0
}
} // namespace

std::string_view KeySet::keyAt(std::uint64_t slot) const
{
    const std::string& block = m_blocks[std::size_t((slot >> PlaceBits) & BlockMask)];
    const std::size_t place = std::size_t(slot & PlaceMask);
    std::uint32_t size;
    std::memcpy(&size, block.data() + place, sizeof size);
    return std::string_view(block).substr(place + sizeof size, size);
}

std::size_t KeySet::find(std::string_view key, std::size_t hash) const
{
    const std::size_t mask = m_slots.size() - 1;
    const std::uint64_t tag = tagOf(hash);
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const std::uint64_t slot = m_slots[i];
        if (slot == 0 || ((slot >> (PlaceBits + BlockBits)) == tag && keyAt(slot) == key))
            return i;
    }
}

bool KeySet::contains(std::string_view key) const
{
    return m_count > 0 && m_slots[find(key, std::hash<std::string_view>()(key))] != 0;
}

void KeySet::insert(std::string_view key)
{
    if ((m_count + 1) * 4 > m_slots.size() * 3)
        grow();
    const std::size_t hash = std::hash<std::string_view>()(key);
    const std::size_t i = find(key, hash);
    if (m_slots[i] != 0)
        return;
    const std::uint32_t size = std::uint32_t(key.size());
    const std::size_t needed = sizeof size + key.size();
    // A key larger than a block has one of its own. A block is never filled past its size, so that every
    // place in it fits the slot's bits.
    if (m_blocks.empty() || m_blocks.back().size() + needed > BlockSize) {
        if (m_blocks.size() > BlockMask)
            throw std::length_error("too many keys");
        m_blocks.emplace_back().reserve(std::max(BlockSize, needed));
    }
    std::string& block = m_blocks.back();
    const std::size_t place = block.size();
    block.append(reinterpret_cast<const char*>(&size), sizeof size).append(key);
    m_slots[i] = tagOf(hash) << (PlaceBits + BlockBits) | std::uint64_t(m_blocks.size() - 1) << PlaceBits |
                 std::uint64_t(place);
    ++m_count;
}

void KeySet::grow()
{
    std::vector<std::uint64_t> old(m_slots.empty() ? 1024 : m_slots.size() * 2);
    old.swap(m_slots);
    const std::size_t mask = m_slots.size() - 1;
    for (const std::uint64_t slot : old) {
        if (slot == 0)
            continue;
        std::size_t i = std::hash<std::string_view>()(keyAt(slot)) & mask;
        while (m_slots[i] != 0)
            i = (i + 1) & mask;
        m_slots[i] = slot;
    }
}

KeySet storedIdentities(Engine& engine)
{
    KeySet keys;
    std::string key;
    forEachCard(engine, [&](const CardView& card) {
        IdentityKey(card, key);
        keys.insert(key);
    });
    return keys;
}

void addCards(Engine& engine, const std::function<bool(CardView&)>& next, const std::string& who,
              const std::function<void(qint64)>& progress)
{
    const std::string_view whoView(who);
    CardView card;
    engine.insertRows(
        ProfileTable(),
        [&](std::vector<StoredValue>& values) {
            if (!next(card))
                return false;
            values.assign(card.fields.begin(), card.fields.begin() + CardField::IdentityCount);
            values.push_back(whoView);
            return true;
        },
        [&](std::int64_t stored) {
            if (progress)
                progress(qint64(stored));
        });
}

void addCards(Engine& engine, const CardList& cards, const std::string& who,
              const std::function<void(qint64)>& progress)
{
    std::size_t i = 0;
    addCards(
        engine,
        [&](CardView& card) {
            if (i == cards.size())
                return false;
            card = cards[i++];
            return true;
        },
        who, progress);
}

} // namespace CardStore
