/*
 * Brings sex values to those a card knows, and puts the counts of a report into sentences for the
 * user. MappedSex() adds to two of the counts while a file is read; sentences() only reads them,
 * in a fixed order, and passes over those that are zero.
 */
#include "read_report.h"

#include "format_error.h"

#include <QString>

namespace {

QString cardCount(qint64 n)
{
    return n == 1 ? QStringLiteral("1 card") : QStringLiteral("%1 cards").arg(n);
}

// Only A to Z are folded, whatever the locale; bytes of other characters must match exactly.
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

} // namespace

// Values already in a card's form, and the empty text, come back as they are and are not counted,
// so the result may point into `written` and must not outlive its text. Any other value adds to
// exactly one count, if there is a report: " FEMALE " gives "Female" and adds to sexMapped, while
// "x" or a lone space gives the empty text and adds to sexCleared.
std::string_view MappedSex(std::string_view written, ReadReport* report)
{
    if (written == "Male" || written == "Female" || written.empty())
        return written;
    const std::string_view text = trimmed(written);
    std::string_view mapped;
    if (equalsIgnoringAsciiCase(text, "m") || equalsIgnoringAsciiCase(text, "male"))
        mapped = "Male";
    else if (equalsIgnoringAsciiCase(text, "f") || equalsIgnoringAsciiCase(text, "female"))
        mapped = "Female";
    if (report)
        ++(mapped.empty() ? report->sexCleared : report->sexMapped);
    return mapped;
}

QStringList ReadReport::sentences() const
{
    QStringList out;
    const auto more = [&out](qint64 n, const char* what) {
        if (n > 0)
            out << QStringLiteral("%1 had more than one %2: the preferred one was kept.")
                       .arg(cardCount(n), QLatin1String(what));
    };
    more(morePhones, "phone");
    more(moreEmails, "e-mail address");
    more(moreAddresses, "address");
    if (nameFromOrganization > 0)
        out << QStringLiteral("%1 had no name but an organization's: that was taken as the name.")
                   .arg(cardCount(nameFromOrganization));
    if (addressFromLabel > 0)
        out << QStringLiteral("%1 had no address but a label's (LABEL): that was taken as the address.")
                   .arg(cardCount(addressFromLabel));
    // One and many have whole sentences of their own, as the verb changes with the number.
    if (sexMapped > 0)
        out << (sexMapped == 1
                    ? QStringLiteral("1 sex value spelt another way (such as \"m\" or \"FEMALE\") "
                                     "was read as Male or Female.")
                    : QStringLiteral("%1 sex values spelt another way (such as \"m\" or \"FEMALE\") "
                                     "were read as Male or Female.")
                          .arg(sexMapped));
    if (sexCleared > 0)
        out << (sexCleared == 1 ? QStringLiteral("1 sex value was neither male nor female and was stored as "
                                                 "the empty text (a card here knows Male, Female and the "
                                                 "empty text).")
                                : QStringLiteral("%1 sex values were neither male nor female and were stored "
                                                 "as the empty text (a card here knows Male, Female and the "
                                                 "empty text).")
                                      .arg(sexCleared));
    // The names come from the file, hence VisibleText(). Both arguments go into one arg() call, so
    // that a "%2" within a name is not taken for a place to fill. The map yields the names in byte
    // order, each as in "PHOTO (3 cards)".
    if (!leftOut.empty()) {
        QStringList names;
        for (const auto& [name, count] : leftOut)
            names << QStringLiteral("%1 (%2)").arg(VisibleText(name), cardCount(count));
        out << QStringLiteral("Left out, as a card here has no field for them: %1.")
                   .arg(names.join(QStringLiteral(", ")));
    }
    return out;
}
