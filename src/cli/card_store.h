// The cards and accounts of an open database, as the command-line program reads and adds them, through
// the engine the folder is configured with (the encrypted file or the database server).
#pragma once

#include "formats/card.h"

#include <QtGlobal>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class Engine;

namespace CardStore {

// Calls `visit` for every card in the table's order; `total` first hears how many there are. The views
// are valid during the call only.
void forEachCard(Engine& engine, const std::function<void(const CardView&)>& visit,
                 const std::function<void(qint64 total)>& total = {});

// Identity keys, exactly, kept compactly: each key's length and bytes one after another in blocks of a few
// megabytes, found through a flat table of their places (8 bytes a slot). A set of strings cost a string
// and a hash node a key besides its bytes: an import into a folder of a million cards peaked at 254 MB
// with it, at 166 MB with this.
class KeySet
{
public:
    bool empty() const { return m_count == 0; }
    std::size_t size() const { return m_count; }
    bool contains(std::string_view key) const;
    void insert(std::string_view key);

private:
    static constexpr std::size_t BlockSize = std::size_t(1) << 22;
    std::string_view keyAt(std::uint64_t slot) const;
    std::size_t find(std::string_view key, std::size_t hash) const; // the key's slot, or the empty one
    void grow();

    std::vector<std::string> m_blocks;
    std::vector<std::uint64_t> m_slots; // 0: empty; else a tag of the hash, the block and the place in it
    std::size_t m_count = 0;
};

// IdentityKey of every stored card.
KeySet storedIdentities(Engine& engine);

// Adds the cards `next` gives (it fills in the next one, its views valid until the next call, or returns
// false), each with `who` as its adding account, in one transaction while `next` reads them: all of them
// or, when anything fails (`next` throwing included), none. `progress` hears how many are added so far.
void addCards(Engine& engine, const std::function<bool(CardView&)>& next, const std::string& who,
              const std::function<void(qint64)>& progress = {});
// The same for cards held in memory.
void addCards(Engine& engine, const CardList& cards, const std::string& who,
              const std::function<void(qint64)>& progress = {});

} // namespace CardStore
