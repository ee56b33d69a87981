// Profile pages: the three layouts as data, the one renderer that fills their slots, the page encoding
// and the atomic replacement of a page file.
#include "pages/profile_page.h"

#include "data/connection.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <bitset>
#include <string_view>
#include <vector>

namespace {

// What a piece of a line holds: literal text, one of the values, or the path separator.
enum class Slot
{
    Text,
    Name,
    Email,
    EmailTarget, // the e-mail value without leading and trailing space characters
    Age,
    Address,
    Sex,
    Phone,
    AppFolder,
    Separator
};

struct Piece
{
    Slot slot;
    std::string_view text; // for Slot::Text only; plain ASCII
};

Piece lit(std::string_view text)
{
    return {Slot::Text, text};
}
Piece slot(Slot which)
{
    return {which, {}};
}
Piece sep()
{
    return {Slot::Separator, {}};
}

// One line of a layout: its pieces joined with nothing between them. The sex line has a second form, the
// space form, taken when the sex is the empty text.
struct Line
{
    std::vector<Piece> form;
    std::vector<Piece> spaceForm = {};
};

struct Layout
{
    // The view layouts show values read from the database: a Null value turns its whole line into "Null".
    // The saved page writes a Null value as the empty text.
    bool nullAsWord;
    std::vector<Line> lines;
};

const Layout& style2Layout()
{
    // clang-format off
    static const Layout layout{true, {
        /*  1 */ {{lit("<html><body topmargin=0 leftmargin=0><center><h1><font color=silver face='Comic Sans MS'>"), slot(Slot::Name), lit("</font></h1></center>")}},
        /*  2 */ {{lit("<table width=700 height=400 cellpadding=0 cellspacing=0><tr><td width=400 valign=top>")}},
        /*  3 */ {{lit("<table width=400 height=400 cellpadding=0 cellspacing=0>")}},
        /*  4 */ {{lit("<tr  bgcolor=#c2c0ff><td width=400 colspan=3 height=39><b><center style=font-size:14pt;color=#FFFFFF;letter-spacing:10px>VITACARD</center></b></td></tr><tr height=2 bgcolor=#c2c0ff><td colspan=3></td></tr>")}},
        /*  5 */ {{lit("<tr bgcolor=#fffffd><td width=120><b>Name:</td><td width=1 bgcolor=#fffffd><img src=trans.gif width=1>&nbsp;</td>")}},
        /*  6 */ {{lit("<td width=279 style=font-weight:bold>&nbsp;&nbsp;"), slot(Slot::Name), lit("</td></tr>")}},
        /*  7 */ {{lit("<tr bgcolor=#fffffd><td width=120><b>Age:</td><td width=1 bgcolor=#ffffFD><img src=trans.gif width=1>&nbsp;</td>")}},
        /*  8 */ {{lit("<td width=279 style=font-weight:bold>&nbsp;&nbsp;"), slot(Slot::Age), lit("</td></tr>")}},
        /*  9 */ {{lit("<tr bgcolor=#fffffd><td width=120><b>Address:</td><td width=1 bgcolor=#fffffd><img src=trans.gif width=1>&nbsp;</td>")}},
        /* 10 */ {{lit("<td width=279 style=font-weight:bold>&nbsp;&nbsp;"), slot(Slot::Address), lit("</td></tr>")}},
        /* 11 */ {{lit("<tr bgcolor=#fffffd><td width=120><b>Sex:</td><td width=1 bgcolor=#fffffd><img src=trans.gif width=1>&nbsp;</td>")}},
        /* 12 */ {{lit("<td width=279 style=font-weight:bold>&nbsp;&nbsp;&nbsp;"), slot(Slot::Sex), lit("</td></tr>")}, {lit("<td width=279> </td></tr>")}},
        /* 13 */ {{lit("<tr width=120 bgcolor=#fffffd><td><b>Telephone:<td width=1 bgcolor=#fffffd><img src=trans.gif width=1>&nbsp;</td></td>")}},
        /* 14 */ {{lit("<td width=279 style=font-weight:bold>&nbsp;&nbsp;"), slot(Slot::Phone), lit("</td></tr>")}},
        /* 15 */ {{lit("<tr bgcolor=#fffffd><td width=120><b>Email:</td><td width=1 bgcolor=#ffffFD><img src=trans.gif width=1>&nbsp;</td>")}},
        /* 16 */ {{lit("<td width=279 style=font-weight:bold;color:#0066ff>&nbsp;&nbsp;<a href=mailto:"), slot(Slot::EmailTarget), lit(">"), slot(Slot::Email), lit("</a></td></tr>")}},
        /* 17 */ {{lit("</table></td>")}},
        /* 18 */ {{lit("<td width=300 valign=top><img src="), slot(Slot::AppFolder), sep(), lit("img100.gif width=300></td></tr></table>")}},
    }};
    // clang-format on
    return layout;
}

const Layout& style1Layout()
{
    // clang-format off
    static const Layout layout{true, {
        /*  1 */ {{lit("<html><body><center><h1><font color=silver><u>"), slot(Slot::Name), lit("</u></h1></center></font>")}},
        /*  2 */ {{lit("<table width=900 height=400 cellpadding=0 cellspacing=0><tr><td width=600 valign=top>")}},
        /*  3 */ {{lit("<table width=600 height=400 cellpadding=0 cellspacing=0>")}},
        /*  4 */ {{lit("<tr  bgcolor=#329AE7><td width=600 colspan=3><b><center style=font-size:14pt;color=#FFFFFF;letter-spacing:10px>VITACARD</center></b></td></tr><tr height=2 bgcolor=#455FFF><td colspan=3></td></tr>")}},
        /*  5 */ {{lit("<tr bgcolor=#ccffee><td width=120><b>Name:</td><td width=1 bgcolor=#c2c0ff><img src=trans.gif width=1>&nbsp;</td>")}},
        /*  6 */ {{lit("<td width=479 style=font-weight:bold>&nbsp;&nbsp;"), slot(Slot::Name), lit("</td></tr>")}},
        /*  7 */ {{lit("<tr bgcolor=#ccffee><td width=120><b>Email:</td><td width=1 bgcolor=#c2c0ff><img src=trans.gif width=1>&nbsp;</td>")}},
        /*  8 */ {{lit("<td width=479 style=font-weight:bold>&nbsp;&nbsp;<a href=mailto:"), slot(Slot::EmailTarget), lit(">"), slot(Slot::Email), lit("</a></td></tr>")}},
        /*  9 */ {{lit("<tr bgcolor=#ccffee><td width=120><b>Age:</td><td width=1 bgcolor=#c2c0ff><img src=trans.gif width=1>&nbsp;</td>")}},
        /* 10 */ {{lit("<td width=479 style=font-weight:bold>&nbsp;&nbsp;"), slot(Slot::Age), lit("</td></tr>")}},
        /* 11 */ {{lit("<tr bgcolor=#ccffee><td width=120><b>Address:</td><td width=1 bgcolor=#c2c0ff><img src=trans.gif width=1>&nbsp;</td>")}},
        /* 12 */ {{lit("<td width=479 style=font-weight:bold>&nbsp;&nbsp;"), slot(Slot::Address), lit("</td></tr>")}},
        /* 13 */ {{lit("<tr bgcolor=#ccffee><td width=120><b>Sex:</td><td width=1 bgcolor=#c2c0ff><img src=trans.gif width=1>&nbsp;</td>")}},
        /* 14 */ {{lit("<td width=479 style=font-weight:bold>&nbsp;&nbsp;&nbsp;"), slot(Slot::Sex), lit("</td></tr>")}, {lit("<td width=479> </td></tr>")}},
        /* 15 */ {{lit("<tr width=120 bgcolor=#ccffee><td><b>Telephone:<td width=1 bgcolor=#c2c0ff><img src=trans.gif width=1>&nbsp;</td></td>")}},
        /* 16 */ {{lit("<td width=479 style=font-weight:bold>&nbsp;&nbsp;"), slot(Slot::Phone), lit("</td></tr>")}},
        /* 17 */ {{lit("</table></td>")}},
        /* 18 */ {{lit("<td width=300 valign=top><img src="), slot(Slot::AppFolder), sep(), lit("img100.gif width=300></td></tr></table>")}},
    }};
    // clang-format on
    return layout;
}

const Layout& savedPageLayout()
{
    // clang-format off
    static const Layout layout{false, {
        /*  1 */ {{lit("<html><body><center><h1><font color=red><u>"), slot(Slot::Name), lit("</u></h1></center></font>")}},
        /*  2 */ {{lit("<table width=900 height=400 cellpadding=0 cellspacing=0><tr><td width=600 valign=top>")}},
        /*  3 */ {{lit("<table width=600 height=400 cellpadding=0 cellspacing=0>")}},
        /*  4 */ {{lit("<tr  bgcolor=#329AE7><td width=600 colspan=3 style=letter-spacing:10px><b><center style=font-size:15pt;color=#FFFFFF>VITACARD</center></b></td></tr><tr height=3 bgcolor=#454fff><td colspan=3></td></tr>")}},
        /*  5 */ {{lit("<tr bgcolor=#ccffee><td width=120><b>Name:</td><td width=1 bgcolor=#8D11FD><img src=trans.gif width=1>&nbsp;</td>")}},
        /*  6 */ {{lit("<td width=479 style=font-weight:bold>&nbsp;&nbsp;"), slot(Slot::Name), lit("</td></tr>")}},
        /*  7 */ {{lit("<tr bgcolor=#ccffee><td width=120><b>Email:</td><td width=1 bgcolor=#8D11FD><img src=trans.gif width=1>&nbsp;</td>")}},
        /*  8 */ {{lit("<td width=479 style=font-weight:bold>&nbsp;&nbsp;"), slot(Slot::Email), lit("</td></tr>")}},
        /*  9 */ {{lit("<tr bgcolor=#ccffee><td width=120><b>Age:</td><td width=1 bgcolor=#8D11FD><img src=trans.gif width=1>&nbsp;</td>")}},
        /* 10 */ {{lit("<td width=479 style=font-weight:bold>&nbsp;&nbsp;"), slot(Slot::Age), lit("</td></tr>")}},
        /* 11 */ {{lit("<tr bgcolor=#ccffee><td width=120><b>Address:</td><td width=1 bgcolor=#8D11FD><img src=trans.gif width=1>&nbsp;</td>")}},
        /* 12 */ {{lit("<td width=479 style=font-weight:bold>&nbsp;&nbsp;"), slot(Slot::Address), lit("</td></tr>")}},
        /* 13 */ {{lit("<tr bgcolor=#ccffee><td width=120><b>Sex:</td><td width=1 bgcolor=#8D11FD><img src=trans.gif width=1>&nbsp;</td>")}},
        /* 14 */ {{lit("<td width=479 style=font-weight:bold>&nbsp;&nbsp;"), slot(Slot::Sex), lit("</td></tr>")}, {lit("<td width=479> </td></tr>")}},
        /* 15 */ {{lit("<tr width=120 bgcolor=#ccffee><td><b>Telephone:<td width=1 bgcolor=#8D11FD><img src=trans.gif width=1>&nbsp;</td></td>")}},
        /* 16 */ {{lit("<td width=479 style=font-weight:bold>&nbsp;&nbsp;"), slot(Slot::Phone), lit("</td></tr>")}},
        /* 17 */ {{lit("</table></td>")}},
        /* 18 */ {{lit("<td width=300 valign=top><img src="), slot(Slot::AppFolder), sep(), lit("img100.gif width=300></td></tr></table>")}},
    }};
    // clang-format on
    return layout;
}

const Layout& layoutOf(PageLayout layout)
{
    switch (layout) {
    case PageLayout::Style2Layout:
        return style2Layout();
    case PageLayout::Style1Layout:
        return style1Layout();
    case PageLayout::SavedPageLayout:
        return savedPageLayout();
    }
    throw PageWriteError(QStringLiteral("Unknown page layout %1.").arg(static_cast<int>(layout)));
}

const Value& valueOf(Slot which, const PageValues& values)
{
    switch (which) {
    case Slot::Name:
        return values.name;
    case Slot::Email:
    case Slot::EmailTarget:
        return values.email;
    case Slot::Age:
        return values.age;
    case Slot::Address:
        return values.address;
    case Slot::Sex:
        return values.sex;
    case Slot::Phone:
        return values.phone;
    case Slot::Text:
    case Slot::AppFolder:
    case Slot::Separator:
        break;
    }
    return Null;
}

// Only the space character is trimmed; tabs and line breaks stay.
QString trimSpaces(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin) == u' ')
        ++begin;
    while (end > begin && text.at(end - 1) == u' ')
        --end;
    return text.sliced(begin, end - begin);
}

// A value as element content: the characters that could open or end markup become entity references.
QString asContent(const QString& value)
{
    return value.toHtmlEscaped(); // & < > " and nothing else
}

// The target of a mailto link: every UTF-8 byte other than letters, digits and @ . _ - + ~ as %XX, so the
// address cannot end the attribute it stands in or carry one of its own.
QString asMailtoTarget(const QString& address)
{
    return QString::fromLatin1(address.toUtf8().toPercentEncoding(QByteArrayLiteral("@+")));
}

// The program folder in the picture's address: each character that would end an unquoted attribute value
// or change what the address means (space, quotes, < > ` =, # ? %, control characters) as %XX of its
// UTF-8 bytes; every other character stays, so an ordinary folder is written as it is.
QString asPictureFolder(const QString& folder)
{
    static constexpr QStringView Escaped = u" \"'<>`=#?%";
    QString text;
    text.reserve(folder.size());
    for (const QChar c : folder) {
        if (Escaped.contains(c) || c.category() == QChar::Other_Control)
            text += QString::fromLatin1(QString(c).toUtf8().toPercentEncoding());
        else
            text += c;
    }
    return text;
}

bool takesSpaceForm(const Line& line, const Layout& layout, const PageValues& values)
{
    if (line.spaceForm.empty())
        return false;
    if (!values.sex)
        return !layout.nullAsWord; // in a view layout a Null sex reaches the bold form, which becomes "Null"
    return values.sex->isEmpty();
}

QString lineText(const Line& line, const Layout& layout, const PageValues& values)
{
    QString text;
    for (const Piece& piece : takesSpaceForm(line, layout, values) ? line.spaceForm : line.form) {
        switch (piece.slot) {
        case Slot::Text:
            text += QLatin1StringView(piece.text.data(), static_cast<qsizetype>(piece.text.size()));
            break;
        case Slot::Separator:
            text += QDir::separator();
            break;
        case Slot::AppFolder:
            text += asPictureFolder(values.appfolder);
            break;
        default: {
            const Value& value = valueOf(piece.slot, values);
            if (!value) {
                if (layout.nullAsWord)
                    return QStringLiteral("Null");
                break;
            }
            text += piece.slot == Slot::EmailTarget ? asMailtoTarget(trimSpaces(*value)) : asContent(*value);
        }
        }
    }
    return text;
}

// windows-1252 through Qt's codec. The set of characters it holds is read from the codec itself once:
// every byte that decodes to one character and encodes back to the same byte.
class PageEncoding
{
public:
    PageEncoding()
    {
        m_available = QStringEncoder(Name).isValid() && QStringDecoder(Name).isValid();
        if (!m_available)
            return;
        for (int byte = 0; byte < 256; ++byte) {
            const QByteArray bytes(1, static_cast<char>(byte));
            QStringDecoder decoder(Name);
            const QString character = decoder.decode(bytes);
            if (decoder.hasError() || character.size() != 1 || character.at(0) == QChar::ReplacementCharacter)
                continue;
            QStringEncoder encoder(Name);
            const QByteArray back = encoder.encode(character);
            if (!encoder.hasError() && back == bytes)
                m_holds.set(character.at(0).unicode());
        }
    }

    // A character windows-1252 cannot hold becomes "&#N;" with its decimal code point (one reference for a
    // character outside the Basic Multilingual Plane, a lone surrogate counting as U+FFFD).
    QByteArray encode(const QString& text) const
    {
        if (!m_available)
            throw PageWriteError(QStringLiteral("The text encoding windows-1252 is not available."));
        QString held;
        held.reserve(text.size());
        for (qsizetype i = 0; i < text.size(); ++i) {
            char32_t codePoint = text.at(i).unicode();
            if (QChar::isHighSurrogate(codePoint) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
                codePoint = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
                ++i;
            } else if (QChar::isSurrogate(codePoint)) {
                codePoint = QChar::ReplacementCharacter;
            }
            if (codePoint < 0x10000 && m_holds.test(codePoint))
                held += QChar(static_cast<char16_t>(codePoint));
            else
                held += QStringLiteral("&#%1;").arg(static_cast<uint>(codePoint));
        }
        QStringEncoder encoder(Name);
        const QByteArray bytes = encoder.encode(held);
        if (encoder.hasError())
            throw PageWriteError(QStringLiteral("The page text could not be encoded as windows-1252."));
        return bytes;
    }

private:
    static constexpr const char* Name = "windows-1252";
    bool m_available = false;
    std::bitset<0x10000> m_holds;
};

const PageEncoding& pageEncoding()
{
    static const PageEncoding encoding;
    return encoding;
}

[[noreturn]] void failWriting(const QString& path, const QString& reason)
{
    throw PageWriteError(QStringLiteral("The page \"%1\" could not be written: %2")
                             .arg(QDir::toNativeSeparators(path), reason));
}

} // namespace

QByteArray RenderProfilePage(PageLayout layout, const PageValues& values)
{
    const Layout& lines = layoutOf(layout);
    QString page;
    for (const Line& line : lines.lines) {
        page += lineText(line, lines, values);
        page += QStringLiteral("\r\n");
    }
    return pageEncoding().encode(page);
}

void WriteProfilePage(PageLayout layout, const PageValues& values, const QString& path)
{
    const QByteArray page = RenderProfilePage(layout, values);

    const QFileInfo target(path);
    if (!target.dir().exists())
        failWriting(path, QStringLiteral("the folder \"%1\" does not exist.")
                              .arg(QDir::toNativeSeparators(target.absolutePath())));
    // The new page is renamed over the old file, which the folder's permissions allow even when the file
    // itself is read-only: refuse a read-only file first.
    if (target.exists() && !target.isDir() && !target.isWritable())
        failWriting(path, QStringLiteral("the file is read-only."));

    // The page is written to a new file beside it and renamed over it when complete. A page folder that
    // refuses new files (its permissions) but holds the page writable gets the page rewritten in place:
    // Qt truncates and writes the file itself then, and a failure part way leaves part of a page.
    QSaveFile file(path);
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly))
        failWriting(path, file.errorString());
    // A page holds a person's details: for the owner only, whatever the umask or the old file's mode. A file
    // system without Unix permissions refuses the change; the page is written all the same.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // The write goes to a buffer first; commit() does not see a failure while that buffer is emptied (a full
    // disk, the file size limit) and would rename a cut-off page over the old one: flush and check first.
    if (file.write(page) != page.size() || !file.flush()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        failWriting(path, reason);
    }
    if (!file.commit())
        failWriting(path, file.errorString());
    // QSaveFile syncs the page before its rename, not the rename itself: until the folder is synced a
    // power cut can take the saved page away (or leave the old one).
    SyncFolder(target.absolutePath());
}

QString PageFolderPath(const QString& programFolder)
{
    return QDir::toNativeSeparators(programFolder) + QDir::separator() + PageFolderName;
}

QString ViewPagePath(const QString& programFolder)
{
    return PageFolderPath(programFolder) + QDir::separator() + QLatin1String(ViewPageBaseName) +
           QStringLiteral(".htm");
}

QString SavedPagePath(const QString& programFolder, const QString& fileName)
{
    return PageFolderPath(programFolder) + QDir::separator() + fileName + QStringLiteral(".htm");
}
