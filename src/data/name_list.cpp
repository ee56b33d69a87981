#include "name_list.h"

#include "record_set.h"

#include <QHash>

#include <algorithm>
#include <utility>
#include <vector>

bool ExactMatch(const QString& text, const QStringList& entries)
{
    // QString equality compares length and UTF-16 code units: exact, case and spaces included.
    return std::find(entries.cbegin(), entries.cend(), text) != entries.cend();
}

void FillNameList(RecordSet& records, const QString& testedField, const QString& shownField,
                  NameListSink& sink)
{
    sink.clear();
    QStringList names;
    // Field names match without regard to letter case: "Name" and "name" are one field, read once.
    const bool oneField = testedField.compare(shownField, Qt::CaseInsensitive) == 0;
    try {
        records.MoveFirst();
        while (!records.AtEOF()) {
            const Value tested = records.Field(testedField);
            if (tested && !tested->isEmpty())
                names.append(oneField ? *tested : records.Field(shownField).value_or(QString()));
            records.MoveNext();
        }
    } catch (...) {
        sink.setEntries(std::move(names));
        throw;
    }
    sink.setEntries(std::move(names));
}

bool NameLessThan(const QString& a, const QString& b)
{
    const int folded = a.compare(b, Qt::CaseInsensitive);
    return folded != 0 ? folded < 0 : a < b;
}

void SortNames(QStringList& names)
{
    // Equal texts are interchangeable, and name lists repeat names a great deal: each different text is
    // sorted once, then given as often as it occurs (the copies share one text).
    // A list whose first names are mostly different is sorted as it is: the counting would only add to it.
    constexpr qsizetype Probe = 65536;
    QHash<QString, qsizetype> numberOf;
    QStringList distinct;
    std::vector<qsizetype> occurrences;
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (i == Probe && distinct.size() > Probe / 2) {
            distinct = names;
            occurrences.assign(std::size_t(names.size()), 1);
            break;
        }
        qsizetype& number = numberOf[names.at(i)];
        if (number == 0) {
            distinct.append(names.at(i));
            occurrences.push_back(0);
            number = distinct.size();
        }
        ++occurrences[std::size_t(number - 1)];
    }
    numberOf.clear();

    // Each text is folded once, not at every comparison, and its first four folded code units are packed
    // into one number: most comparisons are then decided without touching the strings.
    struct Key
    {
        quint64 prefix;
        qsizetype index;
    };
    std::vector<QString> folded;
    folded.reserve(distinct.size());
    std::vector<Key> keys;
    keys.reserve(distinct.size());
    for (qsizetype i = 0; i < distinct.size(); ++i) {
        folded.push_back(distinct.at(i).toCaseFolded());
        const QString& f = folded.back();
        quint64 prefix = 0;
        for (int c = 0; c < 4; ++c)
            prefix = (prefix << 16) | (c < f.size() ? f[c].unicode() : 0);
        keys.push_back({prefix, i});
    }
    std::sort(keys.begin(), keys.end(), [&](const Key& x, const Key& y) {
        if (x.prefix != y.prefix)
            return x.prefix < y.prefix;
        const int c = folded[x.index].compare(folded[y.index]);
        if (c != 0)
            return c < 0;
        return distinct.at(x.index) < distinct.at(y.index);
    });
    QStringList sorted;
    sorted.reserve(names.size());
    for (const Key& key : keys)
        for (qsizetype n = 0; n < occurrences[key.index]; ++n)
            sorted.append(distinct.at(key.index));
    names = std::move(sorted);
}
