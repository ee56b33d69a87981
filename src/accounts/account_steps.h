// Steps the account windows share: finding the account a name stands for, checking its password, and the
// steps the change-password and delete-account handlers both take before they change an account.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

struct AppContext;
class QLineEdit;
class QWidget;
class RecordSet;

// Searches `records` from its first record for the first account whose "User" equals `name` without
// regard to letter case. True when the record set then stands on that account; false when it stands at
// its end (no such account, for instance deleted since a list was filled). Throws DatabaseError when the
// search itself fails.
bool FindAccount(RecordSet& records, const QString& name);

// True when `typed` is the password of the current account; a Null stored password counts as the empty
// text. Throws DatabaseError when the stored password cannot be read or checked.
bool CurrentPasswordMatches(const RecordSet& records, const QString& typed);

// What a handler that changes the account named in its name box asks before it acts.
struct NamedAccountCheck
{
    QWidget* nameBox;
    QStringList entries; // the name box's list
    QLineEdit* passwordBox;
    QString question;     // only Yes goes on
    QString lookupFailed; // reported when the search for the account fails
    std::function<void()> onNo = [] {};
    std::function<void()> beforeSearch = [] {};
    std::function<void()> onWrongPassword = [] {};
    // After "No User found." for an account deleted since the list was filled (the list is filled again).
    std::function<void()> onGone = [] {};
};

// The steps before an account is changed, skip-on-failure: move the accounts to their first record;
// the exact-match rule on the name ("No User found." and the focus to the name box when it is not
// listed; a failing comparison counts as listed); the question; the search for the account (its failure
// reported; "No User found." again for an account deleted since the list was filled, then `onGone`); and the
// password check ("Incorrect Password"). True when the account stands current, the user said Yes and its
// password was given: the handler then makes its change. A step that cannot tell never says true.
bool CheckNamedAccount(AppContext& app, const QString& name, const NamedAccountCheck& check);
