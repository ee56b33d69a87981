// The alphabetical order of the sorted name lists.
#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>

#include <memory>

struct UCollator;

// The locale's own order (ICU's collation, set up as QCollator sets it up for a case-insensitive
// collator), letter case ignored, and names that collate alike ordered by their exact text, so that the
// order is total and a sort gives the same list whatever order the names came in.
class NameOrder
{
public:
    // The default locale: the user's, unless the program sets another.
    explicit NameOrder(const QLocale& locale = QLocale());
    ~NameOrder();
    NameOrder(const NameOrder&) = delete;
    NameOrder& operator=(const NameOrder&) = delete;

    bool lessThan(const QString& a, const QString& b) const;
    // Sorts `names` in this order, collating each name once (by its sort key).
    void sort(QStringList& names) const;

private:
    struct CloseCollator
    {
        void operator()(UCollator* collator) const;
    };
    // None when ICU cannot give one: then names compare as QCollator then compares them, by their code
    // units with letter case ignored.
    std::unique_ptr<UCollator, CloseCollator> m_collator;
};
