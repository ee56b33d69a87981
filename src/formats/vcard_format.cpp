// Written here rather than taken from a library: Qt has no vCard code; of Debian's libraries, KContacts
// is built on Qt 5 (it cannot share a process with Qt 6), libbelcard reads vCard 4.0 only and
// libvformat/libvc know vCard 2.1 and 3.0 but not 4.0, and none keeps a field's bytes exactly.
#include "vcard_format.h"

#include "format_error.h"
#include "input_lines.h"
#include "text_output.h"

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <QUuid>
#include <algorithm>
#include <array>
#include <cstring>

namespace VCard {

namespace {

constexpr std::size_t FoldAt = 75;

// PRODID marks a card as written here: its missing properties are the empty text but for those its
// X-VITACARD-NULL names, which are Null, and its values are read as they stand.
constexpr std::string_view ProductId = ProductIdLine;
constexpr std::string_view OwnProductId = ProductId.substr(7);

// The names of the fields in X-VITACARD-NULL, in CardField's order.
constexpr std::array<const char*, CardField::Count> FieldNames = {"name",  "age", "address", "phone",
                                                                  "email", "sex", "who"};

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

std::string CardUid(const CardView& card, qint64 occurrence)
{
    // The namespace of this program's card identifiers (a random UUID of its own, never to change).
    static const QUuid Namespace(QStringLiteral("{6f1d2a4e-8c3b-4e5a-9b7d-2f0c1e9a5d38}"));
    std::string key;
    IdentityKey(card, key);
    if (occurrence > 0) // the second and later of identical cards
        key += "#" + std::to_string(occurrence);
    const QUuid uid = QUuid::createUuidV5(Namespace, QByteArray::fromStdString(key));
    return "urn:uuid:" + uid.toString(QUuid::WithoutBraces).toStdString();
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

// ---- Reading ----

namespace {

// `a` equals the upper-case ASCII `b` but for the case of its ASCII letters.
bool equalsIgnoringCase(std::string_view a, const char* b)
{
    const std::size_t n = std::strlen(b);
    if (a.size() != n)
        return false;
    for (std::size_t i = 0; i < n; ++i) {
        const char c = a[i] >= 'a' && a[i] <= 'z' ? char(a[i] - 'a' + 'A') : a[i];
        if (c != b[i])
            return false;
    }
    return true;
}

struct Parameter
{
    QByteArray name; // upper case
    std::vector<std::string> values;
};

struct Property
{
    std::string name; // upper case, without its group
    std::vector<Parameter> parameters;
    std::string_view value; // into the line parseLine() was given

    const Parameter* parameter(const char* wanted) const
    {
        for (const Parameter& p : parameters)
            if (p.name == wanted)
                return &p;
        return nullptr;
    }
    bool hasType(const char* type) const
    {
        for (const Parameter& p : parameters)
            if (p.name == "TYPE")
                for (const std::string& v : p.values)
                    if (QByteArray::fromStdString(v).toUpper() == type)
                        return true;
        return false;
    }
};

// The bytes of a property's name and group: 1 for a letter, digit, "-" or "_", 2 for a lower-case letter
// (to be made upper case), 3 for the "." after a group.
constexpr std::array<unsigned char, 256> NameBytes = [] {
    std::array<unsigned char, 256> kinds{};
    for (int c = 0; c < 256; ++c)
        kinds[c] = (c >= 'a' && c <= 'z')                                                     ? 2
                   : (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ? 1
                   : c == '.'                                                                 ? 3
                                                                                              : 0;
    return kinds;
}();

constexpr std::size_t MostParameterValues = 256;

FormatError tooManyParameters(qint64 number)
{
    return FormatError(number, QStringLiteral("the property has more than %1 parameters and parameter values")
                                   .arg(MostParameterValues));
}

// Splits a content line "group.NAME;param=value:value" into `property` (whose storage is kept from line
// to line).
void parseLine(std::string_view line, qint64 number, Property& property)
{
    property.parameters.clear();
    std::size_t i = 0;
    std::size_t nameStart = 0; // after the group ("item1.TEL")
    bool lower = false;
    for (; i < line.size(); ++i) {
        const unsigned char kind = NameBytes[static_cast<unsigned char>(line[i])];
        if (kind == 0)
            break;
        lower |= kind == 2;
        if (kind == 3)
            nameStart = i + 1;
    }
    const std::string_view name = line.substr(nameStart, i - nameStart);
    if (name.empty() || i >= line.size() || (line[i] != ';' && line[i] != ':'))
        throw FormatError(
            number, QStringLiteral("this is not a vCard line (NAME:value): \"%1\"").arg(VisibleText(line)));
    property.name.assign(name);
    if (lower)
        for (char& c : property.name)
            if (c >= 'a' && c <= 'z')
                c = char(c - 'a' + 'A');
    if (line[i] == ':') { // the usual line: no parameters
        property.value = line.substr(i + 1);
        return;
    }

    std::size_t valueCount = 0;
    while (line[i] == ';') {
        ++i;
        // One parameter: up to the next ';' or ':' outside double quotes.
        std::string text;
        std::vector<std::string> values;
        std::string current;
        std::string paramName;
        bool haveName = false;
        bool quoted = false;
        for (; i < line.size(); ++i) {
            const char c = line[i];
            if (c == '"') {
                quoted = !quoted;
                continue;
            }
            if (!quoted && (c == ';' || c == ':'))
                break;
            if (!quoted && c == '=' && !haveName) {
                paramName = current;
                current.clear();
                haveName = true;
                continue;
            }
            // A list of types in quotes ("cell,pref", as RFC 6350's own examples write it) is a list
            // still; other quoted values (a LABEL) keep their commas.
            if (c == ',' && haveName && (!quoted || equalsIgnoringCase(paramName, "TYPE"))) {
                if (valueCount + values.size() >= MostParameterValues)
                    throw tooManyParameters(number);
                values.push_back(std::move(current));
                current.clear();
                continue;
            }
            current += c;
        }
        if (i >= line.size())
            throw FormatError(number, QStringLiteral("the line has no \":\" before its value"));
        Parameter parameter;
        if (haveName) {
            values.push_back(std::move(current));
            parameter.name = QByteArray::fromStdString(paramName).toUpper();
            parameter.values = std::move(values);
        } else {
            // vCard 2.1 writes a type or an encoding without its name ("TEL;HOME;PREF:",
            // ";QUOTED-PRINTABLE").
            const QByteArray bare = QByteArray::fromStdString(current).toUpper();
            if (bare == "QUOTED-PRINTABLE" || bare == "BASE64" || bare == "8BIT" || bare == "7BIT")
                parameter.name = "ENCODING";
            else
                parameter.name = "TYPE";
            parameter.values = {current};
        }
        property.parameters.push_back(std::move(parameter));
        valueCount += property.parameters.back().values.size();
        // Real cards have a handful; a line of millions would cost many times its size to hold.
        if (valueCount > MostParameterValues)
            throw tooManyParameters(number);
    }
    property.value = line.substr(i + 1);
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

std::string decodeQuotedPrintable(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '=' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
            hexValue(text[i + 2]) >= 0) {
            out += char(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Base64 as vCard carries it (ENCODING=b, 2.1's BASE64, X-VITACARD-EXACT): the bytes, or nullopt when it
// is not base64. The white space of folded lines is no part of it.
std::optional<QByteArray> fromBase64(std::string_view text)
{
    QByteArray compact;
    compact.reserve(qsizetype(text.size()));
    for (const char c : text)
        if (c != ' ' && c != '\t')
            compact += c;
    auto result = QByteArray::fromBase64Encoding(compact, QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    return std::move(result.decoded);
}

// The value's bytes as UTF-8: its ENCODING undone, its CHARSET converted. The value itself when it needs
// neither; otherwise the decoded bytes, kept in `scratch`. `utf8`: the line has been found UTF-8 already.
std::string_view decodedValue(const Property& property, qint64 number, bool utf8, std::string& scratch)
{
    if (property.parameters.empty() && utf8)
        return property.value;
    std::string bytes(property.value);
    if (const Parameter* encoding = property.parameter("ENCODING"); encoding && !encoding->values.empty()) {
        const QByteArray name = QByteArray::fromStdString(encoding->values.front()).toUpper();
        if (name == "QUOTED-PRINTABLE") {
            bytes = decodeQuotedPrintable(bytes);
        } else if (name == "B" || name == "BASE64") {
            const std::optional<QByteArray> decoded = fromBase64(bytes);
            if (!decoded)
                throw FormatError(number, QStringLiteral("the value is not valid base64, as its ENCODING "
                                                         "says it is: the file is damaged"));
            bytes = decoded->toStdString();
        }
    }
    // A 2.1 file names the character set of the value's bytes, quoted-printable or raw 8-bit.
    const Parameter* charset = property.parameter("CHARSET");
    const QByteArray charsetName =
        charset && !charset->values.empty() ? QByteArray::fromStdString(charset->values.front()) : "UTF-8";
    if (charsetName.compare("UTF-8", Qt::CaseInsensitive) != 0) {
        QStringDecoder decoder(charsetName.constData());
        if (!decoder.isValid())
            throw FormatError(number, QStringLiteral("the character set \"%1\" is not known")
                                          .arg(VisibleText(charsetName.toStdString())));
        const QString text = decoder.decode(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
        if (decoder.hasError())
            throw FormatError(number, QStringLiteral("the value is not text in the character set \"%1\"")
                                          .arg(VisibleText(charsetName.toStdString())));
        scratch = text.toStdString();
        return scratch;
    }
    if (!IsUtf8(bytes))
        throw FormatError(number, QStringLiteral("the value is not UTF-8 text"));
    scratch = std::move(bytes);
    return scratch;
}

// Appends `text` with its escapes undone to `out`.
void appendUnescaped(std::string_view text, std::string& out)
{
    for (;;) {
        const std::size_t slash = text.find('\\');
        if (slash == std::string_view::npos || slash + 1 == text.size()) {
            out.append(text);
            return;
        }
        out.append(text.substr(0, slash));
        const char next = text[slash + 1];
        switch (next) {
        case 'n':
        case 'N':
            out += '\n';
            break;
        case '\\':
        case ',':
        case ';':
        case ':':
            out += next;
            break;
        case 'r':
        case 'R':
            // Not an escape of vCard, but KContacts writes a CR LF line break as "\r\n": taken as one
            // only before "\n", so that a lone "\r" stays as it stands.
            if (text.size() >= slash + 4 && text[slash + 2] == '\\' &&
                (text[slash + 3] == 'n' || text[slash + 3] == 'N')) {
                out += '\r';
                break;
            }
            out += '\\';
            out += next;
            break;
        default: // not an escape of vCard: kept as it stands
            out += '\\';
            out += next;
        }
        text.remove_prefix(slash + 2);
    }
}

std::string unescape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    appendUnescaped(text, out);
    return out;
}

// The parts of a structured value (N, ADR, GENDER), split at each ";" that is not escaped, still escaped
// (a part is empty exactly when its unescaped text is).
void splitComponents(std::string_view text, std::vector<std::string_view>& parts)
{
    parts.clear();
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\') {
            ++i;
        } else if (text[i] == ';') {
            parts.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    parts.push_back(text.substr(start));
}

// Appends the non-empty ones of `parts` (still escaped) to `out`, unescaped, `separator` between them.
template <typename Parts> void appendJoined(const Parts& parts, char separator, std::string& out)
{
    bool first = true;
    for (const std::string_view part : parts) {
        if (part.empty())
            continue;
        if (!first)
            out += separator;
        appendUnescaped(part, out);
        first = false;
    }
}

// The exact text we wrote beside a readable one, when there is one.
std::optional<std::string> exactValue(const Property& property, qint64 number)
{
    const Parameter* exact = property.parameter("X-VITACARD-EXACT");
    if (!exact || exact->values.empty())
        return std::nullopt;
    const std::optional<QByteArray> decoded = fromBase64(exact->values.front());
    const QByteArray bytes = decoded.value_or(QByteArray());
    if (!decoded || !IsUtf8(std::string_view(bytes.constData(), std::size_t(bytes.size()))))
        throw FormatError(number,
                          QStringLiteral("the X-VITACARD-EXACT parameter is not UTF-8 text in base64"));
    return bytes.toStdString();
}

// How much a TEL, EMAIL or ADR is preferred: 1 is most; an unmarked one comes after every marked one.
int preference(const Property& property)
{
    if (const Parameter* pref = property.parameter("PREF"); pref && !pref->values.empty()) {
        bool ok = false;
        const int n = QByteArray::fromStdString(pref->values.front()).toInt(&ok);
        return ok && n >= 1 ? n : 1;
    }
    return property.hasType("PREF") ? 1 : 1000;
}

struct Candidate
{
    int preference = 0;
    int seen = 0; // how many the card has
    std::string value;
    bool present = false;

    // The value to fill when one of preference `pref` is to replace the one held; null otherwise.
    std::string* offer(int pref)
    {
        ++seen;
        if (present && preference <= pref)
            return nullptr;
        preference = pref;
        present = true;
        value.clear();
        return &value;
    }
    void reset() { present = false, seen = 0; }
};

// A text of the card being read, kept from card to card to save allocations.
struct Text
{
    std::string text;
    bool present = false;

    explicit operator bool() const { return present; }
    // The text to fill, emptied.
    std::string& emplace()
    {
        present = true;
        text.clear();
        return text;
    }
    bool nonEmpty() const { return present && !text.empty(); }
};

// GENDER's sex part: what other programs mean by it is read at the card's end, once it is known whether
// the card is one of ours.
enum class SexCode
{
    None,
    Male,
    Female,
    Other // O, N, U or anything else
};

struct CardInProgress
{
    qint64 beginLine = 0;
    bool own = false; // written here (PRODID): read as it stands, Null where X-VITACARD-NULL says
    Text fullName;
    Text structuredName;
    Text organization;
    Text age;
    Text sex; // as this program wrote it
    SexCode sexCode = SexCode::None;
    Text sexIdentity; // GENDER's text part, unescaped
    Text label;
    Text nullFields;
    Candidate phone, email, address;
    std::vector<std::string> leftOut;

    void begin(qint64 line)
    {
        beginLine = line;
        own = false;
        for (Text* t :
             {&fullName, &structuredName, &organization, &age, &sex, &sexIdentity, &label, &nullFields})
            t->present = false;
        sexCode = SexCode::None;
        phone.reset();
        email.reset();
        address.reset();
        leftOut.clear();
    }

    bool isNull(int field) const
    {
        if (!own || !nullFields)
            return false;
        const std::string_view names = nullFields.text;
        const std::string_view wanted = FieldNames[field];
        for (std::size_t from = 0; from <= names.size();) {
            std::size_t to = names.find(' ', from);
            if (to == std::string_view::npos)
                to = names.size();
            if (names.substr(from, to - from) == wanted)
                return true;
            from = to + 1;
        }
        return false;
    }

    // The card as read: a field the file does not have is the empty text, as the add window stores it,
    // but in a card of ours, which says which are Null.
    CardView view(ReadReport* report)
    {
        using namespace CardField;
        CardView card;
        const auto field = [&](int index, std::string_view text) {
            card.fields[index] = isNull(index) ? FieldView() : FieldView(text);
        };
        if (fullName.nonEmpty() || own) {
            field(Name, fullName.present ? std::string_view(fullName.text) : std::string_view());
        } else if (structuredName.nonEmpty()) {
            field(Name, structuredName.text);
        } else if (organization.nonEmpty()) {
            field(Name, organization.text);
            if (report)
                ++report->nameFromOrganization;
        } else {
            field(Name, {});
        }
        field(Age, age.present ? std::string_view(age.text) : std::string_view());
        if (address.present) {
            field(Address, address.value);
        } else if (label.nonEmpty()) {
            field(Address, label.text);
            if (report)
                ++report->addressFromLabel;
        } else {
            field(Address, {});
        }
        field(Phone, phone.present ? std::string_view(phone.value) : std::string_view());
        field(Email, email.present ? std::string_view(email.value) : std::string_view());
        if (own) {
            field(Sex, sex.present ? std::string_view(sex.text) : std::string_view());
        } else {
            std::string_view value;
            if (sexCode == SexCode::Male)
                value = "Male";
            else if (sexCode == SexCode::Female)
                value = "Female";
            else if (sexIdentity.nonEmpty())
                value = MappedSex(sexIdentity.text, report);
            else if (sexCode == SexCode::Other && report)
                ++report->sexCleared;
            field(Sex, value);
        }
        if (report) {
            ++report->cards;
            report->morePhones += phone.seen > 1;
            report->moreEmails += email.seen > 1;
            report->moreAddresses += address.seen > 1;
            if (!own && organization.nonEmpty() && card.fields[Name] != std::string_view(organization.text))
                leftOut.emplace_back("ORG");
            std::sort(leftOut.begin(), leftOut.end());
            leftOut.erase(std::unique(leftOut.begin(), leftOut.end()), leftOut.end());
            for (const std::string& name : leftOut)
                ++report->leftOut[name];
        }
        return card;
    }
};

// What reading a card needs from line to line, kept to save allocations.
struct Scratch
{
    std::string decoded;
    std::vector<std::string_view> parts;
};

// The white space QByteArray::trimmed() takes away.
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The exact text when there is one, else the readable one unescaped, into `out`.
void takeText(std::string_view value, std::optional<std::string>& exact, std::string& out)
{
    if (exact)
        out = std::move(*exact);
    else
        appendUnescaped(value, out);
}

// RFC 6868's escapes in a parameter value undone: ^n a line break, ^' a double quote, ^^ a caret.
std::string parameterText(std::string_view value)
{
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '^' && i + 1 < value.size()) {
            const char next = value[i + 1];
            if (next == 'n' || next == 'N' || next == '\'' || next == '^') {
                out += next == '\'' ? '"' : next == '^' ? '^' : '\n';
                ++i;
                continue;
            }
        }
        out += value[i];
    }
    return out;
}

enum class Wanted
{
    Other,
    Ignored, // says nothing a card here could hold (the version, the identifier, the writing program)
    Version,
    ProductId,
    FullName,
    Name,
    Organization,
    Phone,
    Email,
    Address,
    Label,
    Gender,
    Age,
    NullFields
};

Wanted wantedOf(const std::string& name)
{
    switch (name.size()) {
    case 1:
        return name[0] == 'N' ? Wanted::Name : Wanted::Other;
    case 2:
        return name == "FN" ? Wanted::FullName : Wanted::Other;
    case 3:
        return name == "TEL"                    ? Wanted::Phone
               : name == "ADR"                  ? Wanted::Address
               : name == "ORG"                  ? Wanted::Organization
               : name == "UID" || name == "REV" ? Wanted::Ignored
                                                : Wanted::Other;
    case 4:
        return name == "KIND" || name == "NAME" ? Wanted::Ignored : Wanted::Other;
    case 5:
        return name == "EMAIL" ? Wanted::Email : name == "LABEL" ? Wanted::Label : Wanted::Other;
    case 6:
        return name == "GENDER"   ? Wanted::Gender
               : name == "PRODID" ? Wanted::ProductId
               : name == "SOURCE" ? Wanted::Ignored
                                  : Wanted::Other;
    case 7:
        return name == "VERSION" ? Wanted::Version : name == "PROFILE" ? Wanted::Ignored : Wanted::Other;
    case 9: // Apple's label of a grouped property ("item1.X-ABLABEL"): a type, not a field
        return name == "X-ABLABEL" ? Wanted::Ignored : Wanted::Other;
    case 11:
        return name == "SORT-STRING" ? Wanted::Ignored : Wanted::Other;
    case 13:
        return name == "CLIENTPIDMAP" ? Wanted::Ignored : Wanted::Other;
    case 14:
        return name == "X-VITACARD-AGE"   ? Wanted::Age
               : name == "X-VITACARD-WHO" ? Wanted::Ignored
                                          : Wanted::Other;
    case 15:
        return name == "X-VITACARD-NULL" ? Wanted::NullFields : Wanted::Other;
    default:
        return Wanted::Other;
    }
}

void takeProperty(const Property& p, qint64 number, bool utf8, CardInProgress& card, Scratch& scratch)
{
    const Wanted wanted = wantedOf(p.name);
    if (wanted == Wanted::Version) {
        if (p.value != "2.1" && p.value != "3.0" && p.value != "4.0")
            throw FormatError(number, QStringLiteral("vCard version %1 is not known (2.1, 3.0 and 4.0 are)")
                                          .arg(VisibleText(p.value, 10)));
        return;
    }
    if (wanted == Wanted::ProductId) {
        card.own = p.value == OwnProductId;
        return;
    }
    if (wanted == Wanted::Ignored)
        return;
    if (wanted == Wanted::Other) { // a photo, a birthday, a note...: not part of a card here
        if (card.leftOut.size() < 64)
            card.leftOut.push_back(p.name);
        return;
    }
    std::optional<std::string> exact = exactValue(p, number);
    const std::string_view value = decodedValue(p, number, utf8, scratch.decoded);
    std::vector<std::string_view>& parts = scratch.parts;
    switch (wanted) {
    case Wanted::FullName:
        if (!card.fullName)
            takeText(value, exact, card.fullName.emplace());
        break;
    case Wanted::Name:
        // The first N: the name when FN is missing or empty.
        if (!card.structuredName) {
            splitComponents(value, parts);
            parts.resize(5);
            // family; given; additional; prefixes; suffixes -> "prefixes given additional family suffixes"
            appendJoined(
                std::initializer_list<std::string_view>{parts[3], parts[1], parts[2], parts[0], parts[4]},
                ' ', card.structuredName.emplace());
        }
        break;
    case Wanted::Organization:
        // The name of a company's card: the organization, then its units.
        if (!card.organization) {
            splitComponents(value, parts);
            appendJoined(parts, ' ', card.organization.emplace());
        }
        break;
    case Wanted::Label:
        // vCard 3.0's address label, the address when there is no ADR.
        if (!card.label)
            takeText(value, exact, card.label.emplace());
        break;
    case Wanted::NullFields:
        if (!card.nullFields)
            card.nullFields.emplace() = value;
        break;
    case Wanted::Age:
        if (!card.age)
            takeText(value, exact, card.age.emplace());
        break;
    case Wanted::Gender: {
        if (card.sex)
            return;
        std::string& sex = card.sex.emplace();
        if (exact) {
            sex = std::move(*exact);
            card.sexIdentity.emplace() = sex;
            card.sexCode = SexCode::Other;
            return;
        }
        splitComponents(value, parts);
        const std::string first = unescape(parts[0]);
        std::string_view code = first;
        while (!code.empty() && isSpace(code.front()))
            code.remove_prefix(1);
        while (!code.empty() && isSpace(code.back()))
            code.remove_suffix(1);
        std::string& identity = card.sexIdentity.emplace();
        if (parts.size() > 1)
            appendUnescaped(parts[1], identity);
        if (equalsIgnoringCase(code, "M")) {
            sex = "Male";
            card.sexCode = SexCode::Male;
        } else if (equalsIgnoringCase(code, "F")) {
            sex = "Female";
            card.sexCode = SexCode::Female;
        } else {
            sex = identity;
            card.sexCode = code.empty() ? SexCode::None : SexCode::Other;
            if (code.size() > 1 && identity.empty()) // "GENDER:male", as some programs write it
                identity = code;
        }
        break;
    }
    case Wanted::Phone:
        if (std::string* phone = card.phone.offer(preference(p))) {
            takeText(value, exact, *phone);
            const Parameter* type = p.parameter("VALUE");
            if (!exact && type && !type->values.empty() && equalsIgnoringCase(type->values.front(), "URI") &&
                equalsIgnoringCase(std::string_view(*phone).substr(0, 4), "TEL:"))
                phone->erase(0, 4);
        }
        break;
    case Wanted::Email:
        if (std::string* email = card.email.offer(preference(p)))
            takeText(value, exact, *email);
        break;
    case Wanted::Address:
        if (std::string* address = card.address.offer(preference(p))) {
            if (exact) {
                *address = std::move(*exact);
                break;
            }
            splitComponents(value, parts);
            parts.resize(7);
            // post office box; extended; street; locality; region; postal code; country: each on a line
            // of its own but locality, region and postal code, which share one
            appendJoined(std::initializer_list<std::string_view>{parts[0], parts[1], parts[2]}, '\n',
                         *address);
            if (!parts[3].empty() || !parts[4].empty() || !parts[5].empty()) {
                if (!address->empty())
                    *address += '\n';
                appendJoined(std::initializer_list<std::string_view>{parts[3], parts[4], parts[5]}, ' ',
                             *address);
            }
            if (!parts[6].empty()) {
                if (!address->empty())
                    *address += '\n';
                appendUnescaped(parts[6], *address);
            }
            // vCard 4.0 writes the label of an address as its parameter, with or without the parts.
            if (const Parameter* label = p.parameter("LABEL");
                address->empty() && label && !label->values.empty())
                *address = parameterText(label->values.front());
        }
        break;
    default:
        break;
    }
}

bool isQuotedPrintable(std::string_view line)
{
    const std::size_t colon = line.find(':');
    const QByteArray head =
        QByteArray(line.data(), qsizetype(colon == std::string_view::npos ? line.size() : colon)).toUpper();
    return head.contains("QUOTED-PRINTABLE");
}

// Content lines, unfolded: a line that starts with a space or a tab continues the one before; in
// quoted-printable values (vCard 2.1) a line ending in "=" goes on in the next line. A line that is not
// continued is handed on as it stands in the file; only a folded one is copied to be unfolded. Lines are
// joined before they are taken as UTF-8 (a writer may fold inside a character), and a line that is not
// UTF-8 is handed on marked so, to be decoded from the character set it names or refused.
class ContentLines
{
public:
    explicit ContentLines(QIODevice& device)
        : m_lines(device, InputLines::DefaultLimit, InputLines::NonUtf8::HandOn)
    {}

    // The next logical line, valid until the next call; `utf8` tells whether all of it is UTF-8.
    bool next(std::string_view& logical, qint64& number, bool& utf8)
    {
        std::string_view line;
        if (m_havePeek) {
            line = m_peek;
            utf8 = m_peekUtf8;
        } else if (!m_lines.next(line)) {
            return false;
        } else {
            utf8 = m_lines.lastLineUtf8();
        }
        m_havePeek = false;
        line = WithoutLineEnd(line);
        number = m_lines.lineNumber();
        // Whether the property is quoted-printable is looked for once for each property: looked for in
        // the joined line after each line joined, it would cost the length of the line over again each
        // time (a long value without a ":" took time that grew with the square of its length).
        enum
        {
            Unknown,
            Yes,
            No
        } quotedPrintable = Unknown;
        const auto softBreak = [&quotedPrintable](std::string_view text) {
            if (text.empty() || text.back() != '=')
                return false;
            if (quotedPrintable == Unknown)
                quotedPrintable = isQuotedPrintable(text) ? Yes : No;
            return quotedPrintable == Yes;
        };
        if (!softBreak(line)) {
            const int following = m_lines.peekByte();
            if (following != ' ' && following != '\t' && following != InputLines::NotRead) {
                logical = line;
                return true;
            }
        }
        m_logical.assign(line);
        for (;;) {
            const bool soft = softBreak(m_logical);
            if (!m_lines.next(m_peek))
                break;
            const bool nextUtf8 = m_lines.lastLineUtf8();
            const std::string_view next = WithoutLineEnd(m_peek);
            if (soft) {
                m_logical.pop_back();
                m_logical.append(next);
            } else if (!next.empty() && (next[0] == ' ' || next[0] == '\t')) {
                m_logical.append(next.substr(1));
            } else {
                m_havePeek = true;
                m_peekUtf8 = nextUtf8;
                break;
            }
            utf8 &= nextUtf8;
            if (qsizetype(m_logical.size()) > InputLines::DefaultLimit)
                throw FormatError(number, QStringLiteral("the property begun on this line is longer than "
                                                         "%1 MiB")
                                              .arg(InputLines::DefaultLimit >> 20));
        }
        // A character cut by the fold is whole again once its parts are joined.
        if (!utf8)
            utf8 = IsUtf8(m_logical);
        logical = m_logical;
        return true;
    }

    qint64 position() const { return m_lines.position(); }

private:
    InputLines m_lines;
    std::string m_logical; // a folded line, unfolded
    std::string_view m_peek;
    bool m_peekUtf8 = true;
    bool m_havePeek = false;
};

} // namespace

void readEach(QIODevice& device, const std::function<void(const CardView&)>& take,
              const std::function<void(qint64)>& progress, ReadReport* report)
{
    ContentLines lines(device);
    CardInProgress card;
    bool inCard = false;
    qint64 count = 0;
    std::string_view line;
    Property p;
    Scratch scratch;
    qint64 number = 0;
    bool utf8 = true;
    while (lines.next(line, number, utf8)) {
        if (line.empty())
            continue;
        parseLine(line, number, p);
        // Bytes that are not UTF-8 are text only in the character set the property names.
        if (!utf8 && !p.parameter("CHARSET"))
            throw FormatError(number, QStringLiteral("the line is not UTF-8 text, and names no other "
                                                     "character set (CHARSET)"));
        if (p.name == "BEGIN") {
            if (!equalsIgnoringCase(p.value, "VCARD"))
                throw FormatError(
                    number,
                    QStringLiteral("BEGIN:%1 where BEGIN:VCARD was expected").arg(VisibleText(p.value, 20)));
            if (inCard)
                throw FormatError(number, QStringLiteral("a card begins inside the card begun on line %1, "
                                                         "which has no END:VCARD")
                                              .arg(card.beginLine));
            card.begin(number);
            inCard = true;
            continue;
        }
        if (!inCard)
            throw FormatError(number, QStringLiteral("BEGIN:VCARD was expected here: this is not a vCard "
                                                     "file"));
        if (p.name == "END") {
            if (!equalsIgnoringCase(p.value, "VCARD"))
                throw FormatError(number, QStringLiteral("END:%1 inside a card; END:VCARD was expected")
                                              .arg(VisibleText(p.value, 20)));
            take(card.view(report));
            inCard = false;
            if (++count % 1024 == 0 && progress)
                progress(lines.position());
            continue;
        }
        takeProperty(p, number, utf8, card, scratch);
    }
    if (inCard)
        throw FormatError(card.beginLine, QStringLiteral("the file ends inside the card begun on this line "
                                                         "(no END:VCARD): the file is cut short"));
    if (count == 0)
        throw FormatError(0, QStringLiteral("the file holds no vCard (no BEGIN:VCARD)"));
    if (progress)
        progress(lines.position());
}

std::vector<Card> read(QIODevice& device, const std::function<void(qint64)>& progress)
{
    std::vector<Card> cards;
    readEach(
        device, [&cards](const CardView& card) { cards.push_back(cardOf(card)); }, progress);
    return cards;
}

} // namespace VCard
