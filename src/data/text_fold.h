// Letter case on UTF-8 text without making strings, for the record sets' Find: simple Unicode case
// folding, code point by code point, as QString compares without regard to case.
#pragma once

#include <QString>

#include <string>
#include <string_view>

// A text sought without regard to letter case: folded once, then compared with stored UTF-8 texts as
// QString::compare(..., Qt::CaseInsensitive) compares them, stored bytes that are not UTF-8 included
// (those are read as QString::fromUtf8 reads them).
class CaseFreeMatch
{
public:
    explicit CaseFreeMatch(const QString& sought);
    bool matches(std::string_view stored) const;

private:
    QString m_sought;
    std::u32string m_folded; // empty and unused when the sought text is not valid UTF-16
    bool m_byCodePoints;
};
