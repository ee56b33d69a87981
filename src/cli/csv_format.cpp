// Written here rather than taken from a library: Qt has no CSV reader, and the one Debian packages
// (libcsv) reports neither the line where a record goes wrong nor keeps its memory to a limit before a
// huge field has been read whole. RFC 4180 is a small state machine.
#include "csv_format.h"

#include "format_error.h"
#include "input_lines.h"
#include "text_output.h"

#include <QString>
#include <array>

namespace Csv {

namespace {

// Writes one field so that RecordReader reads back the same thing: Null becomes nothing, an empty
// string becomes a pair of quotes, and only values that need quotes get them.
void appendField(const FieldView& field, std::string& out, std::string& scratch)
{
    if (!field)
        return; // Null: nothing between the commas
    std::string_view value = *field;
    // An empty string must be quoted, or it would look the same as Null.
    bool quote = value.empty();
    bool ascii = true;
    for (const char c : value) {
        quote |= c == ',' || c == '"' || c == '\r' || c == '\n';
        ascii &= static_cast<unsigned char>(c) < 0x80;
    }
    // Pure ASCII is valid UTF-8 already, so only a value with a byte of 0x80 or above pays for
    // ValidUtf8.
    if (!ascii)
        value = ValidUtf8(value, scratch);
    if (!quote) {
        out += value;
        return;
    }
    out += '"';
    std::size_t from = 0;
    // Copies up to and including each quote, then adds a second one. For say "hi" the pieces are
    // say " and hi", each followed by one more quote, which gives "say ""hi""" once the outer
    // quotes are on.
    for (std::size_t quote; (quote = value.find('"', from)) != std::string_view::npos; from = quote + 1) {
        out.append(value.substr(from, quote + 1 - from));
        out += '"';
    }
    out.append(value.substr(from));
    out += '"';
}

// Indexed by the card's field numbers: readEach uses the position of a name here as the index of
// the field it fills, so the order matters as much as the spelling.
constexpr std::array<std::string_view, CardField::Count> ColumnNames = {"name",  "age", "address", "phone",
                                                                        "email", "sex", "who"};

// The header's names are the table's columns in lower case.
constexpr bool NamesTheColumns()
{
    for (int i = 0; i < CardField::Count; ++i) {
        const std::string_view column = CardField::Columns[i];
        // Equal lengths are checked first, which keeps the index into ColumnNames[i] below within
        // range.
        if (column.size() != ColumnNames[i].size())
            return false;
        for (std::size_t c = 0; c < column.size(); ++c)
            if ((column[c] >= 'A' && column[c] <= 'Z' ? char(column[c] + 32) : column[c]) !=
                ColumnNames[i][c])
                return false;
    }
    return true;
}
// Renaming or reordering CardField::Columns without changing ColumnNames stops the build here,
// instead of putting values into the wrong fields.
static_assert(NamesTheColumns());

// Splits the input into records, one line at a time. A record may span several lines when a quoted
// field holds line breaks, so line and i always describe the line being read, while m_firstLine
// keeps the line where the record began.
class RecordReader
{
public:
    explicit RecordReader(QIODevice& device) : m_lines(device) {}

    // The next record's fields; false at the end of the file. Blank lines are skipped.
    bool next(std::vector<FieldText>& fields)
    {
        std::string_view line;
        do {
            if (!m_lines.next(line))
                return false;
        } while (WithoutLineEnd(line).empty());
        // Taken after the blank lines are skipped, so messages name the line where the record
        // really starts.
        m_firstLine = m_lines.lineNumber();
        fields.clear();
        std::size_t i = 0;
        for (;;) {
            // After a comma that ends the file, i equals line.size() and the test fails; the
            // unquoted branch then adds the last field as Null. So a, without a line end gives two
            // fields: a and Null.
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
                        // Tested at each new line, so a forgotten closing quote ends in an error
                        // soon after the limit instead of gathering the rest of a large file in
                        // memory. The shift by 20 turns bytes into MiB for the message.
                        if (qsizetype(value.size()) > InputLines::DefaultLimit)
                            throw FormatError(m_firstLine, QStringLiteral("the quoted field begun on this "
                                                                          "line is longer than %1 MiB")
                                                               .arg(InputLines::DefaultLimit >> 20));
                        i = 0;
                        continue;
                    }
                    const std::size_t quote = line.find('"', i);
                    if (quote == std::string_view::npos) {
                        // No quote in the rest of the line: all of it, line end included, belongs
                        // to the value, and setting i to the end makes the next turn fetch another
                        // line.
                        value.append(line.substr(i));
                        i = line.size();
                        continue;
                    }
                    value.append(line.substr(i, quote - i));
                    // Two quotes stand for one. In "a""b" the quote at index 2 is followed by
                    // another, so the value becomes a" and reading goes on at index 4; the quote
                    // at index 5 stands alone and closes the field, leaving a"b.
                    if (quote + 1 < line.size() && line[quote + 1] == '"') {
                        value += '"';
                        i = quote + 2;
                        continue;
                    }
                    i = quote + 1;
                    break;
                }
                // A quoted field always has a value, even an empty one; only an unquoted empty
                // field is Null.
                fields.emplace_back(std::move(value));
                const std::string_view tail = line.substr(i);
                if (!tail.empty() && tail[0] == ',') {
                    ++i;
                    continue;
                }
                if (WithoutLineEnd(tail).empty())
                    break;
                // Uses the current line, not the first one: the closing quote may stand many lines
                // below the start of the record.
                throw FormatError(m_lines.lineNumber(),
                                  QStringLiteral("text after the closing quote of field %1: a field in "
                                                 "quotes ends at its closing quote")
                                      .arg(fields.size()));
            }
            // Without a further comma this is the last field, and only then is there a line end to
            // strip.
            const std::size_t comma = line.find(',', i);
            const std::string_view body =
                comma == std::string_view::npos ? WithoutLineEnd(line.substr(i)) : line.substr(i, comma - i);
            // A stray quote is refused rather than kept, since it usually means that a field was
            // not quoted properly and its commas would split it wrongly.
            if (body.find('"') != std::string_view::npos)
                throw FormatError(m_lines.lineNumber(),
                                  QStringLiteral("a quote inside field %1, which does not start with "
                                                 "one: put the field in quotes and double its quotes")
                                      .arg(fields.size() + 1));
            if (body.empty())
                fields.emplace_back(std::nullopt);
            else
                fields.emplace_back(std::string(body));
            if (comma == std::string_view::npos)
                break;
            i = comma + 1;
        }
        return true;
    }

    qint64 firstLine() const { return m_firstLine; }
    qint64 position() const { return m_lines.position(); }

private:
    InputLines m_lines;
    qint64 m_firstLine = 0;
};

QString expectedHeader()
{
    return QString::fromLatin1(WithoutLineEnd(Header).data(), qsizetype(WithoutLineEnd(Header).size()));
}

} // namespace

// Writes the fields in index order with a comma between them and ends the record with CRLF. The
// scratch buffer is kept per thread, so its memory is reused from card to card without locking.
void appendCard(const CardView& card, std::string& out)
{
    static thread_local std::string scratch;
    for (int i = 0; i < CardField::Count; ++i) {
        if (i > 0)
            out += ',';
        appendField(card.fields[i], out, scratch);
    }
    out += "\r\n";
}

// Reads the header first, turns it into a map from position to card field, then hands over one
// card at a time. The card passed to take only views the strings in fields, which the next record
// replaces, so take must copy what it wants to keep.
void readEach(QIODevice& device, const std::function<void(const CardView&)>& take,
              const std::function<void(qint64)>& progress)
{
    RecordReader reader(device);
    std::vector<FieldText> fields;
    // A file of nothing but blank lines ends here too, because next skips them. There is no line
    // to blame, hence the 0.
    if (!reader.next(fields))
        throw FormatError(0, QStringLiteral("the file is empty: a CSV file of cards starts with the header "
                                            "row %1")
                                 .arg(expectedHeader()));

    // Which field of a record goes to which field of the card (-1: not read).
    std::vector<int> target;
    std::array<bool, CardField::Count> seen{};
    for (const FieldText& field : fields) {
        // Spaces around a name and its case do not matter: " Age " matches age. An empty header
        // field becomes an empty name, which matches no column and is refused.
        const QString name = QString::fromUtf8(field.value_or(std::string())).trimmed().toLower();
        int index = -1;
        for (int i = 0; i < CardField::Count; ++i)
            if (name == QLatin1String(ColumnNames[i].data(), qsizetype(ColumnNames[i].size())))
                index = i;
        if (index < 0)
            throw FormatError(reader.firstLine(),
                              QStringLiteral("\"%1\" is not a column name: the first line must be the "
                                             "header %2 (in any order; \"who\" may be left out)")
                                  .arg(name.left(40), expectedHeader()));
        if (seen[index])
            throw FormatError(reader.firstLine(),
                              QStringLiteral("the header names the column \"%1\" twice").arg(name));
        seen[index] = true;
        // One entry per header field, so a header that begins age,name makes target begin 1, 0,
        // and a record beginning 41,Ann puts 41 into field 1 and Ann into field 0. The who column
        // is accepted and its values are dropped.
        target.push_back(index == CardField::Who ? -1 : index);
    }
    for (int i = 0; i < CardField::IdentityCount; ++i)
        if (!seen[i])
            throw FormatError(reader.firstLine(),
                              QStringLiteral("the header has no column \"%1\": it must be %2 (in any order)")
                                  .arg(QLatin1String(ColumnNames[i].data(), qsizetype(ColumnNames[i].size())),
                                       expectedHeader()));

    qint64 count = 0;
    while (reader.next(fields)) {
        // A short record is refused, not filled up with Null; the check also keeps target[i] in
        // range in the loop below.
        if (fields.size() != target.size())
            throw FormatError(reader.firstLine(), QStringLiteral("the record has %1 fields, the header %2")
                                                      .arg(fields.size())
                                                      .arg(target.size()));
        CardView card;
        for (std::size_t i = 0; i < fields.size(); ++i)
            if (target[i] >= 0 && fields[i])
                card.fields[target[i]] = std::string_view(*fields[i]);
        take(card);
        // Reports after every 1024 records; the call after the loop reports the end position, so a
        // shorter file gets a report as well.
        if (++count % 1024 == 0 && progress)
            progress(reader.position());
    }
    if (progress)
        progress(reader.position());
}

// Collects every card in memory, for callers that need them all at once; readEach holds one record
// at a time.
std::vector<Card> read(QIODevice& device, const std::function<void(qint64)>& progress)
{
    std::vector<Card> cards;
    readEach(
        device, [&cards](const CardView& card) { cards.push_back(cardOf(card)); }, progress);
    return cards;
}

} // namespace Csv
