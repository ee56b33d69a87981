// The record sets: a static snapshot with a shared current record, changes stored at once. The same cases
// run on the encrypted file and on the database server (VITACARD_TEST_ENGINE).
#include "data/connection.h"
#include "data/database.h"
#include "data/database_error.h"
#include "support/test_program.h"

#include <QTest>
#include <memory>
#include <sqlcipher/sqlite3.h>

// Drives record sets through real tables: cases fill the tables through TestProgram, open a
// Database over them, move and change a RecordSet, then check what the set shows and, where
// storing matters, what the tables hold. Rows meant to be in the snapshot must be written before
// open(); later ones appear only after a requery or another open(). rows() and storedNames() read
// past the record set, so a change that reached only the snapshot is noticed. init() and cleanup()
// run around each case and each of its data rows, so nothing carries over between them.
class TestRecordSet : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestProgram> m_program;
    // Declared after m_program so that it is destroyed first, the same order cleanup() follows.
    std::unique_ptr<Database> m_db;

    // May be called again within a case: that gives a new snapshot of the tables. References taken
    // earlier from profiles() or accounts() must not be used afterwards.
    void open()
    {
        // The assignment destroys the former Database before the new one is opened on the next
        // line.
        m_db = std::make_unique<Database>();
        m_program->openDatabase(*m_db);
    }
    // Asks m_db on each call instead of keeping a reference, so it follows when open() replaces
    // the Database. m_db is null until the first open(), so that must come before.
    RecordSet& profiles() { return m_db->ProfileRecords(); }
    RecordSet& accounts() { return m_db->AccountRecords(); }
    // Reads the first column straight from the table. Null is written as "<null>" so that a
    // comparison of lists can tell it from an empty name.
    QStringList storedNames()
    {
        QStringList names;
        for (const Row& row : m_program->rows(QStringLiteral("vitacard")))
            names << row[0].value_or(QStringLiteral("<null>"));
        return names;
    }

private slots:
    void init() { m_program = std::make_unique<TestProgram>(); }
    void cleanup()
    {
        m_db.reset();
        m_program.reset();
    }

    void fieldNamesIgnoreLetterCase()
    {
        m_program->addProfile(QStringLiteral("Ann"));
        m_program->addAccount(QStringLiteral("admin"), QStringLiteral("pw"));
        open();
        QCOMPARE(profiles().Field("Name"), Value("Ann"));
        QCOMPARE(profiles().Field("name"), Value("Ann"));
        QCOMPARE(accounts().Field("User"), accounts().Field("user"));
        // An unknown field throws instead of reading as Null, so a misspelt name cannot pass for a
        // missing value.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, profiles().Field("nickname"));
    }

    void emptyTableStandsAtItsEnd()
    {
        open();
        QVERIFY(profiles().AtEOF());
        QCOMPARE(profiles().RecordCount(), 0);
        // Moving in an empty table is allowed and leaves the set at its end; reading or deleting a
        // record there throws.
        profiles().MoveFirst();
        QVERIFY(profiles().AtEOF());
        QVERIFY_THROWS_EXCEPTION(DatabaseError, profiles().Field("Name"));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, profiles().Delete());
    }

    void findStartsAtTheCurrentRecord()
    {
        for (const char* name : {"x", "y", "X", "z"})
            m_program->addProfile(QString::fromLatin1(name));
        open();
        profiles().MoveFirst();
        profiles().MoveNext(); // on "y"
        profiles().Find("name", "x");
        QCOMPARE(profiles().Field("Name"), Value("X")); // the third record, not the first
        profiles().Find("name", "x");                   // from the found record itself
        QCOMPARE(profiles().Field("Name"), Value("X"));
        // Stepping past the match is what lets the search go on. From "z" no "x" follows, and Find
        // does not wrap round to the first record but stops at the end.
        profiles().MoveNext();
        profiles().Find("name", "x");
        QVERIFY(profiles().AtEOF());
        QVERIFY_THROWS_EXCEPTION(DatabaseError, profiles().Field("Name"));
    }

    void findComparesWithoutLetterCase_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("sought");
        QTest::addColumn<bool>("found");
        QTest::newRow("same") << "Ann"
                              << "Ann" << true;
        QTest::newRow("upper") << "Ann"
                               << "ANN" << true;
        QTest::newRow("accented") << "Élodie Ørsted"
                                  << "élodie øRSTED" << true;
        QTest::newRow("greek") << "ΣΟΦΙΑ"
                               << "σοφια" << true;
        QTest::newRow("trailing space") << "Ann"
                                        << "Ann " << false;
        QTest::newRow("apostrophe") << "O'Brien"
                                    << "o'brien" << true;
        QTest::newRow("quotes and sql") << "a' OR '1'='1"
                                        << "a' or '1'='1" << true;
        // Text is compared whole and as it stands: "%" is an ordinary character here, and further
        // down "ann" is not enough to find "Anna".
        QTest::newRow("not a pattern") << "Ann"
                                       << "A%" << false;
        // U+10400 and U+10428 are the capital and small form of one letter, each held as two
        // UTF-16 units. Folding unit by unit would not pair them.
        QTest::newRow("beyond the basic plane")
            << QString::fromUtf8("\U00010400x") << QString::fromUtf8("\U00010428X") << true;
        // The Kelvin sign U+212A folds to a plain "k", so text in pure ASCII can match a stored
        // name that is not.
        QTest::newRow("kelvin sign") << QString::fromUtf8("\u212Aim") << "kim" << true;
        // Only foldings of one character to one character count. "ß" would have to become two
        // letters to equal "SS", so neither direction matches, while the capital U+1E9E folds to
        // the single "ß" and does.
        QTest::newRow("no full folding") << QString::fromUtf8("Straße") << "STRASSE" << false;
        QTest::newRow("no full folding, sought") << "STRASSE" << QString::fromUtf8("straße") << false;
        QTest::newRow("capital sharp s")
            << QString::fromUtf8("STRA\u1E9EE") << QString::fromUtf8("straße") << true;
        // An empty name is a value and is found by empty text, unlike Null, which no search finds.
        QTest::newRow("empty") << ""
                               << "" << true;
        // A leading U+FEFF belongs to the name and is not dropped as a byte order mark, so the
        // search must include it to match.
        const QString bom(QChar(0xFEFF));
        QTest::newRow("leading U+FEFF, sought with it") << bom + "Ann" << bom + "aNN" << true;
        QTest::newRow("leading U+FEFF, sought without it") << bom + "Ann"
                                                           << "ann" << false;
        QTest::newRow("longer stored") << "Anna"
                                       << "ann" << false;
        QTest::newRow("lone surrogate") << "Ann" << QString(QChar(0xD800)) << false;
        // Sought as it would be stored: the lone surrogate becomes U+FFFD.
        QTest::newRow("lone surrogate, stored replaced")
            << QString::fromUtf8("Ann\uFFFD") << "aNN" + QString(QChar(0xD800)) << true;
    }
    void findComparesWithoutLetterCase()
    {
        QFETCH(QString, stored);
        QFETCH(QString, sought);
        QFETCH(bool, found);
        // This row comes first so that a match makes Find move: a search that stayed put would
        // leave "first" as the current name.
        m_program->addProfile(QStringLiteral("first"));
        m_program->addProfile(stored);
        open();
        profiles().MoveFirst();
        profiles().Find("name", sought);
        QCOMPARE(!profiles().AtEOF(), found);
        if (found)
            QCOMPARE(profiles().Field("Name"), Value(stored));
    }

    // Every match, from the first record on, of a Find made before the change (the first Find on a field
    // prepares what the later ones use) and repeated after it.
    void findAfterEachChangeFindsWhatAScanFinds_data()
    {
        // A change is a verb and, where it needs one, the name of the row it acts on. The expected
        // names are in table order: with Ann, bob, ANN, carl, ann, "update bob" turns the second
        // row into aNN and gives Ann, aNN, ANN, ann.
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("none") << "none" << QStringList{"Ann", "ANN", "ann"};
        QTest::newRow("added") << "add" << QStringList{"Ann", "ANN", "ann", "aNN"};
        QTest::newRow("updated into a match") << "update bob" << QStringList{"Ann", "aNN", "ANN", "ann"};
        QTest::newRow("updated out of a match") << "update ANN" << QStringList{"Ann", "ann"};
        QTest::newRow("other field updated") << "age ANN" << QStringList{"Ann", "ANN", "ann"};
        // Deleting bob moves the rows behind it up one place, so anything a search remembers by
        // position has to move with them.
        QTest::newRow("deleted before a match") << "delete bob" << QStringList{"Ann", "ANN", "ann"};
        QTest::newRow("deleted at a match") << "delete ANN" << QStringList{"Ann", "ann"};
        QTest::newRow("deleted after a match") << "delete carl" << QStringList{"Ann", "ANN", "ann"};
        QTest::newRow("deleted elsewhere, dropped") << "gone bob" << QStringList{"Ann", "ANN", "ann"};
        QTest::newRow("changed elsewhere, reopened")
            << "reopen carl" << QStringList{"Ann", "ANN", "aNN", "ann"};
    }
    void findAfterEachChangeFindsWhatAScanFinds()
    {
        QFETCH(QString, change);
        QFETCH(QStringList, found);
        for (const char* name : {"Ann", "bob", "ANN", "carl", "ann"})
            m_program->addProfile(QString::fromLatin1(name));
        open();
        // Walks by exact comparison, not with Find: a search for "ANN" would stop at "Ann", and
        // the search under test should not choose the row. The name must exist, or the walk
        // reaches the end and Field throws.
        const auto moveTo = [&](const QString& name) {
            for (profiles().MoveFirst(); profiles().Field("Name") != Value(name);)
                profiles().MoveNext();
        };
        // Collects the matches by finding, noting, stepping on and finding again. Without the
        // MoveNext the loop would not end, since Find starts at the current record and would
        // return the same one.
        const auto matches = [&] {
            QStringList names;
            profiles().MoveFirst();
            for (profiles().Find("name", "ann"); !profiles().AtEOF(); profiles().Find("name", "ann")) {
                names << *profiles().Field("Name");
                profiles().MoveNext();
            }
            return names;
        };
        matches();
        // "update bob" gives what = "update" and name = "bob". "none" and "add" leave name empty,
        // and "none" enters no branch below.
        const QString what = change.section(' ', 0, 0), name = change.section(' ', 1);
        if (what == "add") {
            profiles().AddNew();
            profiles().SetField("name", QStringLiteral("aNN"));
            profiles().Update();
        } else if (what == "update" || what == "age") {
            moveTo(name);
            // bob becomes "aNN" and joins the matches; ANN becomes "anne" and leaves them. For
            // "age" the text goes into the other field, so the list must stay as it was.
            profiles().SetField(what == "update" ? "name" : "age", what == "update" && name == "bob"
                                                                       ? QStringLiteral("aNN")
                                                                       : QStringLiteral("anne"));
            profiles().Update();
        } else if (what == "delete") {
            moveTo(name);
            profiles().Delete();
        } else if (what == "gone") {
            moveTo(name);
            m_program->execute(QStringLiteral("DELETE FROM vitacard WHERE \"Name\" = '%1'").arg(name));
            // The row is gone from the table but still in the snapshot. A pending change makes
            // Update look for it, which throws and drops the record, so five records become four.
            profiles().SetField("age", QStringLiteral("1"));
            QVERIFY_THROWS_EXCEPTION(RecordChangedElsewhere, profiles().Update());
            QCOMPARE(profiles().RecordCount(), 4);
        } else if (what == "reopen") {
            // Written past the record set, so only the new snapshot shows it: carl, the fourth
            // row, is now aNN and comes between ANN and ann.
            m_program->execute(
                QStringLiteral("UPDATE vitacard SET \"Name\" = 'aNN' WHERE \"Name\" = '%1'").arg(name));
            open();
        }
        QCOMPARE(matches(), found);
        // A full scan of what the table now holds finds the same.
        QStringList scanned;
        for (const QString& stored : storedNames())
            if (stored.compare(QStringLiteral("ann"), Qt::CaseInsensitive) == 0)
                scanned << stored;
        QCOMPARE(scanned, found);
    }

    void findReadsBytesThatAreNotUtf8AsTheyAreShown()
    {
        if (m_program->onServer())
            QSKIP("the server holds only valid UTF-8");
        {
            // Raw SQL is needed because a QString cannot carry these bytes: 41 6E is "An", and FF
            // never occurs in valid UTF-8. The cast makes the value text instead of a blob.
            Connection db = Connection::open(m_program->databasePath(), TestProgram::Password);
            QCOMPARE(sqlite3_exec(db.handle(), "INSERT INTO vitacard (Name) VALUES (CAST(X'416EFF' AS TEXT))",
                                  nullptr, nullptr, nullptr),
                     SQLITE_OK);
        }
        open();
        const Value shown = profiles().Field("Name");
        // Decoding replaces the FF byte, so the name is shown as "An" followed by U+FFFD.
        QCOMPARE(shown, Value(QString::fromUtf8("An\xff")));
        profiles().MoveFirst();
        // Upper case gives "AN" and leaves U+FFFD alone. The search therefore goes by the text
        // shown, ignoring letter case, and not by the stored bytes.
        profiles().Find("Name", shown->toUpper());
        QVERIFY(!profiles().AtEOF());
    }

    void recordHoldingBytesThatAreNotUtf8IsChangedAndDeleted()
    {
        // The change and the deletion look for the row by the bytes it holds, not by the text shown: a
        // record no other program touched is never refused as changed elsewhere.
        if (m_program->onServer())
            QSKIP("the server holds only valid UTF-8");
        // FF and FE are both invalid in UTF-8, so neither name can be shown as stored. The first
        // row gets age 41 and the second is deleted, which leaves one row with "41" in its second
        // column.
        m_program->execute(
            QStringLiteral("INSERT INTO vitacard (Name, age) VALUES (CAST(X'416EFF' AS TEXT), '1'), "
                           "(CAST(X'426FFE' AS TEXT), '2')"));
        open();
        profiles().MoveFirst();
        profiles().SetField("age", QStringLiteral("41"));
        profiles().Update();
        profiles().MoveNext();
        profiles().Delete();
        const std::vector<Row> rows = m_program->rows("vitacard");
        QCOMPARE(rows.size(), std::size_t(1));
        QCOMPARE(rows[0][1], Value("41"));
    }

    void nullNeverMatchesAndStaysNull()
    {
        // Null and empty text alternate over the seven fields, so a load that mixed them up would
        // show.
        m_program->insertRow("vitacard", {Null, QString(""), Null, QString(""), Null, QString(""), Null});
        open();
        profiles().MoveFirst();
        QCOMPARE(profiles().Field("Name"), Null);
        QCOMPARE(profiles().Field("age"), Value(QString("")));
        // Empty text does not match the Null name, so the search runs past the only row to the
        // end.
        profiles().Find("Name", "");
        QVERIFY(profiles().AtEOF());

        profiles().AddNew();
        profiles().SetField("name", Null);
        profiles().SetField("age", QString(""));
        profiles().Update();
        const std::vector<Row> rows = m_program->rows("vitacard");
        QCOMPARE(rows.size(), std::size_t(2));
        QCOMPARE(rows[1][0], Null);
        QCOMPARE(rows[1][1], Value(QString("")));
        QCOMPARE(rows[1][2], Null); // a field never set on a new record has no value
    }

    void fieldBytesFollowTheCurrentRecordAndItsPendingChange()
    {
        m_program->insertRow("vitacard",
                             {QString::fromUtf8("Zoë"), QString(""), Null, Null, Null, Null, Null});
        open();
        std::string scratch;
        // The field numbers are looked up once, ignoring letter case, and serve for the later
        // reads, also with a change pending.
        const int name = profiles().FieldIndex("NAME"), age = profiles().FieldIndex("age");
        profiles().MoveFirst();
        // The text comes as UTF-8: "ë" is the two bytes C3 AB. Below, an empty field gives a view
        // of length zero, while Null gives nullopt.
        QCOMPARE(profiles().FieldUtf8(name, scratch), std::optional<std::string_view>("Zo\xc3\xab"));
        QCOMPARE(profiles().FieldUtf8(age, scratch), std::optional<std::string_view>(""));
        profiles().SetField("Name", Null);
        profiles().SetField("age", QStringLiteral("41"));
        // Pending values are visible at once, without Update, and a pending Null hides the stored
        // name.
        QCOMPARE(profiles().FieldUtf8(name, scratch), std::nullopt);
        QCOMPARE(profiles().FieldUtf8(age, scratch), std::optional<std::string_view>("41"));
        // Leaves the only record, so the set stands at its end and FieldUtf8 throws there just as
        // Field does.
        profiles().MoveNext();
        QVERIFY_THROWS_EXCEPTION(DatabaseError, profiles().FieldUtf8(name, scratch));
    }

    void addUpdateDeleteReachTheTableAtOnce()
    {
        m_program->addProfile(QStringLiteral("one"));
        open();
        // Makes a blank new record current: its fields read as Null until they are set.
        profiles().AddNew();
        QCOMPARE(profiles().Field("Name"), Null);
        profiles().SetField("name", QStringLiteral("two"));
        profiles().SetField("Who", QStringLiteral("admin"));
        profiles().Update();
        // Update puts the new record into the snapshot as well as the table, so no requery is
        // needed to count it.
        QCOMPARE(profiles().RecordCount(), 2);
        QCOMPARE(profiles().Field("Name"), Value("two")); // the stored record stays current
        QCOMPARE(storedNames(), QStringList({"one", "two"}));

        profiles().MoveFirst();
        profiles().Find("Name", "ONE");
        // Takes effect in the table without an Update, unlike SetField.
        profiles().Delete();
        QCOMPARE(profiles().RecordCount(), 1);
        QCOMPARE(storedNames(), QStringList({"two"}));
        profiles().MoveFirst();
        QCOMPARE(profiles().Field("Name"), Value("two"));
    }

    void pendingChangeIsStoredWhenTheRecordSetMoves_data()
    {
        QTest::addColumn<QString>("move");
        QTest::newRow("MoveFirst") << "first";
        QTest::newRow("MoveNext") << "next";
        QTest::newRow("Find") << "find";
        QTest::newRow("Update") << "update";
    }
    void pendingChangeIsStoredWhenTheRecordSetMoves()
    {
        QFETCH(QString, move);
        m_program->addAccount("ann", QStringLiteral("old"));
        m_program->addAccount("bob", QStringLiteral("old"));
        open();
        accounts().MoveFirst();
        accounts().Find("User", "bob");
        accounts().SetField("Pass", QStringLiteral("new"));
        QCOMPARE(accounts().Field("Pass"), Value("new"));
        // Row 1 is bob and column 1 the password: the record set already shows "new" while the
        // table still holds "old".
        QCOMPARE(m_program->rows("Login")[1][1] == Value("new"), false); // not stored yet
        // Leaving the record by any of these ways must store the change first, or it would be lost
        // silently. bob is the last row, so MoveNext reaches the end and the search for "ann",
        // which starts at bob, finds nothing; the change is stored even so.
        if (move == "first")
            accounts().MoveFirst();
        else if (move == "next")
            accounts().MoveNext();
        else if (move == "find")
            accounts().Find("User", "ann");
        else
            accounts().Update();
        QCOMPARE(m_program->rows("Login")[1][1], Value("new"));
        QCOMPARE(accounts().RecordCount(), 2);
    }

    void cancelUpdateDropsWhatIsPending()
    {
        m_program->addProfile(QStringLiteral("one"));
        open();
        profiles().CancelUpdate(); // nothing pending: nothing happens
        profiles().MoveFirst();
        profiles().SetField("name", QStringLiteral("changed"));
        profiles().CancelUpdate();
        // The field shows the stored value again, and the record stays current.
        QCOMPARE(profiles().Field("Name"), Value("one"));
        profiles().AddNew();
        profiles().SetField("name", QStringLiteral("never"));
        // Here the whole new record is discarded, so the MoveFirst that follows has nothing
        // pending to store.
        profiles().CancelUpdate();
        profiles().MoveFirst();
        QCOMPARE(profiles().RecordCount(), 1);
        QCOMPARE(storedNames(), QStringList({"one"}));
    }

    void snapshotDoesNotSeeOtherConnections()
    {
        m_program->addProfile(QStringLiteral("one"));
        open();
        m_program->addProfile(QStringLiteral("written elsewhere"));
        QCOMPARE(profiles().RecordCount(), 1);
        profiles().MoveFirst();
        // Find looks in the snapshot and not in the table, so a row added after open() is not
        // found.
        profiles().Find("Name", "written elsewhere");
        QVERIFY(profiles().AtEOF());
        // Our own addition goes to the table beside the other connection's row.
        profiles().AddNew();
        profiles().SetField("name", QStringLiteral("mine"));
        profiles().Update();
        QCOMPARE(storedNames(), QStringList({"one", "written elsewhere", "mine"}));
    }

    // Read whole, or only the rows another program changed (those a notice names: the one it deleted, the
    // one it added, and one that was never there), the snapshot becomes the same.
    void requeryReadsWhatOtherConnectionsWrote_data()
    {
        QTest::addColumn<bool>("onlyTheRowsNamed");
        QTest::newRow("whole table") << false;
        QTest::newRow("the rows named") << true;
    }
    void requeryReadsWhatOtherConnectionsWrote()
    {
        QFETCH(bool, onlyTheRowsNamed);
        m_program->addProfile(QStringLiteral("one"));
        m_program->addProfile(QStringLiteral("two"));
        open();
        profiles().MoveFirst();
        profiles().Find("Name", "two");
        // A change of ours not yet stored goes in first; then the other connection's rows are there, and
        // the one it deleted is not.
        profiles().SetField("age", QStringLiteral("77"));
        m_program->addProfile(QStringLiteral("written elsewhere"));
        m_program->execute(QStringLiteral("DELETE FROM \"vitacard\" WHERE \"Name\" = 'one'"));
        // The ids follow the order of adding: 1 is the deleted "one", 3 is "written elsewhere" and
        // 99 belongs to no row, which must do no harm. Row 2 is not named, yet its new age has to
        // survive.
        if (onlyTheRowsNamed)
            profiles().RequeryRows(std::vector<std::int64_t>{1, 3, 99});
        else
            profiles().Requery();
        QVERIFY(!profiles().HasPendingChange());
        QCOMPARE(profiles().RecordCount(), 2);
        // The current record is kept by identity and not by position: "two" was second, is now
        // first and is still current.
        QCOMPARE(profiles().Field("Name"), Value(QStringLiteral("two")));
        QCOMPARE(profiles().Field("age"), Value(QStringLiteral("77")));
        profiles().Find("name", "WRITTEN ELSEWHERE");
        QVERIFY(!profiles().AtEOF());
        profiles().MoveFirst();
        profiles().Find("Name", "one");
        QVERIFY(profiles().AtEOF());
        // What the fresh snapshot holds is changed and deleted like any other row.
        profiles().MoveFirst();
        profiles().Find("Name", "written elsewhere");
        profiles().Delete();
        QCOMPARE(storedNames(), QStringList({"two"}));
    }

    void changeToARowDeletedElsewhereIsRefused()
    {
        m_program->addProfile(QStringLiteral("one"));
        open();
        Database other;
        m_program->openDatabase(other);
        other.ProfileRecords().MoveFirst();
        // Reaches the table at once, while the first Database still has the row in its own
        // snapshot.
        other.ProfileRecords().Delete();
        profiles().MoveFirst();
        profiles().SetField("age", QStringLiteral("99"));
        // No row is left to take the change, and Update says so by throwing instead of letting it
        // vanish.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, profiles().Update());
    }

    void rowsOfAnyRowidAreChangedAndDeleted()
    {
        // Rowids are the table's own: negative and very large ones must reach the database as they are,
        // or the change and the deletion would find no row.
        m_program->insertRow("vitacard", {QString("low"), Null, Null, Null, Null, Null, Null}, -5);
        // This id is 2 to the power of 62, which would be cut off if it passed through a 32-bit
        // integer.
        m_program->insertRow("vitacard", {QString("high"), Null, Null, Null, Null, Null, Null},
                             4611686018427387904LL);
        open();
        profiles().MoveFirst();
        QCOMPARE(profiles().Field("Name"), Value("low"));
        profiles().Delete();
        // After a deletion the next record is current without a move, so "high" can be read and
        // changed directly.
        QCOMPARE(profiles().Field("Name"), Value("high"));
        profiles().SetField("age", QStringLiteral("7"));
        profiles().Update();
        const std::vector<Row> rows = m_program->rows("vitacard");
        QCOMPARE(rows.size(), std::size_t(1));
        QCOMPARE(rows[0][0], Value("high"));
        QCOMPARE(rows[0][1], Value("7"));
    }

    void everyValueComesBackAsStored_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("readBack");
        // The two columns differ only where a surrogate has no partner: UTF-8 has no form for one,
        // so each becomes U+FFFD. U+FEFF must come back wherever it stands.
        const QString bom(QChar(0xFEFF)), replacement(QChar::ReplacementCharacter);
        const QString high(QChar(0xD800)), low(QChar(0xDC00));
        QTest::newRow("leading U+FEFF") << bom + "Ann" << bom + "Ann";
        QTest::newRow("two leading U+FEFF") << bom + bom + "Ann" << bom + bom + "Ann";
        QTest::newRow("only U+FEFF") << bom << bom;
        QTest::newRow("U+FEFF inside") << "An" + bom + "n"
                                       << "An" + bom + "n";
        QTest::newRow("lone high surrogate") << "Ann" + high << "Ann" + replacement;
        QTest::newRow("lone low surrogate first") << low + "Ann" << replacement + "Ann";
        // Low before high makes no pair, so each is replaced on its own: two characters in, two
        // out.
        QTest::newRow("surrogates the wrong way round") << low + high << replacement + replacement;
        QTest::newRow("U+FEFF and a lone surrogate") << bom + high + "x" << bom + replacement + "x";
        // These four bytes are U+1F600, a proper surrogate pair in a QString, which must not be
        // replaced.
        QTest::newRow("a real pair") << QString::fromUtf8("Ann \xF0\x9F\x98\x80")
                                     << QString::fromUtf8("Ann \xF0\x9F\x98\x80");
        // A lone surrogate never turns into a real question mark.
        QTest::newRow("question mark") << "Ann?"
                                       << "Ann?";
    }
    // Store, reopen, read, find by the typed text, change, delete: the value read back equals the value
    // stored, and the search and the change agree with it.
    void everyValueComesBackAsStored()
    {
        QFETCH(QString, typed);
        QFETCH(QString, readBack);
        // Stands in front as a decoy: if a lone surrogate were turned into "?", a search for "Ann"
        // plus U+D800 would match this row. One data row stores the same name again, which is why
        // the searches below start after it.
        m_program->addProfile(QStringLiteral("Ann?"));
        open();
        profiles().AddNew();
        profiles().SetField("name", typed);
        // The replacement already shows in the pending value, so what is seen before Update equals
        // what is read after it.
        QCOMPARE(profiles().Field("Name"), Value(readBack));
        profiles().SetField("age", QStringLiteral("30"));
        profiles().Update();
        QCOMPARE(profiles().Field("Name"), Value(readBack));
        QCOMPARE(m_program->rows("vitacard").back()[0], Value(readBack));

        // Reads the value from the table again, so the checks below do not rest on what SetField
        // left in memory.
        open();
        profiles().MoveFirst();
        profiles().MoveNext();
        QCOMPARE(profiles().Field("Name"), Value(readBack));
        // Both forms must lead to the record: the typed text with its lone surrogate, and the text
        // that was read back.
        for (const QString& sought : {typed, readBack}) {
            profiles().MoveFirst();
            profiles().MoveNext();
            profiles().Find("name", sought);
            QVERIFY2(!profiles().AtEOF(), "not found");
            QCOMPARE(profiles().Field("Name"), Value(readBack));
        }
        profiles().SetField("age", QStringLiteral("31"));
        profiles().Update();
        QCOMPARE(m_program->rows("vitacard").back()[1], Value(QStringLiteral("31")));

        open();
        profiles().MoveFirst();
        profiles().MoveNext();
        profiles().Find("Name", typed);
        QVERIFY(!profiles().AtEOF());
        profiles().Delete();
        // The decoy alone remains, so the deletion hit the record that was found and not the first
        // one.
        QCOMPARE(storedNames(), QStringList{QStringLiteral("Ann?")});
    }

    void longValuesReadBackWhole()
    {
        // A value longer than a storage block, one longer than a one-byte length, and a changed row.
        const QString huge(3 * 1024 * 1024 / 2, QChar(u'\u00e9')); // 3 MiB of UTF-8
        // One byte can give a length of at most 255, so 300 needs more.
        const QString long300(300, u'x');
        // The columns are User, Pass, Question and Answer. The answer is 1,572,864 characters of
        // two bytes each, 3,145,728 bytes in all, and follows a Null and an empty field in the
        // same row.
        m_program->insertRow("Login", {QString("big"), Null, QString(""), huge});
        for (int i = 0; i < 2; ++i)
            m_program->insertRow("Login", {QString("user %1").arg(i), QString(""), long300, Null});
        open();
        QCOMPARE(accounts().RecordCount(), 3);
        QCOMPARE(accounts().Field("Answer"), Value(huge));
        QCOMPARE(accounts().Field("Pass"), Null);
        accounts().Find("User", "USER 1");
        QCOMPARE(accounts().Field("Question"), Value(long300));
        QCOMPARE(accounts().Field("Answer"), Null);
        // Grows a field that was Null to 3 MiB. MoveFirst stores it, and the reads after it check
        // that the other field and the table agree.
        accounts().SetField("Answer", huge);
        accounts().MoveFirst();
        accounts().Find("User", "user 1");
        QCOMPARE(accounts().Field("Answer"), Value(huge));
        QCOMPARE(accounts().Field("User"), Value("user 1"));
        QCOMPARE(m_program->rows("Login").back()[3], Value(huge));
    }

    void closedRecordSetRefusesEverything()
    {
        open();
        // The object remains but is no longer usable: even RecordCount throws, where an open set
        // on an empty table returns 0.
        profiles().Close();
        QVERIFY_THROWS_EXCEPTION(DatabaseError, profiles().MoveFirst());
        QVERIFY_THROWS_EXCEPTION(DatabaseError, profiles().RecordCount());
        QVERIFY_THROWS_EXCEPTION(DatabaseError, profiles().AddNew());
    }
};

// Runs the cases under a QCoreApplication, without a GUI. The .moc file is included after the
// class because a Q_OBJECT class defined in a .cpp file needs its generated code in the same file.
QTEST_GUILESS_MAIN(TestRecordSet)
#include "test_record_set.moc"
