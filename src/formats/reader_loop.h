// What both card readers (CSV and vCard) do around their own `next`: every card handed on in turn with the
// position in the file now and then, or every card collected. `Reader` has `next(CardView&)` and
// `position()`.
#pragma once

#include "card.h"

#include <QIODevice>
#include <functional>
#include <vector>

struct ReadReport;

template <typename Reader>
void ReadEachCard(QIODevice& device, const std::function<void(const CardView&)>& take,
                  const std::function<void(qint64)>& progress, ReadReport* report)
{
    Reader reader(device, report);
    CardView card;
    qint64 count = 0;
    while (reader.next(card)) {
        take(card);
        if (++count % 1024 == 0 && progress)
            progress(reader.position());
    }
    if (progress)
        progress(reader.position());
}

template <typename Reader>
std::vector<Card> ReadAllCards(QIODevice& device, const std::function<void(qint64)>& progress)
{
    std::vector<Card> cards;
    ReadEachCard<Reader>(
        device, [&cards](const CardView& card) { cards.push_back(cardOf(card)); }, progress, nullptr);
    return cards;
}
