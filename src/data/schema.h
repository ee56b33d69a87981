// The program's two tables, described once. Both engines make them from here (the file's CREATE TABLE,
// the server's tables from their shapes), the record sets open them by it, and the command-line program's
// cards are rows of the first. Every column holds text or Null; the engines give each row its row id.
#pragma once

#include "engine.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <span>
#include <string_view>

namespace Schema {

struct Table
{
    const char* name;
    std::span<const char* const> columns; // in the table's spelling and order
    std::span<const char* const> foundBy; // the fields the windows find records by
};

// The profile cards.
inline constexpr std::array<const char*, 7> ProfileColumns = {"Name",  "age", "address", "phone",
                                                              "email", "sex", "Who"};
inline constexpr std::array<const char*, 1> ProfilesFoundBy = {"Name"};
inline constexpr Table Profiles{"vitacard", ProfileColumns, ProfilesFoundBy};

// The accounts that may sign in.
inline constexpr std::array<const char*, 4> AccountColumns = {"User", "Pass", "Question", "Answer"};
inline constexpr std::array<const char*, 1> AccountsFoundBy = {"User"};
inline constexpr Table Accounts{"Login", AccountColumns, AccountsFoundBy};

inline constexpr std::array<Table, 2> Tables = {Profiles, Accounts};

QString name(const Table& table);
QStringList columns(const Table& table);
QStringList foundBy(const Table& table);
// The table as the engines and the record sets take it.
TableShape shape(const Table& table);
// "Name, age, ..." for the file's statements of our own (the names are ours, never outside input, and need
// no quoting there).
QByteArray columnList(const Table& table);
// The file's CREATE TABLE statements of both tables.
QByteArray createTablesSql();

} // namespace Schema
