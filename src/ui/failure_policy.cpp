/*
 * Turns a caught exception into text, taking a DatabaseError's own message before what().
 */
#include "failure_policy.h"

#include "data/database_error.h"

QString FailurePolicy::describe(const std::exception& error)
{
    if (const auto* database = dynamic_cast<const DatabaseError*>(&error))
        return database->message();
    return QString::fromUtf8(error.what());
}
