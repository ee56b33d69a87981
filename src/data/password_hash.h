// Account passwords are kept as Argon2id hashes in libsodium's string form, never as typed.
#pragma once

#include "value.h"

#include <QString>

namespace PasswordHash {

// Hashes `password` with a fresh salt. Throws DatabaseError if the hash cannot be made (out of memory).
QString hash(const QString& password);

// True when `typed` is the password that `stored` was made from. A stored Null matches nothing, not even
// the empty text; a stored empty text (an account without a password) matches the empty text only.
bool matches(const Value& stored, const QString& typed);

// The same, except that a stored Null counts as the empty text: it then matches an empty `typed`.
bool matchesNullAsEmpty(const Value& stored, const QString& typed);

// True when `stored` looks like one of our hashes (and not a password kept as typed).
bool isHash(const QString& stored);

} // namespace PasswordHash
