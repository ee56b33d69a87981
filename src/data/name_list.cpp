#include "name_list.h"

#include "record_set.h"

#include <algorithm>
#include <utility>
#include <vector>

bool ExactMatch(const QString& text, const QStringList& entries)
{
    // QString equality compares length and UTF-16 code units: exact, case and spaces included.
    return std::find(entries.cbegin(), entries.cend(), text) != entries.cend();
}

void FindPickedName(RecordSet& records, const QString& field, const QString& name)
{
    records.MoveFirst();
    records.Find(field, name);
    // Every exact match is also a case-insensitive one, so the exact one is among the records Find stops at.
    while (!records.AtEOF()) {
        const Value stored = records.Field(field);
        if (stored && *stored == name)
            return;
        records.MoveNext();
        if (records.AtEOF())
            break;
        records.Find(field, name);
    }
    records.MoveFirst();
    records.Find(field, name);
}

void NameListSink::replaceEntries(qsizetype, qsizetype, QStringList, std::vector<std::uint64_t>)
{
    // A sink that gives no keys is only ever refilled whole.
}

namespace {

QString NameOf(std::string_view utf8)
{
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

// The fill of a sink that keeps the keys of its records, when many records changed here and there. The
// records that kept their key since the last fill still hold the names given then: only the entries between
// the longest unchanged beginning and end are made and delivered.
void FillBetween(RecordSet& records, int tested, int shown, const std::vector<std::uint64_t>& given,
                 NameListSink& sink)
{
    std::size_t head = 0; // entries at the beginning whose records are unchanged
    bool inHead = true;
    // After the beginning: each entry's name as stored (valid while the record set is unchanged, as it is
    // during the fill) and its key.
    std::vector<std::string_view> rest;
    std::vector<std::uint64_t> restKeys;
    const auto deliver = [&](std::size_t tail) {
        const std::size_t made = rest.size() - tail;
        QStringList names;
        names.reserve(qsizetype(made));
        for (std::size_t i = 0; i < made; ++i)
            names.append(NameOf(rest[i]));
        restKeys.resize(made);
        sink.replaceEntries(qsizetype(head), qsizetype(given.size() - head - tail), std::move(names),
                            std::move(restKeys));
    };
    try {
        records.ScanRecords([&](std::uint64_t key, const auto& field) {
            // A record that kept its key was given with its name, which is not empty: at the beginning only
            // the keys are compared, and a field is read only where they differ.
            if (inHead && head < given.size() && given[head] == key) {
                ++head;
                return;
            }
            const std::optional<std::string_view> value = field(tested);
            if (!value || value->empty())
                return;
            inHead = false;
            const std::optional<std::string_view> name = shown == tested ? value : field(shown);
            rest.push_back(name.value_or(std::string_view()));
            restKeys.push_back(key);
        });
    } catch (...) {
        // The names read so far: the unchanged beginning and what was read after it.
        deliver(0);
        throw;
    }
    std::size_t tail = 0;
    while (tail < rest.size() && tail < given.size() - head &&
           restKeys[rest.size() - 1 - tail] == given[given.size() - 1 - tail])
        ++tail;
    deliver(tail);
}

// Beyond this many separate runs of changed entries, one replacement of everything between the first and the
// last costs less than replacing each (every replacement moves the entries after it).
constexpr std::size_t MostRuns = 16;

// The fill of a sink that keeps the keys of its records, when a few records changed: each run of changed
// entries is replaced on its own, so that a sorted list moves only the names that changed, wherever they
// stand. The records that kept their key are matched with the entries given, in order; the entries of the
// others go, and those of the records not given before come where their records stand. A record stored
// since the last fill has a key above every key given then (keys grow), so it is known as new without a
// search. False, with nothing delivered, when the changed entries stand in more than MostRuns runs.
bool FillRuns(RecordSet& records, int tested, int shown, const std::vector<std::uint64_t>& given,
              NameListSink& sink)
{
    const std::uint64_t newest = given.empty() ? 0 : *std::max_element(given.begin(), given.end());
    struct Run
    {
        std::size_t first = 0; // in the entries given
        std::size_t removed = 0;
        QStringList added;
        std::vector<std::uint64_t> keys;
    };
    std::vector<Run> runs;
    std::size_t next = 0; // the next entry given not yet matched or removed
    const auto runAt = [&]() -> Run& {
        if (runs.empty() || runs.back().first + runs.back().removed != next)
            runs.push_back(Run{next, 0, {}, {}});
        return runs.back();
    };
    const auto removeUntil = [&](std::size_t end) {
        if (end > next) {
            Run& run = runAt();
            run.removed += end - next;
            next = end;
        }
    };
    const auto deliver = [&] {
        // Even with nothing changed the sink is told once: a fill empties its text field.
        if (runs.empty())
            sink.replaceEntries(qsizetype(given.size()), 0, {}, {});
        // From the last run back, so that the places of the earlier ones stay as given.
        for (auto run = runs.rbegin(); run != runs.rend(); ++run)
            sink.replaceEntries(qsizetype(run->first), qsizetype(run->removed), std::move(run->added),
                                std::move(run->keys));
    };
    bool tooMany = false;
    try {
        records.ScanRecords([&](std::uint64_t key, const auto& field) {
            if (tooMany)
                return;
            if (next < given.size() && given[next] == key) {
                ++next;
                return;
            }
            const std::optional<std::string_view> value = field(tested);
            if (!value || value->empty())
                return;
            if (key <= newest) {
                // Given before, further on: the entries before it went.
                const auto found = std::find(given.begin() + std::ptrdiff_t(next), given.end(), key);
                if (found != given.end()) {
                    removeUntil(std::size_t(found - given.begin()));
                    ++next;
                    tooMany = runs.size() > MostRuns;
                    return;
                }
            }
            const std::optional<std::string_view> name = shown == tested ? value : field(shown);
            Run& run = runAt();
            run.added.append(NameOf(name.value_or(std::string_view())));
            run.keys.push_back(key);
            tooMany = runs.size() > MostRuns;
        });
    } catch (...) {
        // The names read so far: what was matched and added, without the entries not reached.
        removeUntil(given.size());
        deliver();
        throw;
    }
    if (tooMany)
        return false;
    removeUntil(given.size());
    if (runs.size() > MostRuns)
        return false;
    deliver();
    return true;
}

} // namespace

void FillNameList(RecordSet& records, const QString& testedField, const QString& shownField,
                  NameListSink& sink)
{
    int tested = 0;
    int shown = 0;
    try {
        tested = records.FieldIndex(testedField);
        shown = records.FieldIndex(shownField);
    } catch (...) {
        sink.refill({});
        throw;
    }
    if (const std::vector<std::uint64_t>* given = sink.entryKeys()) {
        if (!FillRuns(records, tested, shown, *given, sink))
            FillBetween(records, tested, shown, *given, sink);
        return;
    }
    QStringList names;
    try {
        names.reserve(records.RecordCount());
        records.ScanRecords([&](std::uint64_t, const auto& field) {
            const std::optional<std::string_view> value = field(tested);
            if (value && !value->empty()) {
                const std::optional<std::string_view> name = shown == tested ? value : field(shown);
                names.append(NameOf(name.value_or(std::string_view())));
            }
        });
    } catch (...) {
        sink.refill(std::move(names));
        throw;
    }
    sink.refill(std::move(names));
}
