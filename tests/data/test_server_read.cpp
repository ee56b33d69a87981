// The server engine's whole-table read, streamed as the rows arrive: the snapshot and the row-by-row read
// (what an export walks) hold exactly what a plain libpq reader of the table sees, in row-id order, Null
// apart from an empty text; and a reader that stops part way leaves the connection ready for the next
// statement.
#include "data/database_error.h"
#include "data/packed_rows.h"
#include "data/postgres_engine.h"
#include "data/schema.h"
#include "support/test_server.h"

#include <QTest>
#include <stdexcept>

namespace {

const TableShape Profiles = Schema::shape(Schema::Profiles);
const TableShape Accounts = Schema::shape(Schema::Accounts);

Value ValueOf(const StoredValue& stored)
{
    return stored ? Value(QString::fromUtf8(stored->data(), qsizetype(stored->size()))) : Null;
}

} // namespace

class TestServerRead : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestServerDatabase> m_database;
    std::unique_ptr<PostgresEngine> m_engine;

    // The table as another program reads it: text results, in row-id order.
    std::vector<std::vector<Value>> plainRows(const QString& table) const { return m_database->rows(table); }

private slots:
    void init()
    {
        m_database = std::make_unique<TestServerDatabase>();
        m_engine = PostgresEngine::connect(m_database->setting());
        const TableShape tables[] = {Profiles, Accounts};
        m_engine->prepareTables(tables);
    }
    void cleanup()
    {
        m_engine.reset();
        m_database.reset();
    }

    void everyRowIsReadAsStored()
    {
        const QString huge(3 * 1024 * 1024 / 2, QChar(u'\u00e9')); // longer than a storage block
        // Rowids out of order, negative, with gaps; Null and empty in every place; the characters a text
        // COPY would escape.
        m_database->insertRow(QStringLiteral("vitacard"),
                              {QStringLiteral("high"), Null, QString(), QStringLiteral("a\tb"), Null,
                               QStringLiteral("x"), QStringLiteral("line\nbreak")},
                              900);
        m_database->insertRow(QStringLiteral("vitacard"),
                              {QString(), QStringLiteral("\\N"), Null, Null, QStringLiteral("\\"), QString(),
                               QStringLiteral("\r")},
                              -7);
        m_database->insertRow(QStringLiteral("vitacard"),
                              {QString::fromUtf8("Zo\xC3\xAB \xF0\x9F\x98\x80"), QStringLiteral("30"), huge,
                               QString(), QString(), QString(), Null},
                              3);
        for (int i = 0; i < 50; ++i)
            m_database->insertRow(QStringLiteral("vitacard"), {QStringLiteral("n%1").arg(i)}, 1000 + 2 * i);
        m_database->execute(QStringLiteral("DELETE FROM vitacard WHERE rowid = 1010"));
        const std::vector<std::vector<Value>> expected = plainRows(QStringLiteral("vitacard"));
        QCOMPARE(expected.size(), std::size_t(52));

        PackedRows store;
        std::vector<PackedRows::Ref> refs;
        m_engine->readRows(Profiles, store, refs);
        QCOMPARE(refs.size(), expected.size());
        std::vector<std::int64_t> rowids;
        for (std::size_t r = 0; r < refs.size(); ++r) {
            rowids.push_back(store.rowid(refs[r]));
            for (int f = 0; f < int(Profiles.columns.size()); ++f)
                QCOMPARE(store.field(refs[r], f), expected[r][std::size_t(f)]);
        }
        QVERIFY(std::is_sorted(rowids.begin(), rowids.end()));
        QCOMPARE(rowids.front(), std::int64_t(-7));
        QCOMPARE(rowids[1], std::int64_t(3));

        std::size_t visited = 0;
        m_engine->visitRows(Profiles, [&](std::span<const StoredValue> values) {
            QCOMPARE(values.size(), std::size_t(Profiles.columns.size()));
            for (std::size_t f = 0; f < values.size(); ++f)
                QCOMPARE(ValueOf(values[f]), expected[visited][f]);
            ++visited;
        });
        QCOMPARE(visited, expected.size());

        // An empty table reads as empty.
        PackedRows none;
        std::vector<PackedRows::Ref> noRefs;
        m_engine->readRows(Accounts, none, noRefs);
        QVERIFY(noRefs.empty());
    }

    void readerThatStopsLeavesTheConnectionReady()
    {
        // More than the socket holds at once, so that most of the copy is still on its way.
        const QString text(200, u'x');
        m_database->execute(
            QStringLiteral("INSERT INTO vitacard (\"Name\", address) SELECT 'n' || i, '%1' FROM "
                           "generate_series(1, 20000) AS i")
                .arg(text));
        int seen = 0;
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 m_engine->visitRows(Profiles, [&](std::span<const StoredValue>) {
                                     if (++seen == 2)
                                         throw std::runtime_error("the disk is full");
                                 }));
        QCOMPARE(seen, 2);
        // The same connection goes on: a statement, and the whole read again.
        QCOMPARE(m_engine->countRows(Profiles), std::int64_t(20000));
        PackedRows store;
        std::vector<PackedRows::Ref> refs;
        m_engine->readRows(Profiles, store, refs);
        QCOMPARE(refs.size(), std::size_t(20000));
        QCOMPARE(store.field(refs.back(), 0), Value(QStringLiteral("n20000")));
        const std::int64_t id = m_engine->insertRow(Profiles, std::vector<StoredValue>(7, std::nullopt));
        QVERIFY(m_engine->rowExists(Profiles, id));
    }

    void missingTableIsAMessageAndTheConnectionGoesOn()
    {
        const TableShape missing{QStringLiteral("no_such_table"), {QStringLiteral("a")}};
        PackedRows store;
        std::vector<PackedRows::Ref> refs;
        try {
            m_engine->readRows(missing, store, refs);
            QFAIL("a missing table was read");
        } catch (const DatabaseError& error) {
            QVERIFY2(
                error.message().startsWith(QLatin1String("The table \"no_such_table\" cannot be read: ")),
                qPrintable(error.message()));
            QVERIFY2(error.message().contains(QLatin1String("does not exist")), qPrintable(error.message()));
        }
        QCOMPARE(m_engine->countRows(Profiles), std::int64_t(0));
    }
};

QTEST_GUILESS_MAIN(TestServerRead)

#include "test_server_read.moc"
