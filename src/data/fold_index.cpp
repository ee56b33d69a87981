#include "fold_index.h"

#include <QHashFunctions>

namespace {

// Qt's hash of the folded code points, made 32 bits wide; CompareInFull is never one. The seed is fixed (the
// hashes are compared only within the process); not 0, as Qt takes its fastest hash only with a seed.
std::uint32_t FoldedHash(const std::u32string& folded)
{
    constexpr std::size_t Seed = 0x9E3779B9;
    const std::size_t hash = qHashBits(folded.data(), folded.size() * sizeof(char32_t), Seed);
    const auto narrow = std::uint32_t(hash ^ (std::uint64_t(hash) >> 32));
    return narrow == FoldIndex::CompareInFull ? narrow + 1 : narrow;
}

} // namespace

std::optional<std::uint32_t> FoldIndex::soughtHash(const CaseFreeMatch& sought)
{
    const std::u32string* folded = sought.folded();
    if (!folded)
        return std::nullopt;
    return FoldedHash(*folded);
}

std::uint32_t FoldIndex::hashOf(const PackedRows& store, PackedRows::Ref row, int column)
{
    const std::optional<std::string_view> stored = store.fieldUtf8(row, column);
    if (!stored || !CaseFreeMatch::foldStored(*stored, m_folded))
        return CompareInFull;
    return FoldedHash(m_folded);
}

const std::vector<std::uint32_t>& FoldIndex::column(int column, const PackedRows& store,
                                                    const std::vector<PackedRows::Ref>& rows)
{
    const auto found = m_columns.find(column);
    // One of another length can only be out of step (it is never read past its end): built again.
    if (found != m_columns.end() && found->second.size() == rows.size())
        return found->second;
    if (found != m_columns.end())
        m_columns.erase(found);
    std::vector<std::uint32_t> hashes;
    hashes.reserve(rows.size());
    for (const PackedRows::Ref row : rows)
        hashes.push_back(hashOf(store, row, column));
    return m_columns.emplace(column, std::move(hashes)).first->second;
}

void FoldIndex::appended(const PackedRows& store, PackedRows::Ref row)
{
    try {
        for (auto& [column, hashes] : m_columns)
            hashes.push_back(hashOf(store, row, column));
    } catch (const std::bad_alloc&) {
        // Out of step now: dropped, to be built again by the next Find.
        m_columns.clear();
    }
}

void FoldIndex::replaced(std::size_t index, const PackedRows& store, PackedRows::Ref row)
{
    try {
        for (auto& [column, hashes] : m_columns)
            hashes[index] = hashOf(store, row, column);
    } catch (const std::bad_alloc&) {
        m_columns.clear();
    }
}

void FoldIndex::remapped(const std::vector<std::uint32_t>& from, const PackedRows& store,
                         const std::vector<PackedRows::Ref>& rows)
{
    try {
        for (auto& [column, hashes] : m_columns) {
            std::vector<std::uint32_t> remade(rows.size());
            for (std::size_t i = 0; i < rows.size(); ++i)
                remade[i] = from[i] == Remade ? hashOf(store, rows[i], column) : hashes[from[i]];
            hashes = std::move(remade);
        }
    } catch (const std::bad_alloc&) {
        m_columns.clear();
    }
}

void FoldIndex::erased(std::size_t index)
{
    for (auto& [column, hashes] : m_columns)
        hashes.erase(hashes.begin() + std::ptrdiff_t(index));
}
