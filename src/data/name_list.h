// Name pick-lists: filling one from a field of a record set, and the exact-match rule that checks a
// typed name against such a list.
#pragma once

#include <QString>
#include <QStringList>

class RecordSet;

// Where a fill delivers its names: a list widget, or a plain list in tests.
class NameListSink
{
public:
    virtual ~NameListSink() = default;
    // Removes every entry and empties the text field.
    virtual void clear() = 0;
    // Sets the entries, in record set order; a sorted list sorts them itself.
    virtual void setEntries(QStringList entries) = 0;
};

// The exact-match rule: found when `text` equals one of `entries` exactly (same length, same characters,
// same letter case; nothing trimmed, no locale rules).
bool ExactMatch(const QString& text, const QStringList& entries);

// Refills `sink` from `records`: for every record whose `testedField` holds a text of at least one
// character, the value of `shownField` is added as it is. Empty and Null names add nothing; duplicates stay.
// Leaves the record set at its end. If a record set operation fails, the names read so far are
// delivered and the error goes on to the caller.
void FillNameList(RecordSet& records, const QString& testedField, const QString& shownField,
                  NameListSink& sink);

// The one alphabetical order of the program's sorted lists: by the case-folded text, code point by code
// point, ties broken by the text itself. Fast enough for a million names and the same on every machine.
void SortNames(QStringList& names);
bool NameLessThan(const QString& a, const QString& b);
