#include "writer_check.h"

#include "data/connection.h"
#include "data/database.h"
#include "data/database_error.h"
#include "support/test_program.h"
#include "writer_pattern.h"

#include <QSet>
#include <sqlcipher/sqlite3.h>

namespace {

QString integrityCheck(const QString& path, const QString& password)
{
    Connection connection = Connection::open(path, password);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(connection.handle(), "PRAGMA integrity_check", -1, &stmt, nullptr);
    QString result;
    while (sqlite3_step(stmt) == SQLITE_ROW)
        result += QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    sqlite3_finalize(stmt);
    return result;
}

} // namespace

QStringList AcknowledgedKeys(const QByteArray& output)
{
    QStringList keys;
    const qsizetype end = output.lastIndexOf('\n');
    if (end < 0)
        return keys;
    for (const QByteArray& line : output.left(end).split('\n'))
        keys << QString::fromUtf8(line);
    return keys;
}

QString CheckWriterRecords(const TestProgram& program, const QStringList& acknowledged)
{
    try {
        const QString integrity = integrityCheck(program.databasePath(), program.password());
        if (integrity != QLatin1String("ok"))
            return QStringLiteral("integrity check: ") + integrity;
        Database db;
        db.OpenDatabase(program.databasePath(), program.password());
        const std::vector<Row> rows = program.rows(QStringLiteral("vitacard"));
        if (db.ProfileRecords().RecordCount() != int(rows.size()))
            return QStringLiteral("the record set counts %1 records, the table holds %2")
                .arg(db.ProfileRecords().RecordCount())
                .arg(rows.size());
        QSet<QString> stored;
        for (const Row& row : rows) {
            if (!row[0])
                return QStringLiteral("a record without a name");
            const auto expected = WriterPattern::fields(*row[0]);
            if (!expected || row != *expected)
                return QStringLiteral("half or wrong record: ") + *row[0];
            if (stored.contains(*row[0]))
                return QStringLiteral("stored twice: ") + *row[0];
            stored.insert(*row[0]);
        }
        for (const QString& key : acknowledged)
            if (!stored.contains(key))
                return QStringLiteral("acknowledged but lost: ") + key;
    } catch (const DatabaseError& error) {
        return error.message();
    }
    return {};
}
