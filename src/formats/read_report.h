// What reading a file changed or left out of the cards, for the import's result: another program's file
// has fields a card here does not, several phones where a card has one, sex values spelt its own way.
#pragma once

#include <QStringList>
#include <map>
#include <optional>
#include <string>
#include <string_view>

struct ReadReport
{
    qint64 cards = 0;
    qint64 morePhones = 0; // cards with more than one phone: the preferred one was kept
    qint64 moreEmails = 0;
    qint64 moreAddresses = 0;
    qint64 nameFromOrganization = 0;       // no name but an organization's
    qint64 addressFromLabel = 0;           // no address but a label's
    qint64 sexMapped = 0;                  // another spelling of male or female read as "Male" or "Female"
    qint64 sexCleared = 0;                 // neither: stored as the empty text
    std::map<std::string, qint64> leftOut; // a property or column that no field takes: the cards with it

    // One sentence for each of the above that happened.
    QStringList sentences() const;
};

// "Male", "Female" or the empty text for a sex value as other programs write it: M/F and male/female in
// any case for the two, anything else for the empty text. Counts what it changed into `report`.
std::string_view MappedSex(std::string_view written, ReadReport* report);
