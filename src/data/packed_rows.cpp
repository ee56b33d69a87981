#include "packed_rows.h"

#include <algorithm>

void PackedRows::addLength(std::uint64_t length)
{
    do {
        const auto byte = char(length & 0x7f);
        length >>= 7;
        m_row.push_back(length ? char(byte | 0x80) : byte);
    } while (length);
}

void PackedRows::addField(const char* utf8, std::size_t size)
{
    addLength(std::uint64_t(size) + 1);
    m_row.append(utf8, size);
}

void PackedRows::addNull()
{
    addLength(0);
}

PackedRows::Ref PackedRows::storeRow()
{
    // A block is reserved once and never grows, so rows never move; a row larger than a block gets one
    // of its own.
    if (m_blocks.empty() || m_blocks.back().capacity() - m_blocks.back().size() < m_row.size()) {
        m_blocks.emplace_back();
        m_blocks.back().reserve(std::max(BlockSize, m_row.size()));
    }
    std::vector<char>& block = m_blocks.back();
    const Ref ref{std::uint32_t(m_blocks.size() - 1), std::uint32_t(block.size())};
    block.insert(block.end(), m_row.begin(), m_row.end());
    m_row.clear();
    return ref;
}

PackedRows::Ref PackedRows::store(const std::vector<Value>& values)
{
    for (const Value& value : values) {
        if (value) {
            const QByteArray utf8 = value->toUtf8();
            addField(utf8.constData(), std::size_t(utf8.size()));
        } else {
            addNull();
        }
    }
    return storeRow();
}

Value PackedRows::field(Ref row, int column) const
{
    const std::optional<std::string_view> utf8 = fieldUtf8(row, column);
    return utf8 ? Value(QString::fromUtf8(utf8->data(), qsizetype(utf8->size()))) : Null;
}

std::optional<std::string_view> PackedRows::fieldUtf8(Ref row, int column) const
{
    const char* p = m_blocks[row.block].data() + row.offset;
    for (int i = 0;; ++i) {
        std::uint64_t length = 0;
        int shift = 0;
        unsigned char byte;
        do {
            byte = static_cast<unsigned char>(*p++);
            length |= std::uint64_t(byte & 0x7f) << shift;
            shift += 7;
        } while (byte & 0x80);
        if (i == column)
            return length == 0 ? std::nullopt : std::optional(std::string_view(p, std::size_t(length - 1)));
        if (length)
            p += length - 1;
    }
}

void PackedRows::clear()
{
    m_blocks.clear();
    m_blocks.shrink_to_fit();
    m_row.clear();
}
