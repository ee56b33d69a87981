// The snapshot's storage: every row packed back to back in large blocks, so that a million records cost
// little more than their text. A row is its rowid (a variable-length number) followed by its fields, each
// a length (a variable-length number: 0 for Null, n + 1 for a text of n UTF-8 bytes) and its bytes. A row
// that is replaced or removed leaves its old bytes unused until the record set is closed.
#pragma once

#include "value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class PackedRows
{
public:
    // Where a row is kept: its block and its place in the block, in one number.
    using Ref = std::uint32_t;

    // A row is built field by field, in column order, then stored.
    void addField(const char* utf8, std::size_t size);
    void addNull();
    Ref storeRow(std::int64_t rowid);

    std::int64_t rowid(Ref row) const;
    Value field(Ref row, int column) const;
    // The same field as its stored UTF-8 bytes, without making a string; valid while the rows are kept.
    // Inline: scans of one field over every row call it for each.
    std::optional<std::string_view> fieldUtf8(Ref row, int column) const
    {
        const char* p = fieldStart(row, column);
        const std::uint64_t length = readNumber(p);
        if (length == 0)
            return std::nullopt;
        return std::string_view(p, std::size_t(length - 1));
    }
    // Forgets every row.
    void clear();

private:
    static constexpr int OffsetBits = 20;
    static constexpr std::size_t BlockSize = std::size_t(1) << OffsetBits;
    static constexpr std::size_t MaxBlocks = std::size_t(1) << (32 - OffsetBits);

    const char* start(Ref row) const { return m_blocks[row >> OffsetBits].data() + (row & (BlockSize - 1)); }
    const char* fieldStart(Ref row, int column) const
    {
        const char* p = start(row);
        readNumber(p); // the rowid
        for (int i = 0; i < column; ++i)
            if (const std::uint64_t length = readNumber(p))
                p += length - 1;
        return p;
    }
    // A variable-length number: seven bits a byte, low first, the high bit set on all but the last.
    static std::uint64_t readNumber(const char*& p)
    {
        std::uint64_t number = 0;
        int shift = 0;
        unsigned char byte;
        do {
            byte = static_cast<unsigned char>(*p++);
            number |= std::uint64_t(byte & 0x7f) << shift;
            shift += 7;
        } while (byte & 0x80);
        return number;
    }

    std::vector<std::vector<char>> m_blocks;
    std::string m_row; // the fields of the row being built
};
