// The snapshot's storage: every row packed back to back in large blocks, so that a million records cost
// little more than their text. A row is its rowid (a variable-length number) followed by its fields, each
// a length (a variable-length number: 0 for Null, n + 1 for a text of n UTF-8 bytes) and its bytes. A row
// that is replaced or removed leaves its old bytes unused until the record set is closed.
#pragma once

#include "value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class PackedRows
{
public:
    // Where a row is kept: its block and its place in the block, in one number.
    using Ref = std::uint32_t;
    // Where one text field is kept, in the same way: the place of its length.
    using Place = std::uint32_t;

    // The blocks themselves. Name lists share them, so that they outlive the record set that filled them.
    struct Blocks
    {
        std::vector<std::vector<char>> list;
        const char* at(std::uint32_t place) const
        {
            return list[place >> OffsetBits].data() + (place & (BlockSize - 1));
        }
    };
    // The text whose length starts at `p`.
    static std::string_view TextAt(const char* p)
    {
        const auto first = static_cast<unsigned char>(*p);
        if (first < 0x80) // the usual one-byte length
            return {p + 1, std::size_t(first - 1)};
        return LongTextAt(p);
    }
    // Adds a text in the same form (its length, then its bytes) to `out`.
    static void AddText(std::string_view utf8, std::string& out);

    // A row is built field by field, in column order, then stored.
    void addField(const char* utf8, std::size_t size);
    void addNull();
    Ref storeRow(std::int64_t rowid);
    Ref store(std::int64_t rowid, const std::vector<Value>& values);

    std::int64_t rowid(Ref row) const;
    Value field(Ref row, int column) const;
    // The same field as its stored UTF-8 bytes, without making a string; valid while the rows are kept.
    std::optional<std::string_view> fieldUtf8(Ref row, int column) const;
    // Where a text field is kept (none for Null), and the blocks to find it in. A text far into a row
    // larger than a block has no place: Unplaced, and it is read with fieldUtf8 instead.
    static constexpr Place Unplaced = 0xFFFFFFFFu;
    std::optional<Place> fieldPlace(Ref row, int column) const;
    const std::shared_ptr<const Blocks>& blocks() const { return m_shared; }
    // Forgets every row; name lists that share the blocks keep them.
    void clear();

private:
    static constexpr int OffsetBits = 20;
    static constexpr std::size_t BlockSize = std::size_t(1) << OffsetBits;
    // One bit of a place is left to the name lists, to tell their own texts apart.
    static constexpr std::size_t MaxBlocks = std::size_t(1) << (31 - OffsetBits);

    static std::string_view LongTextAt(const char* p);
    const char* start(Ref row) const { return m_blocks->at(row); }
    const char* fieldStart(Ref row, int column) const;

    std::shared_ptr<Blocks> m_blocks = std::make_shared<Blocks>();
    std::shared_ptr<const Blocks> m_shared = m_blocks;
    std::string m_row; // the fields of the row being built
};
