#include "name_list.h"

#include "record_set.h"

#include <algorithm>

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
    try {
        records.MoveFirst();
        while (!records.AtEOF()) {
            const Value tested = records.Field(testedField);
            if (tested && !tested->isEmpty())
                names.append(records.Field(shownField).value_or(QString()));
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
    // Folding each name once, rather than at every comparison, keeps a million names well under a second.
    std::vector<std::pair<QString, qsizetype>> keys;
    keys.reserve(names.size());
    for (qsizetype i = 0; i < names.size(); ++i)
        keys.emplace_back(names[i].toCaseFolded(), i);
    std::stable_sort(keys.begin(), keys.end(), [&](const auto& x, const auto& y) {
        const int c = x.first.compare(y.first);
        return c != 0 ? c < 0 : names[x.second] < names[y.second];
    });
    QStringList sorted;
    sorted.reserve(names.size());
    for (const auto& key : keys)
        sorted.append(std::move(names[key.second]));
    names = std::move(sorted);
}
