// Cards as vCard: written as vCard 4.0 (RFC 6350), read from vCard 2.1, 3.0 (RFC 2426) and 4.0 as address
// books write them.
//
// A card is FN and N (the name), TEL, EMAIL, ADR (the address in its street part), GENDER (M for "Male",
// F for "Female", any other text as the identity part after the ";"), and X-VITACARD-AGE and
// X-VITACARD-WHO. A Null field is left out. Lines end in CR LF and are folded at 75 octets; "\", ",", ";"
// and line breaks are escaped. Text that vCard cannot carry (a carriage return or another control
// character but the tab) is written readably (each line break as "\n") and, exactly, in the parameter
// X-VITACARD-EXACT (its UTF-8 bytes in base64), which this reader prefers and others ignore.
#pragma once

#include "card.h"
#include "read_report.h"

#include <QIODevice>
#include <QUuid>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace VCard {

// The card's UID: a name-based UUID (version 5) of its six fields, the same for the same card in every
// export, backup and re-keyed database, and kept by an import of the file (which stores the same fields).
// The `occurrence`th of identical cards (from 0) has one of its own.
std::string CardUid(const CardView& card, qint64 occurrence = 0);
// The same as a UUID, made with `key` as its scratch storage (kept from card to card).
QUuid CardUuid(const CardView& card, qint64 occurrence, std::string& key);
// Appends "urn:uuid:" and the UUID in its usual text (what CardUid gives).
void AppendUid(const QUuid& uuid, std::string& out);

void appendCard(const CardView& card, std::string_view uid, std::string& out);

// The line that marks a card as written here.
inline constexpr char ProductIdLine[] = "PRODID:-//Vitacard//vitacard-cli//EN";

// Reads every card of the file. Of several TEL, EMAIL or ADR the first preferred one is taken (PREF=n,
// TYPE=pref or 2.1's PREF; otherwise the first); the name is FN, or made from N when a card has no FN.
// Throws FormatError, with the line, for anything that is not such a file.
// Reads such a file a card at a time, as far as the next card: the file's size costs no memory beyond a
// buffer (an import adds each card as it is read).
class Reader
{
public:
    explicit Reader(QIODevice& device, ReadReport* report = nullptr);
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // The next card, its views valid until the next call; false at the end of the file (which throws
    // FormatError when it held no card).
    bool next(CardView& card);
    // How far the reading has come, in bytes.
    qint64 position() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
    ReadReport* m_report;
};

// Each card is handed to `take`, its views valid during the call.
void readEach(QIODevice& device, const std::function<void(const CardView&)>& take,
              const std::function<void(qint64 bytesRead)>& progress = {}, ReadReport* report = nullptr);
// All cards at once.
std::vector<Card> read(QIODevice& device, const std::function<void(qint64 bytesRead)>& progress = {});

} // namespace VCard
