// Written here rather than taken from a library: Qt has no CSV reader, and the one Debian packages
// (libcsv) reports neither the line where a record goes wrong nor keeps its memory to a limit before a
// huge field has been read whole. RFC 4180 is a small state machine.
#include "csv_format.h"

#include "format_error.h"
#include "input_lines.h"
#include "reader_loop.h"
#include "text_output.h"

#include <QString>
#include <QStringList>
#include <algorithm>
#include <array>

namespace Csv {

namespace {

void appendField(const FieldView& field, std::string& out, std::string& scratch, bool spreadsheetSafe)
{
    if (!field)
        return; // Null: nothing between the commas
    std::string_view value = *field;
    // A spreadsheet takes a cell that starts so for a formula (OWASP's list): a "'" before it makes it
    // text, and the spreadsheet shows the value without it.
    const bool formulaLike = spreadsheetSafe && !value.empty() &&
                             (value[0] == '=' || value[0] == '+' || value[0] == '-' || value[0] == '@' ||
                              value[0] == '\t' || value[0] == '\r');
    if (formulaLike) {
        scratch.assign(1, '\'').append(value);
        value = scratch;
    }
    bool quote = value.empty();
    bool ascii = true;
    for (const char c : value) {
        quote |= c == ',' || c == '"' || c == '\r' || c == '\n';
        ascii &= static_cast<unsigned char>(c) < 0x80;
    }
    std::string valid;
    if (!ascii)
        value = ValidUtf8(value, valid);
    if (!quote) {
        out += value;
        return;
    }
    out += '"';
    std::size_t from = 0;
    for (std::size_t quote; (quote = value.find('"', from)) != std::string_view::npos; from = quote + 1) {
        out.append(value.substr(from, quote + 1 - from));
        out += '"';
    }
    out.append(value.substr(from));
    out += '"';
}

constexpr std::array<std::string_view, CardField::Count> ColumnNames = {"name",  "age", "address", "phone",
                                                                        "email", "sex", "who"};

// The header's names are the table's columns in lower case.
constexpr bool NamesTheColumns()
{
    for (int i = 0; i < CardField::Count; ++i) {
        const std::string_view column = CardField::Columns[i];
        if (column.size() != ColumnNames[i].size())
            return false;
        for (std::size_t c = 0; c < column.size(); ++c)
            if ((column[c] >= 'A' && column[c] <= 'Z' ? char(column[c] + 32) : column[c]) !=
                ColumnNames[i][c])
                return false;
    }
    return true;
}
static_assert(NamesTheColumns());
char separatorOf(std::string_view header);

// The most columns a header may have (Outlook's, the widest known, has 92).
constexpr std::size_t MostColumns = 1024;

} // namespace

class RecordReader
{
public:
    explicit RecordReader(QIODevice& device) : m_lines(device) {}

    // The most fields a record may have: a record with more is refused as soon as it has them, before
    // a line of commas has made millions.
    void setMostFields(std::size_t most) { m_mostFields = most; }

    // The next record's fields; false at the end of the file. Blank lines are skipped.
    bool next(std::vector<FieldText>& fields)
    {
        std::string_view line;
        do {
            if (!m_lines.next(line))
                return false;
        } while (WithoutLineEnd(line).empty());
        m_firstLine = m_lines.lineNumber();
        if (m_detectSeparator) { // the header: a comma or the semicolon of spreadsheets in many languages
            m_separator = separatorOf(line);
            m_detectSeparator = false;
        }
        fields.clear();
        std::size_t i = 0;
        for (;;) {
            if (i < line.size() && line[i] == '"') {
                std::string value;
                ++i;
                for (;;) {
                    if (i >= line.size()) {
                        // A line break inside the quotes belongs to the field, as it stands in the file.
                        if (!m_lines.next(line))
                            throw FormatError(m_firstLine, QStringLiteral("the file ends inside a quoted "
                                                                          "field begun on this line: the "
                                                                          "file is cut short"));
                        if (qsizetype(value.size()) > InputLines::DefaultLimit)
                            throw FormatError(m_firstLine, QStringLiteral("the quoted field begun on this "
                                                                          "line is longer than %1 MiB")
                                                               .arg(InputLines::DefaultLimit >> 20));
                        i = 0;
                        continue;
                    }
                    const std::size_t quote = line.find('"', i);
                    if (quote == std::string_view::npos) {
                        value.append(line.substr(i));
                        i = line.size();
                        continue;
                    }
                    value.append(line.substr(i, quote - i));
                    if (quote + 1 < line.size() && line[quote + 1] == '"') {
                        value += '"';
                        i = quote + 2;
                        continue;
                    }
                    i = quote + 1;
                    break;
                }
                addField(fields, std::move(value));
                const std::string_view tail = line.substr(i);
                if (!tail.empty() && tail[0] == m_separator) {
                    ++i;
                    continue;
                }
                if (WithoutLineEnd(tail).empty())
                    break;
                throw FormatError(m_lines.lineNumber(),
                                  QStringLiteral("text after the closing quote of field %1: a field in "
                                                 "quotes ends at its closing quote")
                                      .arg(fields.size()));
            }
            const std::size_t comma = line.find(m_separator, i);
            const std::string_view body =
                comma == std::string_view::npos ? WithoutLineEnd(line.substr(i)) : line.substr(i, comma - i);
            if (body.find('"') != std::string_view::npos)
                throw FormatError(m_lines.lineNumber(),
                                  QStringLiteral("a quote inside field %1, which does not start with "
                                                 "one: put the field in quotes and double its quotes")
                                      .arg(fields.size() + 1));
            if (body.empty())
                addField(fields, std::nullopt);
            else
                addField(fields, std::string(body));
            if (comma == std::string_view::npos)
                break;
            i = comma + 1;
        }
        return true;
    }

    qint64 firstLine() const { return m_firstLine; }
    qint64 position() const { return m_lines.position(); }

private:
    void addField(std::vector<FieldText>& fields, FieldText field)
    {
        if (fields.size() == m_mostFields)
            throw FormatError(m_firstLine,
                              QStringLiteral("the record has more than %1 fields").arg(m_mostFields));
        fields.emplace_back(std::move(field));
    }

    InputLines m_lines;
    qint64 m_firstLine = 0;
    std::size_t m_mostFields = MostColumns;
    char m_separator = ',';
    bool m_detectSeparator = true; // from the header, the first record
};

namespace {

QString expectedHeader()
{
    return QString::fromLatin1(WithoutLineEnd(Header).data(), qsizetype(WithoutLineEnd(Header).size()));
}

} // namespace

// What a column of a header gives the card. Other address books write a name in parts, several phones,
// an address in parts: a field takes the first of its columns that is not empty in a record.
enum class Role
{
    Field,      // the whole of a field (`field`), in the order of `rank` among the field's columns
    NamePart,   // a part of a name in parts, `rank` its place: prefix, given, middle, family, suffix
    AddressPart // a part of an address in parts: `group` (home, work...), `rank` its place
};

struct Column
{
    const char* name; // lower case
    Role role;
    int field;
    int rank;
    int group = 0; // of an address: the one address that a whole one and its parts are (0: none)
};

namespace {

constexpr int AddressGroups = 5;

// Columns that say how another column is to be taken (Google's "Phone 1 - Label": "Mobile") or how the
// contact is filed, not a field of a card: never read, and not reported as left out.
bool isAboutAnotherColumn(const QString& name)
{
    return name.endsWith(QLatin1String(" - label")) || name.endsWith(QLatin1String(" - type")) ||
           name == QLatin1String("labels") || name == QLatin1String("group membership") ||
           name == QLatin1String("file as");
}

// The columns of this program's own files and those that Google Contacts, Outlook and Thunderbird write
// (as their help pages and their exports name them).
constexpr Column KnownColumns[] = {
    // this program's
    {"name", Role::Field, CardField::Name, 0},
    {"age", Role::Field, CardField::Age, 0},
    {"address", Role::Field, CardField::Address, 0},
    {"phone", Role::Field, CardField::Phone, 0},
    {"email", Role::Field, CardField::Email, 0},
    {"sex", Role::Field, CardField::Sex, 0},
    {"who", Role::Field, CardField::Who, 0},
    // names
    {"display name", Role::Field, CardField::Name, 1},
    {"full name", Role::Field, CardField::Name, 2},
    {"name prefix", Role::NamePart, CardField::Name, 0},
    {"title", Role::NamePart, CardField::Name, 0},
    {"first name", Role::NamePart, CardField::Name, 1},
    {"given name", Role::NamePart, CardField::Name, 1},
    {"middle name", Role::NamePart, CardField::Name, 2},
    {"additional name", Role::NamePart, CardField::Name, 2},
    {"last name", Role::NamePart, CardField::Name, 3},
    {"family name", Role::NamePart, CardField::Name, 3},
    {"name suffix", Role::NamePart, CardField::Name, 4},
    {"suffix", Role::NamePart, CardField::Name, 4},
    {"gender", Role::Field, CardField::Sex, 1},
    // phones, the more likely the one to call first
    {"primary phone", Role::Field, CardField::Phone, 1},
    {"mobile phone", Role::Field, CardField::Phone, 2},
    {"mobile number", Role::Field, CardField::Phone, 2},
    {"phone 1 - value", Role::Field, CardField::Phone, 3},
    {"home phone", Role::Field, CardField::Phone, 4},
    {"work phone", Role::Field, CardField::Phone, 5},
    {"business phone", Role::Field, CardField::Phone, 5},
    {"phone 2 - value", Role::Field, CardField::Phone, 6},
    {"home phone 2", Role::Field, CardField::Phone, 7},
    {"business phone 2", Role::Field, CardField::Phone, 7},
    {"phone 3 - value", Role::Field, CardField::Phone, 8},
    {"other phone", Role::Field, CardField::Phone, 9},
    {"car phone", Role::Field, CardField::Phone, 9},
    {"company main phone", Role::Field, CardField::Phone, 9},
    // e-mail
    {"e-mail address", Role::Field, CardField::Email, 1},
    {"primary email", Role::Field, CardField::Email, 1},
    {"e-mail 1 - value", Role::Field, CardField::Email, 1},
    {"e-mail 2 address", Role::Field, CardField::Email, 2},
    {"secondary email", Role::Field, CardField::Email, 2},
    {"e-mail 2 - value", Role::Field, CardField::Email, 2},
    {"e-mail 3 address", Role::Field, CardField::Email, 3},
    {"e-mail 3 - value", Role::Field, CardField::Email, 3},
    // addresses: whole, or in parts (0 street, 1 second street line, 2 town, 3 region, 4 code, 5 country)
    {"address 1 - formatted", Role::Field, CardField::Address, 1, 1},
    {"address 1 - street", Role::AddressPart, CardField::Address, 0, 1},
    {"address 1 - extended address", Role::AddressPart, CardField::Address, 1, 1},
    {"address 1 - city", Role::AddressPart, CardField::Address, 2, 1},
    {"address 1 - region", Role::AddressPart, CardField::Address, 3, 1},
    {"address 1 - postal code", Role::AddressPart, CardField::Address, 4, 1},
    {"address 1 - country", Role::AddressPart, CardField::Address, 5, 1},
    {"home street", Role::AddressPart, CardField::Address, 0, 2},
    {"home address", Role::AddressPart, CardField::Address, 0, 2},
    {"home street 2", Role::AddressPart, CardField::Address, 1, 2},
    {"home address 2", Role::AddressPart, CardField::Address, 1, 2},
    {"home city", Role::AddressPart, CardField::Address, 2, 2},
    {"home state", Role::AddressPart, CardField::Address, 3, 2},
    {"home postal code", Role::AddressPart, CardField::Address, 4, 2},
    {"home zipcode", Role::AddressPart, CardField::Address, 4, 2},
    {"home country/region", Role::AddressPart, CardField::Address, 5, 2},
    {"home country", Role::AddressPart, CardField::Address, 5, 2},
    {"address 2 - formatted", Role::Field, CardField::Address, 3, 4},
    {"business street", Role::AddressPart, CardField::Address, 0, 3},
    {"work address", Role::AddressPart, CardField::Address, 0, 3},
    {"business street 2", Role::AddressPart, CardField::Address, 1, 3},
    {"work address 2", Role::AddressPart, CardField::Address, 1, 3},
    {"business city", Role::AddressPart, CardField::Address, 2, 3},
    {"work city", Role::AddressPart, CardField::Address, 2, 3},
    {"business state", Role::AddressPart, CardField::Address, 3, 3},
    {"work state", Role::AddressPart, CardField::Address, 3, 3},
    {"business postal code", Role::AddressPart, CardField::Address, 4, 3},
    {"work zipcode", Role::AddressPart, CardField::Address, 4, 3},
    {"business country/region", Role::AddressPart, CardField::Address, 5, 3},
    {"work country", Role::AddressPart, CardField::Address, 5, 3},
};

const Column* knownColumn(const QString& name)
{
    for (const Column& column : KnownColumns)
        if (name == QLatin1String(column.name))
            return &column;
    return nullptr;
}

QString knownNames()
{
    QStringList names;
    for (const Column& column : KnownColumns)
        names << QLatin1String(column.name);
    return names.join(QStringLiteral(", "));
}

// The separator of the file, from its header line: the one of comma and semicolon that stands there more
// often outside quotes.
char separatorOf(std::string_view header)
{
    int commas = 0;
    int semicolons = 0;
    bool quoted = false;
    for (const char c : header) {
        if (c == '"')
            quoted = !quoted;
        else if (!quoted)
            commas += c == ',', semicolons += c == ';';
    }
    return semicolons > commas ? ';' : ',';
}

// Google Contacts puts several values of one kind in one cell, " ::: " between them.
std::string_view firstOfList(std::string_view value, bool& more)
{
    const std::size_t at = value.find(":::");
    if (at == std::string_view::npos)
        return value;
    more = true;
    value = value.substr(0, at);
    while (!value.empty() && value.back() == ' ')
        value.remove_suffix(1);
    return value;
}

} // namespace

void appendCard(const CardView& card, std::string& out, bool spreadsheetSafe)
{
    static thread_local std::string scratch;
    for (int i = 0; i < CardField::Count; ++i) {
        if (i > 0)
            out += ',';
        appendField(card.fields[i], out, scratch, spreadsheetSafe);
    }
    out += "\r\n";
}

Reader::Reader(QIODevice& device, ReadReport* report)
    : m_records(std::make_unique<RecordReader>(device)), m_report(report)
{}

Reader::~Reader() = default;

qint64 Reader::position() const
{
    return m_records->position();
}

void Reader::readHeader()
{
    if (!m_records->next(m_fields))
        throw FormatError(0, QStringLiteral("the file is empty: a CSV file of cards starts with the header "
                                            "row %1")
                                 .arg(expectedHeader()));

    int ownColumns = 0;   // of the six fields of this program's own files
    int otherColumns = 0; // neither those nor "who"
    const QString* firstUnknown = nullptr;
    QStringList names;
    for (const FieldText& field : m_fields) {
        names << QString::fromUtf8(field.value_or(std::string())).trimmed().toLower();
        m_headerNames.push_back(field.value_or(std::string()));
    }
    for (const QString& name : names) {
        const Column* column = knownColumn(name);
        if (column && std::count(names.begin(), names.end(), name) > 1)
            throw FormatError(m_records->firstLine(),
                              QStringLiteral("the header names the column \"%1\" twice")
                                  .arg(VisibleText(name.toStdString())));
        if (!column && !firstUnknown)
            firstUnknown = &name;
        m_ignored.push_back(!column && isAboutAnotherColumn(name));
        ownColumns += column && column < KnownColumns + CardField::IdentityCount;
        otherColumns += !column || column >= KnownColumns + CardField::Count;
        m_columns.push_back(column);
    }
    if (std::none_of(m_columns.begin(), m_columns.end(), [](const Column* c) { return c != nullptr; }))
        throw FormatError(
            m_records->firstLine(),
            QStringLiteral("\"%1\" is not a column name: the first line must be a header that "
                           "names some of these columns (in any order): %2")
                .arg(VisibleText(firstUnknown ? firstUnknown->toStdString() : std::string()), knownNames()));
    // This program's own file (its six fields, "who" or not), read as it stands: Null where a field has
    // nothing in it. Any other header is another program's, whose missing fields are the empty text, as
    // the add window stores them.
    m_own = ownColumns == CardField::IdentityCount && otherColumns == 0;

    m_records->setMostFields(m_columns.size());
}

bool Reader::next(CardView& card)
{
    if (!m_headerRead) {
        readHeader();
        m_headerRead = true;
    }
    if (!m_records->next(m_fields))
        return false;
    if (m_fields.size() != m_columns.size())
        throw FormatError(m_records->firstLine(), QStringLiteral("the record has %1 fields, the header %2")
                                                      .arg(m_fields.size())
                                                      .arg(m_columns.size()));
    card = CardView();
    if (m_own) {
        for (std::size_t i = 0; i < m_fields.size(); ++i)
            if (m_columns[i]->field != CardField::Who && m_fields[i])
                card.fields[m_columns[i]->field] = std::string_view(*m_fields[i]);
    } else {
        std::array<int, CardField::Count> bestRank;
        bestRank.fill(1 << 20);
        std::array<int, CardField::Count> given{}; // how many columns give the field
        std::array<std::string_view, 5> nameParts{};
        std::array<std::array<std::string_view, 6>, AddressGroups> addressParts{};
        std::array<bool, AddressGroups> addressGroups{};
        for (int f = 0; f < CardField::Count; ++f)
            card.fields[f] = std::string_view();
        for (std::size_t i = 0; i < m_fields.size(); ++i) {
            if (!m_fields[i] || m_fields[i]->empty())
                continue;
            const Column* column = m_columns[i];
            if (!column) {
                if (m_report && !m_ignored[i])
                    ++m_report->leftOut[m_headerNames[i]];
                continue;
            }
            bool more = false;
            const std::string_view value = firstOfList(*m_fields[i], more);
            if (column->role == Role::NamePart) {
                nameParts[column->rank] = value;
            } else if (column->role == Role::AddressPart) {
                addressParts[column->group][column->rank] = value;
                addressGroups[column->group] = true;
            } else if (column->field != CardField::Who) {
                // A whole address and its parts are one address.
                if (column->group > 0)
                    addressGroups[column->group] = true;
                else
                    given[column->field] += more ? 2 : 1;
                given[column->field] += column->group > 0 && more;
                if (column->rank < bestRank[column->field]) {
                    bestRank[column->field] = column->rank;
                    card.fields[column->field] = value;
                }
            }
        }
        if (card.fields[CardField::Name]->empty()) {
            std::string& name = m_built[CardField::Name];
            name.clear();
            for (const std::string_view part : nameParts) {
                if (part.empty())
                    continue;
                if (!name.empty())
                    name += ' ';
                name += part;
            }
            card.fields[CardField::Name] = std::string_view(name);
        }
        const int groups = int(std::count(addressGroups.begin(), addressGroups.end(), true));
        given[CardField::Address] += groups;
        if (card.fields[CardField::Address]->empty() && groups > 0) {
            const auto& parts = *std::find_if(addressParts.begin(), addressParts.end(), [](const auto& p) {
                return std::any_of(p.begin(), p.end(), [](std::string_view v) { return !v.empty(); });
            });
            std::string& address = m_built[CardField::Address];
            address.clear();
            const auto line = [&address](std::initializer_list<std::string_view> words, char between) {
                std::string text;
                for (const std::string_view word : words)
                    if (!word.empty())
                        text.append(text.empty() ? "" : std::string(1, between)).append(word);
                if (!text.empty())
                    address.append(address.empty() ? "" : "\n").append(text);
            };
            line({parts[0]}, ' ');
            line({parts[1]}, ' ');
            line({parts[2], parts[3], parts[4]}, ' ');
            line({parts[5]}, ' ');
            card.fields[CardField::Address] = std::string_view(address);
        }
        card.fields[CardField::Sex] = MappedSex(*card.fields[CardField::Sex], m_report);
        if (m_report) {
            m_report->morePhones += given[CardField::Phone] > 1;
            m_report->moreEmails += given[CardField::Email] > 1;
            m_report->moreAddresses += given[CardField::Address] > 1;
        }
    }
    if (m_report)
        ++m_report->cards;
    return true;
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

} // namespace Csv
