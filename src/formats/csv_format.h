// Cards as CSV (RFC 4180): UTF-8, records ended by CR LF, a header row naming the columns, a field in
// double quotes (its quotes doubled) where it holds a comma, a quote or a line break.
//
// Null and the empty text stay apart: Null is a field with nothing in it, the empty text is "" (two
// quotes). Readers that do not tell the two apart (spreadsheets, Python's csv module) read both as empty.
#pragma once

#include "card.h"
#include "read_report.h"

#include <QIODevice>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Csv {

inline constexpr std::string_view Header = "name,age,address,phone,email,sex,who\r\n";

// Appends one record (the seven fields in the header's order) to `out`. `spreadsheetSafe`: a value that
// a spreadsheet would take for a formula (one starting with "=", "+", "-", "@", a tab or a carriage
// return) gets a "'" before it.
void appendCard(const CardView& card, std::string& out, bool spreadsheetSafe = false);

// Reads the cards of a CSV file: the header, then one card per record. The header of this program's files
// (the seven columns above, in any order) is read as it stands, Null apart from the empty text; any other
// (some of these columns, or those of Google Contacts, Outlook or Thunderbird; separated by commas or
// semicolons) gives the empty text for what it lacks, the first of several phones, e-mail addresses and
// addresses, a name from its parts and the sex values of other programs mapped. "who" is never read, since
// imported cards belong to the importing account. Throws FormatError, with the line, for anything that is
// not such a file.
// Reads such a file a card at a time, as far as the next card: the file's size costs no memory beyond a
// buffer (an import adds each card as it is read).
class RecordReader;
struct Column;
class Reader
{
public:
    explicit Reader(QIODevice& device, ReadReport* report = nullptr);
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // The next card, its views valid until the next call; false at the end of the file.
    bool next(CardView& card);
    // How far the reading has come, in bytes.
    qint64 position() const;

private:
    void readHeader();

    std::unique_ptr<RecordReader> m_records;
    ReadReport* m_report;
    bool m_headerRead = false;
    std::vector<FieldText> m_fields;
    // Which known column each field of a record is (null: not known, left out).
    std::vector<const Column*> m_columns;
    std::vector<std::string> m_headerNames;
    std::vector<bool> m_ignored;
    bool m_own = false;
    std::array<std::string, CardField::Count> m_built; // a name or an address made from its parts
};

// Each card is handed to `take`, its views valid during the call.
void readEach(QIODevice& device, const std::function<void(const CardView&)>& take,
              const std::function<void(qint64 bytesRead)>& progress = {}, ReadReport* report = nullptr);
// All cards at once.
std::vector<Card> read(QIODevice& device, const std::function<void(qint64 bytesRead)>& progress = {});

} // namespace Csv
