// Steps the account windows share: finding the account a name stands for, checking its password, and the
// password boxes that select their whole content when they get the focus.
#pragma once

#include <QString>

class QLabel;
class QLineEdit;
class RecordSet;

// Searches `records` from its first record for the first account whose "User" equals `name` without
// regard to letter case. True when the record set then stands on that account; false when it stands at
// its end (no such account, for instance deleted since a list was filled). Throws DatabaseError when the
// search itself fails.
bool FindAccount(RecordSet& records, const QString& name);

// True when `typed` is the password of the current account; a Null stored password counts as the empty
// text. Throws DatabaseError when the stored password cannot be read or checked.
bool CurrentPasswordMatches(const RecordSet& records, const QString& typed);

// A password box: every character is shown as "*", whatever the style's own password character.
void MakePasswordBox(QLineEdit* box);

// Widens a label whose caption does not fit its designed width in this machine's font (its place stays).
void WidenToText(QLabel* label);
