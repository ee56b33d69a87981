// The snapshot's storage: the fields of every row packed back to back in large blocks, so that a million
// records cost little more than their text. Each field is a length (a variable-length number: 0 for Null,
// n + 1 for a text of n UTF-8 bytes) followed by its bytes. A row that is replaced or removed leaves its
// old bytes unused until the record set is closed.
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
    struct Ref
    {
        std::uint32_t block = 0;
        std::uint32_t offset = 0;
    };

    // A row is built field by field, in column order, then stored.
    void addField(const char* utf8, std::size_t size);
    void addNull();
    Ref storeRow();
    Ref store(const std::vector<Value>& values);

    Value field(Ref row, int column) const;
    // The same field as its stored UTF-8 bytes, without making a string; valid while the rows are kept.
    std::optional<std::string_view> fieldUtf8(Ref row, int column) const;
    void clear();

private:
    static constexpr std::size_t BlockSize = std::size_t(1) << 20;
    void addLength(std::uint64_t length);

    std::vector<std::vector<char>> m_blocks;
    std::string m_row; // the row being built
};
