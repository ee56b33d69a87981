// The cards and accounts of an open database, as the command-line program reads and adds them, through
// the engine the folder is configured with (the encrypted file or the database server).
#pragma once

#include "formats/card.h"

#include <QtGlobal>

#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

class Engine;

namespace CardStore {

// Calls `visit` for every card in the table's order; `total` first hears how many there are. The views
// are valid during the call only.
void forEachCard(Engine& engine, const std::function<void(const CardView&)>& visit,
                 const std::function<void(qint64 total)>& total = {});

// IdentityKey of every stored card.
std::unordered_set<std::string> storedIdentities(Engine& engine);

// Adds the cards `next` gives (it fills in the next one, its views valid until the next call, or returns
// false), each with `who` as its adding account, in one transaction while `next` reads them: all of them
// or, when anything fails (`next` throwing included), none. `progress` hears how many are added so far.
void addCards(Engine& engine, const std::function<bool(CardView&)>& next, const std::string& who,
              const std::function<void(qint64)>& progress = {});
// The same for cards held in memory.
void addCards(Engine& engine, const CardList& cards, const std::string& who,
              const std::function<void(qint64)>& progress = {});

} // namespace CardStore
