/*
 * Flattens cards into bytes: a key for comparing identities, and a list that appends texts to one
 * buffer and rebuilds views from offsets.
 */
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
        // "Ann" gives T, 3, 0, 0, 0, Ann; the empty text gives T and four zeros, so it stays apart
        // from Null's N.
        key += 'T';
        for (int shift = 0; shift < 32; shift += 8)
            key += char((size >> shift) & 0xff);
        key += *field;
    }
}

void CardList::add(const CardView& card)
{
    std::array<Span, CardField::Count>& spans = m_cards.emplace_back();
    for (int i = 0; i < CardField::Count; ++i) {
        if (const FieldView& field = card.fields[i]) {
            // The offset must be taken before the append moves the buffer's end.
            spans[i] = {m_bytes.size(), std::uint32_t(field->size()), true};
            m_bytes += *field;
        }
    }
}

CardView CardList::operator[](std::size_t i) const
{
    CardView card;
    // An empty field stored last has its offset at the buffer's end, which substr accepts.
    for (int f = 0; f < CardField::Count; ++f)
        if (const Span& span = m_cards[i][f]; span.present)
            card.fields[f] = std::string_view(m_bytes).substr(span.offset, span.size);
    return card;
}
