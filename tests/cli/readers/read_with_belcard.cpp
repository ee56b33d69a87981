// Reads a vCard file with belcard (Debian's libbelcard, Linphone's strict vCard 4.0 parser) and prints, as
// JSON, what it read of each card; "null" when it refuses the file. belcard hands values over as the file
// has them, escapes and all: they are undone here as RFC 6350 says (what an application on belcard does).
//
// Usage: read_with_belcard CARDS.vcf
#include <belcard/belcard.hpp>
#include <belcard/belcard_parser.hpp>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

std::string unescaped(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            const char next = text[++i];
            out += next == 'n' || next == 'N' ? '\n' : next;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string json(const std::string& escaped)
{
    const std::string text = unescaped(escaped);
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + '"';
}

template <typename Property> std::string valueOf(const std::shared_ptr<Property>& property)
{
    return property ? json(property->getValue()) : "null";
}

template <typename List> std::string firstOf(const List& list)
{
    return list.empty() ? "null" : json(list.front()->getValue());
}

std::string firstStreet(const std::list<std::shared_ptr<belcard::BelCardAddress>>& list)
{
    return list.empty() ? "null" : json(list.front()->getStreet());
}

std::string extended(const std::shared_ptr<belcard::BelCard>& card, const std::string& name)
{
    for (const auto& property : card->getExtendedProperties())
        if (property->getName() == name)
            return json(property->getValue());
    return "null";
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    const auto list = belcard::BelCardParser::getInstance()->parseFile(argv[1]);
    if (!list) {
        std::cout << "null\n";
        return 0;
    }
    std::cout << "[\n";
    bool first = true;
    for (const auto& card : list->getCards()) {
        std::cout << (first ? "" : ",\n") << "{\"name\": " << valueOf(card->getFullName())
                  << ", \"phone\": " << firstOf(card->getPhoneNumbers())
                  << ", \"email\": " << firstOf(card->getEmails())
                  << ", \"address\": " << firstStreet(card->getAddresses())
                  << ", \"gender\": " << valueOf(card->getGender())
                  << ", \"age\": " << extended(card, "X-VITACARD-AGE")
                  << ", \"who\": " << extended(card, "X-VITACARD-WHO")
                  << ", \"uid\": " << valueOf(card->getUniqueId()) << ", \"warnings\": []}";
        first = false;
    }
    std::cout << "\n]\n";
}
