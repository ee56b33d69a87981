// A profile card as the command-line program moves it: the seven fields of the table "vitacard" as the
// UTF-8 bytes the database holds, Null as no value. Bytes, not strings, so that a card goes out and comes
// back byte for byte.
#pragma once

#include "data/schema.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace CardField {
enum Index
{
    Name,
    Age,
    Address,
    Phone,
    Email,
    Sex,
    Who,
    Count
};
// The six fields that make a card's identity: every field but the adding account.
inline constexpr int IdentityCount = Who;
// The columns in the table's spelling, in the order above.
inline constexpr const std::array<const char*, Count>& Columns = Schema::ProfileColumns;
static_assert(std::string_view(Columns[Name]) == "Name" && std::string_view(Columns[Who]) == "Who",
              "the fields above are the table's columns in its order");
} // namespace CardField

using FieldText = std::optional<std::string>;
using FieldView = std::optional<std::string_view>;

struct Card
{
    std::array<FieldText, CardField::Count> fields;
};

struct CardView
{
    std::array<FieldView, CardField::Count> fields;
};

inline CardView viewOf(const Card& card)
{
    CardView view;
    for (int i = 0; i < CardField::Count; ++i)
        if (card.fields[i])
            view.fields[i] = std::string_view(*card.fields[i]);
    return view;
}

inline Card cardOf(const CardView& view)
{
    Card card;
    for (int i = 0; i < CardField::Count; ++i)
        if (view.fields[i])
            card.fields[i] = std::string(*view.fields[i]);
    return card;
}

// Many cards kept compactly, as an import holds a whole file's: the bytes of every field one after
// another in one buffer, each card the places of its fields there.
class CardList
{
public:
    void add(const CardView& card);
    std::size_t size() const { return m_cards.size(); }
    // Valid until the next add().
    CardView operator[](std::size_t i) const;

private:
    struct Span
    {
        std::size_t offset = 0;
        std::uint32_t size = 0;
        bool present = false;
    };
    std::string m_bytes;
    std::vector<std::array<Span, CardField::Count>> m_cards;
};

// One text that differs for any two cards that differ in one of the six identity fields (Null included),
// written into `key` (whose storage is kept from card to card).
void IdentityKey(const CardView& card, std::string& key);
