// The entries of a name list for a list view: in the order given, or sorted in the name order.
#pragma once

#include "data/name_list.h"

#include <QAbstractListModel>
#include <QStringList>

#include <cstdint>
#include <vector>

class NameListModel : public QAbstractListModel
{
public:
    explicit NameListModel(bool sorted, QObject* parent = nullptr);

    bool isSorted() const { return m_sorted; }
    // The entries in the order shown.
    const QStringList& names() const { return m_shown; }

    // Replaces every entry by `entries` (in the order given; a sorted model shows them sorted). Only the
    // entries that differ from the ones given last move, so a refill with the same names, or with a few
    // more or fewer, keeps the rows already sorted.
    void setEntries(QStringList entries);
    void clear() { setEntries({}); }
    // The records the entries as last given came from, in their order (0 where not known; see
    // NameListSink), and the change of some of them.
    const std::vector<std::uint64_t>& entryKeys() const { return m_givenKeys; }
    void replaceEntries(qsizetype first, qsizetype removed, QStringList added,
                        std::vector<std::uint64_t> addedKeys);
    // In a sorted model: the first row whose entry is not before `text` in the name order.
    int lowerBound(const QString& text) const;
    // The exact-match rule on the entries. The name order is total (names that collate alike are ordered
    // by their exact text), so in a sorted model an equal entry can only stand at lowerBound(text): it is
    // found by halving, with the same result as comparing every entry.
    bool hasExactEntry(const QString& text) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;

private:
    // True when a sorted model moves the changed entries one by one rather than sorting all again.
    bool fewChanges(qsizetype removed, qsizetype added) const;
    // Shows that the entries given from `first` on, `removed` of them (`gone`, needed only when few),
    // became `added` entries (m_given already holds them).
    void showChange(qsizetype first, qsizetype removed, qsizetype added, const QStringList& gone);
    void insertSorted(const QString& name);
    void removeShown(const QString& name);

    const NameOrder m_order;
    const bool m_sorted;
    QStringList m_given;                    // the entries as last given
    std::vector<std::uint64_t> m_givenKeys; // beside each of them
    QStringList m_shown;
};
