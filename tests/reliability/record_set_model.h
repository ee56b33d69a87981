// A record set checked step by step against a plain model of how it must behave: a snapshot of the rows
// with a current index and at most one pending change, Find forward from the current record without regard
// to letter case, a true RecordCount, Null distinct from the empty text, and the table itself.
//
// The fuzz target and the model test both run operation sequences through it. A sequence is decoded from
// bytes: first the rows the table holds before the record set opens, then one operation after another
// (move, find, read, set, add, update, cancel, delete, and rows written, changed or deleted behind the record
// set's back) until the bytes run out. After every step the record set's AtEOF, RecordCount, pending state
// and every field, and the table's rows, must be what the model says.
#pragma once

#include <QString>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <memory>

class Connection;
class Engine;
class PostgresEngine;
class SqlCipherEngine;
class RawTable;

class RecordSetModelCheck
{
public:
    // Creates a scratch database (on a memory file system where there is one, so that stores are quick),
    // or, given a server connection setting, works on that (empty) server database.
    explicit RecordSetModelCheck(const QString& serverSetting = QString());
    ~RecordSetModelCheck();
    RecordSetModelCheck(const RecordSetModelCheck&) = delete;
    RecordSetModelCheck& operator=(const RecordSetModelCheck&) = delete;

    // Runs the sequence encoded in `data` on an emptied table. Returns an empty text when the record set
    // and the model agreed at every step; otherwise the steps taken and what differed.
    QString run(const std::uint8_t* data, std::size_t size);

private:
    QTemporaryDir m_folder;
    std::unique_ptr<Connection> m_connection;
    std::unique_ptr<SqlCipherEngine> m_file;
    std::unique_ptr<PostgresEngine> m_server;
    std::unique_ptr<RawTable> m_raw;
};
