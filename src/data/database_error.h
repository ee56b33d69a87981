// The one error type of the data layer: every failing database operation throws it with a readable message.
#pragma once

#include <QString>
#include <stdexcept>

class DatabaseError : public std::runtime_error
{
public:
    explicit DatabaseError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {}
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

// A store or a deletion refused because another program changed or deleted the record since the
// snapshot was read.
class RecordChangedElsewhere : public DatabaseError
{
public:
    using DatabaseError::DatabaseError;
};
