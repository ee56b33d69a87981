// Filling a name pick-list from a record set, the exact-match rule, and the order of sorted lists.
#include "data/database.h"
#include "data/name_list.h"
#include "support/test_program.h"

#include <QTest>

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
    void setEntries(QStringList names) override { entries = std::move(names); }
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
    }
    void exactMatch()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, entries);
        QFETCH(bool, found);
        QCOMPARE(ExactMatch(text, entries), found);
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
    }
    void sortedOrder()
    {
        QFETCH(QStringList, names);
        QFETCH(QStringList, sorted);
        SortNames(names);
        QCOMPARE(names, sorted);
        QVERIFY(std::is_sorted(sorted.begin(), sorted.end(), NameLessThan));
    }
};

QTEST_GUILESS_MAIN(TestNameList)
#include "test_name_list.moc"
