// Signing in with an account, as the sign-in window, the account windows and vitacard-cli all do it: the
// name exactly as one of the accounts holds it, then the first account of that name found without regard
// to letter case, then that account's password hash.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class RecordSet;

namespace AccountSignIn {

// The names an account can be signed in with, in the accounts' order: every "User" that is neither Null
// nor the empty text (duplicates stay). Leaves the record set at its end.
QStringList Names(RecordSet& accounts);

// Makes current the first account, searched from the first record, whose "User" equals `name` without
// regard to letter case. False when there is none (the record set then stands at its end, or on a record
// the search took for a match that is none). Throws DatabaseError when the search itself fails.
bool FindAccount(RecordSet& accounts, const QString& name);

// What a stored Null password is taken for. Signing in never accepts one; the account windows, which ask
// for the password before they change an account, take it for the empty text.
enum class NullPassword
{
    MatchesNothing,
    CountsAsEmpty
};

// True when `typed` is the password of the current account. Throws DatabaseError when the stored password
// cannot be read or checked.
bool PasswordMatches(const RecordSet& accounts, const QString& typed, NullPassword null);

enum class Outcome
{
    UnknownName,   // no account holds the name exactly as given (letter case and spaces count)
    WrongPassword, // the account the name stands for has another password (or a Null one)
    SignedIn
};

// The whole sign-in. `nameKnown` is called once the name has passed, before the password is looked at
// (the sign-in window records the name then). Throws DatabaseError when the accounts cannot be read.
Outcome SignIn(RecordSet& accounts, const QString& name, const QString& password,
               const std::function<void()>& nameKnown = {});

} // namespace AccountSignIn
