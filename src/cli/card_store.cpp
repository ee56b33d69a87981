#include "card_store.h"

#include "data/configured_database.h"
#include "data/engine.h"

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

std::unordered_set<std::string> storedIdentities(Engine& engine)
{
    std::unordered_set<std::string> keys;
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
