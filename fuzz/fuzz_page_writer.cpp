// The page writer on random values in all three layouts: Null or text, any UTF-16 code units (unpaired
// surrogates included). Checks that without a line break in any value the page is exactly 18 lines, each
// ending in CR LF, and that every value shown appears in it, read back through code page 1252, with
// & < > " as entity references and each character that code page cannot hold written as "&#N;" with its
// code point (the program folder with its percent-encoded characters): a page that holds a byte for a
// character other than the value's, or loses one, fails; so does a value that adds < > or " to the page.
//
// Input: one byte for the layout, then for each of name, email, age, address, sex, phone and the program
// folder a header byte (bit 0: Null, bit 1: two bytes per code unit instead of one, bits 2-7: the length
// in code units) followed by the code units, little-endian.
#include "pages/profile_page.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// Code page 1252 as Windows converts it (and as browsers read "windows-1252"): 0x80-0x9F hold these
// characters; the five bytes that hold no printable character there stand for the control characters of
// the same number (U+0081, U+008D, U+008F, U+0090, U+009D), both ways.
constexpr std::array<char16_t, 32> High = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                           0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                           0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                           0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// The character a byte stands for.
char16_t decoded(unsigned char byte)
{
    if (byte >= 0x80 && byte < 0xA0)
        return High[byte - 0x80];
    return byte;
}

bool held(char32_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return true;
    for (char16_t h : High)
        if (h == c)
            return true;
    return false;
}

// What a value becomes in the page: each character windows-1252 holds as itself, every other one as a
// character reference (an unpaired surrogate as that of U+FFFD).
QString expectedText(const QString& value)
{
    QString text;
    for (qsizetype i = 0; i < value.size(); ++i) {
        char32_t c = value.at(i).unicode();
        if (value.at(i).isHighSurrogate() && i + 1 < value.size() && value.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(value.at(i), value.at(i + 1));
            ++i;
        } else if (QChar::isSurrogate(c)) {
            c = 0xFFFD;
        }
        if (held(c))
            text += QChar(char16_t(c));
        else
            text += QStringLiteral("&#%1;").arg(uint(c));
    }
    return text;
}

// What a value shown as element content becomes before the encoding.
QString escaped(const QString& value)
{
    QString text;
    for (const QChar c : value) {
        switch (c.unicode()) {
        case u'&':
            text += QStringLiteral("&amp;");
            break;
        case u'<':
            text += QStringLiteral("&lt;");
            break;
        case u'>':
            text += QStringLiteral("&gt;");
            break;
        case u'"':
            text += QStringLiteral("&quot;");
            break;
        default:
            text += c;
        }
    }
    return text;
}

// What the program folder becomes in the picture's address before the encoding.
QString pictureFolder(const QString& folder)
{
    QString text;
    for (const QChar c : folder) {
        if (QStringView(u" \"'<>`=#?%").contains(c) || c.category() == QChar::Other_Control) {
            for (const char byte : QString(c).toUtf8())
                text += QStringLiteral("%%1")
                            .arg(uint(static_cast<unsigned char>(byte)), 2, 16, QChar(u'0'))
                            .toUpper();
        } else {
            text += c;
        }
    }
    return text;
}

// The same values with their text taken out, keeping what chooses a line's form (Null, empty sex).
PageValues withoutText(const PageValues& values)
{
    const auto blank = [](const Value& v) -> Value { return v ? Value(QString()) : Value(Null); };
    PageValues blanked{blank(values.name), blank(values.email), blank(values.age), blank(values.address),
                       blank(values.sex),  blank(values.phone), QString()};
    if (values.sex && !values.sex->isEmpty())
        blanked.sex = QStringLiteral("x");
    return blanked;
}

[[noreturn]] void fail(const char* what, const QString& detail = QString())
{
    std::fprintf(stderr, "page writer: %s %s\n", what, qPrintable(detail));
    std::abort();
}

class Input
{
public:
    Input(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    std::uint8_t byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    Value value()
    {
        const std::uint8_t header = byte();
        const bool wide = header & 2;
        QString text;
        for (int i = 0, length = header >> 2; i < length && m_at < m_size; ++i) {
            char16_t unit = byte();
            if (wide)
                unit = char16_t(unit | (byte() << 8));
            text += QChar(unit);
        }
        if (header & 1)
            return Null;
        return text;
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Input input(data, size);
    const auto layout = static_cast<PageLayout>(input.byte() % 3);
    PageValues values;
    values.name = input.value();
    values.email = input.value();
    values.age = input.value();
    values.address = input.value();
    values.sex = input.value();
    values.phone = input.value();
    values.appfolder = input.value().value_or(QString());

    const QByteArray page = RenderProfilePage(layout, values);

    // The page read back character by character through the code page.
    QString text;
    for (const char byte : page)
        text += QChar(decoded(static_cast<unsigned char>(byte)));

    bool lineBreakInValues = false;
    for (const Value& v : {values.name, values.email, values.age, values.address, values.sex, values.phone,
                           Value(values.appfolder)})
        lineBreakInValues = lineBreakInValues || (v && (v->contains(u'\r') || v->contains(u'\n')));
    if (!lineBreakInValues) {
        if (!page.endsWith("\r\n"))
            fail("the page does not end with CR LF");
        const QList<QByteArray> lines = page.chopped(2).split('\n');
        if (lines.size() != 18)
            fail("the page does not have 18 lines:", QString::number(lines.size()));
        for (const QByteArray& line : lines)
            if (!line.endsWith('\r') && &line != &lines.back())
                fail("a line does not end with CR LF");
        if (page.count('\r') != 18)
            fail("a carriage return inside a line");
    }

    // Every value shown is there, written as expected (the sex has forms of its own; a Null value of the
    // view layouts turns its line into the word "Null").
    for (const Value& v : {values.name, values.email, values.age, values.address, values.phone}) {
        if (v && !text.contains(expectedText(escaped(*v))))
            fail("a value is missing or written otherwise:", expectedText(escaped(*v)));
    }
    if (!text.contains(expectedText(pictureFolder(values.appfolder))))
        fail("the program folder is missing or written otherwise:",
             expectedText(pictureFolder(values.appfolder)));

    // No value adds markup: the page holds as many < > and " as the same page without the values' text.
    const QByteArray bare = RenderProfilePage(layout, withoutText(values));
    for (const char markup : {'<', '>', '"'})
        if (page.count(markup) != bare.count(markup))
            fail("a value adds markup:", QString(QChar(markup)));
    return 0;
}
