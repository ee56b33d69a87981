// Name pick-lists: filling one from a field of a record set, and the exact-match rule that checks a typed
// name against such a list. The alphabetical order of the sorted lists is NameOrder (name_order.h).
#pragma once

#include "name_order.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

class RecordSet;

// Where a fill delivers its names: a list widget, or a plain list in tests.
class NameListSink
{
public:
    virtual ~NameListSink() = default;
    // Empties the text field and replaces every entry by `entries` (in record set order; a sorted list
    // sorts them itself).
    virtual void refill(QStringList entries) = 0;

    // A sink that keeps, beside the entries it was given, the record each came from (its key from
    // RecordSet::ScanRecords, 0 when not known) is refilled in part: a fill then makes only the names of the
    // records that changed, and a fill from an unchanged record set makes none. Such a sink is always filled
    // from the same fields. The keys of the entries as last given, in their order; none when the sink keeps
    // no keys.
    virtual const std::vector<std::uint64_t>* entryKeys() const { return nullptr; }
    // Empties the text field and replaces the `removed` entries given from `first` on by `added` (their
    // records' keys `addedKeys`); the entries before and after stay. Only called when entryKeys() gives
    // keys.
    virtual void replaceEntries(qsizetype first, qsizetype removed, QStringList added,
                                std::vector<std::uint64_t> addedKeys);
};

// The exact-match rule: found when `text` equals one of `entries` exactly (same length, same characters,
// same letter case; nothing trimmed, no locale rules).
bool ExactMatch(const QString& text, const QStringList& entries);

// Makes current the record a name picked from a list stands for: the first record, from the first one on,
// whose `field` equals `name` exactly; only when none does, the first whose `field` equals it without regard
// to letter case (as RecordSet::Find). Neither leaves the record set at its end. With "anna" and "ANNA"
// stored, "ANNA" is the record named "ANNA", whichever comes first.
void FindPickedName(RecordSet& records, const QString& field, const QString& name);

// Refills `sink` from `records`: for every record whose `testedField` holds a text of at least one
// character, the value of `shownField` is added as it is. Empty and Null names add nothing; duplicates stay.
// Leaves the record set at its end. If a record set operation fails, the names read so far are
// delivered and the error goes on to the caller.
void FillNameList(RecordSet& records, const QString& testedField, const QString& shownField,
                  NameListSink& sink);
