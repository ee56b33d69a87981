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

// Adds those of `cards` that `leaveOut` does not mark (all of them when it is empty), each with `who` as
// its adding account, in one transaction: all of them or, when anything fails, none. `progress` hears how
// many are added so far.
void addCards(Engine& engine, const CardList& cards, const std::vector<bool>& leaveOut,
              const std::string& who, const std::function<void(qint64)>& progress = {});

} // namespace CardStore
