// Filling a name pick-list from a record set, the exact-match rule, and the order of sorted lists.
#include "data/connection.h"
#include "data/database.h"
#include "data/name_list.h"
#include "data/sqlcipher_engine.h"
#include "support/test_program.h"

#include <QCollator>
#include <QRandomGenerator>
#include <QTest>
#include <sqlcipher/sqlite3.h>

namespace {
// Overrides refill alone and counts its calls. A fresh one gets a complete fill, so it serves
// below as the reference for lists that were filled in part.
struct ListSink : NameListSink
{
    // A list that starts with an entry shows whether a fill really replaces the old content; even
    // a fill that finds no names must clear this one.
    QStringList entries{QStringLiteral("stale")};
    int refills = 0;
    void refill(QStringList names) override
    {
        entries = std::move(names);
        ++refills;
    }
};
// A sink refilled in part, as the name-list widgets are: it keeps the keys beside the entries.
struct KeyedSink : NameListSink
{
    QStringList entries;
    // Holds one key per entry in the same order, so both lists must change together.
    std::vector<std::uint64_t> keys;
    qsizetype made = 0; // names made by the last fill
    void refill(QStringList names) override
    {
        // The size is taken from entries, because names has been moved from by then. A complete
        // refill brings no keys, so each entry gets 0 as a placeholder.
        entries = std::move(names);
        keys.assign(std::size_t(entries.size()), 0);
        made = entries.size();
    }
    const std::vector<std::uint64_t>* entryKeys() const override { return &keys; }
    // Swaps the run of removed entries at first for the added ones, and does the same to the keys.
    // With Ann, Bob, Cy, first 1, removed 1 and added Bo, Bea, the result is Ann, Bo, Bea, Cy. The
    // call sets made even when nothing is added.
    void replaceEntries(qsizetype first, qsizetype removed, QStringList added,
                        std::vector<std::uint64_t> addedKeys) override
    {
        made = added.size();
        entries.remove(first, removed);
        for (qsizetype i = 0; i < added.size(); ++i)
            entries.insert(first + i, added.at(i));
        // Erasing before inserting lets both steps use the same index, as is done for the entries.
        keys.erase(keys.begin() + first, keys.begin() + first + removed);
        keys.insert(keys.begin() + first, addedKeys.begin(), addedKeys.end());
    }
};
} // namespace

// Covers the three parts of the name list: FillNameList, which copies a field of a record set into
// a sink; ExactMatch, which looks a text up in the entries; and NameOrder, which sorts them.
// Partial fills are checked against complete ones, and sorting by keys against comparing pairs.
class TestNameList : public QObject
{
    Q_OBJECT

private slots:
    // The sorting tests change the default locale of the whole process. QtTest calls cleanup after
    // each test function and data row, so the locale saved here is back before the next one
    // starts.
    void initTestCase() { m_locale = QLocale(); }
    void cleanup() { QLocale::setDefault(m_locale); }

    void exactMatch_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<bool>("found");
        // The list has a repeated name and a single space, which counts as a real entry, but no
        // empty one, so the empty text is not found.
        const QStringList names{"Ann", " ", "O'Brien", "Ann"};
        QTest::newRow("equal") << "Ann" << names << true;
        QTest::newRow("single space entry") << " " << names << true;
        QTest::newRow("apostrophe") << "O'Brien" << names << true;
        QTest::newRow("letter case") << "ann" << names << false;
        QTest::newRow("trailing space") << "Ann " << names << false;
        QTest::newRow("leading space") << " Ann" << names << false;
        QTest::newRow("empty text") << "" << names << false;
        QTest::newRow("empty list") << "" << QStringList() << false;
        QTest::newRow("prefix only") << "An" << names << false;
        // Both sides show the same accented letter, one as E plus a combining accent and one as a
        // single character. They differ as stored text, so they do not match.
        QTest::newRow("composed vs decomposed")
            << QString::fromUtf8("E\u0301") << QStringList{"\u00c9"} << false;
        QTest::newRow("accented") << QString::fromUtf8("Zo\u00eb") << QStringList{"Zoe", "Zo\u00eb"} << true;
        // Converting to another encoding can turn a lone surrogate into U+FFFD or a question mark.
        // A comparison made after such a conversion would find a match here by mistake.
        QTest::newRow("lone surrogate vs replacement character")
            << QString(QChar(0xD800)) << QStringList{QString(QChar(0xFFFD)), "?"} << false;
    }
    void exactMatch()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, entries);
        QFETCH(bool, found);
        QCOMPARE(ExactMatch(text, entries), found);
        // Where a sorted list puts the entries makes no difference.
        NameOrder().sort(entries);
        QCOMPARE(ExactMatch(text, entries), found);
    }

    void fillSkipsEmptyAndNullNames()
    {
        TestProgram program;
        // Of the six names the empty and the null one are dropped, which leaves four. The single
        // space stays, and so do both Zeds.
        for (const Value& name :
             {Value("Zed"), Value(QString("")), Null, Value(" "), Value("Ann"), Value("Zed")})
            program.addProfile(name);
        Database db;
        db.OpenDatabase(program.databasePath(), TestProgram::Password);
        ListSink sink;
        // The first field decides whether a record is listed and the second is the one shown; here
        // they are the same field, written in different letter case.
        FillNameList(db.ProfileRecords(), "Name", "name", sink);
        QCOMPARE(sink.refills, 1);
        QCOMPARE(sink.entries, QStringList({"Zed", " ", "Ann", "Zed"})); // record set order, duplicates kept
        QVERIFY(db.ProfileRecords().AtEOF());
    }

    void filledListOutlivesChangesAndItsRecordSet()
    {
        TestProgram program;
        program.addProfile(QStringLiteral("Ann"));
        program.addProfile(QString::fromUtf8("Zoë"));
        {
            // Bytes that are not UTF-8, stored by some other program.
            Connection raw = Connection::open(program.databasePath(), TestProgram::Password);
            // CAST turns the bytes 41 62 FF into text without checking them, so the table holds
            // "Ab" followed by a byte that cannot occur in UTF-8.
            QCOMPARE(sqlite3_exec(raw.handle(),
                                  "INSERT INTO vitacard (Name) VALUES (CAST(X'4162FF' AS TEXT))", nullptr,
                                  nullptr, nullptr),
                     SQLITE_OK);
        }
        ListSink sink;
        {
            // The inner scope ends the Database while the sink lives on, so entries that merely
            // referred to the record set's storage would no longer be valid at the checks.
            Database db;
            db.OpenDatabase(program.databasePath(), TestProgram::Password);
            FillNameList(db.ProfileRecords(), "Name", "name", sink);
            db.ProfileRecords().MoveFirst();
            db.ProfileRecords().SetField("Name", QStringLiteral("Changed"));
            db.ProfileRecords().Update();
            db.ProfileRecords().Close();
        }
        // The list shows what it was filled with, after the change and after the record set is gone.
        const QString shown = QString::fromUtf8("Ab\xff");
        QCOMPARE(sink.entries, (QStringList{"Ann", QString::fromUtf8("Zoë"), shown}));
        QVERIFY(ExactMatch(shown, sink.entries));
    }

    void keyedFillMakesOnlyTheChangedNames()
    {
        TestProgram program;
        for (const Value& name : {Value("Ann"), Value("Bob"), Null, Value("Cy"), Value("Dee")})
            program.addProfile(name);
        Database db;
        db.OpenDatabase(program.databasePath(), TestProgram::Password);
        RecordSet& records = db.ProfileRecords();
        KeyedSink keyed;
        // Fills the keyed sink first and then a fresh complete one for comparison. The argument is
        // the number of names that the keyed fill may make, and the record set must end at EOF as
        // after any fill.
        const auto fillBoth = [&](qsizetype made) {
            FillNameList(records, "Name", "name", keyed);
            ListSink whole;
            FillNameList(records, "Name", "name", whole);
            QCOMPARE(keyed.entries, whole.entries);
            QCOMPARE(qsizetype(keyed.keys.size()), keyed.entries.size());
            QCOMPARE(keyed.made, made);
            QVERIFY(records.AtEOF());
        };
        // Five records with one null name give four entries, all of them made by this first fill.
        fillBoth(4);
        // Nothing is made, but the sink must still be called: made would otherwise keep the 4 of
        // the fill before.
        fillBoth(0); // nothing changed
        records.MoveFirst();
        records.MoveNext();
        // Storing a record counts as a change even when the name stays the same, so one entry is
        // made again.
        records.SetField("Name", QStringLiteral("Bob")); // stored again with the same name
        records.Update();
        fillBoth(1);
        records.MoveFirst();
        records.Find("name", "cy");
        // A deleted record takes its entry out of the list without any name being made; emptying
        // Ann's name further down does the same.
        records.Delete();
        fillBoth(0);
        records.MoveFirst();
        records.Find("name", "ann");
        records.SetField("Name", QString()); // leaves the list
        records.Update();
        fillBoth(0);
        // There is no Update here, so the fill has to store the pending record before it reads,
        // and Eve is the one name made.
        records.AddNew(); // stored by the fill itself
        records.SetField("Name", QStringLiteral("Eve"));
        fillBoth(1);
        QCOMPARE(keyed.entries, QStringList({"Bob", "Dee", "Eve"}));
        // Another opening of the table: every name is made again.
        db.ProfileRecords().Close();
        // A second RecordSet on the same connection reads the same three rows, yet keys kept from
        // the earlier opening must not be taken as matching. Reusing them would show as made being
        // less than 3.
        SqlCipherEngine engine(db.DbConnection()->handle());
        RecordSet reopened(engine, QStringLiteral("vitacard"), ProfileFields::All);
        FillNameList(reopened, "Name", "name", keyed);
        QCOMPARE(keyed.made, 3);
        QCOMPARE(keyed.entries, QStringList({"Bob", "Dee", "Eve"}));
    }

    // The keyed fill makes only what changed, the whole fill everything: after every change of a long run
    // of random ones (names added, renamed, emptied, deleted, stored unchanged, a pending new record)
    // both give the same list, with the name shown and with another field shown.
    void keyedFillGivesWhatAWholeFillGives()
    {
        TestProgram program;
        Database db;
        db.OpenDatabase(program.databasePath(), TestProgram::Password);
        RecordSet& records = db.ProfileRecords();
        // The values include a pair differing in letter case, a lone space and a non-ASCII name,
        // along with the empty and null values that keep a record off the list.
        const QList<Value> names{Value("Ann"),
                                 Value("ann"),
                                 Value("Bob"),
                                 Value(" "),
                                 Value(QString("")),
                                 Null,
                                 Value(QString::fromUtf8("Zoë"))};
        // The fixed seed gives the same sequence of changes on each run, so a failure can be
        // repeated.
        QRandomGenerator random(2604);
        const auto pick = [&] { return names.at(int(random.bounded(names.size()))); };
        // Takes from 0 to RecordCount steps from the first record. With three records, three steps
        // end at EOF; the result is then false and the caller changes nothing. An empty table
        // gives false at once.
        const auto moveToRandomRecord = [&] {
            records.MoveFirst();
            for (int steps = int(random.bounded(records.RecordCount() + 1)); steps > 0 && !records.AtEOF();
                 --steps)
                records.MoveNext();
            return !records.AtEOF();
        };
        // These two live through the whole run, so each partial fill builds on the result of the
        // one before, and an error made early would carry on into later lists.
        KeyedSink keyedName;
        KeyedSink keyedAge;
        for (int step = 0; step < 400; ++step) {
            // Two of the six values add a record and one deletes, so the table tends to grow. The
            // default case checks a fill after no change.
            switch (random.bounded(6)) {
            case 0:
            case 1:
                records.AddNew();
                records.SetField("Name", pick());
                // The step number makes the age differ from one step to the next, and the negative
                // form used for edits cannot equal an added one, except for zero.
                records.SetField("age", QString::number(step));
                if (random.bounded(4) != 0) // otherwise left pending: the fill stores it
                    records.Update();
                break;
            case 2:
                if (moveToRandomRecord()) {
                    records.SetField("Name", pick());
                    records.Update();
                }
                break;
            // This changes the shown text of one list and leaves the name alone, so the name list
            // must stay the same while the age list follows.
            case 3:
                if (moveToRandomRecord()) {
                    records.SetField("age", QString::number(-step));
                    records.Update();
                }
                break;
            case 4:
                if (moveToRandomRecord())
                    records.Delete();
                break;
            default:
                break; // nothing changed
            }
            // The keyed name fill runs first, so it is the one that meets a record left pending.
            // The three fills after it find that record already stored.
            FillNameList(records, "Name", "name", keyedName);
            FillNameList(records, "Name", "age", keyedAge);
            ListSink wholeName;
            FillNameList(records, "Name", "name", wholeName);
            ListSink wholeAge;
            FillNameList(records, "Name", "age", wholeAge);
            QCOMPARE(keyedName.entries, wholeName.entries);
            QCOMPARE(keyedAge.entries, wholeAge.entries);
            QCOMPARE(qsizetype(keyedName.keys.size()), keyedName.entries.size());
        }
        // Guards against a run in which the lists stayed empty and the comparisons proved nothing.
        QVERIFY(!keyedName.entries.isEmpty());
    }

    void fillShowsTheOtherField()
    {
        TestProgram program;
        program.addAccount("first", QStringLiteral("x"));
        // This account has an empty User, so its question "q" must not appear, although the field
        // to be shown is filled.
        program.insertRow("Login", {QString(""), QString("y"), QString("q"), QString("a")});
        Database db;
        db.OpenDatabase(program.databasePath(), TestProgram::Password);
        ListSink sink;
        FillNameList(db.AccountRecords(), "User", "Question", sink);
        QCOMPARE(sink.entries, QStringList({"What is your pet's name?"}));
    }

    void fillOfAnEmptyTableGivesAnEmptyList()
    {
        TestProgram program;
        Database db;
        db.OpenDatabase(program.databasePath(), TestProgram::Password);
        ListSink sink;
        FillNameList(db.ProfileRecords(), "Name", "name", sink);
        // The sink began with a stale entry, so an empty list means that the fill replaced it even
        // without any records.
        QVERIFY(sink.entries.isEmpty());
    }

    void failingFillLeavesAnEmptiedListAndReports()
    {
        TestProgram program;
        program.addProfile(QStringLiteral("Ann"));
        Database db;
        db.OpenDatabase(program.databasePath(), TestProgram::Password);
        // The closed record set makes the fill throw. The one counted refill shows that the list
        // was emptied before the error, so no names from an earlier fill remain on show.
        db.ProfileRecords().Close();
        ListSink sink;
        QVERIFY_THROWS_EXCEPTION(std::exception, FillNameList(db.ProfileRecords(), "Name", "name", sink));
        QCOMPARE(sink.refills, 1);
        QVERIFY(sink.entries.isEmpty());
    }

    void sortedOrder_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QStringList>("sorted");
        // Ann and ann are equal without letter case, so their exact text decides: A is U+0041 and
        // a is U+0061, which puts Ann first.
        QTest::newRow("letter case ignored, then the exact text")
            << "en_US" << QStringList{"Ann", "ann", "Bob", "bob", "carl"};
        QTest::newRow("a name before the longer names it begins")
            << "en_US" << QStringList{"Ann", "ann", "Anna", "Annabel", "Annabelle"};
        // The two equal names at the end also test lessThan, which has to be false for them in
        // both directions.
        QTest::newRow("duplicates and spaces") << "en_US" << QStringList{" ", "a", "b", "b"};
        QTest::newRow("accented letters among the plain ones")
            << "en_US" << QStringList{"Adam",  "Ångström", "Ärger",   "Élodie", "emma", "Łukasz",
                                      "Ñandú", "Nora",     "O'Brien", "Øberg",  "Zoe"};
        QTest::newRow("other scripts after Latin")
            << "en_US" << QStringList{"Zoe", "Ωmega", "Греция", "東京"};
        // The two forms collate alike, so the first code unit decides: U+0045 for the plain E with
        // a combining accent, U+00C9 for the single character.
        QTest::newRow("canonically equal forms, by their exact text")
            << "en_US" << QStringList{"E\u0301lan", "\u00c9lan", "elan2"};
        QTest::newRow("no language set: the common order")
            << "C" << QStringList{"Adam", "ann", "Bob", "Élodie", "Øberg", "Zoe", "Греция"};
        // Swedish places Å and Ä after Z as letters of their own, while the English rows above
        // sort them with A.
        QTest::newRow("the locale's own alphabet")
            << "sv_SE" << QStringList{"Adam", "Zoe", "Ångström", "Ärger", "Øberg"};
        QTest::newRow("German umlauts with their letters")
            << "de_DE" << QStringList{"Adam", "Ärger", "Bob", "Zoe"};
    }
    void sortedOrder()
    {
        QFETCH(QString, locale);
        QFETCH(QStringList, sorted);
        // The lists follow the default locale, which is the user's unless the program sets another.
        QLocale::setDefault(QLocale(locale));
        // Built after setDefault, because it takes its rules from the default locale.
        const NameOrder order;
        // The sort starts from two different arrangements, this reversed one and a rotated one, so
        // it cannot pass by leaving the names where they were.
        QStringList reversed(sorted.crbegin(), sorted.crend());
        order.sort(reversed);
        QCOMPARE(reversed, sorted);
        QStringList shuffled = sorted;
        // The rotation moves the second half to the front: five names become the third, fourth,
        // fifth, first and second.
        std::rotate(shuffled.begin(), shuffled.begin() + shuffled.size() / 2, shuffled.end());
        order.sort(shuffled);
        QCOMPARE(shuffled, sorted);
        // One order: comparing two names agrees with the sort, and no two different names are equal.
        for (qsizetype i = 0; i < sorted.size(); ++i)
            for (qsizetype j = 0; j < sorted.size(); ++j)
                QCOMPARE(order.lessThan(sorted.at(i), sorted.at(j)), i < j && sorted.at(i) != sorted.at(j));
    }

    void largeListsSortAsComparingDoes()
    {
        // Many names sharing long beginnings, repeats, case variants, non-ASCII letters and NULs: sorting
        // by sort keys must give exactly what comparing every pair gives.
        const QStringList pieces{
            "anna ", "Anna ", "ANNA-",           "é",     "É",     "ß", "ss", "Σ",
            "σ",     "ς",     QString(QChar(0)), "smith", "Smith", "x", " ",  "\U0001F600"};
        // A small generator with a fixed start gives the same names everywhere. Unsigned overflow
        // wraps by definition, and the shift drops the low bits, which vary least in this kind of
        // generator. From 7 the first step gives 1025555898; shifted by 8 that is 4006077, and
        // modulo 7 it is 5, so the first name has five pieces.
        quint32 seed = 7;
        const auto next = [&seed](quint32 n) {
            seed = seed * 1664525u + 1013904223u;
            return (seed >> 8) % n;
        };
        QStringList names;
        for (int i = 0; i < 20000; ++i) {
            QString name;
            // The count runs from 0 to 6, so empty names and repeats are frequent among the 20000.
            for (quint32 k = next(7); k > 0; --k)
                name += pieces.at(qsizetype(next(quint32(pieces.size()))));
            names.append(name);
        }
        QLocale::setDefault(QLocale(QStringLiteral("en_US")));
        const NameOrder order;
        QStringList byKeys = names;
        order.sort(byKeys);
        // std::sort may reorder equal elements, but names compare as equal here only when their
        // text is identical, so there is one possible result.
        std::sort(names.begin(), names.end(),
                  [&order](const QString& a, const QString& b) { return order.lessThan(a, b); });
        QCOMPARE(byKeys, names);
    }

    void orderIsTheCollatorsOrder_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::newRow("English") << "en_US";
        QTest::newRow("no language set") << "C";
        QTest::newRow("Swedish") << "sv_SE";
        QTest::newRow("German") << "de_DE";
        QTest::newRow("Turkish") << "tr_TR";
        QTest::newRow("Japanese") << "ja_JP";
    }
    void orderIsTheCollatorsOrder()
    {
        // The order is exactly QCollator's with letter case ignored (names it finds equal by their exact
        // text), for names made to trip a sort by key bytes: accents, case, other scripts, the empty name,
        // names that collate alike, characters the collation ignores, and beginnings longer than the
        // pieces of key the sort compares at a time.
        QFETCH(QString, locale);
        QLocale::setDefault(QLocale(locale));
        // The C locale has no language rules of its own, so the expected order is the English one,
        // the common order that NameOrder has to use in that case.
        QCollator collator(QLocale(locale).language() == QLocale::C ? QLocale(QLocale::English)
                                                                    : QLocale(locale));
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        const auto before = [&collator](const QString& a, const QString& b) {
            const int collated = collator.compare(a, b);
            return collated != 0 ? collated < 0 : a < b;
        };
        const QString longBeginning = QStringLiteral("Annabelle Marguerite Quartermaine-Smith ");
        QStringList names{"",
                          " ",
                          "a",
                          "A",
                          "á",
                          "Á",
                          "ä",
                          "Ärger",
                          "Ångström",
                          "Øberg",
                          "Oberg",
                          "Zoe",
                          "Zoë",
                          "ZOË",
                          "strasse",
                          "Straße",
                          "STRASSE",
                          "E\u0301lan",
                          "\u00c9lan",
                          "elan",
                          "O'Brien",
                          "OBrien",
                          "O Brien",
                          "10 Downing",
                          "9 Elms",
                          "Ωmega",
                          "ωmega",
                          "Греция",
                          "греция",
                          "東京",
                          "とうきょう",
                          "トウキョウ",
                          "서울",
                          "القاهرة",
                          "Iğdır",
                          "IĞDIR",
                          "ığdır",
                          "İstanbul",
                          "istanbul",
                          "\U0001F600 smile",
                          QString(QChar(0xd800)) + "lone",
                          QString(QChar(0)) + "nul",
                          "soft\u00adhyphen",
                          "softhyphen",
                          "zero\u200bwidth",
                          "zerowidth",
                          "\u200b"};
        // Each of the nine endings gives three names: after one long beginning, after two, and in
        // capitals. They differ only near the end, so a sort that compares keys piece by piece has
        // to go on past several equal pieces.
        for (const char* ending : {"a", "A", "b", "á", "", "-", "Ω", "aa", "ab"}) {
            names.append(longBeginning + ending);
            names.append(longBeginning + longBeginning + ending);
            names.append((longBeginning + ending).toUpper());
        }
        // Each ordered pair, including a name with itself, is checked before any sorting, so a
        // failure names the two texts that disagree and not just an unequal list.
        const NameOrder order;
        for (const QString& a : names)
            for (const QString& b : names)
                if (order.lessThan(a, b) != before(a, b))
                    QFAIL(qPrintable(QStringLiteral("\"%1\" against \"%2\"").arg(a, b)));
        QStringList expected = names;
        std::sort(expected.begin(), expected.end(), before);
        // Sorting starts from the reverse of the given order, and the outcome must equal what
        // std::sort makes with the reference comparison.
        QStringList sorted(names.crbegin(), names.crend());
        order.sort(sorted);
        QCOMPARE(sorted, expected);
    }

private:
    // The default locale from before the tests, set by initTestCase and put back by cleanup.
    QLocale m_locale;
};

QTEST_GUILESS_MAIN(TestNameList)
#include "test_name_list.moc"
