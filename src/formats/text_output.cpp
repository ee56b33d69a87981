/*
 * Hands valid text back uncopied; a repaired copy lives in `scratch`, which must outlive the view.
 */
#include "text_output.h"

#include "input_lines.h"

#include <QString>

std::string_view ValidUtf8(std::string_view text, std::string& scratch)
{
    if (IsUtf8(text))
        return text;
    scratch = QString::fromUtf8(text.data(), qsizetype(text.size())).toStdString();
    return scratch;
}
