// Name pick-lists: filling one from a field of a record set, the exact-match rule that checks a typed
// name against such a list, and the one alphabetical order of the sorted lists.
#pragma once

#include "packed_rows.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class RecordSet;

// The names of a pick-list as UTF-8 text. A list filled from a record set shares the record set's own
// storage and costs four bytes a name; other names (and any that are not valid UTF-8 there) are kept by
// the list itself. A name becomes a QString only when it is shown. Copies share everything; a sorted copy
// of a list is the same names in another order.
class NameList
{
public:
    NameList() = default;
    NameList(const QStringList& names);

    qsizetype size() const { return qsizetype(m_entries.size()); }
    bool isEmpty() const { return m_entries.empty(); }
    QString at(qsizetype i) const;
    // The name's text as UTF-8: always valid UTF-8, the bytes of what at() gives.
    std::string_view utf8(qsizetype i) const { return PackedRows::TextAt(place(m_entries[std::size_t(i)])); }

    void append(const QString& name);
    // Bytes that are not valid UTF-8 are taken as QString::fromUtf8 reads them.
    void append(std::string_view utf8);
    // The text kept at `place` in `rows`, shared rather than copied.
    void append(const std::shared_ptr<const PackedRows::Blocks>& rows, PackedRows::Place place);
    void removeAt(qsizetype i);
    void reserve(qsizetype names) { m_entries.reserve(std::size_t(names)); }

    QStringList toStringList() const;
    friend bool operator==(const NameList& a, const NameList& b);

    // True from SortNames until the next name is added.
    bool isSorted() const { return m_sorted; }
    // In a list sorted by SortNames: the first entry not before `text` in that order.
    qsizetype lowerBound(const QString& text) const;

private:
    friend void SortNames(NameList& names);
    friend class NameSorter;
    // An entry is a place in m_rows, or (with this bit) an offset in m_own.
    static constexpr std::uint32_t Own = 0x80000000u;

    const char* place(std::uint32_t entry) const
    {
        return entry & Own ? m_own->data() + (entry & ~Own) : m_rows->at(entry);
    }
    bool sameStore(const NameList& other, std::uint32_t entry) const
    {
        return entry & Own ? m_own == other.m_own : m_rows == other.m_rows;
    }

    std::shared_ptr<const PackedRows::Blocks> m_rows;
    std::shared_ptr<std::string> m_own = std::make_shared<std::string>();
    std::vector<std::uint32_t> m_entries;
    bool m_sorted = false;
};

// Where a fill delivers its names: a list widget, or a plain list in tests.
class NameListSink
{
public:
    virtual ~NameListSink() = default;
    // Removes every entry and empties the text field.
    virtual void clear() = 0;
    // Sets the entries, in record set order; a sorted list sorts them itself.
    virtual void setEntries(NameList entries) = 0;
};

// The exact-match rule: found when `text` equals one of `entries` exactly (same length, same characters,
// same letter case; nothing trimmed, no locale rules).
bool ExactMatch(const QString& text, const NameList& entries);
bool ExactMatch(const QString& text, const QStringList& entries);

// Refills `sink` from `records`: for every record whose `testedField` holds a text of at least one
// character, the value of `shownField` is added as it is. Empty and Null names add nothing; duplicates stay.
// Leaves the record set at its end. If a record set operation fails, the names read so far are
// delivered and the error goes on to the caller.
void FillNameList(RecordSet& records, const QString& testedField, const QString& shownField,
                  NameListSink& sink);

// The one alphabetical order of the program's sorted lists: by the case-folded text (simple Unicode case
// folding), code point by code point, ties broken by the text itself, code point by code point. Fast
// enough for a million names and the same on every machine.
void SortNames(NameList& names);
bool NameLessThan(const QString& a, const QString& b);
// The same order on two valid UTF-8 texts, as a three-way comparison (negative, zero or positive).
int CompareNames(std::string_view a, std::string_view b);
