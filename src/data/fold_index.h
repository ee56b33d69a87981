// For a record set's Find: per column, a 32-bit hash of each record's value folded as Find compares it, in
// the snapshot's order. Find then compares in full only the records whose hash is the sought text's or
// CompareInFull. A column's hashes are built at its first Find and then changed by the same operations as
// the snapshot's rows (append, replace, erase, clear), so that they stay parallel to them.
#pragma once

#include "packed_rows.h"
#include "text_fold.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

class FoldIndex
{
public:
    // The hash of every value whose match the hash cannot tell: Null, bytes that are not valid UTF-8, a
    // leading byte order mark. No folded text hashes to it.
    static constexpr std::uint32_t CompareInFull = 0;

    // The hash of the values `sought` may match, or none when the sought text is compared through Qt alone
    // (it is not valid UTF-16) and no index may be used.
    static std::optional<std::uint32_t> soughtHash(const CaseFreeMatch& sought);

    // The column's hashes, one for each of `rows`, built first when the column has none yet.
    const std::vector<std::uint32_t>& column(int column, const PackedRows& store,
                                             const std::vector<PackedRows::Ref>& rows);

    // The snapshot's changes, each after the same change to its rows.
    void appended(const PackedRows& store, PackedRows::Ref row);
    void replaced(std::size_t index, const PackedRows& store, PackedRows::Ref row);
    void erased(std::size_t index);
    // The rows were remade at once: row i of `rows` is the old row `from[i]`, or a new one where that is
    // Remade.
    static constexpr std::uint32_t Remade = UINT32_MAX;
    void remapped(const std::vector<std::uint32_t>& from, const PackedRows& store,
                  const std::vector<PackedRows::Ref>& rows);
    void clear() { m_columns.clear(); }

private:
    std::uint32_t hashOf(const PackedRows& store, PackedRows::Ref row, int column);

    std::map<int, std::vector<std::uint32_t>> m_columns; // by column number, the columns built so far
    std::u32string m_folded;                             // scratch
};
