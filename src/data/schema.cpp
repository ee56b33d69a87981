/*
 * Turns the constant table descriptions into Qt lists, shapes and SQL text, built anew at each
 * call, so that a table added to Tables gets its CREATE TABLE statement without a change here.
 */
#include "schema.h"

namespace Schema {

namespace {

QStringList listOf(std::span<const char* const> names)
{
    QStringList list;
    list.reserve(qsizetype(names.size()));
    for (const char* name : names)
        list.append(QString::fromLatin1(name));
    return list;
}

} // namespace

QString name(const Table& table)
{
    return QString::fromLatin1(table.name);
}

QStringList columns(const Table& table)
{
    return listOf(table.columns);
}

QStringList foundBy(const Table& table)
{
    return listOf(table.foundBy);
}

TableShape shape(const Table& table)
{
    return {name(table), columns(table)};
}

QByteArray columnList(const Table& table)
{
    QByteArray list;
    for (const char* column : table.columns) {
        if (!list.isEmpty())
            list += ", ";
        list += column;
    }
    return list;
}

QByteArray createTablesSql()
{
    QByteArray sql;
    for (const Table& table : Tables) {
        sql += QByteArray("CREATE TABLE ") + table.name + " (";
        // Column 0 gets no comma before it: Accounts becomes "CREATE TABLE Login (User TEXT, Pass
        // TEXT, Question TEXT, Answer TEXT);".
        for (std::size_t i = 0; i < table.columns.size(); ++i)
            sql += QByteArray(i ? ", " : "") + table.columns[i] + " TEXT";
        sql += ");";
    }
    return sql;
}

} // namespace Schema
