// Written here rather than taken from a library: Qt has no vCard code; of Debian's libraries, KContacts
// is built on Qt 5 (it cannot share a process with Qt 6), libbelcard reads vCard 4.0 only and
// libvformat/libvc know vCard 2.1 and 3.0 but not 4.0, and none keeps a field's bytes exactly.
#include "vcard_format.h"

#include "text_output.h"
#include "vcard_shared.h"

#include <QByteArray>
#include <QUuid>
#include <algorithm>
#include <array>
#include <cstring>

namespace VCard {

namespace {

constexpr std::size_t FoldAt = 75;

constexpr std::string_view ProductId = ProductIdLine;

bool isControl(unsigned char c)
{
    return (c < 0x20 && c != '\t') || c == 0x7f;
}

// A control character other than the line feed (written as \n) cannot stand in a vCard text.
bool needsExact(std::string_view value)
{
    return std::any_of(value.begin(), value.end(),
                       [](char c) { return c != '\n' && isControl(static_cast<unsigned char>(c)); });
}

// What a byte of a value asks of the writer: nothing, a look at the text as UTF-8, or an escape (a
// control character, "\\", "," or ";").
enum ByteKind : unsigned char
{
    AsItStands = 0,
    NonAscii = 1,
    Special = 2
};

constexpr std::array<unsigned char, 256> ByteKinds = [] {
    std::array<unsigned char, 256> kinds{};
    for (int c = 0; c < 256; ++c)
        kinds[c] = c >= 0x80                                                    ? NonAscii
                   : c < 0x20 || c == 0x7f || c == '\\' || c == ',' || c == ';' ? Special
                                                                                : AsItStands;
    return kinds;
}();

bool isSpecial(unsigned char c)
{
    return ByteKinds[c] == Special;
}

// The kinds of all bytes of `value`, or-ed, by the table.
unsigned kindsOf(std::string_view value)
{
    unsigned kinds = 0;
    for (const char c : value)
        kinds |= ByteKinds[static_cast<unsigned char>(c)];
    return kinds;
}

char* put(char* to, std::string_view text)
{
    // An empty view may hold no address at all, which memcpy must not be given.
    if (!text.empty())
        std::memcpy(to, text.data(), text.size());
    return to + text.size();
}

// Writes `value` escaped from `to` on (at most twice its length); returns the end. The runs between the
// special bytes are copied whole. A ";" is escaped only in a part of a compound value (N, ADR, GENDER):
// in a single text it is a character like any other, and strict readers refuse "\;" there.
char* putEscaped(std::string_view value, char* to, bool compound)
{
    const auto special = [](char c) { return isSpecial(static_cast<unsigned char>(c)); };
    for (auto it = value.begin(); it != value.end();) {
        const auto next = std::find_if(it, value.end(), special);
        to = put(to, std::string_view(&*it, std::size_t(next - it)));
        if (next == value.end())
            break;
        const char c = *next;
        it = next + 1;
        switch (c) {
        case ';':
            if (compound)
                *to++ = '\\';
            *to++ = c;
            break;
        case '\\':
        case ',':
            *to++ = '\\';
            *to++ = c;
            break;
        case '\n':
            *to++ = '\\';
            *to++ = 'n';
            break;
        case '\r':
            *to++ = '\\';
            *to++ = 'n';
            if (it != value.end() && *it == '\n')
                ++it;
            break;
        default:
            if (!isControl(static_cast<unsigned char>(c)))
                *to++ = c;
        }
    }
    return to;
}

constexpr std::string_view ExactParameter = ";X-VITACARD-EXACT=";

// Writes a card's lines straight into the output: each line is given room for its longest form, written,
// and folded in place when it is longer than a line may be; the output is cut to what was written at the
// end.
class Writer
{
public:
    explicit Writer(std::string& out) : m_out(out), m_end(out.size()) {}
    ~Writer() { m_out.resize(m_end); }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // A value to write, made UTF-8 (valid until the next value()), with the kinds of its bytes.
    struct Text
    {
        std::string_view text;
        unsigned kinds;
    };
    Text value(std::string_view text)
    {
        const unsigned kinds = kindsOf(text);
        return {kinds & NonAscii ? ValidUtf8(text, m_valid) : text, kinds};
    }

    // NAME[;X-VITACARD-EXACT=...]:prefix escaped(value) suffix. The usual line (nothing to escape, short
    // enough) is written here, made inline so that the copies of the names and affixes, constants, are
    // made for their known lengths.
    [[gnu::always_inline]] void property(std::string_view name, Text value, std::string_view prefix = {},
                                         std::string_view suffix = {})
    {
        const std::size_t length = name.size() + 1 + prefix.size() + value.text.size() + suffix.size();
        if ((value.kinds & Special) || length > FoldAt) {
            anyProperty(name, value.text, prefix, suffix, value.kinds & Special);
            return;
        }
        char* to = put(room(length + 2), name);
        *to++ = ':';
        endLine(put(put(put(to, prefix), value.text), suffix));
    }
    [[gnu::always_inline]] void property(std::string_view name, std::string_view text,
                                         std::string_view prefix = {}, std::string_view suffix = {})
    {
        property(name, value(text), prefix, suffix);
    }
    // A line of ours that needs no folding ("BEGIN:VCARD").
    void literal(std::string_view line) { endLine(put(room(line.size() + 2), line)); }

private:
    // Any property line: escaped when `special`, with the exact text when it needs it, folded.
    void anyProperty(std::string_view name, std::string_view value, std::string_view prefix,
                     std::string_view suffix, bool special)
    {
        const bool exact = special && needsExact(value);
        const std::size_t exactSize = exact ? ExactParameter.size() + 4 * ((value.size() + 2) / 3) : 0;
        const std::size_t longest =
            name.size() + exactSize + 1 + prefix.size() + (special ? 2 : 1) * value.size() + suffix.size();
        // Each folded part but the last holds at least 71 octets (a cut moves back by at most three).
        char* const start = room(longest + 3 * (longest / (FoldAt - 4) + 1) + 2);
        char* to = put(start, name);
        if (exact) {
            to = put(to, ExactParameter);
            const QByteArray base64 =
                QByteArray::fromRawData(value.data(), qsizetype(value.size())).toBase64();
            to = put(to, std::string_view(base64.constData(), std::size_t(base64.size())));
        }
        *to++ = ':';
        to = put(to, prefix);
        // The parts around the value are what make a compound value (N, ADR, GENDER's).
        const bool compound = !prefix.empty() || !suffix.empty();
        to = special ? putEscaped(value, to, compound) : put(to, value);
        to = put(to, suffix);
        if (std::size_t(to - start) > FoldAt)
            to = fold(start, to);
        endLine(to);
    }
    // Room for `size` more bytes after those written; returns where they begin.
    char* room(std::size_t size)
    {
        if (m_end + size > m_out.size())
            m_out.resize(m_end + size + 256);
        return m_out.data() + m_end;
    }
    void endLine(char* to)
    {
        to[0] = '\r';
        to[1] = '\n';
        m_end = std::size_t(to + 2 - m_out.data());
    }
    // Folds the line from `start` to `end` at 75 octets, never inside a UTF-8 sequence; returns its new end.
    char* fold(char* start, char* end)
    {
        m_line.assign(start, end);
        std::string_view line = m_line;
        char* to = start;
        std::size_t limit = FoldAt;
        while (line.size() > limit) {
            std::size_t cut = limit;
            while (cut > 1 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80)
                --cut;
            to = put(put(to, line.substr(0, cut)), "\r\n ");
            line.remove_prefix(cut);
            limit = FoldAt - 1; // the leading space counts
        }
        return put(to, line);
    }

    std::string& m_out;
    std::size_t m_end;   // the end of what is written
    std::string m_line;  // a line to fold
    std::string m_valid; // a value made UTF-8
};

} // namespace

QUuid CardUuid(const CardView& card, qint64 occurrence, std::string& key)
{
    // The namespace of this program's card identifiers (a random UUID of its own, never to change).
    static const QUuid Namespace(QStringLiteral("{6f1d2a4e-8c3b-4e5a-9b7d-2f0c1e9a5d38}"));
    IdentityKey(card, key);
    if (occurrence > 0) // the second and later of identical cards
        key.append(1, '#').append(std::to_string(occurrence));
    return QUuid::createUuidV5(Namespace, QByteArray::fromRawData(key.data(), qsizetype(key.size())));
}

void AppendUid(const QUuid& uuid, std::string& out)
{
    // QUuid::toString's text (lower-case hex, RFC 4122's groups), written without a QString between.
    static constexpr char Hex[] = "0123456789abcdef";
    const QByteArray bytes = uuid.toRfc4122();
    out += "urn:uuid:";
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            out += '-';
        const auto byte = static_cast<unsigned char>(bytes[i]);
        out += Hex[byte >> 4];
        out += Hex[byte & 0xf];
    }
}

std::string CardUid(const CardView& card, qint64 occurrence)
{
    std::string key;
    std::string uid;
    AppendUid(CardUuid(card, occurrence, key), uid);
    return uid;
}

void appendCard(const CardView& card, std::string_view uid, std::string& out)
{
    using namespace CardField;
    Writer w(out);
    w.literal("BEGIN:VCARD");
    w.literal("VERSION:4.0");
    w.literal(ProductId);
    w.property("UID", uid);
    // FN is required, so it is written even for a card without a name (empty then; the Null list says
    // when it is Null). N is not required and is left out then, as every empty property is: an empty
    // value is what stops some strict readers.
    const FieldView& name = card.fields[Name];
    const Writer::Text nameValue = w.value(name.value_or(std::string_view()));
    w.property("FN", nameValue);
    if (!nameValue.text.empty())
        w.property("N", nameValue, {}, ";;;;");
    if (const FieldView& phone = card.fields[Phone]; phone && !phone->empty())
        w.property("TEL", *phone);
    if (const FieldView& email = card.fields[Email]; email && !email->empty())
        w.property("EMAIL", *email);
    if (const FieldView& address = card.fields[Address]; address && !address->empty())
        w.property("ADR", *address, ";;", ";;;;");
    if (const FieldView& sex = card.fields[Sex]; sex && !sex->empty()) {
        if (*sex == "Male")
            w.literal("GENDER:M");
        else if (*sex == "Female")
            w.literal("GENDER:F");
        else
            w.property("GENDER", *sex, ";");
    }
    if (const FieldView& age = card.fields[Age]; age && !age->empty())
        w.property("X-VITACARD-AGE", *age);
    if (const FieldView& who = card.fields[Who]; who && !who->empty())
        w.property("X-VITACARD-WHO", *who);
    std::string nullFields;
    for (int i = 0; i < Count; ++i) {
        if (!card.fields[i]) {
            if (!nullFields.empty())
                nullFields += ' ';
            nullFields += FieldNames[i];
        }
    }
    if (!nullFields.empty())
        w.property("X-VITACARD-NULL", nullFields);
    w.literal("END:VCARD");
}

} // namespace VCard
