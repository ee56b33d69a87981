#include "page_file_name.h"

#include "pages/profile_page.h"

#include <QStringList>

namespace {

bool RefusedCharacter(char16_t c)
{
    return c < 0x20 || c == 0x7F || c == u'<' || c == u'>' || c == u':' || c == u'"' || c == u'/' ||
           c == u'\\' || c == u'|' || c == u'?' || c == u'*';
}

bool DeviceName(const QString& base)
{
    static const QStringList fixed = {QStringLiteral("CON"),    QStringLiteral("PRN"),
                                      QStringLiteral("AUX"),    QStringLiteral("NUL"),
                                      QStringLiteral("CONIN$"), QStringLiteral("CONOUT$")};
    for (const QString& name : fixed)
        if (base.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    if (base.size() != 4)
        return false;
    const QString stem = base.left(3);
    if (stem.compare(QLatin1String("COM"), Qt::CaseInsensitive) != 0 &&
        stem.compare(QLatin1String("LPT"), Qt::CaseInsensitive) != 0)
        return false;
    const char16_t digit = base.at(3).unicode();
    return (digit >= u'0' && digit <= u'9') || digit == u'\u00B9' || digit == u'\u00B2' || digit == u'\u00B3';
}

int Utf8Bytes(char32_t c)
{
    return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

} // namespace

QString PageFileName(const QString& personName)
{
    // Characters the file systems refuse, and halves of surrogate pairs that stand alone.
    QString name;
    name.reserve(personName.size());
    for (qsizetype i = 0; i < personName.size(); ++i) {
        const QChar c = personName.at(i);
        if (c.isHighSurrogate() && i + 1 < personName.size() && personName.at(i + 1).isLowSurrogate()) {
            name.append(c).append(personName.at(i + 1));
            ++i;
        } else if (c.isSurrogate() || RefusedCharacter(c.unicode())) {
            name.append(u'_');
        } else {
            name.append(c);
        }
    }

    // Device names, which Windows takes even with an extension or trailing spaces ("nul .txt").
    qsizetype baseEnd = name.indexOf(u'.');
    if (baseEnd < 0)
        baseEnd = name.size();
    qsizetype trimmedEnd = baseEnd;
    while (trimmedEnd > 0 && name.at(trimmedEnd - 1) == u' ')
        --trimmedEnd;
    if (DeviceName(name.left(trimmedEnd)))
        name.insert(trimmedEnd, u'_');

    // The length limit, cut between whole characters.
    int bytes = 0;
    qsizetype end = 0;
    while (end < name.size()) {
        const bool pair = name.at(end).isHighSurrogate();
        const char32_t c =
            pair ? QChar::surrogateToUcs4(name.at(end), name.at(end + 1)) : name.at(end).unicode();
        if (bytes + Utf8Bytes(c) > PageFileNameMaxBytes)
            break;
        bytes += Utf8Bytes(c);
        end += pair ? 2 : 1;
    }
    name.truncate(end);

    // Trailing dots and spaces, last, since the cut can leave new ones at the end.
    for (qsizetype i = name.size(); i > 0 && (name.at(i - 1) == u'.' || name.at(i - 1) == u' '); --i)
        name[i - 1] = u'_';
    if (name.isEmpty())
        name = QStringLiteral("_");

    // The view page's own name, which every search replaces (any letter case: file systems that ignore
    // it take "vitacardfile.htm" for the same file).
    if (name.compare(QLatin1String(ViewPageBaseName), Qt::CaseInsensitive) == 0)
        name.append(u'_');
    return name;
}
