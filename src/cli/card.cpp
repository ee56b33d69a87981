#include "card.h"

#include <cstdint>

void IdentityKey(const CardView& card, std::string& key)
{
    key.clear();
    for (int i = 0; i < CardField::IdentityCount; ++i) {
        const FieldView& field = card.fields[i];
        if (!field) {
            key += 'N';
            continue;
        }
        // The length in four bytes, then the bytes: no field's text can run into the next one's.
        const auto size = std::uint32_t(field->size());
        key += 'T';
        for (int shift = 0; shift < 32; shift += 8)
            key += char((size >> shift) & 0xff);
        key += *field;
    }
}
