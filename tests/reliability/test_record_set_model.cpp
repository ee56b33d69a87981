// The record sets against a plain model of their behaviour: the fuzzer's regression inputs, and a few
// thousand seeded random operation sequences.
#include "data/database.h"
#include "data/database_error.h"
#include "record_set_model.h"
#include "support/test_program.h"
#include "support/test_server.h"

#include <QDir>
#include <QRandomGenerator>
#include <QTest>

// Replays byte strings through one shared RecordSetModelCheck, which returns a text describing
// where record set and model part, or an empty one when they agree. The check is built once, on
// the file engine or on a test server, and serves both the stored inputs and the generated ones.
// Two further tests bypass it and spell out single behaviours on databases of their own, comparing
// the rows read back through TestProgram.
class TestRecordSetModel : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestServerDatabase> m_server;
    // Declared after m_server, so that even without cleanupTestCase it is destroyed before the
    // database whose setting it was given.
    std::unique_ptr<RecordSetModelCheck> m_check;

private slots:
    // On the engine the environment names (VITACARD_TEST_ENGINE): the file, or the server.
    void initTestCase()
    {
        if (TestProgram::serverEngine()) {
            m_server = std::make_unique<TestServerDatabase>();
            m_check = std::make_unique<RecordSetModelCheck>(m_server->setting());
        } else {
            m_check = std::make_unique<RecordSetModelCheck>();
        }
    }
    void cleanupTestCase()
    {
        m_check.reset();
        m_server.reset();
    }

    void regressionInputsAgreeWithTheModel_data()
    {
        QTest::addColumn<QString>("path");
        const QDir corpus(QStringLiteral(RECORD_SET_CORPUS));
        for (const QFileInfo& file : corpus.entryInfoList(QDir::Files, QDir::Name))
            QTest::newRow(qPrintable(file.fileName())) << file.filePath();
        // Skipping here keeps the test from running without a data row, where QFETCH would have no
        // path to fetch.
        if (corpus.isEmpty(QDir::Files))
            QSKIP("no regression inputs");
    }
    void regressionInputsAgreeWithTheModel()
    {
        QFETCH(QString, path);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray input = file.readAll();
        const QString difference =
            m_check->run(reinterpret_cast<const std::uint8_t*>(input.constData()), std::size_t(input.size()));
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }

    // What the model found, spelled out.
    void moveNextFromANewRecordStoresItAndReachesTheEnd()
    {
        TestProgram program;
        program.addProfile(QStringLiteral("one"));
        program.addProfile(QStringLiteral("two"));
        Database db;
        program.openDatabase(db);
        RecordSet& profiles = db.ProfileRecords();
        profiles.MoveFirst();
        profiles.AddNew();
        profiles.SetField("name", QStringLiteral("three"));
        profiles.MoveNext(); // from the new record, which now stands last
        QVERIFY(profiles.AtEOF());
        QCOMPARE(profiles.RecordCount(), 3);
        // Read back outside the record set: MoveNext alone stored the pending record, as Update
        // was not called.
        QCOMPARE(program.rows("vitacard").back()[0], Value("three"));
    }

    void recordReplacedElsewhereIsNeitherChangedNorDeleted()
    {
        TestProgram program;
        program.addProfile(QStringLiteral("one"));
        program.addProfile(QStringLiteral("last"));
        // Both are opened before the replacement, so that mine starts from the table as it was
        // with "last" in it.
        Database mine, other;
        program.openDatabase(mine);
        program.openDatabase(other);
        // The other copy deletes the last record and adds one, which takes the freed row number.
        other.ProfileRecords().MoveFirst();
        other.ProfileRecords().Find("Name", "last");
        other.ProfileRecords().Delete();
        other.ProfileRecords().AddNew();
        other.ProfileRecords().SetField("Name", QStringLiteral("newcomer"));
        other.ProfileRecords().Update();

        RecordSet& profiles = mine.ProfileRecords();
        profiles.MoveFirst();
        profiles.Find("Name", "last");
        profiles.SetField("age", QStringLiteral("99"));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, profiles.Update());
        // Drops the refused edit, so that Delete is tried on its own and not with a change still
        // pending.
        profiles.CancelUpdate();
        QVERIFY_THROWS_EXCEPTION(DatabaseError, profiles.Delete());
        const std::vector<Row> rows = program.rows("vitacard");
        QCOMPARE(rows.size(), std::size_t(2));
        // The newcomer sits under the old row number, so a match by number alone would have given
        // it age 99 or removed it, leaving one row.
        QCOMPARE(rows[1][0], Value("newcomer"));
        QCOMPARE(rows[1][1], Null); // the age was never set
    }

    void randomSequencesAgreeWithTheModel()
    {
        // The fixed seed makes each run produce the same sequences, so a reported sequence number
        // can be reproduced.
        QRandomGenerator random(20240601);
        for (int sequence = 0; sequence < 3000; ++sequence) {
            // bounded(160) yields 0 to 159, giving inputs of 16 to 175 bytes; the loop below fills
            // every byte left uninitialized here.
            QByteArray input(16 + random.bounded(160), Qt::Uninitialized);
            for (char& byte : input)
                byte = char(random.bounded(256));
            const QString difference = m_check->run(reinterpret_cast<const std::uint8_t*>(input.constData()),
                                                    std::size_t(input.size()));
            // The hex text holds the whole input, enough to rebuild it as a corpus file.
            QVERIFY2(difference.isEmpty(),
                     qPrintable(QStringLiteral("sequence %1 (%2):\n%3")
                                    .arg(sequence)
                                    .arg(QString::fromLatin1(input.toHex()), difference)));
        }
    }
};

QTEST_GUILESS_MAIN(TestRecordSetModel)
#include "test_record_set_model.moc"
