// Cards as CSV (RFC 4180): UTF-8, records ended by CR LF, a header row naming the columns, a field in
// double quotes (its quotes doubled) where it holds a comma, a quote or a line break.
//
// Null and the empty text stay apart: Null is a field with nothing in it, the empty text is "" (two
// quotes). Readers that do not tell the two apart (spreadsheets, Python's csv module) read both as empty.
#pragma once

#include "card.h"
#include "read_report.h"

#include <QIODevice>
#include <functional>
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
// Each card is handed to `take`, its views valid during the call.
void readEach(QIODevice& device, const std::function<void(const CardView&)>& take,
              const std::function<void(qint64 bytesRead)>& progress = {}, ReadReport* report = nullptr);
// All cards at once.
std::vector<Card> read(QIODevice& device, const std::function<void(qint64 bytesRead)>& progress = {});

} // namespace Csv
