// Written here rather than taken from a library: Qt has no vCard code; of Debian's libraries, KContacts
// is built on Qt 5 (it cannot share a process with Qt 6), libbelcard reads vCard 4.0 only and
// libvformat/libvc know vCard 2.1 and 3.0 but not 4.0, and none keeps a field's bytes exactly.
#include "vcard_format.h"

#include "format_error.h"
#include "input_lines.h"
#include "reader_loop.h"
#include "vcard_lines.h"
#include "vcard_shared.h"

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <algorithm>
#include <array>
#include <cstring>

namespace VCard {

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

} // namespace

// What reading goes on with from one card to the next.
struct Reader::State
{
    explicit State(QIODevice& device) : lines(device) {}

    ContentLines lines;
    CardInProgress card;
    bool inCard = false;
    bool ended = false;
    qint64 count = 0;
    Property p;
    Scratch scratch;
};

Reader::Reader(QIODevice& device, ReadReport* report)
    : m_state(std::make_unique<State>(device)), m_report(report)
{}

Reader::~Reader() = default;

qint64 Reader::position() const
{
    return m_state->lines.position();
}

bool Reader::next(CardView& out)
{
    State& s = *m_state;
    if (s.ended)
        return false;
    std::string_view line;
    qint64 number = 0;
    bool utf8 = true;
    Property& p = s.p;
    while (s.lines.next(line, number, utf8)) {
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
            if (s.inCard)
                throw FormatError(number, QStringLiteral("a card begins inside the card begun on line %1, "
                                                         "which has no END:VCARD")
                                              .arg(s.card.beginLine));
            s.card.begin(number);
            s.inCard = true;
            continue;
        }
        if (!s.inCard)
            throw FormatError(number, QStringLiteral("BEGIN:VCARD was expected here: this is not a vCard "
                                                     "file"));
        if (p.name == "END") {
            if (!equalsIgnoringCase(p.value, "VCARD"))
                throw FormatError(number, QStringLiteral("END:%1 inside a card; END:VCARD was expected")
                                              .arg(VisibleText(p.value, 20)));
            out = s.card.view(m_report);
            s.inCard = false;
            ++s.count;
            return true;
        }
        takeProperty(p, number, utf8, s.card, s.scratch);
    }
    if (s.inCard)
        throw FormatError(s.card.beginLine, QStringLiteral("the file ends inside the card begun on this line "
                                                           "(no END:VCARD): the file is cut short"));
    if (s.count == 0)
        throw FormatError(0, QStringLiteral("the file holds no vCard (no BEGIN:VCARD)"));
    s.ended = true;
    return false;
}

void readEach(QIODevice& device, const std::function<void(const CardView&)>& take,
              const std::function<void(qint64)>& progress, ReadReport* report)
{
    ReadEachCard<Reader>(device, take, progress, report);
}

std::vector<Card> read(QIODevice& device, const std::function<void(qint64)>& progress)
{
    return ReadAllCards<Reader>(device, progress);
}

} // namespace VCard
