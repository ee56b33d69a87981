// The one error type of the data layer: every failing database operation throws it with a readable message.
#pragma once

#include <QString>
#include <stdexcept>

class DatabaseError : public std::runtime_error
{
public:
    // What stands in the way, so that a start-up can say what to do about it.
    enum class Kind
    {
        Other,
        Settings,   // the settings file or its database password is missing or unusable
        Locked,     // another program holds the database, longer than the program waits
        ReadOnly,   // the database file or its folder cannot be written
        Unreadable, // not a database, or not one this password opens (the engine cannot tell which)
        Damaged,    // opens, but lacks what the program keeps in it
        Missing,    // the database file is not there (only the first run creates it)
    };

    explicit DatabaseError(const QString& message, Kind kind = Kind::Other)
        : std::runtime_error(message.toStdString()), m_message(message), m_kind(kind)
    {}
    const QString& message() const { return m_message; }
    Kind kind() const { return m_kind; }

private:
    QString m_message;
    Kind m_kind;
};

// A store or a deletion refused because another program changed or deleted the record since the
// snapshot was read.
class RecordChangedElsewhere : public DatabaseError
{
public:
    using DatabaseError::DatabaseError;
};
