// What the vCard writer and reader both know.
#pragma once

#include "card.h"
#include "vcard_format.h"

#include <array>
#include <string_view>

namespace VCard {

// PRODID marks a card as written here: its missing properties are the empty text but for those its
// X-VITACARD-NULL names, which are Null, and its values are read as they stand.
inline constexpr std::string_view OwnProductId = std::string_view(ProductIdLine).substr(7);

// The names of the fields in X-VITACARD-NULL, in CardField's order.
inline constexpr std::array<const char*, CardField::Count> FieldNames = {"name",  "age", "address", "phone",
                                                                         "email", "sex", "who"};

} // namespace VCard
