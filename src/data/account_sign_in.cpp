/*
 * Checks a name and a typed password against the accounts in a record set. SignIn() demands an
 * exact name, then lets FindAccount() choose the record and PasswordMatches() test it. They share
 * the set's current record, so PasswordMatches() is meaningful only after FindAccount() has
 * returned true.
 */
#include "account_sign_in.h"

#include "name_list.h"
#include "password_hash.h"
#include "record_set.h"

namespace AccountSignIn {

namespace {
const QString UserField = QStringLiteral("User");
const QString PassField = QStringLiteral("Pass");
} // namespace

QStringList Names(RecordSet& accounts)
{
    QStringList names;
    for (accounts.MoveFirst(); !accounts.AtEOF(); accounts.MoveNext()) {
        const Value user = accounts.Field(UserField);
        if (user && !user->isEmpty())
            names.append(*user);
    }
    return names;
}

bool FindAccount(RecordSet& accounts, const QString& name)
{
    accounts.MoveFirst();
    accounts.Find(UserField, name);
    if (accounts.AtEOF())
        return false;
    // Never act on a record the search did not match.
    const Value user = accounts.Field(UserField);
    return user && user->compare(name, Qt::CaseInsensitive) == 0;
}

bool PasswordMatches(const RecordSet& accounts, const QString& typed, NullPassword null)
{
    const Value stored = accounts.Field(PassField);
    return null == NullPassword::CountsAsEmpty ? PasswordHash::matchesNullAsEmpty(stored, typed)
                                               : PasswordHash::matches(stored, typed);
}

Outcome SignIn(RecordSet& accounts, const QString& name, const QString& password,
               const std::function<void()>& nameKnown)
{
    if (!ExactMatch(name, Names(accounts))) {
        // Names() has left the set at its end; this puts it back on the first record.
        accounts.MoveFirst();
        return Outcome::UnknownName;
    }
    if (nameKnown)
        nameKnown();
    // Of two accounts whose names differ only in letter case, the earlier one decides, whichever was typed.
    if (!FindAccount(accounts, name))
        return Outcome::WrongPassword;
    // With MatchesNothing, a stored Null password refuses even an empty typed one.
    return PasswordMatches(accounts, password, NullPassword::MatchesNothing) ? Outcome::SignedIn
                                                                             : Outcome::WrongPassword;
}

} // namespace AccountSignIn
