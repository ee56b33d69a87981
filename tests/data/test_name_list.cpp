// Filling a name pick-list from a record set, the exact-match rule, and the order of sorted lists.
#include "data/connection.h"
#include "data/database.h"
#include "data/name_list.h"
#include "support/test_program.h"

#include <QTest>
#include <sqlcipher/sqlite3.h>

namespace {
struct ListSink : NameListSink
{
    QStringList entries{QStringLiteral("stale")};
    int clears = 0;
    void clear() override
    {
        entries.clear();
        ++clears;
    }
    void setEntries(NameList names) override { entries = names.toStringList(); }
};
// Keeps the list itself, as a list widget does.
struct KeptSink : NameListSink
{
    NameList names;
    void clear() override { names = {}; }
    void setEntries(NameList entries) override { names = std::move(entries); }
};
} // namespace

class TestNameList : public QObject
{
    Q_OBJECT

private slots:
    void exactMatch_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<bool>("found");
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
        QTest::newRow("composed vs decomposed")
            << QString::fromUtf8("E\u0301") << QStringList{"\u00c9"} << false;
        QTest::newRow("accented") << QString::fromUtf8("Zo\u00eb") << QStringList{"Zoe", "Zo\u00eb"} << true;
        QTest::newRow("lone surrogate vs replacement character")
            << QString(QChar(0xD800)) << QStringList{QString(QChar(0xFFFD)), "?"} << false;
    }
    void exactMatch()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, entries);
        QFETCH(bool, found);
        QCOMPARE(ExactMatch(text, entries), found);
        QCOMPARE(ExactMatch(text, NameList(entries)), found);
        NameList sorted(entries);
        SortNames(sorted);
        QCOMPARE(ExactMatch(text, sorted), found);
    }

    void nameListKeepsTextsAsShown()
    {
        NameList names(QStringList{"Ann", "", QString::fromUtf8("Bj\u00f6rn \U0001F600")});
        names.append(std::string_view("bad \xff byte"));
        QCOMPARE(names.size(), 4);
        QCOMPARE(names.at(2), QString::fromUtf8("Bj\u00f6rn \U0001F600"));
        // Bytes that are not UTF-8 are kept as they are shown, so the shown name matches its entry.
        const QString shown = QString::fromUtf8("bad \xff byte");
        QCOMPARE(names.at(3), shown);
        QVERIFY(ExactMatch(shown, names));
        NameList copy = names;
        copy.removeAt(0);
        copy.append(QStringLiteral("Zed"));
        QCOMPARE(names.size(), 4); // copies do not change each other
        QCOMPARE(names.at(0), QStringLiteral("Ann"));
        QCOMPARE(copy.toStringList(), (QStringList{"", names.at(2), shown, "Zed"}));
    }

    void fillSkipsEmptyAndNullNames()
    {
        TestProgram program;
        for (const Value& name :
             {Value("Zed"), Value(QString("")), Null, Value(" "), Value("Ann"), Value("Zed")})
            program.addProfile(name);
        Database db;
        db.OpenDatabase(program.databasePath(), TestProgram::Password);
        ListSink sink;
        FillNameList(db.ProfileRecords(), "Name", "name", sink);
        QCOMPARE(sink.clears, 1);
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
            QCOMPARE(sqlite3_exec(raw.handle(),
                                  "INSERT INTO vitacard (Name) VALUES (CAST(X'4162FF' AS TEXT))", nullptr,
                                  nullptr, nullptr),
                     SQLITE_OK);
        }
        KeptSink sink;
        {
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
        QCOMPARE(sink.names.toStringList(), (QStringList{"Ann", QString::fromUtf8("Zoë"), shown}));
        QVERIFY(ExactMatch(shown, sink.names));
    }

    void fillShowsTheOtherField()
    {
        TestProgram program;
        program.addAccount("first", QStringLiteral("x"));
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
        QVERIFY(sink.entries.isEmpty());
    }

    void failingFillLeavesAnEmptiedListAndReports()
    {
        TestProgram program;
        program.addProfile(QStringLiteral("Ann"));
        Database db;
        db.OpenDatabase(program.databasePath(), TestProgram::Password);
        db.ProfileRecords().Close();
        ListSink sink;
        QVERIFY_THROWS_EXCEPTION(std::exception, FillNameList(db.ProfileRecords(), "Name", "name", sink));
        QVERIFY(sink.entries.isEmpty());
    }

    void sortedOrder_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("sorted");
        QTest::newRow("letter case ignored first") << QStringList{"bob", "Ann", "ann", "Bob", "carl"}
                                                   << QStringList{"Ann", "ann", "Bob", "bob", "carl"};
        QTest::newRow("duplicates and spaces")
            << QStringList{"b", " ", "a", "b"} << QStringList{" ", "a", "b", "b"};
        QTest::newRow("non-latin after latin")
            << QStringList{"Ωmega", "Zoe", "alpha"} << QStringList{"alpha", "Zoe", "Ωmega"};
        QTest::newRow("accented and Greek letters fold")
            << QStringList{"élan", "ÉLAN", "Élan", "ΣΟΦΊΑ", "σοφία", "elan"}
            << QStringList{"elan", "ÉLAN", "Élan", "élan", "ΣΟΦΊΑ", "σοφία"};
        QTest::newRow("longer after its prefix; past eight bytes")
            << QStringList{"Anderson-Smith B", "anderson", "Anderson-Smith a", "Anderson"}
            << QStringList{"Anderson", "anderson", "Anderson-Smith a", "Anderson-Smith B"};
        QTest::newRow("by code point beyond the basic plane")
            << QStringList{"\U0001F600", "\uFFFD", "\uE000"} << QStringList{"\uE000", "\uFFFD", "\U0001F600"};
    }
    void largeListsSortAsComparingDoes()
    {
        // Many names sharing long beginnings, repeats, case variants, non-ASCII letters and NULs: the
        // grouped sort of big lists must give exactly what comparing every pair gives.
        const QStringList pieces{
            "anna ", "Anna ", "ANNA-",           "é",     "É",     "ß", "ss", "Σ",
            "σ",     "ς",     QString(QChar(0)), "smith", "Smith", "x", " ",  "\U0001F600"};
        quint32 seed = 7;
        const auto next = [&seed](quint32 n) {
            seed = seed * 1664525u + 1013904223u;
            return (seed >> 8) % n;
        };
        QStringList names;
        for (int i = 0; i < 30000; ++i) {
            QString name;
            for (quint32 k = next(7); k > 0; --k)
                name += pieces.at(qsizetype(next(quint32(pieces.size()))));
            names.append(name);
        }
        NameList list(names);
        SortNames(list);
        std::sort(names.begin(), names.end(), NameLessThan);
        QCOMPARE(list.toStringList(), names);
    }

    void sortedOrder()
    {
        QFETCH(QStringList, names);
        QFETCH(QStringList, sorted);
        NameList list(names);
        SortNames(list);
        QCOMPARE(list.toStringList(), sorted);
        QVERIFY(std::is_sorted(sorted.begin(), sorted.end(), NameLessThan));
        for (qsizetype i = 0; i < sorted.size(); ++i) {
            // Every entry is found where it stands, by the folded text and then the text itself.
            QCOMPARE(list.lowerBound(sorted.at(i)), sorted.indexOf(sorted.at(i)));
            for (qsizetype j = 0; j < sorted.size(); ++j)
                QCOMPARE(CompareNames(list.utf8(i), list.utf8(j)) < 0,
                         NameLessThan(sorted.at(i), sorted.at(j)));
        }
    }
};

QTEST_GUILESS_MAIN(TestNameList)
#include "test_name_list.moc"
