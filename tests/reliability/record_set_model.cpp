/*
 * Runs a record set and a plain in-memory model side by side on operations decoded from a byte
 * string, and reports the first point where they disagree. Bytes turns the input into choices and
 * values, Checker applies each choice to both sides, and after each one it compares position,
 * count, pending change, fields and the stored table. A RawTable writes and reads the same table
 * past the record set, so rows can change behind its back. The same steps run on an encrypted file
 * or on a server. The table is emptied before a run, and the model starts with the rows the run
 * then inserts.
 */
#include "record_set_model.h"

#include "data/connection.h"
#include "data/database.h"
#include "data/database_error.h"
#include "data/postgres_engine.h"
#include "data/record_set.h"
#include "data/sqlcipher_engine.h"
#include "support/test_server.h"

#include <QDir>
#include <QStringList>
#include <algorithm>
#include <optional>
#include <sqlcipher/sqlite3.h>
#include <vector>

namespace {

const QString Password = QStringLiteral("model");
// The values of a row follow the order Name, age, address, phone, email, sex, Who. The SQL texts
// below and the index 1 used for the age depend on that order, so they change together.
constexpr int Columns = 7;
using Values = std::vector<Value>;

// Values chosen to meet each other under case folding, plus Null, the empty text and quoting hazards.
const Value SampleValues[] = {
    Null,
    QString(""),
    QStringLiteral(" "),
    QStringLiteral("a"),
    QStringLiteral("A"),
    QStringLiteral("Ann"),
    QStringLiteral("ANN"),
    QStringLiteral("ann "),
    QString::fromUtf8("\u00e9"),
    QString::fromUtf8("\u00c9"),
    QString::fromUtf8("\u00df"),
    QStringLiteral("SS"),
    QString::fromUtf8("\u03a3\u039f\u03a6\u0399\u0391"),
    QString::fromUtf8("\u03c3\u03bf\u03c6\u03b9\u03b1"),
    QString::fromUtf8("\u03c2"),
    QString::fromUtf8("\u0130"),
    QStringLiteral("i"),
    QString::fromUtf8("\u0131"),
    QStringLiteral("O'Brien"),
    QStringLiteral("o'brien"),
    QStringLiteral("a' OR '1'='1"),
    QStringLiteral("%"),
    QStringLiteral("line\nbreak"),
    QString::fromUtf8("\U00010400"), // a letter outside the BMP, and its lower case
    QString::fromUtf8("\U00010428"),
    QString::fromUtf8("\u01c5"),
    QString::fromUtf8("\u01c4"),
    QString::fromUtf8("\u01c6"),
};
constexpr int SampleCount = int(std::size(SampleValues));

// Field names as callers may spell them, and one the table does not have.
const char* const FieldNames[] = {"Name",  "name", "NAME", "age", "address", "phone",
                                  "email", "sex",  "Who",  "who", "nickname"};

// The quotes keep Null, the empty text and a text of spaces apart in a failure report.
QString show(const Value& value)
{
    if (!value)
        return QStringLiteral("Null");
    return QLatin1Char('"') + *value + QLatin1Char('"');
}

// Only case is folded and spaces count, so "Ann" matches "ANN" but not "ann ".
bool sameText(const QString& a, const QString& b)
{
    return a.toCaseFolded() == b.toCaseFolded();
}

// Reads the input front to back as a source of choices. It does not own the bytes, which must
// outlive it.
class Bytes
{
public:
    Bytes(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    bool done() const { return m_pos >= m_size; }
    // Past the end this gives 0, so an operation whose input runs out still gets complete
    // arguments: a value becomes Null, the first sample, and an index becomes 0.
    std::uint8_t next() { return done() ? 0 : m_data[m_pos++]; }

    Value value()
    {
        const std::uint8_t choice = next();
        // There are 28 samples and 224 is 8 times 28, so each sample has the same share of byte
        // values; byte 30, for example, gives index 2, the single space. Bytes from 224 up give
        // free text of 0 to 11 bytes. Adding or removing a sample changes what existing inputs
        // mean.
        if (choice < 224)
            return SampleValues[choice % SampleCount];
        // Arbitrary bytes, taken as UTF-8 (invalid sequences become replacement characters).
        const int length = next() % 12;
        QByteArray text;
        for (int i = 0; i < length; ++i)
            text.append(char(next()));
        return QString::fromUtf8(text);
    }
    Values row()
    {
        Values values;
        for (int i = 0; i < Columns; ++i)
            values.push_back(value());
        return values;
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

// What the record set must do, written as plainly as possible.
struct Model
{
    struct Row
    {
        std::int64_t rowid;
        Values values;
    };
    struct Pending
    {
        // True for a record begun by addNew, false for edits to snapshot[current]. The values are
        // a full row, not just the fields that were set.
        bool isNew;
        Values values;
    };
    // Thrown where the record set is expected to throw a DatabaseError; Checker::both catches the
    // two and compares them.
    struct Refused
    {
    };

    std::vector<Row> table;    // the table, in its order
    std::vector<Row> snapshot; // what the record set holds
    // Index into the snapshot. A value equal to the snapshot's size means that no stored row is
    // current.
    std::size_t current = 0;
    std::optional<Pending> pending;
    // The file gives a new row the highest rowid plus one, so a rowid can come back after a deletion; the
    // server's generated row ids never come back. The server holds no U+0000 in a text.
    bool onServer = false;
    // The highest row id the server has handed out, whoever inserted the row. It is raised here
    // and in Checker::insertBehind, and read only when onServer is set.
    std::int64_t lastIssued = 0;

    // With rows 1, 2 and 3 issued and row 3 deleted, the file gives 3 again while the server gives
    // 4. This matters because tableRowOf looks rows up by row id: on the file, an old snapshot row
    // can meet a different record with the same id, and only the values tell them apart.
    std::int64_t nextRowid()
    {
        if (onServer)
            return ++lastIssued;
        std::int64_t highest = 0;
        for (const Row& row : table)
            highest = std::max(highest, row.rowid);
        return highest + 1;
    }
    bool storable(const Values& values) const
    {
        return !onServer || std::none_of(values.begin(), values.end(),
                                         [](const Value& v) { return v && v->contains(QChar(0)); });
    }
    // The table row a snapshot row stands for: the one with its rowid, while it holds the same values.
    std::vector<Row>::iterator tableRowOf(const Row& row)
    {
        return std::find_if(table.begin(), table.end(),
                            [&](const Row& r) { return r.rowid == row.rowid && r.values == row.values; });
    }

    // A record deleted elsewhere leaves the snapshot (and its pending change goes with it); one changed
    // elsewhere stays as it was read.
    [[noreturn]] void refuseChangedElsewhere()
    {
        const std::int64_t rowid = snapshot[current].rowid;
        // Once the row is erased, current stands for the row that followed it, or for the end. The
        // pending edits were made to the erased row, so keeping them would apply them to its
        // neighbour.
        if (std::none_of(table.begin(), table.end(), [&](const Row& r) { return r.rowid == rowid; })) {
            snapshot.erase(snapshot.begin() + std::ptrdiff_t(current));
            pending.reset();
        }
        throw Refused{};
    }

    // The spelling of a field name is matched without regard to case, so "NAME" gives 0; a name
    // outside the table, such as "nickname", is refused.
    static int column(const QString& name)
    {
        for (int i = 0; i < Columns; ++i)
            if (ProfileFields::All[i].toCaseFolded() == name.toCaseFolded())
                return i;
        throw Refused{};
    }
    // A pending new record counts as the current one even when the snapshot is empty, so its
    // fields can be read and set before it is stored.
    bool atEnd() const { return current >= snapshot.size() && !(pending && pending->isNew); }

    // Writes the pending change, if there is one, to both the table and the snapshot. Moving,
    // finding and adding call this first, so leaving a record saves it. When it throws, those
    // callers stop before they change the position themselves.
    void store()
    {
        if (!pending)
            return;
        if (!storable(pending->values))
            throw Refused{}; // refused before anything is sent; the change stays pending
        if (pending->isNew) {
            const std::int64_t rowid = nextRowid();
            table.push_back({rowid, pending->values});
            snapshot.push_back({rowid, pending->values});
            // The stored record becomes the current one, at the end of the snapshot, wherever the
            // position was before addNew.
            current = snapshot.size() - 1;
        } else {
            // The comparison uses the snapshot row as it was read, not the pending values; that is
            // how a change made elsewhere since then is noticed.
            const auto row = tableRowOf(snapshot[current]);
            if (row == table.end())
                refuseChangedElsewhere(); // a change to a record changed elsewhere stays pending
            row->values = pending->values;
            snapshot[current].values = pending->values;
        }
        pending.reset();
    }

    void moveFirst()
    {
        store();
        current = 0;
    }
    // The end is tested before storing, so a pending new record can be moved off. With two rows
    // and a new one pending, store makes current 2 and the size 3, and the move then leaves
    // current at 3, the end.
    void moveNext()
    {
        if (atEnd())
            throw Refused{};
        store();
        current = std::min(current + 1, snapshot.size());
    }
    // Searches from the current row onwards, that row included, without wrapping round; with no
    // match the position is the end. An unknown field is refused before the pending change is
    // stored. A pending new record is stored first and becomes current, so the search then starts
    // at that last row. Null fields match nothing, not even the empty text.
    void find(const QString& field, const QString& sought)
    {
        const int c = column(field);
        store();
        while (current < snapshot.size() &&
               !(snapshot[current].values[c] && sameText(*snapshot[current].values[c], sought)))
            ++current;
    }
    Value field(const QString& name) const
    {
        const int c = column(name);
        if (atEnd())
            throw Refused{};
        return pending ? pending->values[c] : snapshot[current].values[c];
    }
    void setField(const QString& name, const Value& value)
    {
        const int c = column(name);
        if (atEnd())
            throw Refused{};
        // The first change to a field copies the whole row, so that later reads see the edit while
        // the snapshot keeps the values as read, which store needs for its check.
        if (!pending)
            pending = Pending{false, snapshot[current].values};
        pending->values[c] = value;
    }
    void addNew()
    {
        store();
        // All fields start as Null. The position is left alone, so cancelling the new record
        // returns to the row that was current before.
        pending = Pending{true, Values(Columns)};
    }
    // Drops any unsaved edits along with the row. The position index stays, so the next row
    // becomes current, or the end if the last row was deleted.
    void remove()
    {
        if ((pending && pending->isNew) || atEnd())
            throw Refused{};
        const auto row = tableRowOf(snapshot[current]);
        if (row == table.end())
            refuseChangedElsewhere();
        table.erase(row);
        snapshot.erase(snapshot.begin() + std::ptrdiff_t(current));
        pending.reset();
    }
};

} // namespace

// The table as another program sees it, for writing rows behind the record set's back and checking them.
class RawTable
{
public:
    virtual ~RawTable() = default;
    virtual std::int64_t insert(const Values& values) = 0;
    virtual void remove(std::int64_t rowid) = 0;
    virtual void setAge(std::int64_t rowid, const Value& age) = 0;
    // Gives the rows in row id order. Checker::compare matches them with the model's table by
    // index, and the model appends new rows at the end, so both must keep this order.
    virtual std::vector<Values> rows() = 0;
    virtual void clear() = 0;
};

namespace {

// Works through the same SQLite handle as the engine under test. The handle is borrowed and must
// stay open while this object is used.
class FileTable : public RawTable
{
public:
    explicit FileTable(sqlite3* db) : m_db(db) {}

    std::int64_t insert(const Values& values) override
    {
        sqlite3_stmt* stmt = prepare("INSERT INTO vitacard (Name, age, address, phone, email, sex, Who) "
                                     "VALUES (?, ?, ?, ?, ?, ?, ?)");
        for (int i = 0; i < Columns; ++i) {
            const QByteArray text = values[i] ? values[i]->toUtf8() : QByteArray();
            // A parameter left unbound is stored as NULL, which is how Null differs from the empty
            // text here. SQLITE_TRANSIENT makes SQLite copy the bytes; it is needed because text
            // is gone by the time the statement is stepped.
            if (values[i])
                sqlite3_bind_text(stmt, i + 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        }
        const int rc = sqlite3_step(stmt);
        sqlite3_finalize(stmt);
        if (rc != SQLITE_DONE)
            throw DatabaseError(QStringLiteral("inserting a row failed"));
        return sqlite3_last_insert_rowid(m_db);
    }
    void remove(std::int64_t rowid) override { change("DELETE FROM vitacard WHERE rowid = ?", rowid, Null); }
    void setAge(std::int64_t rowid, const Value& age) override
    {
        // The numbered parameters put the row id first, as in the DELETE, so that change can bind
        // it at 1 for both statements.
        change("UPDATE vitacard SET age = ?2 WHERE rowid = ?1", rowid, age);
    }
    std::vector<Values> rows() override
    {
        sqlite3_stmt* stmt =
            prepare("SELECT Name, age, address, phone, email, sex, Who FROM vitacard ORDER BY rowid");
        std::vector<Values> rows;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            Values row;
            for (int i = 0; i < Columns; ++i) {
                // The type is checked first so that NULL does not come back as an empty text.
                // Passing the byte length keeps a text with U+0000 inside whole; a plain C string
                // would end there.
                if (sqlite3_column_type(stmt, i) == SQLITE_NULL)
                    row.push_back(Null);
                else
                    row.push_back(
                        QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, i)),
                                          sqlite3_column_bytes(stmt, i)));
            }
            rows.push_back(std::move(row));
        }
        sqlite3_finalize(stmt);
        return rows;
    }
    void clear() override
    {
        sqlite3_stmt* stmt = prepare("DELETE FROM vitacard");
        sqlite3_step(stmt);
        sqlite3_finalize(stmt);
    }

private:
    // The caller must finalize the statement it gets.
    sqlite3_stmt* prepare(const char* sql) const
    {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(m_db, sql, -1, &stmt, nullptr) != SQLITE_OK)
            throw DatabaseError(QString::fromUtf8(sqlite3_errmsg(m_db)));
        return stmt;
    }
    void change(const char* sql, std::int64_t rowid, const Value& value)
    {
        sqlite3_stmt* stmt = prepare(sql);
        sqlite3_bind_int64(stmt, 1, rowid);
        const QByteArray text = value ? value->toUtf8() : QByteArray();
        // The DELETE has one parameter and takes no value. For the UPDATE, a Null value leaves the
        // second parameter unbound, which sets the age to NULL.
        if (value && sqlite3_bind_parameter_count(stmt) == 2)
            sqlite3_bind_text(stmt, 2, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        const int rc = sqlite3_step(stmt);
        // Finalized before the result is looked at, so the statement is released on the failing
        // path too.
        sqlite3_finalize(stmt);
        if (rc != SQLITE_DONE)
            throw DatabaseError(QStringLiteral("changing a row failed"));
    }

    sqlite3* m_db;
};

// Uses a connection of its own, so its writes reach the table from a different session than the
// engine's.
class ServerTable : public RawTable
{
public:
    explicit ServerTable(const QString& setting) : m_conn(setting) {}

    std::int64_t insert(const Values& values) override
    {
        const auto result =
            m_conn.exec(QStringLiteral("INSERT INTO vitacard (\"Name\", age, address, phone, email, "
                                       "sex, \"Who\") VALUES ($1, $2, $3, $4, $5, $6, $7) RETURNING rowid"),
                        values);
        return RawServerConnection::rows(result)[0][0]->toLongLong();
    }
    void remove(std::int64_t rowid) override
    {
        m_conn.exec(QStringLiteral("DELETE FROM vitacard WHERE rowid = $1"), {QString::number(rowid)});
    }
    void setAge(std::int64_t rowid, const Value& age) override
    {
        m_conn.exec(QStringLiteral("UPDATE vitacard SET age = $2 WHERE rowid = $1"),
                    {QString::number(rowid), age});
    }
    std::vector<Values> rows() override
    {
        return RawServerConnection::rows(m_conn.exec(QStringLiteral(
            "SELECT \"Name\", age, address, phone, email, sex, \"Who\" FROM vitacard ORDER BY rowid")));
    }
    // Row ids start again at 1, so that the model can follow them.
    void clear() override { m_conn.exec(QStringLiteral("TRUNCATE vitacard RESTART IDENTITY")); }

private:
    RawServerConnection m_conn;
};

// Plays one input against the record set and the model. The engine, raw table and bytes are
// borrowed and must outlive it.
class Checker
{
public:
    Checker(Engine& engine, RawTable& raw, bool onServer, Bytes& bytes)
        : m_raw(raw), m_engine(engine), m_bytes(bytes)
    {
        m_model.onServer = onServer;
    }

    // Returns an empty text when both sides agreed to the end, otherwise the operations so far and
    // the difference. A DatabaseError that arrives here came from outside both, such as from
    // opening the record set, a raw write or a comparison, where no refusal is expected.
    QString run()
    {
        try {
            return runSteps();
        } catch (const DatabaseError& error) {
            return failure(QStringLiteral("unexpected failure: ") + error.message());
        }
    }

private:
    QString runSteps()
    {
        // The rows in the table before the record set opens.
        const int initial = m_bytes.next() % 8;
        for (int i = 0; i < initial; ++i)
            insertBehind(m_bytes.row());
        m_trace << QStringLiteral("%1 rows in the table; open").arg(initial);
        // The snapshot is copied just before the record set opens, with no write between, so both
        // start from the same rows.
        m_model.snapshot = m_model.table;
        m_records = std::make_unique<RecordSet>(m_engine, QStringLiteral("vitacard"), ProfileFields::All);
        if (QString difference = compare(); !difference.isEmpty())
            return failure(difference);

        // Each step takes at least one byte, so the loop ends with the input. If only one byte is
        // left, the operation reads as 0, MoveFirst.
        while (!m_bytes.done()) {
            if (QString difference = step(); !difference.isEmpty())
                return failure(difference);
            if (QString difference = compare(); !difference.isEmpty())
                return failure(difference);
        }
        return QString();
    }

    QString failure(const QString& difference) const
    {
        return m_trace.join(u'\n') + QStringLiteral("\n=> ") + difference;
    }

    // Runs one operation on both; they must agree on whether it was refused.
    template <typename Real, typename Modelled>
    QString both(const QString& what, Real real, Modelled modelled)
    {
        // Noted before the operation runs, so the trace ends with the one that failed.
        m_trace << what;
        bool realRefused = false, modelRefused = false;
        try {
            real();
        } catch (const DatabaseError&) {
            // Only a DatabaseError counts as a refusal; other exceptions pass through.
            realRefused = true;
        }
        try {
            modelled();
        } catch (const Model::Refused&) {
            modelRefused = true;
        }
        if (realRefused != modelRefused)
            return QStringLiteral("%1 was %2 by the record set but should have been %3")
                .arg(what, realRefused ? QStringLiteral("refused") : QStringLiteral("accepted"),
                     modelRefused ? QStringLiteral("refused") : QStringLiteral("accepted"));
        return QString();
    }

    QString step()
    {
        RecordSet& r = *m_records;
        Model& m = m_model;
        // The field is read for each step, even when the operation ignores it, and before the
        // operation. The bytes 3, 2, 5 give the field "age", the operation Find and the sample
        // "Ann".
        const QString field = QString::fromLatin1(FieldNames[m_bytes.next() % std::size(FieldNames)]);
        switch (m_bytes.next() % 13) {
        case 0:
            return both(
                "MoveFirst", [&] { r.MoveFirst(); }, [&] { m.moveFirst(); });
        case 1:
            return both(
                "MoveNext", [&] { r.MoveNext(); }, [&] { m.moveNext(); });
        case 2: {
            const Value sought = m_bytes.value();
            // Find takes a text, so a Null choice searches for the empty text.
            const QString text = sought.value_or(QString(""));
            return both(
                QStringLiteral("Find %1 %2").arg(field, show(text)), [&] { r.Find(field, text); },
                [&] { m.find(field, text); });
        }
        case 3: {
            Value real, modelled;
            QString refused = both(
                QStringLiteral("Field %1").arg(field), [&] { real = r.Field(field); },
                [&] { modelled = m.field(field); });
            // When both sides refused, both values are still Null and compare equal.
            if (refused.isEmpty() && real != modelled)
                return QStringLiteral("Field %1 read %2, expected %3").arg(field, show(real), show(modelled));
            return refused;
        }
        case 4:
        case 5: {
            const Value value = m_bytes.value();
            return both(
                QStringLiteral("SetField %1 %2").arg(field, show(value)), [&] { r.SetField(field, value); },
                [&] { m.setField(field, value); });
        }
        case 6:
            return both(
                "AddNew", [&] { r.AddNew(); }, [&] { m.addNew(); });
        case 7:
            return both(
                "Update", [&] { r.Update(); }, [&] { m.store(); });
        case 8:
            // Dropping the pending change is all there is to cancelling; it is accepted even with
            // nothing pending.
            return both(
                "CancelUpdate", [&] { r.CancelUpdate(); }, [&] { m.pending.reset(); });
        case 9:
            return both(
                "Delete", [&] { r.Delete(); }, [&] { m.remove(); });
        case 10: {
            const Values row = m_bytes.row();
            m_trace << QStringLiteral("a row inserted behind the record set");
            insertBehind(row);
            return QString();
        }
        case 11: {
            // An empty table has no row to pick, and the remainder below would divide by zero.
            if (m.table.empty())
                return QString();
            const std::size_t index = m_bytes.next() % m.table.size();
            m_trace << QStringLiteral("table row %1 deleted behind the record set").arg(index);
            m_raw.remove(m.table[index].rowid);
            // The model's snapshot is left as it is: the record set is not told of the deletion,
            // and must find out when it next stores or deletes that row.
            m.table.erase(m.table.begin() + std::ptrdiff_t(index));
            return QString();
        }
        default: {
            if (m.table.empty())
                return QString();
            const std::size_t index = m_bytes.next() % m.table.size();
            const Value value = writable({m_bytes.value()})[0];
            m_trace << QStringLiteral("table row %1 given the age %2 behind the record set")
                           .arg(index)
                           .arg(show(value));
            m_raw.setAge(m.table[index].rowid, value);
            // Index 1 is the age. A snapshot row with the old age no longer matches, so a later
            // Update or Delete of it must be refused; giving the same age again changes nothing.
            m.table[index].values[1] = value;
            return QString();
        }
        }
    }

    // Returns the first difference, or an empty text. The end is compared first because reading a
    // field there is refused. Fields are read through any pending change, while the table is read
    // raw, so an edit that reached storage too early, or was lost, shows up.
    QString compare()
    {
        RecordSet& r = *m_records;
        if (r.AtEOF() != m_model.atEnd())
            return QStringLiteral("AtEOF is %1").arg(r.AtEOF());
        if (r.RecordCount() != int(m_model.snapshot.size()))
            return QStringLiteral("RecordCount is %1, expected %2")
                .arg(r.RecordCount())
                .arg(m_model.snapshot.size());
        if (r.HasPendingChange() != m_model.pending.has_value())
            return QStringLiteral("a pending change is %1").arg(r.HasPendingChange() ? "there" : "missing");
        if (!m_model.atEnd()) {
            for (int c = 0; c < Columns; ++c) {
                const Value real = r.Field(ProfileFields::All[c]);
                const Value modelled = m_model.field(ProfileFields::All[c]);
                if (real != modelled)
                    return QStringLiteral("field %1 is %2, expected %3")
                        .arg(ProfileFields::All[c], show(real), show(modelled));
            }
        }
        const std::vector<Values> stored = tableRows();
        if (stored.size() != m_model.table.size())
            return QStringLiteral("the table holds %1 rows, expected %2")
                .arg(stored.size())
                .arg(m_model.table.size());
        for (std::size_t i = 0; i < stored.size(); ++i)
            if (stored[i] != m_model.table[i].values)
                return QStringLiteral("table row %1 differs").arg(i);
        return QString();
    }

    // Rows written by someone else: in the table, not in the snapshot. The server cannot hold U+0000,
    // so another program writing there writes none.
    Values writable(Values values) const
    {
        // This applies only to writes from behind. A U+0000 set through the record set is left in
        // place, so that its refusal is tested.
        if (m_model.onServer)
            for (Value& value : values)
                if (value)
                    value->replace(QChar(0), QChar(0xfffd));
        return values;
    }
    void insertBehind(const Values& written)
    {
        const Values values = writable(written);
        const std::int64_t rowid = m_raw.insert(values);
        // The row id comes from the real table, and the server's count goes on from it: after a
        // row inserted behind gets 5, the model expects 6 for the next record stored.
        m_model.lastIssued = std::max(m_model.lastIssued, rowid);
        m_model.table.push_back({rowid, values});
    }
    std::vector<Values> tableRows() const { return m_raw.rows(); }

    RawTable& m_raw;
    Engine& m_engine;
    Bytes& m_bytes;
    Model m_model;
    // Made in runSteps once the first rows are in the table, as the record set is expected to hold
    // the rows present when it opens.
    std::unique_ptr<RecordSet> m_records;
    QStringList m_trace;
};

// Prefers /dev/shm, which Linux keeps in memory, so the many small writes to the file need not
// reach a disk.
QString scratchTemplate()
{
    const QDir memory(QStringLiteral("/dev/shm"));
    const QString base = memory.exists() ? memory.path() : QDir::tempPath();
    return QDir(base).filePath(QStringLiteral("vitacard-model-XXXXXX"));
}

} // namespace

// A non-empty setting selects the server, an empty one a new encrypted file in the scratch folder.
// Exactly one of m_server and m_file is set afterwards, and run chooses its engine by that.
RecordSetModelCheck::RecordSetModelCheck(const QString& serverSetting) : m_folder(scratchTemplate())
{
    if (!serverSetting.isEmpty()) {
        m_server = PostgresEngine::connect(serverSetting);
        const TableShape tables[] = {{QStringLiteral("vitacard"), ProfileFields::All},
                                     {QStringLiteral("Login"), AccountFields::All}};
        m_server->prepareTables(tables);
        m_raw = std::make_unique<ServerTable>(serverSetting);
        return;
    }
    const QString path = QDir(m_folder.path()).filePath(DatabaseFileName);
    Connection::create(path, Password);
    // The engine and the raw table both use this connection's handle, so the connection must stay
    // open as long as either is in use.
    m_connection = std::make_unique<Connection>(Connection::open(path, Password));
    m_file = std::make_unique<SqlCipherEngine>(m_connection->handle());
    m_raw = std::make_unique<FileTable>(m_connection->handle());
}

// Defined here because RawTable is only complete in this source, and destroying m_raw needs the
// complete type.
RecordSetModelCheck::~RecordSetModelCheck() = default;

// Can be called repeatedly on one object: the connection and engine are reused, while the rows,
// the model and the record set start afresh, so what an input does should not depend on earlier
// ones. Empty input still opens an empty table and compares once.
QString RecordSetModelCheck::run(const std::uint8_t* data, std::size_t size)
{
    m_raw->clear();
    Bytes bytes(data, size);
    Engine& engine = m_server ? static_cast<Engine&>(*m_server) : *m_file;
    Checker checker(engine, *m_raw, m_server != nullptr, bytes);
    return checker.run();
}
