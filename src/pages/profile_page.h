// Profile pages: the three HTML layouts of a profile card, and writing one of them to a file.
#pragma once

#include "data/database.h"
#include "data/value.h"

#include <QByteArray>
#include <QString>
#include <stdexcept>

// Style2Layout and Style1Layout are the two styles of the view page; SavedPageLayout is the page that
// "Save and Submit" writes for a new person.
enum class PageLayout
{
    Style2Layout,
    Style1Layout,
    SavedPageLayout
};

// The slot values of a page. In the two view layouts a Null value turns the lines that carry it into the
// word "Null"; the saved page writes a Null value as the empty text. appfolder is the program's folder in
// native form, without a trailing separator: the banner picture is referenced through it.
struct PageValues
{
    Value name, email, age, address, sex, phone;
    QString appfolder;
};

// A page that could not be written; message() names the file and the reason.
class PageWriteError : public std::runtime_error
{
public:
    explicit PageWriteError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {}
    QString message() const { return m_message; }

private:
    QString m_message;
};

// The bytes of a page: its 18 lines with the slots filled, each ending in CR LF, in windows-1252.
// A value cannot add markup to the page, which ordinary browsers open too: in element content & < > "
// become &amp; &lt; &gt; &quot;; the mailto target has every UTF-8 byte other than letters, digits and
// @ . _ - + ~ as %XX; the program folder in the picture's address has each space, " ' < > ` = # ? % and
// control character as %XX. Any other character is written as it is, and one that windows-1252 cannot
// hold as an HTML character reference "&#N;".
QByteArray RenderProfilePage(PageLayout layout, const PageValues& values);

// Writes the page to path, replacing a file that is there, with mode 0600. The replacement is atomic: when
// writing fails, an old file keeps its content whole. Only when the page folder refuses a new file but the
// page there is writable is the page rewritten in place instead. The page folder is never created and its
// mode is never changed. Throws PageWriteError.
void WriteProfilePage(PageLayout layout, const PageValues& values, const QString& path);

// The page folder inside the program's folder, in native form.
QString PageFolderPath(const QString& programFolder);
// The name of the view page without ".htm"; every search replaces that file.
inline constexpr char ViewPageBaseName[] = "VitacardFile";
// The view page "VitacardFile.htm" in the page folder, in native form.
QString ViewPagePath(const QString& programFolder);
// A saved page in the page folder: fileName (one file-name component, chosen by the caller) plus ".htm".
QString SavedPagePath(const QString& programFolder, const QString& fileName);
