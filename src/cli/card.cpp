#include "card.h"

std::string IdentityKey(const CardView& card)
{
    std::string key;
    for (int i = 0; i < CardField::IdentityCount; ++i) {
        const FieldView& field = card.fields[i];
        if (!field) {
            key += 'N';
            continue;
        }
        key += 'T';
        key += std::to_string(field->size());
        key += ':';
        key += *field;
    }
    return key;
}
