/*
 * Keeps two lists: the entries as given, with a key beside each, and the entries as shown, which a
 * sorted model orders. Both setEntries and replaceEntries update the given side first and then
 * pass the changed range to showChange, which either moves single rows or resets the model. Names
 * that leave are copied out beforehand, because the shown side finds them by text.
 */
#include "name_list_model.h"

#include <algorithm>

namespace {
// Beyond this many changed entries a sorted model sorts all of them again.
constexpr qsizetype FewChanges = 64;
} // namespace

NameListModel::NameListModel(bool sorted, QObject* parent) : QAbstractListModel(parent), m_sorted(sorted) {}

void NameListModel::setEntries(QStringList entries)
{
    // The entries that changed: between the longest common beginning and end of the old and the new list.
    const qsizetype common = std::min(m_given.size(), entries.size());
    qsizetype head = 0;
    while (head < common && m_given.at(head) == entries.at(head))
        ++head;
    // The tail stops short of the head, so no entry counts twice: from [a, a] to [a, a, a], head
    // is 2, tail 0 and one entry is added. From [a, b, c] to [a, x, c], one is removed and one
    // added.
    qsizetype tail = 0;
    while (tail < common - head &&
           m_given.at(m_given.size() - 1 - tail) == entries.at(entries.size() - 1 - tail))
        ++tail;
    const qsizetype removed = m_given.size() - head - tail;
    const qsizetype added = entries.size() - head - tail;
    const QStringList gone = fewChanges(removed, added) ? m_given.mid(head, removed) : QStringList();
    m_given = std::move(entries);
    // No keys come with these entries, so even unchanged ones go back to 0.
    m_givenKeys.assign(std::size_t(m_given.size()), 0);
    showChange(head, removed, added, gone);
}

// The range must lie within the given entries, and `addedKeys` must hold one key per added name,
// or names and keys fall out of step.
void NameListModel::replaceEntries(qsizetype first, qsizetype removed, QStringList added,
                                   std::vector<std::uint64_t> addedKeys)
{
    // Taken now, since `added` may be moved from before showChange needs its size.
    const qsizetype count = added.size();
    const QStringList gone = fewChanges(removed, count) ? m_given.mid(first, removed) : QStringList();
    if (removed == m_given.size() && first == 0) {
        m_given = std::move(added);
        m_givenKeys = std::move(addedKeys);
    } else {
        m_given.remove(first, removed);
        // One insertion opens the whole gap, so the entries behind it move once rather than once
        // per name.
        m_given.insert(first, added.size(), QString());
        std::move(added.begin(), added.end(), m_given.begin() + first);
        m_givenKeys.erase(m_givenKeys.begin() + first, m_givenKeys.begin() + first + removed);
        m_givenKeys.insert(m_givenKeys.begin() + first, addedKeys.begin(), addedKeys.end());
    }
    showChange(first, removed, count, gone);
}

bool NameListModel::fewChanges(qsizetype removed, qsizetype added) const
{
    return m_sorted && removed + added <= FewChanges;
}

void NameListModel::showChange(qsizetype first, qsizetype removed, qsizetype added, const QStringList& gone)
{
    // Never true for an unsorted model, which is reset on every change.
    if (fewChanges(removed, added)) {
        for (const QString& name : gone)
            removeShown(name);
        for (qsizetype i = first; i < first + added; ++i)
            insertSorted(m_given.at(i));
        return;
    }
    if (removed == 0 && added == 0)
        return;
    beginResetModel();
    // The sort works on this copy; m_given keeps its order, which the next comparison and the keys
    // depend on.
    m_shown = m_given;
    if (m_sorted)
        m_order.sort(m_shown);
    endResetModel();
}

int NameListModel::lowerBound(const QString& text) const
{
    const auto at =
        std::lower_bound(m_shown.cbegin(), m_shown.cend(), text,
                         [this](const QString& a, const QString& b) { return m_order.lessThan(a, b); });
    return int(at - m_shown.cbegin());
}

bool NameListModel::hasExactEntry(const QString& text) const
{
    if (!m_sorted)
        return ExactMatch(text, m_shown);
    const int row = lowerBound(text);
    // lowerBound gives the size of the list when every entry sorts before `text`.
    return row < m_shown.size() && m_shown.at(row) == text;
}

void NameListModel::insertSorted(const QString& name)
{
    const int row = lowerBound(name);
    beginInsertRows({}, row, row);
    m_shown.insert(row, name);
    endInsertRows();
}

void NameListModel::removeShown(const QString& name)
{
    // Equal entries stand together; any of them may go.
    const int row = m_sorted ? lowerBound(name) : int(m_shown.indexOf(name));
    if (row >= 0 && row < m_shown.size() && m_shown.at(row) == name) {
        beginRemoveRows({}, row, row);
        // A QList closes a gap by moving every entry after it, except at its front, where it only moves its
        // start: a gap in the first half is closed by moving the entries before it instead, fewer of them.
        if (row < m_shown.size() / 2) {
            // With 10 entries and row 2, two entries move up by one and the front is dropped,
            // instead of seven moving down.
            std::move_backward(m_shown.begin(), m_shown.begin() + row, m_shown.begin() + row + 1);
            m_shown.removeFirst();
        } else {
            m_shown.removeAt(row);
        }
        endRemoveRows();
    }
}

int NameListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_shown.size());
}

QVariant NameListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_shown.size())
        return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return m_shown.at(index.row());
    return {};
}

bool NameListModel::removeRows(int row, int count, const QModelIndex& parent)
{
    if (parent.isValid() || row < 0 || count < 1 || row + count > m_shown.size())
        return false;
    beginRemoveRows({}, row, row + count - 1);
    for (int i = row; i < row + count; ++i) {
        // A sorted model's row says nothing about the position in m_given, so the entry is looked
        // up by name, while m_shown still holds it.
        const qsizetype given = m_given.indexOf(m_shown.at(i));
        m_given.removeAt(given);
        m_givenKeys.erase(m_givenKeys.begin() + given);
    }
    m_shown.remove(row, count);
    endRemoveRows();
    return true;
}
