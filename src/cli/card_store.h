// The cards and accounts of an open database, as the command-line program reads and adds them: every
// statement fixed text with bound values.
#pragma once

#include "card.h"

#include <QtGlobal>

#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

struct sqlite3;

namespace CardStore {

qint64 countCards(sqlite3* db);
qint64 countAccounts(sqlite3* db);

// Calls `visit` for every card in the table's order. The views are valid during the call only.
void forEachCard(sqlite3* db, const std::function<void(const CardView&)>& visit);

// IdentityKey of every stored card.
std::unordered_set<std::string> storedIdentities(sqlite3* db);

// Adds those of `cards` that `leaveOut` does not mark (all of them when it is empty), each with `who` as
// its adding account, in one transaction: all of them or, when anything fails, none. `progress` hears how
// many are added so far.
void addCards(sqlite3* db, const CardList& cards, const std::vector<bool>& leaveOut, const std::string& who,
              const std::function<void(qint64)>& progress = {});

} // namespace CardStore
