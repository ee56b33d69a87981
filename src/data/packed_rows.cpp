#include "packed_rows.h"

#include "database_error.h"

#include <algorithm>

namespace {

void AddNumber(std::uint64_t number, std::string& out)
{
    do {
        const auto byte = char(number & 0x7f);
        number >>= 7;
        out.push_back(number ? char(byte | 0x80) : byte);
    } while (number);
}

} // namespace

void PackedRows::addField(const char* utf8, std::size_t size)
{
    AddNumber(std::uint64_t(size) + 1, m_row);
    m_row.append(utf8, size);
}

void PackedRows::addNull()
{
    AddNumber(0, m_row);
}

PackedRows::Ref PackedRows::storeRow(std::int64_t rowid)
{
    // Rowids may be negative: stored zigzag, so that small ones of either sign stay short.
    std::string head;
    AddNumber((std::uint64_t(rowid) << 1) ^ std::uint64_t(rowid >> 63), head);
    const std::size_t size = head.size() + m_row.size();
    // A block is reserved once and never grows, so rows never move; a row larger than a block gets one of
    // its own.
    std::vector<std::vector<char>>& blocks = m_blocks;
    if (blocks.empty() || blocks.back().capacity() - blocks.back().size() < size) {
        if (blocks.size() == MaxBlocks) {
            m_row.clear();
            throw DatabaseError(QStringLiteral("The table is too large to be held in memory."));
        }
        blocks.emplace_back();
        blocks.back().reserve(std::max(BlockSize, size));
    }
    std::vector<char>& block = blocks.back();
    const Ref ref = Ref(((blocks.size() - 1) << OffsetBits) | block.size());
    block.insert(block.end(), head.begin(), head.end());
    block.insert(block.end(), m_row.begin(), m_row.end());
    m_row.clear();
    return ref;
}

std::int64_t PackedRows::rowid(Ref row) const
{
    const char* p = start(row);
    const std::uint64_t zigzag = readNumber(p);
    return std::int64_t(zigzag >> 1) ^ -std::int64_t(zigzag & 1);
}

Value PackedRows::field(Ref row, int column) const
{
    const std::optional<std::string_view> utf8 = fieldUtf8(row, column);
    return utf8 ? Value(TextFromStored(utf8->data(), qsizetype(utf8->size()))) : Null;
}

void PackedRows::clear()
{
    m_blocks = {};
    m_row.clear();
}
