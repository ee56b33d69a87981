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

void FillNameList(RecordSet& records, const QString& testedField, const QString& shownField,
                  NameListSink& sink)
{
    QStringList names;
    try {
        const int tested = records.FieldIndex(testedField);
        const int shown = records.FieldIndex(shownField);
        names.reserve(records.RecordCount());
        std::string scratch;
        records.MoveFirst();
        while (!records.AtEOF()) {
            const std::optional<std::string_view> value = records.FieldUtf8(tested, scratch);
            if (value && !value->empty()) {
                const std::optional<std::string_view> name =
                    shown == tested ? value : records.FieldUtf8(shown, scratch);
                const std::string_view utf8 = name.value_or(std::string_view());
                names.append(QString::fromUtf8(utf8.data(), qsizetype(utf8.size())));
            }
            records.MoveNext();
        }
    } catch (...) {
        sink.refill(std::move(names));
        throw;
    }
    sink.refill(std::move(names));
}

namespace {

// The one comparison of the order: by the collation, then by the exact text.
bool Before(int collated, const QString& a, const QString& b)
{
    return collated != 0 ? collated < 0 : a < b;
}

} // namespace

NameOrder::NameOrder(const QLocale& locale)
    // The C locale (a system with no language set) has no alphabet, and QCollator would then compare
    // code units: use the common order of the Unicode collation, which English takes unchanged.
    : m_collator(locale.language() == QLocale::C ? QLocale(QLocale::English) : locale)
{
    m_collator.setCaseSensitivity(Qt::CaseInsensitive);
}

bool NameOrder::lessThan(const QString& a, const QString& b) const
{
    return Before(m_collator.compare(a, b), a, b);
}

void NameOrder::sort(QStringList& names) const
{
    struct Keyed
    {
        QCollatorSortKey key;
        QString name;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(std::size_t(names.size()));
    for (QString& name : names)
        keyed.push_back({m_collator.sortKey(name), std::move(name)});
    // Sort keys compare as the collator compares the texts themselves.
    std::sort(keyed.begin(), keyed.end(),
              [](const Keyed& x, const Keyed& y) { return Before(x.key.compare(y.key), x.name, y.name); });
    for (qsizetype i = 0; i < names.size(); ++i)
        names[i] = std::move(keyed[std::size_t(i)].name);
}
